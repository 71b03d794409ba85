#include "OrluneData/Store/NoteEntity.hpp"

namespace orlune {

NoteEntity::NoteEntity(const Note& note) {
    update(note);
}

void NoteEntity::update(const Note& note) {
    id = note.id;
    title = note.title;
    body = note.body;
    createdAt = note.createdAt;
    updatedAt = note.updatedAt;
    if (note.audio) {
        audioFilename = note.audio->filename;
        audioDurationSeconds = note.audio->durationSeconds();
    } else {
        audioFilename.reset();
        audioDurationSeconds.reset();
    }
    rawBody = note.rawBody;
    folderID = note.folderID;
    pinned = note.pinned;
}

Note NoteEntity::note() const {
    Note out;
    out.id = id;
    out.title = title;
    out.body = body;
    out.createdAt = createdAt;
    out.updatedAt = updatedAt;
    if (audioFilename && audioDurationSeconds) {
        out.audio = RecordedAudio::fromSeconds(*audioFilename, *audioDurationSeconds);
    }
    out.rawBody = rawBody;
    out.folderID = folderID;
    out.pinned = pinned;
    return out;
}

void NoteEntity::bind(SqliteStatement& statement) const {
    EntityColumns::bindUuid(statement, 1, id);
    statement.bind(2, std::string_view(title));
    statement.bind(3, std::string_view(body));
    EntityColumns::bindDate(statement, 4, createdAt);
    EntityColumns::bindDate(statement, 5, updatedAt);
    statement.bind(6, audioFilename);
    statement.bind(7, audioDurationSeconds);
    statement.bind(8, rawBody);
    EntityColumns::bindOptionalUuid(statement, 9, folderID);
    statement.bind(10, pinned);
}

NoteEntity NoteEntity::read(const SqliteStatement& statement) {
    NoteEntity entity;
    entity.id = EntityColumns::readUuid(statement, 0);
    entity.title = statement.text(1);
    entity.body = statement.text(2);
    entity.createdAt = EntityColumns::readDate(statement, 3);
    entity.updatedAt = EntityColumns::readDate(statement, 4);
    entity.audioFilename = statement.optionalText(5);
    entity.audioDurationSeconds = statement.optionalReal(6);
    entity.rawBody = statement.optionalText(7);
    entity.folderID = EntityColumns::readOptionalUuid(statement, 8);
    entity.pinned = statement.int64(9) != 0;
    return entity;
}

} // namespace orlune
