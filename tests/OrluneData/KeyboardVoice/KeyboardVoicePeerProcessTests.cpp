// The store under two processes: the keyboard stand-in (orlune-keyboard-peer) runs as a child
// and works on the same files while this process does the host's side.
#include "Core/Json/JsonCoding.hpp"
#include "OrluneData/KeyboardVoice/KeyboardVoiceStore.hpp"
#include "tests/Support/Files/TempDirectory.hpp"
#include "tests/Support/Process/PipedChild.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

namespace orlune {
namespace {

using Command = KeyboardVoiceCommand;
using Kind = KeyboardVoiceError::Kind;
using Phase = KeyboardVoicePhase;
using testsupport::PipedChild;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* kDisclosure = "Speech is transcribed on this computer.";

struct PeerFixture : testing::Test {
    testsupport::TempDirectory temp{"orlune-kv-peer"};
    fs::path dir = temp.path() / "KeyboardVoice";
    KeyboardVoiceStore store{KeyboardVoiceStorage(dir)};

    std::vector<std::string> args(std::vector<std::string> rest) {
        rest.insert(rest.begin(), {"--dir", dir.string()});
        return rest;
    }
    // Runs the peer to its end; returns its output lines and exit code.
    std::pair<std::vector<std::string>, int> runPeer(std::vector<std::string> rest) {
        PipedChild child(ORLUNE_KEYBOARD_PEER, args(std::move(rest)));
        std::vector<std::string> lines;
        child.readLines(std::nullopt, [&](const std::string& l) { lines.push_back(l); });
        const int status = child.killAndWait();
        return {lines, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
    }
};

TEST_F(PeerFixture, ThePeerSpeaksTheSameEnvelope) {
    const auto session = store.startKeyboardSession(300, kDisclosure, Date::now());
    const auto [started, code] = runPeer({"start"});
    ASSERT_EQ(code, 0);
    ASSERT_EQ(started.size(), 1u);
    const auto requestID = *Uuid::parse(started[0].substr(0, 36));
    const auto documentID = *Uuid::parse(started[0].substr(37));
    const auto taken = store.takeCommand(session.sessionID, Date::now());
    ASSERT_TRUE(taken);
    ASSERT_TRUE(std::holds_alternative<Command::Start>(taken->action));
    const auto request = std::get<Command::Start>(taken->action).request;
    EXPECT_EQ(request.id, requestID);
    store.publish(session.sessionID,
                  {Phase::completed, request, "note", "Hello from the host", std::nullopt, false},
                  Date::now());
    EXPECT_EQ(runPeer({"claim", requestID.uuidString(), Uuid::random().uuidString()}).second, 3);
    const auto [claimed, claimCode] =
        runPeer({"claim", requestID.uuidString(), documentID.uuidString()});
    EXPECT_EQ(claimCode, 0);
    EXPECT_EQ(claimed, std::vector<std::string>{"Hello from the host"});
    EXPECT_FALSE(store.snapshot(Date::now())->result);
    // A second command while the first waits is refused in the peer with the store's text.
    runPeer({"end"});
    EXPECT_EQ(runPeer({"end"}).second, 1);
}

TEST_F(PeerFixture, TwoProcessesTakeTurnsUnderTheLock) {
    const auto session = store.startKeyboardSession(300, kDisclosure, Date::now()).sessionID;
    constexpr int kTurns = 40;
    PipedChild peer(ORLUNE_KEYBOARD_PEER, args({"take-turns", std::to_string(kTurns)}));
    int served = 0;
    auto lastBeat = std::chrono::steady_clock::now();
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (served < kTurns && std::chrono::steady_clock::now() < deadline) {
        const auto now = Date::now();
        if (auto taken = store.takeCommand(session, now)) {
            const auto request = std::get<Command::Start>(taken->action).request;
            store.publish(session,
                          {Phase::failed, request, "served", std::nullopt, std::nullopt, false},
                          now);
            ++served;
            lastBeat = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - lastBeat > 1s) {
            const auto current = store.snapshot(now);
            store.publish(session,
                          {current->phase, current->request, current->message, std::nullopt,
                           std::nullopt, false},
                          now);
            lastBeat = std::chrono::steady_clock::now();
        }
        std::this_thread::sleep_for(2ms);
    }
    std::vector<std::string> lines;
    peer.readLines(
        std::chrono::steady_clock::now() + 60s, [&](const std::string& l) { lines.push_back(l); },
        1);
    EXPECT_EQ(lines, std::vector<std::string>{"done " + std::to_string(kTurns)});
    EXPECT_EQ(served, kTurns);
    const auto envelope = KeyboardVoiceStorage(dir).readEnvelope();
    ASSERT_TRUE(envelope);
    EXPECT_EQ(envelope->commandIDs.size(), static_cast<std::size_t>(kTurns));
    EXPECT_EQ(envelope->requestIDs.size(), static_cast<std::size_t>(kTurns));
    EXPECT_TRUE(envelope->isValid());
}

TEST_F(PeerFixture, AHungPeerCannotStallTheHost) {
    const auto session = store.startKeyboardSession(300, kDisclosure, Date::now()).sessionID;
    PipedChild peer(ORLUNE_KEYBOARD_PEER, args({"hold-lock"}));
    std::vector<std::string> lines;
    peer.readLines(
        std::chrono::steady_clock::now() + 60s, [&](const std::string& l) { lines.push_back(l); },
        1);
    ASSERT_EQ(lines, std::vector<std::string>{"locked"});
    const KeyboardVoiceStore impatient(
        KeyboardVoiceStorage(dir, KeyboardVoiceStorageOptions{.lockWait = 200ms}));
    try {
        impatient.retireSession(session, Date::now());
        ADD_FAILURE() << "the lock was not held";
    } catch (const KeyboardVoiceError& e) {
        EXPECT_EQ(e.kind(), Kind::storageUnavailable);
    }
    // The peer dies holding the lock: the lock goes with it and the file stays usable.
    peer.killAndWait();
    impatient.retireSession(session, Date::now());
    EXPECT_EQ(store.snapshot(Date::now())->phase, Phase::closed);
}

TEST_F(PeerFixture, AWaitInterruptedBySignalsStillSucceeds) {
    const auto session = store.startKeyboardSession(300, kDisclosure, Date::now()).sessionID;
    PipedChild peer(ORLUNE_KEYBOARD_PEER, args({"hold-lock"}));
    std::vector<std::string> lines;
    peer.readLines(
        std::chrono::steady_clock::now() + 60s, [&](const std::string& l) { lines.push_back(l); },
        1);
    ASSERT_EQ(lines, std::vector<std::string>{"locked"});
    struct sigaction action {};
    action.sa_handler = [](int) {};
    struct sigaction previous {};
    ::sigaction(SIGUSR1, &action, &previous);
    const pthread_t waiter = ::pthread_self();
    std::atomic<bool> done{false};
    std::thread interrupter([&] {
        for (int i = 0; i < 20 && !done; ++i) {
            ::pthread_kill(waiter, SIGUSR1);
            std::this_thread::sleep_for(10ms);
        }
        peer.killAndWait();
    });
    const KeyboardVoiceStore patient(
        KeyboardVoiceStorage(dir, KeyboardVoiceStorageOptions{.lockWait = 60s}));
    EXPECT_NO_THROW(patient.retireSession(session, Date::now()));
    done = true;
    interrupter.join();
    ::sigaction(SIGUSR1, &previous, nullptr);
}

} // namespace
} // namespace orlune
