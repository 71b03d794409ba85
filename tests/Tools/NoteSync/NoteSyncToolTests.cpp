// orlune-note-sync as a user runs it on two machines that share one record server, while the
// first machine's library is edited through the application's own composition (the workspace's
// notes model over WorkspaceLibrary, as the desktop application builds it) and the second's by a
// program that writes the library without the sync journal.

#include "Core/Async/Handle.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "Core/Async/RunLoopExecutor.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "Core/Audio/AudioFileStore.hpp"
#include "Core/NoteSync/SyncableNote.hpp"
#include "Core/Settings/InMemorySettingsStore.hpp"
#include "OrluneData/Store/DictationModelContainer.hpp"
#include "OrluneData/Store/SqliteDictationStore.hpp"
#include "OrluneFeatures/Workspace/HeadlessWorkspaceAdapters.hpp"
#include "OrluneFeatures/Workspace/OrluneWorkspace.hpp"
#include "OrluneFeatures/Workspace/WorkspaceLibrary.hpp"
#include "tests/OrluneData/NoteSync/RecordServiceBackends.hpp"
#include "tests/Support/Credentials/TestKeyring.hpp"
#include "tests/Support/Files/TempDirectory.hpp"
#include "tests/Support/Process/RunShell.hpp"
#include "tests/Support/Process/ScopedEnvironment.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace orlune {
namespace {

namespace fs = std::filesystem;
using cloudsynctest::Backend;

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// One machine's home: its data, cache and configuration folders, where the tool keeps the
// library, the sync journal and the default record server.
class Home {
public:
    explicit Home(fs::path root)
        : root_(std::move(root)) {
        fs::create_directories(root_ / "runtime");
        fs::permissions(root_ / "runtime", fs::perms::owner_all);
    }

    fs::path support() const { return root_ / "data" / "dev.eriverizav.ori"; }
    // This home's folders, as a program started in it has them.
    std::vector<testsupport::ScopedEnvironment::Change> folders() const {
        return {{"XDG_DATA_HOME", (root_ / "data").string()},
                {"XDG_CACHE_HOME", (root_ / "cache").string()},
                {"XDG_CONFIG_HOME", (root_ / "config").string()},
                {"XDG_RUNTIME_DIR", (root_ / "runtime").string()}};
    }

    // The tool's exit status and everything it wrote, `input` on its standard input.
    testsupport::ShellRun tool(const std::vector<std::string>& arguments,
                               const std::string& input = "") const {
        const fs::path in = root_ / "input.txt";
        std::ofstream(in) << input;
        // Absolute: a relative XDG folder counts as none, and the user's own would be used.
        std::string command = "cd " + quoted(root_.string());
        for (const auto& [name, folder] : folders()) {
            command += " && export " + name + "=" + quoted(*folder);
        }
        command += " && " + quoted(ORLUNE_NOTE_SYNC_TOOL);
        for (const std::string& argument : arguments) {
            command += " " + quoted(argument);
        }
        return testsupport::runShell(command + " < " + quoted(in.string()) + " 2>&1");
    }

private:
    fs::path root_;
};

// What a library holds, in title order.
std::vector<SyncableNote> contents(const std::vector<Note>& notes) {
    std::vector<SyncableNote> out;
    for (const Note& n : notes) {
        out.push_back(SyncableNote::from(n));
    }
    std::sort(out.begin(), out.end(),
              [](const auto& x, const auto& y) { return x.title < y.title; });
    return out;
}

// Another program's plain access to a machine's library: no sync journal. (Its own process:
// one connection of this process to a library another connection of it holds would lose that
// one's file locks when it opens the file.)
class PlainWriter {
public:
    explicit PlainWriter(const fs::path& support)
        : store_(std::make_shared<SqliteDictationStore>(
              DictationModelContainer::makePersistent(false, support), pool_)) {}

    std::vector<SyncableNote> notes() { return contents(runBlocking(store_->allNotes())); }
    void write(Note note) { runBlocking(store_->upsertNote(std::move(note))); }
    Note note(Uuid id) { return *runBlocking(store_->note(id)); }

private:
    ThreadPool pool_{1};
    std::shared_ptr<SqliteDictationStore> store_;
};

// Orlune Vesk on a machine: the library as the desktop application opens it, a workspace over
// it with the adapters of a program without a desktop (the library's part is the same), and its
// notes model, which the notes pane saves through.
class Application {
public:
    explicit Application(const Home& home)
        : folders_(home.folders()) {
        Executor::setMain(&main_);
        const fs::path support = home.support();
        const PersistenceBootstrap library = WorkspaceLibrary::open(false, workers_, support);
        EXPECT_FALSE(library.persistenceDegraded());
        auto settings = std::make_shared<InMemorySettingsStore>();
        OrluneWorkspaceAdapters::Platform platform;
        platform.main = &main_;
        platform.workers = &workers_;
        OrluneWorkspaceAdapters adapters =
            HeadlessWorkspaceAdapters::make(settings, std::move(platform));
        adapters.preheatsModels = false;
        workspace_ = OrluneWorkspace::make(library.store, settings,
                                           std::make_shared<AudioFileStore>(support / "Audio"),
                                           false, std::move(adapters));
        run(workspace_->load({}));
    }
    ~Application() {
        workspace_.reset();
        main_.shutdown();
        workers_.shutdown();
    }

    // A new note, written as the editor writes one.
    Note create(const std::string& title, const std::string& body) {
        const Note fresh = workspace_->notes()->newNote(title);
        run(workspace_->notes()->update(fresh, title, body));
        return stored(fresh.id);
    }
    // The library as its store reads it now.
    std::vector<SyncableNote> library() {
        return contents(runBlocking(workspace_->store()->allNotes()));
    }
    Note edit(Uuid id, const std::string& body) {
        const Note shown = stored(id);
        run(workspace_->notes()->update(shown, shown.title, body));
        return stored(id);
    }

private:
    template <class T>
    T run(Task<T> task) {
        Handle<T> handle = spawn(main_, std::move(task));
        main_.runUntil([&handle] { return handle.done(); });
        return handle.get();
    }
    Note stored(Uuid id) {
        for (const Note& n : workspace_->notes()->notes()) {
            if (n.id == id) {
                return n;
            }
        }
        ADD_FAILURE() << "the notes model lacks " << id.uuidString();
        return {};
    }

    // Whatever the workspace keeps besides the library stays in the home too.
    testsupport::ScopedEnvironment folders_;
    RunLoopExecutor main_;
    ThreadPool workers_{2};
    std::shared_ptr<OrluneWorkspace> workspace_;
};

bool says(const testsupport::ShellRun& run, const std::string& text) {
    return run.output.find(text) != std::string::npos;
}

class TwoMachinesWithTheTool : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (!testsupport::useTestKeyring()) {
            if (testsupport::keyringRequired()) {
                FAIL() << "the keyring service is not running";
            }
            GTEST_SKIP() << "no private keyring (scripts/services/keyring.sh)";
        }
        if (GetParam() == Backend::postgres) {
            server = cloudsynctest::RecordServer::make(Backend::postgres, dir.path());
            if (!server) {
                GTEST_SKIP() << "no PostgreSQL service";
            }
            serverArguments = {"--postgres", server->connection()};
            // The password goes into the Secret Service as a user puts it there.
            const auto stored =
                a.tool({"--postgres", server->connection(), "password"},
                       std::string(std::getenv("ORLUNE_TEST_POSTGRES_PASSWORD")) + "\n");
            ASSERT_EQ(stored.exitCode, 0) << stored.output;
        } else {
            serverArguments = {"--sqlite", (dir.path() / "server.sqlite").string()};
        }
    }
    testsupport::ShellRun sync(const Home& home, const std::string& command) {
        std::vector<std::string> arguments = serverArguments;
        arguments.push_back(command);
        return home.tool(arguments);
    }
    testsupport::ShellRun runs(const Home& home) {
        const auto run = sync(home, "run");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_TRUE(says(run, "completed: ")) << run.output;
        return run;
    }

    testsupport::TempDirectory dir{"orlune-note-sync-tool"};
    std::unique_ptr<cloudsynctest::RecordServer> server;
    std::vector<std::string> serverArguments;
    Home a{dir.path() / "a"};
    Home b{dir.path() / "b"};
};

TEST_P(TwoMachinesWithTheTool, EditsFromTheApplicationAndFromOtherProgramsReachBothMachines) {
    Application app(a);
    const Note plan = app.create("Plan", "written before sync");

    // Switched on with the notes there already, on both machines.
    auto enabled = [this](const Home& home) {
        std::vector<std::string> arguments = serverArguments;
        arguments.insert(arguments.end(), {"enable", "--claim"});
        return home.tool(arguments);
    };
    const auto onA = enabled(a);
    ASSERT_EQ(onA.exitCode, 0) << onA.output;
    EXPECT_TRUE(says(onA, "pending changes: 1")) << onA.output;
    EXPECT_TRUE(says(runs(a), "completed: 1 pushed"));
    ASSERT_EQ(enabled(b).exitCode, 0);
    EXPECT_TRUE(says(runs(b), "1 merged"));
    PlainWriter libraryB(b.support());
    ASSERT_EQ(libraryB.notes(), app.library());

    // Edited in the application: pushed by a's next run, pulled by b's.
    app.edit(plan.id, "edited in the application");
    EXPECT_TRUE(says(sync(a, "status"), "pending changes: 1"));
    EXPECT_TRUE(says(runs(a), "completed: 1 pushed"));
    runs(b);
    ASSERT_EQ(libraryB.notes().size(), 1u);
    EXPECT_EQ(libraryB.notes()[0].body, "edited in the application");

    // Edited on b by a program that does not journal: found by b's run, pushed, pulled by a.
    Note onB = libraryB.note(plan.id);
    onB.body = "edited by another program";
    onB.updatedAt = onB.updatedAt.adding(5);
    libraryB.write(onB);
    EXPECT_TRUE(says(sync(b, "status"), "pending changes: 1"));
    EXPECT_TRUE(says(runs(b), "completed: 1 pushed"));
    runs(a);
    EXPECT_EQ(app.library(), libraryB.notes());
    EXPECT_EQ(app.library()[0].body, "edited by another program");

    // Edited on both before either ran: the later edit wins on both machines and the other
    // text is kept as the merge rules' conflict copy, on both machines too.
    const Note mine = app.edit(plan.id, "the application's edit, made later");
    Note theirs = libraryB.note(plan.id);
    theirs.body = "the other program's edit, made earlier";
    theirs.updatedAt = mine.updatedAt.adding(-60);
    libraryB.write(theirs);
    runs(a);
    EXPECT_TRUE(says(runs(b), "1 conflict copies"));
    runs(a);
    runs(b);
    const std::vector<SyncableNote> both = app.library();
    EXPECT_EQ(libraryB.notes(), both);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].title, "Plan");
    EXPECT_EQ(both[0].body, "the application's edit, made later");
    EXPECT_EQ(both[1].title, "Plan (conflict copy)");
    EXPECT_EQ(both[1].body, "the other program's edit, made earlier");
    EXPECT_TRUE(says(sync(a, "status"), "pending changes: 0"));
    EXPECT_TRUE(says(sync(b, "status"), "pending changes: 0"));
}

INSTANTIATE_TEST_SUITE_P(Backends, TwoMachinesWithTheTool,
                         ::testing::Values(Backend::sqlite, Backend::postgres),
                         cloudsynctest::backendName);

// Without --sqlite, a command that needs no server makes none, and a run whose server file is
// gone says so in words instead of making an empty one (which would switch sync off).
TEST(NoteSyncToolServerFile, OnlyEnableMakesTheDefaultServer) {
    testsupport::TempDirectory dir{"orlune-note-sync-file"};
    const Home home(dir.path());
    const fs::path defaultServer = home.support() / "NoteSync" / "cloud-records.sqlite";
    struct Case {
        const char* command;
        int exitCode;
        const char* says;
    };
    for (const Case& c : {Case{"status", 0, "sync: off"}, Case{"run", 1, "sync is off"},
                          Case{"disable", 0, "sync: off"}}) {
        const auto run = home.tool({c.command});
        EXPECT_EQ(run.exitCode, c.exitCode) << c.command << ": " << run.output;
        EXPECT_TRUE(says(run, c.says)) << run.output;
        EXPECT_FALSE(fs::exists(defaultServer)) << c.command;
    }
    if (!testsupport::useTestKeyring()) {
        if (testsupport::keyringRequired()) {
            FAIL() << "the keyring service is not running";
        }
        GTEST_SKIP() << "no private keyring (scripts/services/keyring.sh)";
    }
    ASSERT_EQ(home.tool({"enable"}).exitCode, 0);
    ASSERT_TRUE(fs::exists(defaultServer));
    fs::remove(defaultServer);
    const auto status = home.tool({"status"});
    EXPECT_EQ(status.exitCode, 0) << status.output;
    EXPECT_TRUE(says(status, "sync: on")) << status.output;
    const auto run = home.tool({"run"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(says(run, "stopped: Note sync failed: there is no record server " +
                              defaultServer.string() +
                              "; name the server sync was switched on with"))
        << run.output;
    EXPECT_FALSE(fs::exists(defaultServer));
}

// A failure of the record server is told in words, never by the protocol's number.
TEST(NoteSyncToolErrors, AServerThatCannotBeReachedIsNamedInWords) {
    if (!testsupport::useTestKeyring()) {
        if (testsupport::keyringRequired()) {
            FAIL() << "the keyring service is not running";
        }
        GTEST_SKIP() << "no private keyring (scripts/services/keyring.sh)";
    }
    testsupport::TempDirectory dir{"orlune-note-sync-errors"};
    const Home home(dir.path());
    const std::string nowhere = "host=127.0.0.1 port=1 dbname=notes user=nobody connect_timeout=2";
    ASSERT_EQ(home.tool({"--postgres", nowhere, "password"}, "not-a-real-password\n").exitCode, 0);
    // The journal's own commands answer without it.
    EXPECT_TRUE(says(home.tool({"--postgres", nowhere, "status"}), "sync: off"));
    const auto run = home.tool({"--postgres", nowhere, "enable"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(says(run, "the server cannot be reached")) << run.output;
    const auto key = home.tool({"--postgres", nowhere, "key", "export"});
    EXPECT_EQ(key.exitCode, 1);
    EXPECT_TRUE(says(key, "the server cannot be reached")) << key.output;
    for (const auto& output : {run.output, key.output}) {
        EXPECT_EQ(output.find("error 3"), std::string::npos) << output;
        EXPECT_EQ(output.find("record error"), std::string::npos) << output;
    }
}

} // namespace
} // namespace orlune
