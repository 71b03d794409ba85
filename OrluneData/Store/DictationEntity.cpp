#include "OrluneData/Store/DictationEntity.hpp"

#include "Core/Base/RawEnum.hpp"

namespace orlune {

DictationEntity::DictationEntity(const Dictation& dictation) {
    update(dictation);
}

void DictationEntity::update(const Dictation& dictation) {
    id = dictation.id;
    createdAt = dictation.createdAt;
    rawText = dictation.rawText;
    cleanedText = dictation.cleanedText;
    durationSeconds = dictation.duration.secondsComponent();
    durationAttoseconds = dictation.duration.attosecondsComponent();
    localeIdentifier = dictation.localeIdentifier;
    engineRawValue = std::string(rawValue(dictation.engine));
    if (dictation.audio) {
        audioFilename = dictation.audio->filename;
        audioDurationSeconds = dictation.audio->durationSeconds();
    } else {
        audioFilename.reset();
        audioDurationSeconds.reset();
    }
    rewriteDecisionRawValue.reset();
    if (dictation.rewriteDecision) {
        rewriteDecisionRawValue = std::string(rawValue(*dictation.rewriteDecision));
    }
    title = dictation.title;
    folderID = dictation.folderID;
    pinned = dictation.pinned;
}

Dictation DictationEntity::dictation() const {
    Dictation out;
    out.id = id;
    out.createdAt = createdAt;
    out.rawText = rawText;
    out.cleanedText = cleanedText;
    out.duration = Duration::fromComponents(durationSeconds, durationAttoseconds);
    out.localeIdentifier = localeIdentifier;
    out.engine = fromRaw<TranscriptionEngine>(engineRawValue)
                     .value_or(TranscriptionEngine::appleSpeechAnalyzer);
    if (audioFilename && audioDurationSeconds) {
        out.audio = RecordedAudio::fromSeconds(*audioFilename, *audioDurationSeconds);
    }
    if (rewriteDecisionRawValue) {
        out.rewriteDecision = fromRaw<RewriteDecision>(*rewriteDecisionRawValue);
    }
    out.title = title;
    out.folderID = folderID;
    out.pinned = pinned;
    return out;
}

void DictationEntity::bind(SqliteStatement& statement) const {
    EntityColumns::bindUuid(statement, 1, id);
    EntityColumns::bindDate(statement, 2, createdAt);
    statement.bind(3, std::string_view(rawText));
    statement.bind(4, cleanedText);
    statement.bind(5, durationSeconds);
    statement.bind(6, durationAttoseconds);
    statement.bind(7, std::string_view(localeIdentifier));
    statement.bind(8, std::string_view(engineRawValue));
    statement.bind(9, audioFilename);
    statement.bind(10, audioDurationSeconds);
    statement.bind(11, rewriteDecisionRawValue);
    statement.bind(12, title);
    EntityColumns::bindOptionalUuid(statement, 13, folderID);
    statement.bind(14, pinned);
}

DictationEntity DictationEntity::read(const SqliteStatement& statement) {
    DictationEntity entity;
    entity.id = EntityColumns::readUuid(statement, 0);
    entity.createdAt = EntityColumns::readDate(statement, 1);
    entity.rawText = statement.text(2);
    entity.cleanedText = statement.optionalText(3);
    entity.durationSeconds = statement.int64(4);
    entity.durationAttoseconds = statement.int64(5);
    entity.localeIdentifier = statement.text(6);
    entity.engineRawValue = statement.text(7);
    entity.audioFilename = statement.optionalText(8);
    entity.audioDurationSeconds = statement.optionalReal(9);
    entity.rewriteDecisionRawValue = statement.optionalText(10);
    entity.title = statement.optionalText(11);
    entity.folderID = EntityColumns::readOptionalUuid(statement, 12);
    entity.pinned = statement.int64(13) != 0;
    return entity;
}

} // namespace orlune
