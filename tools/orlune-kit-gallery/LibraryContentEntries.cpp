// The gallery's pictures of the inline player, the cleanup explanation, the library cards, the
// daily statistics and the diff and transcript texts, each in the states it has.

#include "Core/Base/Date.hpp"
#include "Core/Base/Duration.hpp"
#include "Core/Records/Dictation.hpp"
#include "GalleryEntry.hpp"
#include "OrluneFeatures/Library/LibraryCardData.hpp"
#include "OrluneSpeech/Audio/AudioPlaybackError.hpp"
#include "OrluneUI/Content/Audio/AudioPlayerView.hpp"
#include "OrluneUI/Content/Cleanup/CleanupTransparencyContent.hpp"
#include "OrluneUI/Content/Library/DailyStatsCard.hpp"
#include "OrluneUI/Content/Library/DailyStatsSummary.hpp"
#include "OrluneUI/Content/Library/LibraryCard.hpp"
#include "OrluneUI/Content/Library/LibraryCardDelegate.hpp"
#include "OrluneUI/Content/Library/LibraryCardListModel.hpp"
#include "OrluneUI/Content/Transcript/DiffText.hpp"
#include "OrluneUI/Content/Transcript/FormattedTranscriptText.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"

#include <QListView>
#include <QScrollBar>
#include <QSlider>
#include <memory>

namespace orlune {
namespace {

// A recording that holds still where it is put: the player's states without a sound server.
class StillPlayer final : public AudioFilePlayer {
public:
    // Takes the length and the starting position as given; nothing is opened or read.
    StillPlayer(double duration, double position)
        : duration_(duration)
        , position_(position) {}
    double duration() const override { return duration_; }
    double currentTime() override { return position_; }
    // With stop(), which goes back to 0, this is what moves the position. play() has no effect, so
    // the time shown cannot drift between building a control and drawing it.
    void setCurrentTime(double seconds) override { position_ = seconds; }
    void play() override {}
    void pause() override {}
    void stop() override { position_ = 0; }
    // The handler is dropped, so this player never reports that it reached the end and a playing
    // state lasts until the picture is taken.
    void setFinishHandler(FinishHandler) override {}

private:
    double duration_;
    double position_;
};

class StillPlayback final : public AudioFilePlayerOpening {
public:
    explicit StillPlayback(double position)
        : position_(position) {}
    // Ignores the path and hands the caller a new player of its own, so `kTake` need not exist.
    // The 85 matches the duration the entries give the view; the two should change together.
    std::unique_ptr<AudioFilePlayer> open(const std::filesystem::path&, Executor&) override {
        return std::make_unique<StillPlayer>(85, position_);
    }

private:
    double position_;
};

class NoSoundServer final : public AudioFilePlayerOpening {
public:
    // Throws and never returns a player, which is how the unavailable entry gets its error without
    // a real sound server being stopped.
    std::unique_ptr<AudioFilePlayer> open(const std::filesystem::path&, Executor&) override {
        throw AudioPlaybackError(AudioPlaybackError::Reason::soundServerUnavailable,
                                 "The sound server isn’t running (Connection refused).");
    }
};

const std::filesystem::path kTake = "/gallery/5D1F0C7E-2B9A-4C63-8E57-3A0B9D4C2E11.m4a";

// Fills a card's data from the few values the entries vary. The strings are taken by value and
// moved in, so literals and the shared long texts can both be passed.
LibraryCardData card(std::string title, std::string snippet, std::string meta, bool pinned,
                     bool changed, bool audio, LibraryItemKind kind) {
    LibraryCardData d;
    d.resolvedTitle = std::move(title);
    d.snippet = std::move(snippet);
    d.meta = std::move(meta);
    d.pinned = pinned;
    d.rewriteChanged = changed;
    // Path and duration are set together or not at all; without audio both stay at the defaults of
    // LibraryCardData.
    if (audio) {
        d.audioURL = kTake;
        d.audioDuration = 85;
    }
    d.kind = kind;
    return d;
}

// The fullest card: pinned, changed and with audio. Its date, word count and speed are fixed text,
// so the picture does not change from day to day.
LibraryCardData weeklyPlan() {
    return card("Weekly plan",
                "Call the printer about the proofs, then send Dana the revised schedule before "
                "Thursday so the team can review it.",
                "Yesterday, 09:41 · 38 words · 142 wpm", true, true, true,
                LibraryItemKind::dictation);
}

LibraryCardData pinnedNote() {
    return card("Groceries", "", "Today, 08:15", true, false, false, LibraryItemKind::note);
}

const std::string kLongTitle =
    "Notes from the planning meeting about the spring catalogue, the printer's new deadlines "
    "and who takes over the proofreading while Sam is away";
const std::string kLongSnippet =
    "We agreed to move the catalogue to the second week of April. The printer needs the final "
    "files ten days before that, which leaves us the weekend after Easter for the last round "
    "of corrections. Dana will check the prices, Sam the product names, and I will go through "
    "the captions once more before everything goes out.";

Dictation dictation(double daysAgo, std::string text, double seconds) {
    Dictation d;
    d.createdAt = Date::fromSecondsSinceReferenceDate(Date::now().secondsSinceReferenceDate() -
                                                      daysAgo * 86400);
    d.rawText = std::move(text);
    d.duration = Duration::fromSeconds(seconds);
    return d;
}

// Repeated phrases is the one stage of the six that is switched off, so a single picture shows
// both the on and the off look. The descriptions differ in length to show how they wrap.
std::vector<CleanupStageInfo> stages() {
    return {{"dictionary", "Dictionary", "Replaces words with the spellings you taught it.", true},
            {"snippets", "Snippets", "Expands your trigger phrases into their full text.", true},
            {"selfCorrection", "Self-corrections",
             "Keeps what you meant after “I mean” or “sorry”.", true},
            {"fillers", "Fillers", "Removes um, uh and other hesitations.", true},
            {"repeats", "Repeated phrases", "Collapses words you said twice in a row.", false},
            {"numbers", "Numbers and lists",
             "Writes spoken numbers, dates and amounts as digits, and spoken lists as lines.",
             true}};
}

// Holds a single line break inside a sentence and a blank line before the style, so the picture
// shows how the prompt view treats both.
const std::string kPrompt = "You clean up dictated text. Fix punctuation and casing, remove "
                            "filler words and false starts,\nand keep the speaker's meaning "
                            "and wording.\n\nStyle: Professional. Return only the cleaned "
                            "text.";

} // namespace

// The executor is not used: no entry here has an `afterShow`, and a state that needs playing,
// dragging or focus is set inside `make` while the control is built. The lambdas capture values
// and no references to locals, so the list can outlive this call.
std::vector<GalleryEntry> libraryContentEntries(Executor&) {
    std::vector<GalleryEntry> list;
    list.push_back(
        {"audio-player", [](QWidget* p) { return new AudioPlayerView(kTake, 85, p); }, 420});
    list.push_back({"audio-player-playing",
                    [](QWidget* p) {
                        auto* v =
                            new AudioPlayerView(kTake, 85, p, std::make_shared<StillPlayback>(32));
                        v->model().play();
                        // Seeks to the place where the still player already stands: 32 / 85 is
                        // about 0.376 of the length, which is 32 seconds again. The literal has to
                        // be 32.0, as 32 / 85 in whole numbers would be 0.
                        v->model().seek(32.0 / 85);
                        return v;
                    },
                    420});
    list.push_back({"audio-player-scrubbing",
                    [](QWidget* p) {
                        auto* v =
                            new AudioPlayerView(kTake, 85, p, std::make_shared<StillPlayback>(0));
                        // Pressed before it is moved: a Qt slider reports a move as a drag only
                        // while it is down. It is never released, so the view stays in its
                        // scrubbing state.
                        v->scrubber()->setSliderDown(true);
                        v->scrubber()->setSliderPosition(5000);
                        return v;
                    },
                    420});
    list.push_back({"audio-player-unknown-length",
                    [](QWidget* p) { return new AudioPlayerView(kTake, 0, p); }, 420});
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds, so the time needs an hours part and padded
    // minutes and seconds can be checked.
    list.push_back({"audio-player-over-an-hour",
                    [](QWidget* p) { return new AudioPlayerView(kTake, 3725, p); }, 420});
    list.push_back({"audio-player-unavailable",
                    [](QWidget* p) {
                        auto* v =
                            new AudioPlayerView(kTake, 85, p, std::make_shared<NoSoundServer>());
                        // Asks for playback with an opener that throws whenever it is called, so
                        // the view is drawn as it looks when sound cannot be had.
                        v->model().play();
                        return v;
                    },
                    420});

    list.push_back({"cleanup-transparency",
                    [](QWidget* p) {
                        return new CleanupTransparencyContent(
                            "Ollama · llama3.2:3b", "Professional", "On", stages(), kPrompt, p);
                    },
                    460});
    list.push_back(
        {"cleanup-transparency-empty",
         [](QWidget* p) { return new CleanupTransparencyContent("", "", "", {}, "", p); }, 460});

    // Keeps a copy of the data in the factory, so the temporary cards passed in below may go, and
    // calling `make` again builds an equal card.
    const auto libraryCard = [](LibraryCardData data, LibraryLayout layout) {
        return [data, layout](QWidget* p) -> QWidget* {
            return new LibraryCard(
                data, layout, [] {}, p);
        };
    };
    list.push_back({"library-card-list", libraryCard(weeklyPlan(), LibraryLayout::list), 560});
    list.push_back(
        {"library-card-list-plain",
         libraryCard(card(kLongTitle, "", "", false, false, false, LibraryItemKind::dictation),
                     LibraryLayout::list),
         560});
    list.push_back(
        {"library-card-compact", libraryCard(pinnedNote(), LibraryLayout::compact), 560});
    list.push_back({"library-card-compact-long",
                    libraryCard(card(kLongTitle, kLongSnippet, "Mon, 14:02 · 96 words", false, true,
                                     true, LibraryItemKind::dictation),
                                LibraryLayout::compact),
                    560});
    list.push_back({"library-card-grid", libraryCard(pinnedNote(), LibraryLayout::grid), 290});
    list.push_back({"library-card-grid-long",
                    libraryCard(card(kLongTitle, kLongSnippet, "Mon, 14:02", false, false, false,
                                     LibraryItemKind::note),
                                LibraryLayout::grid),
                    290});
    list.push_back({"library-card-list-view",
                    [](QWidget* p) -> QWidget* {
                        auto* view = new QListView(p);
                        // Parented to the view, as the delegate is, because a view does not take
                        // ownership of the model or delegate it is given.
                        auto* model = new LibraryCardListModel(true, view);
                        model->setCards({weeklyPlan(), pinnedNote(),
                                         card(kLongTitle, kLongSnippet, "Mon, 14:02 · 96 words",
                                              false, false, false, LibraryItemKind::dictation)});
                        auto* delegate = new LibraryCardDelegate(view);
                        delegate->install(view);
                        // Has to come before the current index is set: setModel() gives the view a
                        // new selection model, and a current index set earlier would be lost with
                        // the old one.
                        view->setModel(model);
                        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                        QPalette palette = view->palette();
                        // Base is the colour an item view paints behind its items. It is resolved
                        // for the parent's appearance at the time the view is built.
                        palette.setColor(QPalette::Base, OrluneColors::background.resolve(
                                                             KitEnvironment::appearance(p)));
                        view->setPalette(palette);
                        // A list view does not grow with its items, so the height is fixed to
                        // leave room for the three cards.
                        view->setFixedHeight(640);
                        // The second card has the keyboard focus.
                        view->selectionModel()->setCurrentIndex(model->index(1),
                                                                QItemSelectionModel::NoUpdate);
                        // Stands in for real keyboard focus, which depends on the active window
                        // and cannot be counted on while pictures are taken.
                        KitEnvironment::setSimulatedFocus(view, true);
                        return view;
                    },
                    600});

    list.push_back({"daily-stats-empty",
                    [](QWidget* p) {
                        return new DailyStatsSummary({{}, Date::now()}, p);
                    },
                    420});
    list.push_back({"daily-stats-one-word",
                    [](QWidget* p) {
                        // Braced values are evaluated from left to right, so the dictation gets
                        // its date first and the summary's own time is taken just after it.
                        return new DailyStatsSummary({{dictation(0, "Hello", 1)}, Date::now()}, p);
                    },
                    420});
    list.push_back(
        {"daily-stats", [](QWidget* p) { return new DailyStatsCard(76, "1.5 min", 3, p); }, 420});
    // Very large figures at a width of 300 instead of 420, to show how the card copes when its
    // numbers are short of room.
    list.push_back({"daily-stats-large",
                    [](QWidget* p) { return new DailyStatsCard(123456789, "2057.6 hr", 3650, p); },
                    300});

    list.push_back({"diff-text",
                    [](QWidget* p) {
                        // Segments given ready-made: the equal and removed ones together read
                        // "Call the printer today", the equal and inserted ones "Call Dana today".
                        return new DiffText(
                            std::vector<DiffSegment>{{"Call", DiffSegment::Kind::equal},
                                                     {"the printer", DiffSegment::Kind::removed},
                                                     {"Dana", DiffSegment::Kind::inserted},
                                                     {"today", DiffSegment::Kind::equal}},
                            p);
                    },
                    420});
    list.push_back({"diff-text-rewrite",
                    [](QWidget* p) {
                        // Passes the two texts instead of segments, so the differences are worked
                        // out from them. The pair covers dropped fillers, a doubled word, a
                        // corrected day and changes of case and punctuation alone.
                        return new DiffText("so um we should uh move the the launch to "
                                            "friday i mean thursday",
                                            "We should move the launch to Thursday.", p);
                    },
                    420});
    list.push_back({"formatted-transcript-plain",
                    [](QWidget* p) {
                        return new FormattedTranscriptText(
                            "Thanks for the draft.\nI will read it tonight and send my notes "
                            "tomorrow morning.",
                            OrluneFonts::serifBody(), OrluneColors::textPrimary, p);
                    },
                    420});
    list.push_back({"formatted-transcript-list",
                    [](QWidget* p) {
                        // Puts the awkward cases into one text: plain lines before and after the
                        // list, a nested item indented by two spaces and long enough to wrap, a
                        // run of three blank lines, and an item marked with a round bullet instead
                        // of a hyphen.
                        return new FormattedTranscriptText(
                            "Before Friday:\n- book the room\n  - order lunch for twelve people "
                            "and check who needs a vegetarian meal\n\n\n\n• send the agenda\n"
                            "That is all for now.",
                            OrluneFonts::serifBody(), OrluneColors::textPrimary, p);
                    },
                    420});
    return list;
}

} // namespace orlune
