// The gallery's pictures of the content components, each in the states its surfaces show.

#include "Core/Async/ManualExecutor.hpp"
#include "GalleryEntry.hpp"
#include "OrluneUI/Content/Recording/ListeningRings.hpp"
#include "OrluneUI/Content/Recording/RecordingResultActions.hpp"
#include "OrluneUI/Content/Recording/WaveformView.hpp"
#include "OrluneUI/Content/Reshape/ReshapeActionButton.hpp"
#include "OrluneUI/Content/Reshape/ReshapeImageResult.hpp"
#include "OrluneUI/Content/Reshape/ReshapeMenu.hpp"
#include "OrluneUI/Content/Reshape/ReshapeNoteActions.hpp"
#include "OrluneUI/Content/Reshape/ReshapePreview.hpp"
#include "OrluneUI/Content/Reshape/ReshapeTextActions.hpp"
#include "OrluneUI/Content/Reshape/ReshapeUndoNotice.hpp"
#include "OrluneUI/Content/Transcript/SectionLabel.hpp"
#include "OrluneUI/Content/Transcript/SpeechStatsLabel.hpp"
#include "OrluneUI/Content/Transcript/TitleEditor.hpp"
#include "OrluneUI/Content/Transcript/TranscriptCard.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/OrluneClipboard.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/ShareMenu.hpp"

#include <QApplication>
#include <QBuffer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>
#include <chrono>

namespace orlune {
namespace {

using namespace std::chrono_literals;
using Make = std::function<QWidget*(QWidget*)>;

// Copies in the gallery take, without touching the desktop's clipboard.
class GalleryClipboard final : public ClipboardWriting {
public:
    // Reports success and drops the text, so an entry that steps a copy gets the state that
    // follows a copy that worked; false would report a failed one.
    bool writeText(const std::string&) override { return true; }
    bool writeImage(const QImage&) override { return true; }
};

// Builds the items in list order into a box without margins. A factory gets the new box as its
// parent, so the controls belong to it through Qt's parent links and go when it goes. `spacing`
// lies between items alone; space inside an item, such as the gap under a caption, is that item's
// own.
QWidget* stack(QWidget* parent, const std::vector<Make>& items, int spacing = 16,
               bool horizontal = false) {
    auto* w = new QWidget(parent);
    // The casts give both branches one type: the two layout classes are siblings, and the
    // conditional operator finds no common pointer type for siblings.
    QBoxLayout* layout = horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout(w))
                                    : static_cast<QBoxLayout*>(new QVBoxLayout(w));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (const Make& make : items) {
        layout->addWidget(make(w));
    }
    if (horizontal) {
        layout->addStretch(1);
    }
    return w;
}

// The hero palette's surface, where the HUD and the recording overlay draw these.
QWidget* onHero(QWidget* parent, const Make& make, int padding = 16) {
    auto* hero = new QWidget(parent);
    // A plain child widget does not paint its Window colour by itself; without this the palette
    // set below would not show and the control would stand on the gallery's own background.
    hero->setAutoFillBackground(true);
    QPalette palette = hero->palette();
    // Resolved for the dark appearance whatever the parent's is, so the surface looks the same in
    // a light gallery.
    palette.setColor(QPalette::Window, OrluneColors::heroSurface.resolve(Appearance::dark));
    hero->setPalette(palette);
    auto* layout = new QHBoxLayout(hero);
    layout->setContentsMargins(padding, padding, padding, padding);
    // `make` runs here, before onHero returns. Callers rely on that when they pass lambdas that
    // capture their locals by reference.
    layout->addWidget(make(hero));
    // Takes up the width left over, so the control stays at the left instead of being stretched
    // across the surface.
    layout->addStretch(1);
    // The caller gets the surface, not the control on it, so an `afterShow` for such an entry has
    // to look the control up among the children.
    return hero;
}

// A caption above a control, so a picture with several states says which is which.
Make captioned(const QString& caption, Make make) {
    // Captures by value because the factory runs later, when the caption and the factory passed to
    // `captioned` may be gone.
    return [caption, make](QWidget* parent) -> QWidget* {
        auto* w = new QWidget(parent);
        auto* layout = new QVBoxLayout(w);
        layout->setContentsMargins(0, 0, 0, 0);
        // Smaller than the 12 and 8 that the stacks with captions put between their items, so a
        // caption reads as part of the control below it.
        layout->setSpacing(6);
        layout->addWidget(
            new KitLabel(caption, OrluneFonts::caption2(), OrluneColors::textTertiary, w));
        layout->addWidget(make(w));
        return w;
    };
}

// Draws three rounded boxes joined by two lines and returns them as PNG bytes, so the image
// pictures need neither a file nor an image provider. The size is in pixels. The 40 taken off the
// width is a margin of 20 at both sides, and a box gives up 30 of its third for the connector, so
// the width must stay well above 130 for the boxes to have any.
GeneratedImage diagram(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor("#FFFFFF"));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor("#245541"), 4));
    p.setBrush(QColor("#E0EBDD"));
    const int box = height / 3;
    for (int i = 0; i < 3; ++i) {
        // For 600 by 240, `box` is 80 and a third is 560 / 3 = 186, so the boxes are 156 wide,
        // start at x = 20, 206 and 393, and span y from 80 to 159. Multiplying by `i` before
        // dividing keeps the rounding from adding up: the third box starts at 20 + 1120 / 3 = 393,
        // not 392.
        const QRect r(20 + i * (width - 40) / 3, height / 2 - box / 2, (width - 40) / 3 - 30, box);
        p.drawRoundedRect(r, 10, 10);
        if (i < 2) {
            // QRect's right() is the last pixel inside, 175 for the first box at width 600, so the
            // line ends at 205, just short of the next box at 206. The last box has no neighbour
            // and gets no line.
            p.drawLine(r.right(), r.center().y(), r.right() + 30, r.center().y());
        }
    }
    // Ends painting before the image is read for saving; the painter would otherwise stay active
    // on it until the function returns.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    // Copies the bytes out of the Qt array into the result, so nothing returned depends on the
    // local buffer. The type string has to agree with the format passed to save().
    return {{bytes.begin(), bytes.end()}, "image/png"};
}

const std::string kTranscript =
    "Remind me to send the revised budget to Priya before Thursday, and book the small meeting "
    "room for the design review.";
const std::string kBullets = "- Send the revised budget to Priya before Thursday\n"
                             "- Book the small meeting room for the design review";

// The base that the transcript card entries copy and then change, so two of those pictures differ
// just in what their entry sets.
TranscriptCard::Options cardOptions() {
    TranscriptCard::Options o;
    o.text = kTranscript;
    o.timestamp = "Today 9:41";
    // Fixed text, like the timestamp: it is not counted from `kTranscript`, so changing that text
    // leaves this line as it is.
    o.stats = "24 words \u00B7 132 wpm";
    return o;
}

// Options for a preview whose buttons do nothing when pressed. `scrolls` goes straight to the text
// option, while `withSettings` decides whether a settings callback exists at all.
ReshapePreview::Options previewOptions(bool withSettings, bool scrolls) {
    ReshapePreview::Options o;
    o.scrollsText = scrolls;
    o.onCancel = [] {};
    o.onRetry = [] {};
    // Left unset otherwise, so the preview can tell that there are no settings to open. The two
    // needs-setup entries differ in this.
    if (withSettings) {
        o.onOpenSettings = [] {};
    }
    // The preview supplies the text and the parent. Both null arguments are empty functions: no
    // save as a note and no extra cells in this row.
    o.textActions = [](const std::string& text, QWidget* parent) -> QWidget* {
        return new ReshapeTextActions(text, nullptr, nullptr, parent);
    };
    return o;
}

// Awaits nothing, so the result is there as soon as the body runs. The argument is taken by value
// and thus lives in the coroutine's own frame, even if the task runs after the caller has moved
// on.
Task<bool> savedAtOnce(bool saved) {
    co_return saved;
}

// Returns a factory for a row of text actions over `kBullets`. An absent `saveOutcome` leaves
// `save` an empty function, and without `paste` the `extra` function stays empty too; both are
// handed over in that form.
Make textActions(std::optional<bool> saveOutcome, bool paste) {
    return [saveOutcome, paste](QWidget* parent) -> QWidget* {
        ReshapeTextActions::SaveAsNote save;
        if (saveOutcome) {
            save = [] { return savedAtOnce(true); };
        }
        ReshapeTextActions::ExtraCells extra;
        if (paste) {
            // The row calls this with the widget that is to hold the cell, so the button is
            // parented there and not to whatever the gallery passed as `parent`.
            extra = [](QWidget* host) {
                return std::vector<QWidget*>{new ReshapeActionButton(
                    {QStringLiteral("Paste"), "arrow.down.doc"}, {true}, [] {}, host)};
            };
        }
        auto* actions = new ReshapeTextActions(kBullets, save, extra, parent);
        return actions;
    };
}

} // namespace

// Returns recipes, not widgets: a control comes into being when its entry's `make` is called, and
// `afterShow` then brings it into a state that needs a click, a finished save or passing time.
// What the entries capture, such as strings and preview states, is made here once and copied. Some
// `afterShow` functions keep a reference to `executor`, so it must outlive the returned list.
std::vector<GalleryEntry> contentEntries(Executor& executor) {
    const auto noop = [] {};
    std::vector<GalleryEntry> list;
    // Copies and saves in the gallery run on its virtual clock.
    const auto advance = [&executor](std::chrono::milliseconds by) {
        // The clock can be stepped by hand on a ManualExecutor alone. With another executor the
        // cast gives null, nothing is advanced, and the control is drawn as it stands.
        if (auto* manual = dynamic_cast<ManualExecutor*>(&executor)) {
            manual->advanceBy(by);
        }
    };
    // Shared ownership keeps this one clipboard alive in the entries after this function has
    // returned.
    const auto clipboard = std::make_shared<GalleryClipboard>();
    // Attaches the gallery's clipboard to a built control and returns the same pointer, so a later
    // cast of the control to its real type still holds. Entries whose `afterShow` copies build
    // their control through this.
    const auto withServices = [clipboard](QWidget* w) {
        ShareServices::set(w, ShareServices{clipboard, nullptr, {}});
        return w;
    };

    // Transcript card and its labels.
    list.push_back(
        {"transcript-card", [](QWidget* p) { return new TranscriptCard(cardOptions(), p); }, 440});
    list.push_back({"transcript-card-actions",
                    [](QWidget* p) {
                        TranscriptCard::Options o = cardOptions();
                        o.showsActions = true;
                        return new TranscriptCard(o, p);
                    },
                    440});
    list.push_back({"transcript-card-copied",
                    [withServices](QWidget* p) {
                        TranscriptCard::Options o = cardOptions();
                        o.showsActions = true;
                        return withServices(new TranscriptCard(o, p));
                    },
                    440,
                    [advance](QWidget* c) {
                        // The cast holds because `make` returns the card itself, passed through
                        // `withServices`. If the card were ever wrapped in a holder, this would
                        // need a lookup by type instead.
                        static_cast<TranscriptCard*>(c)->copyText();
                        // Moves the virtual clock on after the copy, so work timed within 300 ms
                        // of it is done before the card is drawn, with no real waiting.
                        advance(300ms);
                    }});
    list.push_back({"transcript-card-tappable",
                    [noop](QWidget* p) {
                        TranscriptCard::Options o = cardOptions();
                        o.showsActions = true;
                        // The handler does nothing, but it is set, which is what sets this card
                        // apart from those above that leave `onTap` at its default.
                        o.onTap = noop;
                        o.rewriteChanged = true;
                        o.audioURL = "/nonexistent/0F8E4A3C-0000-4000-8000-000000000001.m4a";
                        o.audioDuration = 11;
                        return new TranscriptCard(o, p);
                    },
                    440});
    list.push_back({"transcript-card-muted",
                    [](QWidget* p) {
                        TranscriptCard::Options o = cardOptions();
                        o.showsActions = true;
                        o.muted = true;
                        // Removes the stats that cardOptions() filled in, so the muted card is
                        // also the one without a stats line.
                        o.stats.reset();
                        return new TranscriptCard(o, p);
                    },
                    440});
    list.push_back(
        {"section-labels",
         [](QWidget* p) {
             return stack(p,
                          {[](QWidget* w) -> QWidget* {
                               return new SectionLabel("First transcript", std::nullopt, w);
                           },
                           [](QWidget* w) -> QWidget* {
                               return new SectionLabel(
                                   "New result", std::string("waveform.badge.magnifyingglass"), w);
                           }},
                          12);
         },
         320});
    list.push_back(
        {"speech-stats-labels", [](QWidget* p) {
             // Covers three cases of the second value: absent, 140, and 0. The last is present
             // though zero, so the label gets a filled optional there and not an empty one.
             return stack(
                 p,
                 {[](QWidget* w) -> QWidget* {
                      return new SpeechStatsLabel(1, std::nullopt, OrluneColors::textSecondary, w);
                  },
                  [](QWidget* w) -> QWidget* {
                      return new SpeechStatsLabel(250, 140, OrluneColors::textSecondary, w);
                  },
                  [](QWidget* w) -> QWidget* {
                      return new SpeechStatsLabel(250, 0, OrluneColors::accent, w);
                  }},
                 8);
         }});
    list.push_back({"title-editors",
                    [](QWidget* p) {
                        return stack(p,
                                     {captioned("Title",
                                                [](QWidget* w) -> QWidget* {
                                                    return new TitleEditor(
                                                        "Weekly sync", "Add a title", nullptr, w);
                                                }),
                                      captioned("Empty, with its placeholder",
                                                [](QWidget* w) -> QWidget* {
                                                    return new TitleEditor("", "Add a title",
                                                                           nullptr, w);
                                                })},
                                     12);
                    },
                    360});

    // Recording visuals, on the hero surface they are drawn for.
    const auto waveform = [](WaveformView::Source source, OrluneWaveformMetrics metrics,
                             bool still) {
        // The settings are copied into the factory, since it runs after the `waveform` call has
        // ended. The inner lambda may take them by reference because onHero calls it at once.
        return [source, metrics, still](QWidget* parent) -> QWidget* {
            return onHero(parent, [&](QWidget* w) -> QWidget* {
                auto* view = new WaveformView(source, metrics, WaveformView::defaultColors(), w);
                // Set on the view itself, so the still picture does not depend on the desktop's
                // motion setting and its neighbours keep theirs.
                if (still) {
                    KitEnvironment::setReduceMotion(view, true);
                }
                return view;
            });
        };
    };
    list.push_back(
        {"waveform-hud-levels", waveform(WaveformView::Source::levels({0.1F, 0.3F, 0.7F, 1.0F, 0.8F,
                                                                       0.5F, 0.6F, 0.2F, 0.05F}),
                                         OrluneWaveformMetrics::hud, false)});
    list.push_back({"waveform-hud-demo",
                    waveform(WaveformView::Source::demo(), OrluneWaveformMetrics::hud, false)});
    list.push_back({"waveform-hud-still",
                    waveform(WaveformView::Source::demo(), OrluneWaveformMetrics::hud, true)});
    list.push_back({"waveform-menubar-live",
                    waveform(WaveformView::Source::live(), OrluneWaveformMetrics::menuBar, false)});
    const auto ringsEntry = [](bool still) {
        return [still](QWidget* parent) -> QWidget* {
            return onHero(parent, [still](QWidget* w) -> QWidget* {
                auto* rings = new ListeningRings({3, 120, OrluneColors::heroAccent, 2, 2.4}, w);
                if (still) {
                    KitEnvironment::setReduceMotion(rings, true);
                }
                return rings;
            });
        };
    };
    // Width 0 lets the rings take their own size. The clock is moved two seconds on before
    // drawing, so the picture shows the rings under way and not at their start.
    list.push_back(
        {"listening-rings", ringsEntry(false), 0, [advance](QWidget*) { advance(2000ms); }});
    list.push_back({"listening-rings-still", ringsEntry(true)});
    // Makes the factory for the result actions on the hero surface. The text is taken by value and
    // copied on, so the entry owns it.
    const auto resultActions = [noop, withServices](std::string text) {
        return [noop, withServices, text](QWidget* parent) -> QWidget* {
            return onHero(parent, [&](QWidget* w) -> QWidget* {
                auto* actions = new RecordingResultActions(text, noop, noop, w);
                // Entries made from this leave the width at 0, so the row's width is fixed here
                // instead.
                actions->setFixedWidth(360);
                return withServices(actions);
            });
        };
    };
    list.push_back({"recording-result-actions", resultActions(kTranscript)});
    // The control handed in is the hero surface, so the actions are looked up by type beneath it;
    // a cast like the one for the transcript card would be wrong here.
    list.push_back({"recording-result-actions-copied", resultActions(kTranscript), 0,
                    [](QWidget* c) { c->findChild<RecordingResultActions*>()->copyText(); }});
    list.push_back({"recording-result-actions-empty", resultActions("")});

    // Reshape surfaces.
    list.push_back(
        {"reshape-action-buttons",
         [noop](QWidget* p) {
             return stack(
                 p,
                 {[noop](QWidget* w) -> QWidget* {
                      return new ReshapeActionButton({"Insert below", "text.append"}, {false}, noop,
                                                     w);
                  },
                  [noop](QWidget* w) -> QWidget* {
                      return new ReshapeActionButton({"Replace note", "arrow.2.squarepath"}, {true},
                                                     noop, w);
                  },
                  captioned("A title too long for its cell shrinks, then is cut",
                            [noop](QWidget* w) -> QWidget* {
                                auto* b = new ReshapeActionButton(
                                    {"Save this reshaped text as a brand new note", "doc.on.doc"},
                                    {false}, noop, w);
                                // Narrower than the entry's 360, so the title surely does not fit
                                // and the shrinking and cutting come into view.
                                b->setFixedWidth(200);
                                return b;
                            })},
                 8);
         },
         360});
    list.push_back(
        {"reshape-text-actions",
         [withServices](QWidget* p) { return withServices(textActions(std::nullopt, false)(p)); },
         380});
    list.push_back(
        {"reshape-text-actions-copied",
         [withServices](QWidget* p) { return withServices(textActions(true, false)(p)); }, 380,
         [](QWidget* c) { static_cast<ReshapeTextActions*>(c)->copyText(); }});
    list.push_back(
        {"reshape-text-actions-saved",
         [withServices](QWidget* p) { return withServices(textActions(true, false)(p)); }, 380,
         [&executor](QWidget* c) {
             // Starts the save; its outcome reaches the row through the task. Running the executor
             // until nothing is queued lets that finish, so the row is not drawn halfway through a
             // save.
             static_cast<ReshapeTextActions*>(c)->saveAsNote();
             if (auto* manual = dynamic_cast<ManualExecutor*>(&executor)) {
                 manual->runUntilIdle();
             }
         }});
    list.push_back({"reshape-text-actions-save-failed",
                    [](QWidget* p) -> QWidget* {
                        // The same steps as the saved entry, but the task completes with false,
                        // which leads the row to its failed state.
                        return new ReshapeTextActions(
                            kBullets, [] { return savedAtOnce(false); }, nullptr, p);
                    },
                    380,
                    [&executor](QWidget* c) {
                        static_cast<ReshapeTextActions*>(c)->saveAsNote();
                        if (auto* manual = dynamic_cast<ManualExecutor*>(&executor)) {
                            manual->runUntilIdle();
                        }
                    }});
    list.push_back({"reshape-text-actions-paste", textActions(std::nullopt, true), 380});
    list.push_back({"reshape-note-actions",
                    [noop](QWidget* p) -> QWidget* {
                        return new ReshapeNoteActions(
                            kBullets, true, noop, noop, [] { return savedAtOnce(true); }, p);
                    },
                    380});
    // Differs from the entry above in the second argument alone, so the two pictures can be
    // compared for what that flag changes.
    list.push_back({"reshape-note-actions-changed",
                    [noop](QWidget* p) -> QWidget* {
                        return new ReshapeNoteActions(
                            kBullets, false, noop, noop, [] { return savedAtOnce(true); }, p);
                    },
                    380});
    list.push_back({"reshape-image-result",
                    [](QWidget* p) -> QWidget* {
                        auto* result = new ReshapeImageResult(diagram(600, 240), "Flowchart", p);
                        result->setFixedHeight(320);
                        return result;
                    },
                    380});
    list.push_back(
        {"reshape-image-failure",
         [](QWidget* p) -> QWidget* {
             // Labelled as PNG, but three bytes cannot even hold the eight-byte signature a PNG
             // begins with, so decoding has to fail and the failure state is drawn.
             return new ReshapeImageResult(GeneratedImage{{1, 2, 3}, "image/png"}, "Flowchart", p);
         },
         380});
    // A factory and not a finished button, because the menu builds its label inside a host of its
    // own. It captures nothing and serves both menu entries.
    const auto menuLabel = [](QWidget* host) -> QWidget* {
        return new ReshapeActionButton({"Reshape", "wand.and.sparkles"}, {false}, nullptr, host);
    };
    list.push_back({"reshape-menu", [menuLabel](QWidget* p) -> QWidget* {
                        auto* menu = new ReshapeMenu([](const TextTransform&) {}, menuLabel, p);
                        menu->setFixedWidth(180);
                        return menu;
                    }});
    // An open menu is a window of its own and would not appear in a picture of the control. So
    // `make` puts an empty label beside the button, and `afterShow` opens the menus, grabs them
    // and paints them into that label.
    list.push_back({"reshape-menu-open",
                    [menuLabel](QWidget* p) -> QWidget* {
                        auto* holder = new QWidget(p);
                        auto* row = new QHBoxLayout(holder);
                        row->setContentsMargins(0, 0, 0, 0);
                        row->setSpacing(16);
                        auto* menu =
                            new ReshapeMenu([](const TextTransform&) {}, menuLabel, holder);
                        menu->setFixedWidth(180);
                        row->addWidget(menu, 0, Qt::AlignTop);
                        // The open menu and its Format submenu, drawn beside the button.
                        auto* picture = new QLabel(holder);
                        // `afterShow` finds the label by this name, so both places must use the
                        // same string. The name also keeps it apart from other labels beneath the
                        // holder.
                        picture->setObjectName("menuPicture");
                        // Must agree with the size of the pixmap made in `afterShow`, or the menus
                        // are cut or leave a gap.
                        picture->setFixedSize(520, 320);
                        row->addWidget(picture);
                        return holder;
                    },
                    0,
                    [](QWidget* holder) {
                        auto* menu = holder->findChild<ReshapeMenu*>();
                        auto* picture = holder->findChild<QLabel*>("menuPicture");
                        // popup() returns at once, unlike exec(), which would block here until
                        // somebody closed the menu.
                        menu->menu()->popup(QPoint(0, 0));
                        // Lets the menu be shown and laid out first, since its width is needed to
                        // place the submenu.
                        QApplication::processEvents();
                        QMenu* format = menu->menu()->findChild<QMenu*>("reshape.format");
                        // Opened 8 to the right of the main menu so the two do not overlap, the
                        // same gap as in the painted picture.
                        format->popup(QPoint(menu->menu()->width() + 8, 0));
                        QApplication::processEvents();
                        const double ratio = holder->devicePixelRatioF();
                        // Sized in device pixels: at a ratio of 2 this is 1040 by 640. With the
                        // ratio set on the pixmap, the painter below still works in 520 by 320
                        // units, and the menus stay sharp.
                        QPixmap shot(QSize(520, 320) * ratio);
                        shot.setDevicePixelRatio(ratio);
                        // A new pixmap's content is undefined, so it is cleared before the menus
                        // are painted over part of it.
                        shot.fill(Qt::transparent);
                        QPainter painter(&shot);
                        painter.drawPixmap(0, 0, menu->menu()->grab());
                        // With a main menu 200 wide the submenu lands at x = 208, which leaves 312
                        // of the 520 for it. The 60 sets it lower than the main menu, as a submenu
                        // hangs beside its item.
                        painter.drawPixmap(menu->menu()->width() + 8, 60, format->grab());
                        painter.end();
                        // Closed after both grabs, the submenu before its parent, so no popup
                        // stays open over the pictures that follow.
                        format->hide();
                        menu->menu()->hide();
                        picture->setPixmap(shot);
                    }});
    list.push_back({"reshape-prompt-alert",
                    [](QWidget* p) -> QWidget* {
                        auto* alert = new ReshapePromptDialog(p);
                        // Turns the dialog from a window of its own into an ordinary child widget,
                        // so it is laid out and drawn inside the gallery's parent.
                        alert->setWindowFlags(Qt::Widget);
                        alert->field()->setText("Make it warmer and shorter");
                        return alert;
                    },
                    380});
    list.push_back({"reshape-prompt-alert-empty",
                    [](QWidget* p) -> QWidget* {
                        auto* alert = new ReshapePromptDialog(p);
                        alert->setWindowFlags(Qt::Widget);
                        return alert;
                    },
                    380});
    using State = TransformPreviewState;
    const TextTransform bullets = TextTransform::layout(TextLayout::bullets);
    const TextTransform flowchart = TextTransform::diagram(DiagramStyle::flowchart);
    // Makes the factory for a preview in a given state. A height of 0 leaves the view to its own
    // height; a positive one fixes it, which the scrolling and image entries use.
    const auto preview = [](State state, bool withSettings, bool scrolls, int height) {
        return [state, withSettings, scrolls, height](QWidget* p) -> QWidget* {
            auto* view = new ReshapePreview(state, previewOptions(withSettings, scrolls), p);
            if (height > 0) {
                view->setFixedHeight(height);
            }
            return view;
        };
    };
    std::string longText;
    // Fourteen numbered lines, enough text for the scrolling entry below, which limits the whole
    // preview to a height of 360.
    for (int i = 1; i <= 14; ++i) {
        longText += "- Step " + std::to_string(i) + " of the plan, as dictated\n";
    }
    list.push_back(
        {"reshape-preview-running", preview(State::running(bullets), false, false, 0), 380});
    list.push_back(
        {"reshape-preview-finished",
         preview(State::finished(bullets, TransformResult::text(kBullets)), false, false, 0), 380});
    list.push_back(
        {"reshape-preview-finished-scrolling",
         preview(State::finished(bullets, TransformResult::text(longText)), false, true, 360),
         380});
    // The flowchart is drawn once, while the list is built, and kept inside the captured state;
    // the image result entry above draws its own on each call of `make`.
    list.push_back({"reshape-preview-image",
                    preview(State::finished(flowchart, TransformResult::image(diagram(600, 240))),
                            false, false, 380),
                    380});
    list.push_back(
        {"reshape-preview-failed",
         preview(State::failed(bullets, "Reshaping took too long. Nothing was changed; try again."),
                 false, false, 0),
         380});
    list.push_back(
        {"reshape-preview-needs-setup",
         preview(State::needsSetup(
                     flowchart, TransformAvailability::needsImageProvider(
                                    "Turn on Images for diagrams in Settings > Polish & Style.")),
                 true, false, 0),
         380});
    // The same state without a settings callback, and with an availability that brings no message
    // along, unlike the entry above.
    list.push_back(
        {"reshape-preview-needs-setup-no-settings",
         preview(State::needsSetup(bullets, TransformAvailability::ready()), false, false, 0),
         380});
    list.push_back({"reshape-undo-notice",
                    [noop](QWidget* p) -> QWidget* {
                        return new ReshapeUndoNotice("Reshaped as bullets.", noop, p);
                    },
                    380});
    list.push_back({"reshape-undo-notice-long",
                    [noop](QWidget* p) -> QWidget* {
                        return new ReshapeUndoNotice(
                            "The note was reshaped into a numbered list of every step you "
                            "dictated, with the dates written out in full.",
                            noop, p);
                    },
                    380});
    return list;
}

} // namespace orlune
