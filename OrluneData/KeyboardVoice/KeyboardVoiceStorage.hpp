#pragma once

#include "Core/Base/Date.hpp"
#include "Core/KeyboardVoice/KeyboardVoiceEnvelope.hpp"
#include "Core/KeyboardVoice/KeyboardVoiceError.hpp"
#include "Core/Paths/FileLock.hpp"

#include <chrono>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <optional>
#include <type_traits>

namespace orlune {

struct KeyboardVoiceStorageOptions {
    // How long an operation waits for the other process's lock before it fails with
    // storageUnavailable: a hung peer must not stall the host (its stop included).
    std::chrono::milliseconds lockWait{2000};
    // The folder above `directory` (the app-group container) must be this user's private
    // folder too; set for the shared container, not for a folder a caller chose.
    bool privateContainer = false;
};

// The two files of the keyboard voice bridge in one folder: "voice-session.json" (the envelope)
// and "voice-session.lock" (the target of the advisory lock both processes take around every
// read-modify-write). Nothing is cached; every access reads the file afresh.
class KeyboardVoiceStorage {
public:
    static constexpr const char* envelopeFileName = "voice-session.json";
    static constexpr const char* lockFileName = "voice-session.lock";
    // Where an unreadable envelope is kept for inspection when a new session replaces it (one
    // copy, the latest).
    static constexpr const char* setAsideFileName = "voice-session.unreadable.json";
    // Far above any valid envelope (texts of at most 100,000 bytes, 1,024 ids, every byte escaped
    // six-fold at worst); a larger file is refused unread.
    static constexpr std::size_t maximumEnvelopeBytes = 4u << 20;

    // What a locked access does with a file that cannot be decoded or breaks the rules.
    enum class UnreadableFile {
        refuse,   // fail with corruptData (every operation but a new session)
        setAside, // move it aside and go on as if there were no file (a new session)
    };

    explicit KeyboardVoiceStorage(std::filesystem::path directory,
                                  KeyboardVoiceStorageOptions options = {})
        : directory_(std::move(directory))
        , options_(options) {}

    const std::filesystem::path& directory() const { return directory_; }
    const KeyboardVoiceStorageOptions& options() const { return options_; }

    // One locked read-modify-write: makes the folder (0700), takes the lock (bounded wait),
    // reads and ages the envelope (writing the ageing at once), runs `body` on it and writes it
    // when the body changed it. Throws KeyboardVoiceError only: `invalidValue` for a `now` that
    // is not finite; the body's and the reader's own errors unchanged; any other failure as
    // storageUnavailable. The lock is released on every path.
    template <class Body>
    auto withLockedEnvelope(Date now, Body&& body,
                            UnreadableFile unreadable = UnreadableFile::refuse) const {
        using Result = std::invoke_result_t<Body&, std::optional<KeyboardVoiceEnvelope>&>;
        checkFinite(now);
        try {
            const FileLock lock = acquireLock();
            std::optional<KeyboardVoiceEnvelope> envelope = readAged(now, unreadable);
            const std::optional<KeyboardVoiceEnvelope> kept = envelope;
            if constexpr (std::is_void_v<Result>) {
                body(envelope);
                writeIfChanged(envelope, kept);
            } else {
                Result result = body(envelope);
                writeIfChanged(envelope, kept);
                return result;
            }
        } catch (const KeyboardVoiceError&) {
            throw;
        } catch (...) {
            throw KeyboardVoiceError::storageUnavailable();
        }
    }

    // The envelope in the file, or none when there is no file. Throws corruptData or
    // unsupportedVersion for a file it cannot use (anything but a regular file, and a file
    // above maximumEnvelopeBytes, is corrupt); other failures as std::system_error.
    std::optional<KeyboardVoiceEnvelope> readEnvelope() const;
    // Writes the envelope atomically: a 0600 temporary file written and fsynced, then renamed.
    void writeEnvelope(const KeyboardVoiceEnvelope& envelope) const;

private:
    static void checkFinite(Date now);
    FileLock acquireLock() const;
    std::optional<KeyboardVoiceEnvelope> readAged(Date now, UnreadableFile unreadable) const;
    void writeIfChanged(const std::optional<KeyboardVoiceEnvelope>& envelope,
                        const std::optional<KeyboardVoiceEnvelope>& kept) const;
    void setAsideUnreadableFile() const;

    std::filesystem::path directory_;
    KeyboardVoiceStorageOptions options_;
};

} // namespace orlune
