#include "OrluneData/Store/FolderEntity.hpp"

namespace orlune {

FolderEntity::FolderEntity(const Folder& folder) {
    update(folder);
}

void FolderEntity::update(const Folder& folder) {
    id = folder.id;
    name = folder.name;
    createdAt = folder.createdAt;
    sortIndex = folder.sortIndex;
}

Folder FolderEntity::folder() const {
    return Folder{id, name, createdAt, sortIndex};
}

void FolderEntity::bind(SqliteStatement& statement) const {
    EntityColumns::bindUuid(statement, 1, id);
    statement.bind(2, std::string_view(name));
    EntityColumns::bindDate(statement, 3, createdAt);
    statement.bind(4, sortIndex);
}

FolderEntity FolderEntity::read(const SqliteStatement& statement) {
    FolderEntity entity;
    entity.id = EntityColumns::readUuid(statement, 0);
    entity.name = statement.text(1);
    entity.createdAt = EntityColumns::readDate(statement, 2);
    entity.sortIndex = statement.int64(3);
    return entity;
}

} // namespace orlune
