// Preparing Moonshine against a loopback model host: consent, the check of what is on disk, the
// install through a staging folder and everything that can go wrong on the way.

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/RunLoopExecutor.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Errors/ErrorDescription.hpp"
#include "OrluneSpeech/Models/ModelDownloader.hpp"
#include "OrluneSpeech/Moonshine/MoonshineModelManager.hpp"
#include "tests/OrluneSpeech/Moonshine/MoonshineFixture.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <iterator>

namespace orlune {
namespace {

namespace fs = std::filesystem;
using Status = ModelAvailability::Status;
using testsupport::FakeMoonshineControls;
using testsupport::FixtureModelHost;

// Turns a status into text, so that a test can compare a whole run with one list of strings. The
// progress value is left out, since its steps would make such lists fragile, and the reason of a
// failure is kept. A kind without a case reads "other" and so shows up as a mismatch.
std::string describe(const Status& status) {
    switch (status.kind()) {
    case Status::Kind::downloading:
        return "downloading";
    case Status::Kind::failed:
        return "failed(" + status.reason() + ")";
    case Status::Kind::notDownloaded:
        return "notDownloaded";
    case Status::Kind::loading:
        return "loading";
    case Status::Kind::ready:
        return "ready";
    default:
        return "other";
    }
}

// A missing file reads as an empty string, so comparing with bytes that are not empty also checks
// that the file is there.
std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Tests get a manager from manager(), run it through prepare() and then look at folder_, at the
// requests host_ counted and at the calls the fake library recorded. Another manager() over the
// same folder plays a later start of the program. The managers keep a pointer to loop_ and a
// callback into the fixture, so none may outlive the test.
class MoonshineInstallTest : public ::testing::Test {
protected:
    // Tests read the fake's calls as their own record, from its first entry or as an empty list,
    // so it is reset before each one.
    void SetUp() override { controls_.reset(); }

    std::shared_ptr<MoonshineModelManager> manager(bool withLibrary = true) {
        MoonshineModelManager::Parts parts;
        parts.directory = folder_;
        if (withLibrary) {
            parts.library = MoonshineSharedLibrary::open(testsupport::kFakeMoonshine).library;
        } else {
            parts.libraryUnavailableReason = "Moonshine needs its speech library "
                                             "(libmoonshine.so), which is not installed on this "
                                             "system.";
        }
        parts.manifest = host_.manifest();
        parts.downloader = downloader_;
        // Notes each path it is asked about and answers with capacity_. That is empty unless a
        // test sets it, and the installs that succeed without it show that an unknown amount of
        // free space does not stop a download.
        parts.availableCapacity = [this](const fs::path& at) -> std::optional<std::int64_t> {
            asked_.push_back(at);
            return capacity_;
        };
        parts.executor = &loop_;
        return MoonshineModelManager::make(std::move(parts));
    }

    // failure is empty after a success, "<cancelled>" after a cancellation and the text a user
    // would read after anything else. progress takes just the downloading statuses that carry a
    // value.
    struct Outcome {
        std::vector<std::string> statuses;
        std::vector<double> progress;
        std::string failure;
    };

    // Runs one prepare to its end on loop_ and returns what it reported. meanwhile gets the handle
    // after the spawn and before this call starts to drive the loop, which lets a test keep it for
    // a later cancel. That handle is a local, so a pointer to it is good only until prepare()
    // returns.
    Outcome prepare(MoonshineModelManager& models, bool allowDownload, bool userInitiated,
                    const std::function<void(Handle<void>&)>& meanwhile = {}) {
        auto outcome = std::make_shared<Outcome>();
        auto lock = std::make_shared<std::mutex>();
        MoonshineModelPreparing::StatusHandler onStatus = [outcome, lock](const Status& s) {
            // The lock lets the handler be called from another thread than the one that copies the
            // outcome at the end.
            std::lock_guard guard(*lock);
            outcome->statuses.push_back(describe(s));
            if (s.kind() == Status::Kind::downloading && s.progress()) {
                outcome->progress.push_back(*s.progress());
            }
        };
        MoonshineModelPreparing::PrepareOptions options;
        options.allowDownload = allowDownload;
        options.userInitiated = userInitiated;
        Handle<void> handle = spawn(loop_, models.prepare(options, std::move(onStatus)));
        if (meanwhile) {
            meanwhile(handle);
        }
        loop_.runUntil([&handle] { return handle.done(); });
        try {
            // Cancellation gets a mark of its own, so that a test can tell it from a failure that
            // has a message.
            handle.get();
        } catch (const Cancelled&) {
            outcome->failure = "<cancelled>";
        } catch (...) {
            outcome->failure = userFacingDescription(std::current_exception());
        }
        std::lock_guard guard(*lock);
        return *outcome;
    }

    // Goes by the start of the name alone, so links and folders that no install made are listed
    // too. The iterator throws when the parent folder does not exist, so an install or the test
    // must have created it first.
    std::vector<std::string> stagingFolders() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(folder_.parent_path())) {
            if (entry.path().filename().string().starts_with("staging-")) {
                out.push_back(entry.path().filename().string());
            }
        }
        return out;
    }

    // The full stop after the cause is added here, so a cause is passed without one: "Incomplete
    // model" becomes "Speech recognition is unavailable: Incomplete model. Download Moonshine
    // again in Settings."
    static std::string refusal(const std::string& cause) {
        return "Speech recognition is unavailable: " + cause +
               ". Download Moonshine again in Settings.";
    }

    FakeMoonshineControls controls_{testsupport::kFakeMoonshine};
    testsupport::TempDirectory data_{"moonshine-install"};
    // Just the scratch folder exists at the start. The levels below it are left for the install to
    // make, and tests rely on that when they check that a failed one leaves no folder.
    fs::path folder_ = data_.path() / "DudezuVere" / "Models" / "moonshine-medium-streaming-en" /
                       "quantized_26_08_21";
    FixtureModelHost host_;
    std::shared_ptr<ModelDownloader> downloader_ = [] {
        ModelDownloader::Options options;
        options.allowLoopbackPlainHTTPForTesting = true;
        return std::make_shared<ModelDownloader>(options);
    }();
    std::optional<std::int64_t> capacity_;
    std::vector<fs::path> asked_;
    RunLoopExecutor loop_;
};

TEST_F(MoonshineInstallTest, AConsentedPrepareInstallsChecksAndLoadsTheModel) {
    const auto models = manager();
    const Outcome outcome = prepare(*models, true, true);
    EXPECT_EQ(outcome.failure, "");
    // Guards the fixed positions below. The number of downloading statuses is not fixed, so the
    // end of the run is counted from the back.
    ASSERT_GE(outcome.statuses.size(), 4U);
    // The empty folder fails its check (reported as loading), then the download and the load.
    EXPECT_EQ(outcome.statuses.front(), "loading");
    EXPECT_EQ(outcome.statuses[1], "downloading");
    EXPECT_EQ(*(outcome.statuses.end() - 2), "loading");
    EXPECT_EQ(outcome.statuses.back(), "ready");
    // Progress runs over all eight files together and does not start again with the next one.
    // Equal neighbours are allowed, since a count can be reported twice.
    EXPECT_TRUE(std::is_sorted(outcome.progress.begin(), outcome.progress.end()));
    EXPECT_DOUBLE_EQ(outcome.progress.back(), 1.0);
    EXPECT_TRUE(models->isLoaded());

    // Eight checked files, the marker with the commit the host resolved, no staging folder.
    for (const auto& file : host_.manifest().files) {
        EXPECT_EQ(contents(folder_ / file.name), testsupport::fixtureBytes(file.name, file.size));
    }
    const std::string marker = contents(folder_ / ".verified");
    // rfind with position 0 looks at the start of the text alone, so this says that the marker
    // begins with the revision line. The lines after it hold a digest, a space and a file name.
    EXPECT_EQ(marker.rfind(std::string("revision ") + testsupport::kCommit + "\n", 0), 0U)
        << marker;
    EXPECT_NE(
        marker.find(sha256Hex(testsupport::fixtureBytes("encoder.ort", 4000)) + " encoder.ort\n"),
        std::string::npos);
    EXPECT_TRUE(fs::exists(folder_ / "CACHEDIR.TAG"));
    EXPECT_TRUE(stagingFolders().empty());
    // The first file asked for the branch; the rest for the very commit it resolved.
    const auto revisions = host_.revisions();
    ASSERT_EQ(revisions.size(), 8U);
    EXPECT_EQ(revisions.front(), "main");
    EXPECT_TRUE(std::all_of(revisions.begin() + 1, revisions.end(),
                            [](const std::string& r) { return r == testsupport::kCommit; }));
    // The path is the final folder, so the library is given the model after it has left staging.
    EXPECT_EQ(controls_.calls().front(),
              "load " + folder_.string() + " arch=5 options=0 version=30000");

    // Once loaded, a prepare only reports ready.
    const Outcome again = prepare(*models, false, false);
    EXPECT_EQ(again.statuses, std::vector<std::string>{"ready"});

    // A later process checks the folder against its marker and loads it without a download.
    const auto later = manager();
    const Outcome reload = prepare(*later, false, false);
    // The first loading is the check against the marker and the second the load itself. The count
    // of requests stays at the eight of the first install.
    EXPECT_EQ(reload.statuses, (std::vector<std::string>{"loading", "loading", "ready"}));
    EXPECT_EQ(host_.requests(), 8);
}

TEST_F(MoonshineInstallTest, NothingIsFetchedWithoutConsent) {
    const Outcome outcome = prepare(*manager(), false, false);
    EXPECT_EQ(outcome.failure, "");
    // A model that is absent and may not be fetched is a status and not an error: prepare returns
    // normally and creates no folder.
    EXPECT_EQ(outcome.statuses, std::vector<std::string>{"notDownloaded"});
    EXPECT_EQ(host_.requests(), 0);
    EXPECT_FALSE(fs::exists(folder_));
}

struct HostFault {
    const char* name;
    std::function<void(FixtureModelHost::Behaviour&)> arrange;
    std::string failure;
};

TEST_F(MoonshineInstallTest, AFailedDownloadLeavesNothingBehind) {
    // The sizes are off by a single byte: decoder_kv.ort comes with 1048585 of its 1048586 bytes
    // and tokenizer.bin with 201 instead of 200. The false digest has the 64 hex digits of a real
    // one, so it is compared and not passed over as missing.
    const std::vector<HostFault> faults{
        {"404", [](auto& b) { b.status["frontend.model.ort"] = 404; },
         "Speech recognition is unavailable: Model download failed. Try again. Download "
         "Moonshine again in Settings."},
        {"206", [](auto& b) { b.status["adapter.ort"] = 206; },
         "Speech recognition is unavailable: Model download failed. Try again. Download "
         "Moonshine again in Settings."},
        {"one byte short", [](auto& b) { b.sizeDelta["decoder_kv.ort"] = -1; },
         refusal("Incomplete model download")},
        {"one byte long", [](auto& b) { b.sizeDelta["tokenizer.bin"] = 1; },
         refusal("Unexpected model download size")},
        {"digest mismatch", [](auto& b) { b.reportedDigest["encoder.ort"] = std::string(64, 'a'); },
         refusal("Damaged model file: encoder.ort")},
    };
    for (const HostFault& fault : faults) {
        SCOPED_TRACE(fault.name);
        // The host keeps its behaviour between rounds, so the fault of the round before has to be
        // cleared first.
        host_.behaviour() = {};
        fault.arrange(host_.behaviour());
        const auto models = manager();
        const Outcome outcome = prepare(*models, true, true);
        EXPECT_EQ(outcome.failure, fault.failure);
        EXPECT_EQ(outcome.statuses.back(), "failed(" + fault.failure + ")");
        EXPECT_FALSE(fs::exists(folder_));
        EXPECT_TRUE(stagingFolders().empty());
        EXPECT_FALSE(models->isLoaded());
    }
}

TEST_F(MoonshineInstallTest, AHostWithoutDigestsHasTheFilesRecordedAndCheckedLater) {
    host_.behaviour().reportDigests = false;
    host_.behaviour().reportCommit = false;
    EXPECT_EQ(prepare(*manager(), true, true).failure, "");
    // Without a commit in the answers the marker records the name that was asked for, the branch
    // main.
    EXPECT_EQ(contents(folder_ / ".verified").rfind("revision main\n", 0), 0U);

    // A byte changed afterwards is caught against the recorded digest.
    std::string bytes = contents(folder_ / "adapter.ort");
    // Flipping one bit is certain to change the byte and leaves the file at 3000 bytes, so the
    // digest has to catch it and not the size.
    bytes[10] = static_cast<char>(bytes[10] ^ 0x01);
    std::ofstream(folder_ / "adapter.ort", std::ios::binary) << bytes;
    const Outcome outcome = prepare(*manager(), false, false);
    EXPECT_EQ(outcome.failure, refusal("Damaged model file: adapter.ort"));
    EXPECT_EQ(outcome.statuses,
              (std::vector<std::string>{"loading", "failed(" + outcome.failure + ")"}));
}

TEST_F(MoonshineInstallTest, ADamagedFolderIsReplacedOnlyWhenTheUserAsks) {
    testsupport::installFixture(folder_, host_.manifest());
    // The same 200 bytes in length as the right file, so the size check passes and the digest has
    // to find the damage.
    std::ofstream(folder_ / "tokenizer.bin", std::ios::binary) << std::string(200, 'z');

    const Outcome kept = prepare(*manager(), false, false);
    EXPECT_EQ(kept.failure, refusal("Damaged model file: tokenizer.bin"));
    // Permission to download is not enough to replace a model that is there: without userInitiated
    // the damage is reported and no request is sent.
    const Outcome notAsked = prepare(*manager(), true, false);
    EXPECT_EQ(notAsked.failure, refusal("Damaged model file: tokenizer.bin"));
    EXPECT_EQ(host_.requests(), 0);

    const Outcome repaired = prepare(*manager(), true, true);
    EXPECT_EQ(repaired.failure, "");
    EXPECT_EQ(contents(folder_ / "tokenizer.bin"), testsupport::fixtureBytes("tokenizer.bin", 200));
}

TEST_F(MoonshineInstallTest, LinksAreNeverTakenForTheModel) {
    // A folder elsewhere that looks complete, linked in the model folder's place.
    const fs::path elsewhere = data_.path() / "elsewhere";
    // The copy is complete and has a valid marker, so the link in the path is the one reason left
    // to refuse it.
    testsupport::installFixture(elsewhere, host_.manifest());
    fs::create_directories(folder_.parent_path());
    fs::create_directory_symlink(elsewhere, folder_);
    const Outcome refused = prepare(*manager(), false, false);
    EXPECT_EQ(refused.failure, refusal("Incomplete model"));
    EXPECT_TRUE(controls_.calls().empty());

    // Replacing it removes the link, not what it points to.
    EXPECT_EQ(prepare(*manager(), true, true).failure, "");
    EXPECT_FALSE(fs::is_symlink(folder_));
    EXPECT_EQ(contents(elsewhere / "encoder.ort"), testsupport::fixtureBytes("encoder.ort", 4000));

    // A model file replaced by a link to a correct copy.
    fs::remove(folder_ / "encoder.ort");
    // The target holds the right bytes and would pass the digest. The file is refused for being a
    // link.
    fs::create_symlink(elsewhere / "encoder.ort", folder_ / "encoder.ort");
    EXPECT_EQ(prepare(*manager(), false, false).failure,
              refusal("Incomplete model file: encoder.ort"));
}

TEST_F(MoonshineInstallTest, TheMarkerMustBeReadableAndExact) {
    testsupport::installFixture(folder_, host_.manifest());
    const std::string marker = contents(folder_ / ".verified");
    fs::remove(folder_ / ".verified");
    const Outcome missing = prepare(*manager(), false, false);
    // The message carries the system's own text for a missing file, so the test looks for that
    // part and leaves the rest open.
    EXPECT_NE(missing.failure.find("No such file or directory"), std::string::npos)
        << missing.failure;

    // Everything in the marker is still right except for one empty line at the end, which is
    // enough to refuse it.
    std::ofstream(folder_ / ".verified", std::ios::binary) << marker << "\n";
    EXPECT_EQ(prepare(*manager(), false, false).failure, refusal("Incomplete model"));

    // A marker of another pinned revision is another model.
    std::ofstream(folder_ / ".verified", std::ios::binary) << marker;
    MoonshineModelManifest pinned = host_.manifest();
    pinned.revision = std::string(40, 'b');
    // The marker holds kCommit. A manifest that names another commit of 40 digits does not match
    // it, while the one that asks for the branch main accepts it, as the next line shows with the
    // same folder.
    EXPECT_THROW(MoonshineModelFiles::verifyModel(folder_, pinned), OrluneError);
    EXPECT_NO_THROW(MoonshineModelFiles::verifyModel(folder_, host_.manifest()));
}

TEST_F(MoonshineInstallTest, CancellingDuringTheThirdFileLeavesNoStagingAndTheFolderAsItWas) {
    testsupport::installFixture(folder_, host_.manifest());
    // Damaged but of the right size, so that there is something to replace and the install really
    // starts. These bytes also show later whether the old folder was touched.
    std::ofstream(folder_ / "adapter.ort", std::ios::binary) << std::string(3000, 'q');
    const std::string before = contents(folder_ / "adapter.ort");
    Handle<void>* preparing = nullptr;
    // Called on the server's thread, so it hands the cancel to the loop. The pointer is set by
    // then, because meanwhile runs before the loop is driven.
    host_.behaviour().onRequest = [this, &preparing](const std::string& name) {
        if (name == "decoder_kv.ort") {
            loop_.post([&preparing] { preparing->cancel(); });
        }
    };
    const Outcome outcome = prepare(*manager(), true, true,
                                    [&preparing](Handle<void>& handle) { preparing = &handle; });
    EXPECT_EQ(outcome.failure, "<cancelled>");
    EXPECT_TRUE(std::none_of(outcome.statuses.begin(), outcome.statuses.end(),
                             [](const std::string& s) { return s.starts_with("failed"); }));
    EXPECT_TRUE(stagingFolders().empty());
    // The damaged file is still there after two others were fetched: the folder is not changed
    // file by file as the downloads finish.
    EXPECT_EQ(contents(folder_ / "adapter.ort"), before);
}

TEST_F(MoonshineInstallTest, OnePrepareAtATimeAndNoLeaseWhileItDownloads) {
    const auto models = manager();
    std::vector<std::string> secondStatuses;
    std::string second;
    std::string lease;
    std::mutex lock;
    std::condition_variable answered;
    bool tried = false;
    host_.behaviour().onRequest = [&](const std::string& name) {
        if (name != "adapter.ort") {
            return;
        }
        // The first file's answer waits until the others have tried.
        const auto waitForThem = [&] {
            std::unique_lock wait(lock);
            // This blocks the server's thread and leaves the loop free to run the task posted
            // below. Waiting on the loop itself would keep that task from running. After ten
            // seconds the answer goes out anyway, so a fault shows as a failed check and not as a
            // hang.
            answered.wait_for(wait, std::chrono::seconds(10), [&] { return tried; });
        };
        // While the first file downloads, the others find the manager preparing.
        loop_.post([&] {
            MoonshineModelPreparing::PrepareOptions options;
            options.allowDownload = true;
            // The coroutine takes what it needs as parameters and captures nothing. Parameters are
            // kept in its frame, while captures live in the lambda object, which is gone at the
            // end of this statement, possibly before the coroutine has finished.
            spawn(loop_,
                  [](std::shared_ptr<MoonshineModelManager> m,
                     MoonshineModelPreparing::PrepareOptions o, std::vector<std::string>* statuses,
                     std::string* outcome, std::string* leased,
                     std::function<void()> done) -> Task<void> {
                      try {
                          co_await m->prepare(
                              o, [statuses](const Status& s) { statuses->push_back(describe(s)); });
                      } catch (...) {
                          *outcome = userFacingDescription(std::current_exception());
                      }
                      // A separate try, so that the refusal of the second prepare does not skip
                      // the attempt at a lease.
                      try {
                          co_await m->beginLease();
                      } catch (...) {
                          *leased = userFacingDescription(std::current_exception());
                      }
                      done();
                  }(models, options, &secondStatuses, &second, &lease, [&] {
                      // tried changes under the lock that the waiting side checks it with, so the
                      // wake-up cannot be missed.
                      std::lock_guard guard(lock);
                      tried = true;
                      answered.notify_all();
                  }));
        });
        waitForThem();
    };
    // The first file is answered after the two attempts are over, so second and lease have been
    // filled in by the time this returns.
    const Outcome outcome = prepare(*models, true, true);
    EXPECT_EQ(outcome.failure, "");
    EXPECT_EQ(second, "Speech recognition is unavailable: Moonshine is still preparing.");
    // The refused call does not send a failed status, which could be taken for the state of the
    // prepare that is still running.
    EXPECT_TRUE(secondStatuses.empty());
    EXPECT_EQ(lease,
              "Speech recognition is unavailable: Download and prepare Moonshine in Settings "
              "first.");
}

TEST_F(MoonshineInstallTest, TheNextInstallRemovesWhatAnInterruptedOneLeft) {
    const fs::path parent = folder_.parent_path();
    // Named as an install names its staging folder, with a random UUID after the prefix. The two
    // entries made below each miss one condition for removal: one is a link and the other has no
    // UUID in its name.
    const fs::path leftover = parent / ("staging-" + Uuid::random().uuidString());
    fs::create_directories(leftover);
    std::ofstream(leftover / "decoder_kv.ort") << "half a file";
    const fs::path victim = data_.path() / "victim";
    fs::create_directories(victim);
    std::ofstream(victim / "keep") << "mine";
    fs::create_directory_symlink(victim, parent / ("staging-" + Uuid::random().uuidString()));
    fs::create_directories(parent / "staging-notes");

    EXPECT_EQ(prepare(*manager(), true, true).failure, "");
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_EQ(contents(victim / "keep"), "mine");
    EXPECT_TRUE(fs::exists(parent / "staging-notes"));
    EXPECT_EQ(stagingFolders().size(), 2U); // the link and the other name, left alone
}

TEST_F(MoonshineInstallTest, TheFreeSpaceOfTheModelsOwnVolumeIsMeasured) {
    const std::int64_t need = 2 * host_.manifest().totalBytes();
    // One byte under the limit, which is twice the model plus 300,000,000 bytes. The fixture files
    // add up to 1,058,950 bytes, so the need is 2,117,900 and the limit 302,117,900. The message
    // names the need as 2 MB, without the extra amount, and shows the missing byte as about 1 KB.
    capacity_ = need + 300'000'000 - 1;
    const Outcome outcome = prepare(*manager(), true, true);
    EXPECT_EQ(host_.requests(), 0);
    ASSERT_EQ(asked_.size(), 1U);
    // The nearest folder that exists on the way to the model folder, in the data folder.
    EXPECT_EQ(asked_.front(), data_.path());
    EXPECT_EQ(outcome.failure,
              "Speech recognition is unavailable: Need 2 MB free to download this model — you "
              "have 302 MB. Free up ~1 KB and retry.");

    // Exactly the limit is enough.
    capacity_ = need + 300'000'000;
    asked_.clear();
    EXPECT_EQ(prepare(*manager(), true, true).failure, "");
}

TEST_F(MoonshineInstallTest, WithoutTheLibraryTheEngineSaysWhyAndDownloadsNothing) {
    const Outcome outcome = prepare(*manager(false), true, true);
    // Written out in full because refusal() would add the advice to download again, which cannot
    // help when the library is missing. The library is looked at before the model, so consent
    // changes nothing here.
    EXPECT_EQ(outcome.failure, "Speech recognition is unavailable: Moonshine needs its speech "
                               "library (libmoonshine.so), which is not installed on this "
                               "system.");
    EXPECT_EQ(outcome.statuses, std::vector<std::string>{"failed(" + outcome.failure + ")"});
    EXPECT_EQ(host_.requests(), 0);
}

} // namespace
} // namespace orlune
