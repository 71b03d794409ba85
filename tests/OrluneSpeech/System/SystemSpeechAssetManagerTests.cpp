/*
 * Checks how locale names are normalized and resolved, and how the manager prepares speech assets
 * and tells observers its state. The fixture's tests spawn prepare on a manual executor, so the
 * test decides when work runs, and a gate in the fake runtime can hold one preparation open while
 * a second call arrives. The observed states show what each caller saw, while the handle's get
 * rethrows the error its call ended with. The last test uses the real runtime and blocks the
 * thread instead.
 */
#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "OrluneSpeech/System/PocketSphinxRuntime.hpp"
#include "OrluneSpeech/System/SpeechLocaleResolver.hpp"
#include "OrluneSpeech/System/SystemSpeechAssetManager.hpp"
#include "tests/OrluneSpeech/System/FakeSystemSpeechRuntime.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

using State = SystemSpeechAssetState;
using testsupport::FakeSystemSpeechRuntime;

TEST(SpeechLocaleResolver, NormalizesIdentifiers) {
    EXPECT_EQ(SpeechLocaleResolver::normalizedIdentifier(" en_US "), "en-US");
    // Whitespace of several kinds goes from both ends, and each underscore becomes a hyphen, not
    // just the first.
    EXPECT_EQ(SpeechLocaleResolver::normalizedIdentifier("\nzh_Hant_TW\t"), "zh-Hant-TW");
    EXPECT_EQ(SpeechLocaleResolver::normalizedIdentifier("en-GB"), "en-GB");
}

TEST(SpeechLocaleResolver, ResolvesOnlyUsEnglish) {
    const PocketSphinxRuntime runtime;
    EXPECT_EQ(SpeechLocaleResolver::resolve(runtime, " en_US "), "en-US");
    // A bare language gets the one region there is, and the next line shows that case is ignored.
    // British English below is refused, not replaced by the US model.
    EXPECT_EQ(SpeechLocaleResolver::resolve(runtime, "en"), "en-US");
    EXPECT_EQ(SpeechLocaleResolver::resolve(runtime, "EN-us"), "en-US");
    for (const char* other : {"fr_FR ", "en-GB", "de", ""}) {
        try {
            SpeechLocaleResolver::resolve(runtime, other);
            ADD_FAILURE() << other << " resolved";
        } catch (const OrluneError& error) {
            // The error names the normalized identifier, so "fr_FR " is reported as "fr-FR".
            // ADD_FAILURE doesn't return, so the remaining names are still tried.
            EXPECT_EQ(error, OrluneError::modelAssetMissing(
                                 SpeechLocaleResolver::normalizedIdentifier(other)));
        }
    }
}

class SystemSpeechAssetManagerTest : public ::testing::Test {
protected:
    // Kept as the fake type so that a test can change its answers after the manager was made; the
    // fake reads them at each call.
    std::shared_ptr<FakeSystemSpeechRuntime> runtime_ = std::make_shared<FakeSystemSpeechRuntime>();
    std::shared_ptr<SystemSpeechAssetManager> manager_ = SystemSpeechAssetManager::make(runtime_);
    ManualExecutor executor_;

    struct Observed {
        std::vector<State> states;
        // The observer points back at this object, which must stay alive until the preparation it
        // watches has ended.
        SystemSpeechAssetManager::Observer observer() {
            return [this](const State& s) { states.push_back(s); };
        }
    };

    // Without an Observed the manager gets an empty function, so prepare must cope with having
    // nobody to tell.
    Handle<void> prepare(const std::string& locale, Observed* observed) {
        return spawn(executor_,
                     manager_->prepare(locale, observed ? observed->observer()
                                                        : SystemSpeechAssetManager::Observer{}));
    }
    // Gives null when the task succeeded. Call it once the handle is done, after the executor has
    // run.
    static std::exception_ptr errorOf(const Handle<void>& handle) {
        try {
            handle.get();
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }
};

TEST_F(SystemSpeechAssetManagerTest, InstalledAssetsGoFromIdleToReady) {
    Observed observed;
    Handle<void> handle = prepare(" en_US ", &observed);
    executor_.runUntilIdle();
    ASSERT_TRUE(handle.done());
    EXPECT_NO_THROW(handle.get());
    // An observer hears the current state as soon as it joins, which is why idle comes first.
    EXPECT_EQ(observed.states, (std::vector<State>{State::idle(), State::ready()}));
    EXPECT_EQ(manager_->state(), State::ready());
    // The runtime is asked for the assets even when they are installed, and under the normalized
    // name.
    EXPECT_EQ(runtime_->ensuredLocales(), std::vector<std::string>{"en-US"});
}

TEST_F(SystemSpeechAssetManagerTest, CallsForTheSameLocaleShareOnePreparation) {
    // Set before prepare because ensureAssets copies the gate when it is called; one set later
    // would hold nothing back.
    runtime_->gate.emplace();
    Observed first, second;
    Handle<void> a = prepare("en-US", &first);
    executor_.runUntilIdle();
    // Spelled differently but the same once normalized, so this call joins the one held at the
    // gate.
    Handle<void> b = prepare("en_US", &second);
    executor_.runUntilIdle();
    EXPECT_TRUE(manager_->isPreparing());
    EXPECT_EQ(manager_->observerCount(), 2U);
    runtime_->gate->resolve();
    executor_.runUntilIdle();
    ASSERT_TRUE(a.done() && b.done());
    EXPECT_EQ(first.states.back(), State::ready());
    EXPECT_EQ(second.states.back(), State::ready());
    // Two callers were served by a single request, and their observers are let go once it ends.
    EXPECT_EQ(runtime_->ensuredLocales().size(), 1U);
    EXPECT_EQ(manager_->observerCount(), 0U);
    EXPECT_FALSE(manager_->isPreparing());
}

// A call for another locale waits for the running preparation and then prepares its own: it
// must not report the first locale's success as its own.
TEST_F(SystemSpeechAssetManagerTest, AnotherLocaleIsPreparedAfterTheRunningOne) {
    runtime_->gate.emplace();
    Observed first, second;
    Handle<void> english = prepare("en-US", &first);
    executor_.runUntilIdle();
    Handle<void> german = prepare("de-DE", &second);
    executor_.runUntilIdle();
    EXPECT_TRUE(second.states.empty()); // not joined: it sees nothing of the English preparation
    // Opens the gate for English; only then does the German call get its turn, and it fails
    // because the fake supports en-US alone.
    runtime_->gate->resolve();
    executor_.runUntilIdle();
    ASSERT_TRUE(english.done() && german.done());
    EXPECT_NO_THROW(english.get());
    try {
        german.get();
        FAIL() << "de-DE was reported as prepared";
    } catch (const OrluneError& error) {
        EXPECT_EQ(error, OrluneError::modelAssetMissing("de-DE"));
    }
    // The first observer was let go when its own preparation ended, so the German failure doesn't
    // reach it.
    EXPECT_EQ(first.states, (std::vector<State>{State::idle(), State::ready()}));
    // Begins with ready, the state English left behind, since the observer is told the current
    // state on joining.
    EXPECT_EQ(second.states,
              (std::vector<State>{State::ready(), State::failed("locale de-DE isn't supported")}));
}

TEST_F(SystemSpeechAssetManagerTest, UnavailableEngineFailsWithItsReason) {
    runtime_->unavailable = "install the Debian package pocketsphinx-en-us.";
    Observed observed;
    Handle<void> handle = prepare("en-US", &observed);
    executor_.runUntilIdle();
    const std::exception_ptr error = errorOf(handle);
    ASSERT_TRUE(error);
    try {
        std::rethrow_exception(error);
    } catch (const OrluneError& e) {
        // The thrown error and the manager's state wrap the same reason in different words, so
        // both texts are checked in full.
        EXPECT_EQ(e, OrluneError::transcriberUnavailable(
                         "The system speech engine is unavailable here: install the Debian package "
                         "pocketsphinx-en-us."));
    }
    EXPECT_EQ(manager_->state(),
              State::failed("on-device speech needs PocketSphinx: install the Debian package "
                            "pocketsphinx-en-us."));
    // The engine is checked first, so no assets are requested from one that can't run.
    EXPECT_TRUE(runtime_->ensuredLocales().empty());
}

TEST_F(SystemSpeechAssetManagerTest, AfterAFailureANewCallStartsAgain) {
    // An error without a message makes the manager fall back on its general text.
    runtime_->assetsError = std::make_exception_ptr(std::runtime_error(""));
    Handle<void> failed = prepare("en-US", nullptr);
    executor_.runUntilIdle();
    EXPECT_TRUE(errorOf(failed));
    EXPECT_EQ(manager_->state(), State::failed("Download failed — tap Retry."));

    runtime_->assetsError = nullptr;
    Observed observed;
    Handle<void> retry = prepare("en-US", &observed);
    executor_.runUntilIdle();
    EXPECT_NO_THROW(retry.get());
    // The failure stays as the state until the retry succeeds; the manager doesn't go back to idle
    // in between.
    EXPECT_EQ(observed.states,
              (std::vector<State>{State::failed("Download failed — tap Retry."), State::ready()}));
}

TEST(SystemSpeechAssetManager, FailureMessagesAreTrimmedAndCut) {
    const auto message = [](const std::string& what) {
        return SystemSpeechAssetManager::failureMessage(
            std::make_exception_ptr(std::runtime_error(what)));
    };
    // Nothing is left after trimming, so this counts as no message at all.
    EXPECT_EQ(message("  \n"), "Download failed — tap Retry.");
    EXPECT_EQ(message("  disk full \n"), "disk full");
    // The cut keeps 140 characters and puts the ellipsis after them; exactly 140, as in the next
    // check, stay untouched.
    EXPECT_EQ(message(std::string(200, 'x')), std::string(140, 'x') + "…");
    EXPECT_EQ(message(std::string(140, 'y')), std::string(140, 'y'));
    EXPECT_EQ(SystemSpeechAssetManager::failureMessage(
                  std::make_exception_ptr(OrluneError::modelAssetMissing("fr-FR"))),
              "The on-device speech model for fr-FR isn’t installed yet.");
}

// The real runtime: Debian's model is installed here; a model folder that does not exist
// names the package to install.
TEST(SystemSpeechAssetManager, RealRuntimeReportsTheMissingPackage) {
    const PocketSphinxRuntime installed;
    EXPECT_TRUE(SystemSpeechAssetManager::isInstalled(installed, " en_US "));
    EXPECT_FALSE(SystemSpeechAssetManager::isInstalled(installed, "fr-FR"));

    auto missing =
        std::make_shared<PocketSphinxRuntime>(PocketSphinxModel::debian("/nonexistent/model"));
    // A missing model folder gives a plain false here; only prepare turns it into an error.
    EXPECT_FALSE(SystemSpeechAssetManager::isInstalled(*missing, "en-US"));
    auto manager = SystemSpeechAssetManager::make(missing);
    EXPECT_THROW(runBlocking(manager->prepare("en-US")), OrluneError);
    EXPECT_EQ(manager->state().kind(), State::Kind::failed);
    EXPECT_NE(manager->state().message().find("pocketsphinx-en-us"), std::string::npos);

    auto ready = SystemSpeechAssetManager::make(std::make_shared<PocketSphinxRuntime>());
    // The short name resolves to en-US, so preparing it succeeds with the model installed.
    runBlocking(ready->prepare("en"));
    EXPECT_EQ(ready->state(), State::ready());
}

} // namespace
} // namespace orlune
