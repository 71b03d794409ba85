// The note sync journal as the engine loads it: any bytes in note-sync-journal.json, read by the
// journal file store. A file is a journal or refused as corrupt; a journal read writes back as
// itself, and the engine's questions of it (pending changes, the notes kept aside) answer
// without fault.

#include "Core/Async/RunBlocking.hpp"
#include "Core/Json/JsonCoding.hpp"
#include "OrluneData/NoteSync/FileNoteSyncJournalStore.hpp"
#include "fuzz/FuzzInput.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orlune;
    static const fuzz::QuietLogs quiet;
    static const fuzz::ScratchFolder folder;
    folder.write(FileNoteSyncJournalStore::kDefaultFileName, {data, size});
    FileNoteSyncJournalStore store(folder.path(), FileNoteSyncJournalStore::kDefaultFileName);
    std::optional<NoteSyncJournal> journal;
    try {
        journal = runBlocking(store.load());
    } catch (const FileNoteSyncJournalStore::Failure& failure) {
        if (failure.kind() != FileNoteSyncJournalStore::Failure::Kind::corrupt) {
            std::abort();
        }
        return 0;
    }
    const NoteSyncJournal back = decodeJsonText<NoteSyncJournal>(encodeJsonText(*journal));
    if (back.activeScope != journal->activeScope || back.mutations != journal->mutations ||
        back.receipts != journal->receipts || back.cursors != journal->cursors ||
        back.unreadable != journal->unreadable) {
        std::abort();
    }
    for (const auto& [scope, receipts] : journal->receipts) {
        (void)journal->pendingChanges(scope, {});
        (void)journal->unreadableCounts(scope);
        for (const auto& [id, receipt] : receipts) {
            if (journal->acknowledgedSerial(id, scope) < 0) {
                std::abort();
            }
        }
    }
    return 0;
}
