// orlune-note-sync [--sqlite FILE | --postgres CONNECTION] COMMAND
//
// Note sync of this machine's library, for developers: the desktop application does not switch
// it on. The record server is an SQLite file (by default "NoteSync/cloud-records.sqlite" in
// Application Support, for one machine) or a PostgreSQL server named by a connection string
// without a password (for several machines).
//
//   status              whether sync is on, its account and the changes waiting
//   enable [--claim]    switch sync on; --claim hands the changes made while it was off over
//   disable             switch sync off
//   run                 one sync run: pull, merge, push
//   setup               make the PostgreSQL server's tables and row-level security (once, as the
//                       database's owner, a role that syncs no notes); each account added to the
//                       group role orlune_note_sync then keeps its own rows
//   password            read the PostgreSQL password from standard input into the Secret Service
//   key export          print this account's note key, to import it on another machine
//   key import          read the account's note key from standard input
//
// run and status refuse an --sqlite FILE that does not exist (nor its folder): they would make
// a new, empty server, and a run against it switches sync off. status and disable never open
// the server (they answer while it is down); without --sqlite, only enable and the key commands
// make the default file, and a run whose server file is gone says so.
//
// A run first finds the notes changed in the library without the journal (by another program,
// an older build, a restored backup) and sends them as edits; it completes only when every
// local change is on the server, and exits 1 otherwise.

#include "Core/Async/RunBlocking.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "Core/Clock/SystemDateProvider.hpp"
#include "Core/Credentials/SecretServiceCredentialStore.hpp"
#include "Core/NoteSync/NoteSyncEngine.hpp"
#include "Core/Paths/AppPaths.hpp"
#include "OrluneData/CloudRecords/PostgresCloudRecordService.hpp"
#include "OrluneData/CloudRecords/RecordValueSealer.hpp"
#include "OrluneData/CloudRecords/SealingCloudRecordService.hpp"
#include "OrluneData/CloudRecords/SqliteCloudRecordService.hpp"
#include "OrluneData/NoteSync/CloudNoteSyncBackend.hpp"
#include "OrluneData/NoteSync/DetachedNoteSyncBackend.hpp"
#include "OrluneData/NoteSync/FileNoteSyncJournalStore.hpp"
#include "OrluneData/NoteSync/PrivateCloudNoteDatabase.hpp"
#include "OrluneData/Store/DictationModelContainer.hpp"
#include "OrluneData/Store/SqliteDictationStore.hpp"
#include "tools/Support/CommandLine.hpp"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace orlune;

constexpr const char* kUsage =
    "usage: orlune-note-sync [--sqlite FILE | --postgres CONNECTION] "
    "(status | enable [--claim] | disable | run | setup | password | key export | key import)\n";

void out(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void err(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
}

std::string readSecretLine() {
    std::string line;
    std::getline(std::cin, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.pop_back();
    }
    return line;
}

struct Arguments {
    bool help = false;
    std::optional<std::string> sqlite;
    std::optional<std::string> postgres;
    std::vector<std::string> command;
    bool claim = false;
};

// Throws tools::UsageError naming what is wrong.
Arguments parse(int argc, char** argv) {
    const tools::CommandLine line(argc, argv,
                                  {{"--sqlite", true}, {"--postgres", true}, {"--claim"}});
    Arguments a;
    a.help = line.help();
    a.sqlite = line.value("--sqlite");
    a.postgres = line.value("--postgres");
    a.claim = line.has("--claim");
    a.command = line.operands();
    if (a.help) {
        return a;
    }
    if (a.command.empty()) {
        throw tools::UsageError("no command");
    }
    if (a.sqlite && a.postgres) {
        throw tools::UsageError("--sqlite and --postgres name two record servers");
    }
    const std::string& verb = a.command[0];
    const bool known = verb == "status" || verb == "enable" || verb == "disable" || verb == "run" ||
                       verb == "setup" || verb == "password" || verb == "key";
    if (!known) {
        throw tools::unknownValue(
            "the command", verb,
            {"status", "enable", "disable", "run", "setup", "password", "key"});
    }
    if (verb == "key" &&
        (a.command.size() != 2 || (a.command[1] != "export" && a.command[1] != "import"))) {
        throw tools::UsageError("key takes export or import");
    }
    if (verb != "key" && a.command.size() != 1) {
        throw tools::UsageError("unexpected argument \"" + a.command[1] + "\"");
    }
    if (a.claim && verb != "enable") {
        throw tools::UsageError("--claim goes with enable only");
    }
    return a;
}

// A record server file that run and status would have to make: a mistyped --sqlite path would
// otherwise become a new, empty server, and the first run against it switches sync off. `named`:
// the path came with --sqlite.
std::optional<std::string> missingServer(const std::filesystem::path& file, bool named) {
    std::error_code error;
    if (std::filesystem::exists(file, error)) {
        return std::nullopt;
    }
    if (!named) {
        return "there is no record server " + file.string() +
               "; name the server sync was switched on with (--sqlite FILE or --postgres "
               "CONNECTION), or switch sync on with enable";
    }
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    if (!std::filesystem::is_directory(folder, error)) {
        return "there is no folder " + folder.string() + " for the record server " + file.string() +
               "; check the path given to --sqlite";
    }
    return "there is no record server " + file.string() +
           "; check the path given to --sqlite, or make the server with enable";
}

// The notes kept aside, and why, with what the user can do; empty when none waits.
std::string describe(const UnreadableNoteCounts& unreadable) {
    std::string text;
    if (unreadable.otherKey > 0) {
        text += "waiting for this account's note key: " + std::to_string(unreadable.otherKey) +
                " notes sealed with another key (import the key with \"key import\"; a note a "
                "machine sealed with a key of its own reads again once that machine edits it "
                "after importing)\n";
    }
    if (unreadable.damaged > 0) {
        text += "damaged on the server: " + std::to_string(unreadable.damaged) +
                " note records, kept aside\n";
    }
    return text;
}

std::string describe(const NoteSyncStatus& status) {
    std::string text = status.isEnabled ? "sync: on\n" : "sync: off\n";
    if (status.scope) {
        text += "account: " + *status.scope + "\n";
    }
    text += "pending changes: " + std::to_string(status.pendingCount) + "\n";
    text += describe(status.unreadable);
    if (status.lastFailure) {
        text += "last failure: " + status.lastFailure->userMessage() + "\n";
    }
    return text;
}

std::string describe(const NoteSyncOutcome& outcome) {
    const auto& v = outcome.value();
    if (const auto* c = std::get_if<NoteSyncOutcome::Completed>(&v)) {
        const NoteSyncTally& t = c->tally;
        std::string text = "completed: " + std::to_string(t.pushed) + " pushed, " +
                           std::to_string(t.merged) + " merged, " +
                           std::to_string(t.deletedLocally) + " deleted here, " +
                           std::to_string(t.conflictsPreserved) + " conflict copies, " +
                           std::to_string(t.rejected) + " refused by the server\n";
        if (t.refused > 0) {
            text += "refused from the server: " + std::to_string(t.refused) +
                    " records older than this machine's or deleted without a seal (see the "
                    "log)\n";
        }
        return text + describe(c->unreadable);
    }
    if (const auto* d = std::get_if<NoteSyncOutcome::Deferred>(&v)) {
        return "deferred (" + std::to_string(d->pending) + " waiting): " + d->reason.userMessage() +
               "\n";
    }
    if (const auto* s = std::get_if<NoteSyncOutcome::Stopped>(&v)) {
        return "stopped: " + s->reason.userMessage() +
               (s->pausedConsent ? " Switch sync on again to continue.\n" : "\n");
    }
    return "sync is off\n";
}

int runTool(const Arguments& a) {
    auto credentials = std::make_shared<SecretServiceCredentialStore>();
    const std::string& verb = a.command[0];
    if (verb == "password") {
        if (!a.postgres) {
            err("password: give --postgres CONNECTION\n");
            return 2;
        }
        const bool stored = credentials->writeVerified(
            readSecretLine(), PostgresCloudRecordService::passwordAccount(*a.postgres));
        err(stored ? "stored in the Secret Service\n" : "the Secret Service could not store it\n");
        return stored ? 0 : 1;
    }

    if (verb == "setup") {
        if (!a.postgres) {
            err("setup: give --postgres CONNECTION\n");
            return 2;
        }
        PostgresCloudRecordService::setUp(
            PostgresCloudRecordService::optionsFrom(*a.postgres, *credentials));
        out("the note sync tables are set up; add each account with GRANT orlune_note_sync TO "
            "role\n");
        return 0;
    }

    std::shared_ptr<CloudRecordService> records;
    // Why there is no server to reach, when there is none.
    std::optional<std::string> noServer;
    // status and disable read and write only this machine's journal: they open no server, so
    // they answer while it is down and never make one.
    const bool reachesServer = verb == "enable" || verb == "run" || verb == "key";
    if (a.postgres) {
        if (reachesServer) {
            records = std::make_shared<PostgresCloudRecordService>(
                PostgresCloudRecordService::optionsFrom(*a.postgres, *credentials));
        }
    } else {
        const std::filesystem::path file =
            a.sqlite ? std::filesystem::path(*a.sqlite)
                     : AppPaths::applicationSupport() / "NoteSync" / "cloud-records.sqlite";
        const bool makesServer = verb == "enable" || verb == "key";
        noServer = makesServer ? std::nullopt : missingServer(file, a.sqlite.has_value());
        if (a.sqlite && noServer && (verb == "run" || verb == "status")) {
            err("orlune-note-sync: " + *noServer + "\n");
            return 2;
        }
        if (!noServer && reachesServer) {
            records = std::make_shared<SqliteCloudRecordService>(file);
        }
    }
    if (!records && !noServer) {
        noServer = verb + " reaches no server";
    }

    if (verb == "key" && a.command.size() == 2) {
        const std::string account =
            SealingCloudRecordService::keyAccount(runBlocking(records->userRecordName()));
        if (a.command[1] == "export") {
            const auto key = credentials->read(account);
            if (!key) {
                err("no note key is stored for this account yet\n");
                return 1;
            }
            err("this key opens every synced note: pass it on only to your own machines\n");
            out(*key + "\n");
            return 0;
        }
        if (a.command[1] == "import") {
            const std::string text = readSecretLine();
            if (!RecordValueSealer::keyFromText(text)) {
                err("that is not a note key\n");
                return 2;
            }
            const bool stored = credentials->writeVerified(text, account);
            err(stored ? "imported\n" : "the Secret Service could not store it\n");
            return stored ? 0 : 1;
        }
        err(kUsage);
        return 2;
    }

    ThreadPool pool(1);
    std::shared_ptr<NoteSyncBackend> backend;
    if (records) {
        auto sealed = std::make_shared<SealingCloudRecordService>(records, credentials);
        auto database = std::make_shared<PrivateCloudNoteDatabase>(sealed, pool);
        backend = std::make_shared<CloudNoteSyncBackend>(database, 200);
    } else {
        // Nothing is made for a command that never reaches the server.
        backend = std::make_shared<DetachedNoteSyncBackend>(*noServer);
    }
    auto journal = FileNoteSyncJournalStore::atDefaultLocation();
    auto library = std::make_shared<SqliteDictationStore>(
        DictationModelContainer::makePersistent(false, AppPaths::applicationSupport()), pool);
    auto engine = std::make_shared<NoteSyncEngine>(library, backend, journal,
                                                   std::make_shared<SystemDateProvider>(),
                                                   NoteSyncEngine::Limits{200, 50}, pool);
    if (verb == "status") {
        out(describe(runBlocking(engine->status())));
    } else if (verb == "enable") {
        out(describe(runBlocking(engine->enable(a.claim))));
        if (const auto aside = journal->setAsidePath()) {
            out("the unreadable journal was kept as " + aside->string() + "\n");
        }
    } else if (verb == "disable") {
        runBlocking(engine->disable());
        out("sync: off\n");
    } else if (verb == "run") {
        const NoteSyncOutcome outcome = runBlocking(engine->sync());
        out(describe(outcome));
        return outcome.isCompleted() ? 0 : 1;
    } else {
        err(kUsage);
        return 2;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::optional<Arguments> arguments;
    try {
        arguments = parse(argc, argv);
    } catch (const tools::UsageError& error) {
        err(std::string("orlune-note-sync: ") + error.what() + "\n" + kUsage);
        return 2;
    }
    if (arguments->help) {
        out(kUsage);
        return 0;
    }
    try {
        return runTool(*arguments);
    } catch (const NoteSyncError& e) {
        err(e.userMessage() + "\n");
    } catch (const std::exception& e) {
        err(std::string("orlune-note-sync: ") + e.what() + "\n");
    }
    return 1;
}
