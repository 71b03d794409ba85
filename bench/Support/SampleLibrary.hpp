#pragma once

#include "OrluneData/Sqlite/SqliteTransaction.hpp"
#include "OrluneData/Store/DictationEntity.hpp"
#include "OrluneData/Store/DictationModelContainer.hpp"
#include "OrluneData/Store/EntityColumns.hpp"

#include <filesystem>
#include <functional>

namespace orlune::bench {

// The dictation the library figures are made of: a seven-second take about quarterly numbers,
// the `i`-th of a run (one second after the one before), transcribed by `engine`.
inline Dictation sampleDictation(int i, TranscriptionEngine engine) {
    Dictation d;
    d.id = Uuid::random();
    d.createdAt = Date::fromSecondsSinceReferenceDate(700'000'000.0 + i);
    d.rawText = "so the quarterly numbers look fine but we should check the churn figures "
                "again before the board meeting on thursday";
    d.cleanedText = "The quarterly numbers look fine, but we should check the churn figures "
                    "again before the board meeting on Thursday.";
    d.duration = Duration::fromComponents(7, 250'000'000'000'000'000);
    d.localeIdentifier = "en-US";
    d.engine = engine;
    d.title = "Quarterly numbers";
    return d;
}

// Stores `count` dictations made by `make` in the library under `support`, in one transaction:
// the figures built on it are about reading, not about filling.
inline void fillLibrary(const std::filesystem::path& support, int count,
                        const std::function<Dictation(int)>& make) {
    SqliteDatabase db = DictationModelContainer::makePersistent(false, support);
    SqliteTransaction transaction(db);
    SqliteStatement insert =
        db.prepare(EntityColumns::upsertSql(DictationEntity::kTable, DictationEntity::kColumns));
    for (int i = 0; i < count; ++i) {
        DictationEntity(make(i)).bind(insert);
        insert.run();
        insert.reset();
    }
    transaction.commit();
}

} // namespace orlune::bench
