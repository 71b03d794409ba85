/*
 * Builds records for the store tests and gives them a way to block on a task and to pin ICU's
 * default locale. The short record helpers fill a few fields and leave the rest at their defaults,
 * so a test passes in just the date, folder or index it cares about. The full ones set awkward
 * values that a lossy column would change. Ids are random, so two calls with the same arguments
 * give different records, and a test must keep the returned one to compare against.
 */
#pragma once

#include "Core/Async/RunBlocking.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Base/Date.hpp"
#include "Core/Base/Duration.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Records/CustomWord.hpp"
#include "Core/Records/Dictation.hpp"
#include "Core/Records/Folder.hpp"
#include "Core/Records/Note.hpp"
#include "Core/Records/Snippet.hpp"
#include "tests/Support/Files/TempDirectory.hpp"

#include <unicode/locid.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace orlune::storetest {

using testsupport::TempDirectory;

// Sets ICU's default locale (which the word order follows) and puts the previous one back; the
// test machine's C locale would otherwise give the POSIX order.
class DefaultLocale {
public:
    explicit DefaultLocale(const char* name)
        : saved_(icu::Locale::getDefault()) {
        // ICU functions return at once if the status passed in already holds a failure, so it has
        // to start as U_ZERO_ERROR.
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(name), status);
    }
    // A copy would put the locale back a second time, at whatever moment it died.
    DefaultLocale(const DefaultLocale&) = delete;
    DefaultLocale& operator=(const DefaultLocale&) = delete;
    // The default is shared by the whole process, so nested guards must end in reverse order, as
    // scopes make them do.
    ~DefaultLocale() {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(saved_, status);
    }

private:
    icu::Locale saved_;
};

template <class T>
T await(Task<T> task) {
    return runBlocking(std::move(task));
}

inline Date at(double secondsSinceReferenceDate) {
    return Date::fromSecondsSinceReferenceDate(secondsSinceReferenceDate);
}

inline Dictation dictation(Date createdAt, std::optional<Uuid> folderID = std::nullopt) {
    Dictation d;
    d.id = Uuid::random();
    d.createdAt = createdAt;
    d.rawText = "raw words";
    d.duration = Duration::seconds(3);
    d.localeIdentifier = "en-US";
    d.folderID = folderID;
    return d;
}

// Every field set, with values that only round-trip when stored exactly.
inline Dictation fullDictation() {
    Dictation d;
    d.id = Uuid::random();
    d.createdAt = at(789012345.123456789);
    d.rawText = "so um the meeting is at three";
    // The dash and the check mark take three bytes each in UTF-8, so byte length and character
    // count differ.
    d.cleanedText = "The meeting is at three. — ✓";
    // The second part is odd and above 2^53, so a trip through a double would alter it.
    d.duration = Duration::fromComponents(12, 345'678'901'234'567'891);
    d.localeIdentifier = "de-CH";
    d.engine = TranscriptionEngine::moonshine;
    d.audio = RecordedAudio::fromSeconds("5A1B2C3D-0000-4000-8000-000000000001.m4a", 1.5);
    d.rewriteDecision = RewriteDecision::reverted;
    d.title = "Meeting";
    d.folderID = Uuid::random();
    d.pinned = true;
    return d;
}

inline Note note(Date updatedAt, std::optional<Uuid> folderID = std::nullopt) {
    Note n;
    n.id = Uuid::random();
    n.title = "Title";
    n.body = "Body";
    n.createdAt = at(1000);
    // createdAt is fixed at 1000, so a smaller argument gives a note updated before it was
    // created.
    n.updatedAt = updatedAt;
    n.folderID = folderID;
    return n;
}

inline Note fullNote() {
    Note n;
    n.id = Uuid::random();
    n.title = "Groceries";
    n.body = "milk\neggs";
    n.createdAt = at(-12345.5);
    n.updatedAt = at(800000000.000001);
    n.audio = RecordedAudio{"5A1B2C3D-0000-4000-8000-000000000002.m4a",
                            Duration::fromComponents(2, 250'000'000'000'000'000)};
    n.rawBody = "milk and eggs";
    n.folderID = Uuid::random();
    n.pinned = true;
    return n;
}

inline Folder folder(std::int64_t sortIndex, Date createdAt, std::string name = "Folder") {
    return Folder{Uuid::random(), std::move(name), createdAt, sortIndex};
}

inline CustomWord word(std::string term) {
    CustomWord w;
    w.id = Uuid::random();
    w.term = std::move(term);
    w.createdAt = at(500);
    return w;
}

inline Snippet snippet(std::string_view shortcut, std::string expansion = "text") {
    return Snippet(Uuid::random(), shortcut, std::move(expansion), Scope::personal, at(600));
}

} // namespace orlune::storetest
