#include "Orlune_Vesk/App/TrayStatusLine.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace orlune {
namespace {

using Facts = TrayStatusLine::Facts;
using Shortcut = TrayStatusLine::Facts::Shortcut;

struct Row {
    const char* name;
    Facts facts;
    std::string line;
    bool warns = false;
};

// The row's name in gtest's and ctest's lists, instead of its bytes.
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

const RecordingFailurePresentation kMicrophoneOff{
    "Microphone access is off", "Turn on the Microphone in Settings to dictate.", true};
const RecordingFailurePresentation kImportRunning{
    "Speech engine isn't ready",
    "An audio import is running. Finish it before recording. Try again in a moment, or pick "
    "another engine in Settings.",
    false};

const std::vector<Row>& rows() {
    static const std::vector<Row> table{
        {"IdleWithTheShortcut",
         {.shortcut = Shortcut::registered, .shortcutText = "Ctrl+Shift+Space"},
         "Ctrl+Shift+Space to dictate"},
        {"IdleWithAFailedShortcut",
         {.shortcut = Shortcut::failed, .shortcutText = "Ctrl+Shift+Space is taken"},
         "Ctrl+Shift+Space is taken"},
        {"IdleWithoutAShortcut", {}, "Shortcut off"},
        {"Listening", {.takeShown = true, .title = "Listening\u2026"}, "Listening\u2026"},
        // The reason a take was refused is the line, not only its headline.
        {"RefusedDuringAnImport",
         {.takeShown = true, .title = kImportRunning.title, .failure = kImportRunning},
         "Speech engine isn't ready \u00B7 An audio import is running. Finish it before "
         "recording. Try again in a moment, or pick another engine in Settings."},
        // No permission is asked here: a refused microphone is a missing sound server...
        {"NoSoundServer",
         {.takeShown = true,
          .title = kMicrophoneOff.title,
          .failure = kMicrophoneOff,
          .microphoneRefused = true,
          .soundServerReason = "The sound server isn\u2019t running (Connection refused)."},
         "No sound server \u00B7 The sound server isn\u2019t running (Connection refused)."},
        // ... or a server that offers no microphone.
        {"NoMicrophone",
         {.takeShown = true,
          .title = kMicrophoneOff.title,
          .failure = kMicrophoneOff,
          .microphoneRefused = true},
         "No microphone \u00B7 The sound server offers no microphone. Connect one to dictate."},
        // A library that cannot save shows while idle, with the icon's warning...
        {"IdleAndNotSaving",
         {.shortcut = Shortcut::registered,
          .shortcutText = "Ctrl+Shift+Space",
          .persistenceDegraded = true},
         "Saving is unavailable \u00B7 new dictations won't be kept after you quit. Copy "
         "anything important.",
         true},
        // ... and on every take, the first one included.
        {"ATakeWhileNotSaving",
         {.takeShown = true, .title = "Paste sent", .persistenceDegraded = true},
         "Paste sent \u00B7 not kept after you quit",
         true},
        // A take whose save failed waits to be written: its take says so, and so does the
        // idle line until it is written.
        {"ATakeNotSavedYet",
         {.takeShown = true, .title = "Inserted", .unsaved = "This dictation isn\u2019t saved"},
         "Inserted \u00B7 not saved yet",
         true},
        {"IdleWithATakeNotSavedYet",
         {.shortcut = Shortcut::registered,
          .shortcutText = "Ctrl+Shift+Space",
          .unsaved = "This dictation isn\u2019t saved yet (database or disk is full). It is kept "
                     "and saved as soon as the library can be written."},
         "This dictation isn\u2019t saved yet (database or disk is full). It is kept and saved "
         "as soon as the library can be written.",
         true},
    };
    return table;
}

class TrayStatusLineRows : public testing::TestWithParam<Row> {};

TEST_P(TrayStatusLineRows, SaysWhatHappensAndWhy) {
    const Row& row = GetParam();
    EXPECT_EQ(TrayStatusLine::compose(row.facts), row.line);
    EXPECT_EQ(TrayStatusLine::warns(row.facts), row.warns);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrayStatusLineRows, testing::ValuesIn(rows()),
                         [](const testing::TestParamInfo<Row>& row) { return row.param.name; });

} // namespace
} // namespace orlune
