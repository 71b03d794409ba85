// Saves to the library in a loop and acknowledges each save on stdout once it has returned,
// until it is killed. Used by the crash-safety test.
//
//   orlune-store-crash-writer <application support folder> <note id> <first counter>
//
// Lines: "D <id>" a dictation was saved; "N <counter>" the note now holds that counter;
// "U <id>" the dictation's folder was deleted, so it is unfiled.
#include "Core/Async/RunBlocking.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "OrluneData/Store/DictationModelContainer.hpp"
#include "OrluneData/Store/SqliteDictationStore.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

namespace {

using namespace orlune;

void acknowledge(std::string line) {
    line += '\n';
    std::string_view rest = line;
    while (!rest.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            std::_Exit(3);
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

Dictation take(std::int64_t counter, std::optional<Uuid> folderID) {
    Dictation d;
    d.id = Uuid::random();
    d.createdAt = Date::now();
    d.rawText = "take " + std::to_string(counter) + std::string(200, '.');
    d.duration = Duration::fromComponents(counter, 123);
    d.localeIdentifier = "en-US";
    d.folderID = folderID;
    return d;
}

int run(const std::filesystem::path& folder, const Uuid& noteID, std::int64_t counter) {
    ThreadPool pool(1);
    SqliteDictationStore store(DictationModelContainer::makePersistent(false, folder), pool);
    Note note;
    note.id = noteID;
    note.title = "counter";
    for (;; ++counter) {
        const Dictation d = take(counter, std::nullopt);
        runBlocking(store.saveDictation(d));
        acknowledge("D " + d.id.uuidString());

        if (counter % 3 == 0) {
            note.body = std::to_string(counter);
            note.updatedAt = Date::now();
            runBlocking(store.upsertNote(note));
            acknowledge("N " + note.body);
        }
        if (counter % 5 == 0) {
            const Folder f{Uuid::random(), "doomed", Date::now(), counter};
            runBlocking(store.upsertFolder(f));
            const Dictation filed = take(counter, f.id);
            runBlocking(store.saveDictation(filed));
            acknowledge("D " + filed.id.uuidString());
            runBlocking(store.deleteFolder(f.id));
            acknowledge("U " + filed.id.uuidString());
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: orlune-store-crash-writer <folder> <note id> <first counter>\n", stderr);
        return 2;
    }
    const auto noteID = Uuid::parse(argv[2]);
    if (!noteID) {
        std::fputs("the note id is not a UUID\n", stderr);
        return 2;
    }
    try {
        return run(argv[1], *noteID, std::strtoll(argv[3], nullptr, 10));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "crash writer: %s\n", e.what());
        return 1;
    }
}
