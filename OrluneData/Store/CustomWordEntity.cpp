#include "OrluneData/Store/CustomWordEntity.hpp"

#include "Core/Base/RawEnum.hpp"

namespace orlune {

CustomWordEntity::CustomWordEntity(const CustomWord& word) {
    update(word);
}

void CustomWordEntity::update(const CustomWord& word) {
    id = word.id;
    term = word.term;
    soundsLike = word.soundsLike;
    scopeRawValue = std::string(rawValue(word.scope));
    createdAt = word.createdAt;
}

CustomWord CustomWordEntity::customWord() const {
    CustomWord out;
    out.id = id;
    out.term = term;
    out.soundsLike = soundsLike;
    out.scope = scopeRawValue == rawValue(Scope::team) ? Scope::team : Scope::personal;
    out.createdAt = createdAt;
    return out;
}

void CustomWordEntity::bind(SqliteStatement& statement) const {
    EntityColumns::bindUuid(statement, 1, id);
    statement.bind(2, std::string_view(term));
    statement.bind(3, soundsLike);
    statement.bind(4, std::string_view(scopeRawValue));
    EntityColumns::bindDate(statement, 5, createdAt);
}

CustomWordEntity CustomWordEntity::read(const SqliteStatement& statement) {
    CustomWordEntity entity;
    entity.id = EntityColumns::readUuid(statement, 0);
    entity.term = statement.text(1);
    entity.soundsLike = statement.optionalText(2);
    entity.scopeRawValue = statement.text(3);
    entity.createdAt = EntityColumns::readDate(statement, 4);
    return entity;
}

} // namespace orlune
