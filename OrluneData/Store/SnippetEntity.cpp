#include "OrluneData/Store/SnippetEntity.hpp"

#include "Core/Base/RawEnum.hpp"

namespace orlune {

SnippetEntity::SnippetEntity(const Snippet& snippet) {
    update(snippet);
}

void SnippetEntity::update(const Snippet& snippet) {
    id = snippet.id();
    shortcut = snippet.shortcut();
    expansion = snippet.expansion;
    scopeRawValue = std::string(rawValue(snippet.scope));
    createdAt = snippet.createdAt;
}

Snippet SnippetEntity::snippet() const {
    const Scope scope = scopeRawValue == rawValue(Scope::team) ? Scope::team : Scope::personal;
    return Snippet(id, shortcut, expansion, scope, createdAt);
}

void SnippetEntity::bind(SqliteStatement& statement) const {
    EntityColumns::bindUuid(statement, 1, id);
    statement.bind(2, std::string_view(shortcut));
    statement.bind(3, std::string_view(expansion));
    statement.bind(4, std::string_view(scopeRawValue));
    EntityColumns::bindDate(statement, 5, createdAt);
}

SnippetEntity SnippetEntity::read(const SqliteStatement& statement) {
    SnippetEntity entity;
    entity.id = EntityColumns::readUuid(statement, 0);
    entity.shortcut = statement.text(1);
    entity.expansion = statement.text(2);
    entity.scopeRawValue = statement.text(3);
    entity.createdAt = EntityColumns::readDate(statement, 4);
    return entity;
}

} // namespace orlune
