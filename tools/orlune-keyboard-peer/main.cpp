// orlune-keyboard-peer: a developer stand-in for the companion keyboard. It speaks the shared
// voice-session envelope through the same store the host uses, from a process of its own.
//
//   orlune-keyboard-peer [--dir FOLDER] COMMAND ...
//     snapshot                          print the snapshot JSON, or "none"
//     start [--pasteboard]              post a start; prints "<request id> <document id>"
//     finish REQUEST | cancel REQUEST   post a finish or cancel for a request
//     end                               post endSession
//     claim REQUEST DOCUMENT [--any]    print the claimed result, or nothing (exit 3)
//     take-turns N                      post N starts one after another, each once the host took
//                                       the previous one; prints "done N"
//     dictate FINISH_FILE TIMEOUT       start a take, finish it once FINISH_FILE exists (the
//                                       user's tap on Finish), wait up to TIMEOUT seconds in
//                                       all for the result and print it
//     hold-lock                         take the file lock, print "locked", hold it until killed
//
// Without --dir the app-group folder is used. Errors go to stderr with the store's text (with
// what to run on Linux when no voice session is open); exit status 1 for a store error or a
// take that did not come through, 2 for bad usage, 3 for nothing to claim.
#include "Core/Base/Uuid.hpp"
#include "Core/Json/JsonCoding.hpp"
#include "Core/KeyboardVoice/KeyboardVoiceError.hpp"
#include "Core/Text/NumberFormat.hpp"
#include "OrluneData/KeyboardVoice/KeyboardVoiceStore.hpp"
#include "tools/Support/CommandLine.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace orlune {
namespace {

using Command = KeyboardVoiceCommand;
using Clock = std::chrono::steady_clock;

constexpr auto kPollPause = std::chrono::milliseconds(50);

using Usage = tools::UsageError;

Uuid parseId(const std::string& text) {
    if (auto id = Uuid::parse(text)) {
        return *id;
    }
    throw Usage("not a UUID: " + text);
}

KeyboardVoiceSnapshot currentSnapshot(const KeyboardVoiceStore& store) {
    if (auto snapshot = store.snapshot(Date::now())) {
        return *snapshot;
    }
    throw KeyboardVoiceError::unavailable();
}

Command post(const KeyboardVoiceStore& store, Command::Action action) {
    const Command command{Uuid::random(), currentSnapshot(store).sessionID, std::move(action)};
    store.post(command, Date::now());
    return command;
}

// Waits until the host shows the command as taken up; false at the deadline.
bool waitSettled(const KeyboardVoiceStore& store, const Command& command,
                 Clock::time_point deadline) {
    while (Clock::now() < deadline) {
        if (command.isSettled(currentSnapshot(store))) {
            return true;
        }
        std::this_thread::sleep_for(kPollPause);
    }
    return false;
}

int takeTurns(const KeyboardVoiceStore& store, int turns) {
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    for (int i = 0; i < turns; ++i) {
        const KeyboardVoiceRequest request{Uuid::random(), Uuid::random(), std::nullopt};
        for (;;) {
            try {
                const Command command = post(store, Command::Start{request});
                if (!waitSettled(store, command, deadline)) {
                    std::cerr << "the host did not take turn " << i << "\n";
                    return 1;
                }
                break;
            } catch (const KeyboardVoiceError& e) {
                // The host has not yet settled the previous request (still recording).
                if (e.kind() != KeyboardVoiceError::Kind::invalidTransition ||
                    Clock::now() >= deadline) {
                    throw;
                }
                std::this_thread::sleep_for(kPollPause);
            }
        }
    }
    std::cout << "done " << turns << std::endl;
    return 0;
}

int dictate(const KeyboardVoiceStore& store, const std::filesystem::path& finishFile,
            double timeoutSeconds) {
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(timeoutSeconds));
    const KeyboardVoiceRequest request{Uuid::random(), Uuid::random(), std::nullopt};
    const Command start = post(store, Command::Start{request});
    if (!waitSettled(store, start, deadline)) {
        std::cerr << "the host did not start the take\n";
        return 1;
    }
    std::cout << "recording" << std::endl;
    while (!std::filesystem::exists(finishFile) && Clock::now() < deadline) {
        std::this_thread::sleep_for(kPollPause);
    }
    if (currentSnapshot(store).phase == KeyboardVoicePhase::recording) {
        post(store, Command::Finish{request.id});
    }
    while (Clock::now() < deadline) {
        const auto snapshot = currentSnapshot(store);
        if (snapshot.phase == KeyboardVoicePhase::failed) {
            std::cerr << "failed: " << snapshot.message.value_or("") << "\n";
            return 1;
        }
        if (auto text =
                store.claimResult(request.id, request.targetDocumentID, false, Date::now())) {
            std::cout << *text << std::endl;
            return 0;
        }
        std::this_thread::sleep_for(kPollPause);
    }
    std::cerr << "no result in time\n";
    return 1;
}

[[noreturn]] void holdLock(const KeyboardVoiceStore& store) {
    // Made by the first store access if missing.
    store.snapshot(Date::now());
    const auto path = store.storage().directory() / KeyboardVoiceStorage::lockFileName;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
        std::perror("lock");
        std::exit(1);
    }
    std::cout << "locked" << std::endl;
    for (;;) {
        ::pause();
    }
}

// The store's text, except where it sends the user to the desktop application of the other
// platform: on Linux orlune-vesk hosts no voice session, so it says what does.
std::string describe(const KeyboardVoiceError& error) {
    switch (error.kind()) {
    case KeyboardVoiceError::Kind::unavailable:
    case KeyboardVoiceError::Kind::staleSession:
        return "No voice session is open here: on Linux orlune-vesk does not host one. A host "
               "built on KeyboardVoiceSessionController opens it; `ctest -R KeyboardVoiceLive` "
               "runs one with this stand-in.";
    default:
        return std::string(error.description());
    }
}

constexpr const char* kUsage =
    "usage: orlune-keyboard-peer [--dir FOLDER] COMMAND ...\n"
    "  snapshot | start [--pasteboard] | finish REQUEST | cancel REQUEST | end\n"
    "  | claim REQUEST DOCUMENT [--any] | take-turns N | dictate FINISH_FILE TIMEOUT\n"
    "  | hold-lock\n";

// A whole number of takes, 1 or more.
int countValue(const std::string& text) {
    const std::optional<double> n = text::parseDouble(text);
    if (!n || *n < 1 || *n > 100000 || *n != static_cast<double>(static_cast<int>(*n))) {
        throw Usage("take-turns takes a whole number of takes from 1, not \"" + text + "\"");
    }
    return static_cast<int>(*n);
}

int run(const std::vector<std::string>& arguments) {
    const tools::CommandLine line(arguments, {{"--dir", true}, {"--pasteboard"}, {"--any"}});
    if (line.help()) {
        std::cout << kUsage;
        return 0;
    }
    std::optional<KeyboardVoiceStore> store;
    if (const auto dir = line.value("--dir")) {
        store.emplace(KeyboardVoiceStorage(*dir));
    } else {
        store.emplace(KeyboardVoiceStore::appGroup());
    }
    const std::vector<std::string>& args = line.operands();
    if (args.empty()) {
        throw Usage("no command");
    }
    const std::string& verb = args[0];
    if (line.has("--pasteboard") && verb != "start") {
        throw Usage("--pasteboard goes with start only");
    }
    if (line.has("--any") && verb != "claim") {
        throw Usage("--any goes with claim only");
    }
    const auto arg = [&](std::size_t i) -> const std::string& {
        if (i >= args.size()) {
            throw Usage("missing argument for " + verb);
        }
        return args[i];
    };
    if (verb == "snapshot") {
        const auto snapshot = store->snapshot(Date::now());
        std::cout << (snapshot ? encodeJsonText(*snapshot) : std::string("none")) << std::endl;
    } else if (verb == "start") {
        const bool pasteboard = line.has("--pasteboard");
        const KeyboardVoiceRequest request{
            Uuid::random(), Uuid::random(),
            pasteboard ? std::optional(KeyboardVoiceDelivery::pasteboard) : std::nullopt};
        post(*store, Command::Start{request});
        std::cout << request.id.uuidString() << " " << request.targetDocumentID.uuidString()
                  << std::endl;
    } else if (verb == "finish") {
        post(*store, Command::Finish{parseId(arg(1))});
    } else if (verb == "cancel") {
        post(*store, Command::Cancel{parseId(arg(1))});
    } else if (verb == "end") {
        post(*store, Command::EndSession{});
    } else if (verb == "claim") {
        const auto text =
            store->claimResult(parseId(arg(1)), parseId(arg(2)), line.has("--any"), Date::now());
        if (!text) {
            return 3;
        }
        std::cout << *text << std::endl;
    } else if (verb == "take-turns") {
        return takeTurns(*store, countValue(arg(1)));
    } else if (verb == "dictate") {
        const std::string& timeout = arg(2);
        const std::optional<double> seconds = text::parseDouble(timeout);
        if (!seconds || !(*seconds > 0)) {
            throw Usage("dictate takes a time-out in seconds above 0, not \"" + timeout + "\"");
        }
        return dictate(*store, arg(1), *seconds);
    } else if (verb == "hold-lock") {
        holdLock(*store);
    } else {
        throw Usage("unknown command " + verb);
    }
    return 0;
}

} // namespace
} // namespace orlune

int main(int argc, char** argv) {
    try {
        return orlune::run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const orlune::tools::UsageError& e) {
        std::cerr << "orlune-keyboard-peer: " << e.what() << "\n" << orlune::kUsage;
        return 2;
    } catch (const orlune::KeyboardVoiceError& e) {
        std::cerr << e.caseName() << ": " << orlune::describe(e) << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "orlune-keyboard-peer: " << e.what() << "\n";
        return 1;
    }
}
