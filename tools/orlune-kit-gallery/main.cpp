// orlune-kit-gallery: draws every control of the interface kit, and the content components in
// their states, in the light and the dark appearance into PNG files, for people to look at and
// for the gallery test.
//
//   orlune-kit-gallery OUTPUT-FOLDER
//
// Writes OUTPUT-FOLDER/<appearance>/<control>.png (the control alone, at its own size),
// OUTPUT-FOLDER/<appearance>-sheet.png (every control on the canvas colour, with its shadow) and
// OUTPUT-FOLDER/manifest.tsv (appearance, control, width, height per line). Runs on the
// offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "Core/Async/ManualExecutor.hpp"
#include "Core/Engines/ModelAvailability.hpp"
#include "Core/Records/Folder.hpp"
#include "GalleryEntry.hpp"
#include "OrluneUI/Kit/CopiedToast.hpp"
#include "OrluneUI/Kit/CopyButton.hpp"
#include "OrluneUI/Kit/EmptyStateView.hpp"
#include "OrluneUI/Kit/ExclusiveChoiceGroup.hpp"
#include "OrluneUI/Kit/FloatingActionButton.hpp"
#include "OrluneUI/Kit/FolderFilterBar.hpp"
#include "OrluneUI/Kit/FolderPicker.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/LayoutSwitcher.hpp"
#include "OrluneUI/Kit/LibrarySwipeActions.hpp"
#include "OrluneUI/Kit/ModelStatusCard.hpp"
#include "OrluneUI/Kit/OrluneBadge.hpp"
#include "OrluneUI/Kit/OrluneButton.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFeedbackBanner.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneIconButton.hpp"
#include "OrluneUI/Kit/OrluneTabBar.hpp"
#include "OrluneUI/Kit/PersistenceDegradedBanner.hpp"
#include "OrluneUI/Kit/RecordButton.hpp"
#include "OrluneUI/Kit/SearchField.hpp"
#include "OrluneUI/Kit/SegmentedToggle.hpp"
#include "OrluneUI/Kit/SymbolView.hpp"
#include "OrluneUI/Kit/UndoBanner.hpp"
#include "tools/Support/CommandLine.hpp"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTextStream>
#include <QVBoxLayout>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace orlune;

using Entry = GalleryEntry;

Folder folder(const std::string& name, int n) {
    Folder f;
    f.id = *Uuid::parse("00000000-0000-4000-8000-00000000000" + std::to_string(n));
    f.name = name;
    f.createdAt = Date::fromSecondsSinceReferenceDate(700000000.0 + n);
    f.sortIndex = n;
    return f;
}

std::vector<Folder> sampleFolders() {
    return {folder("Ideas", 1), folder("Work", 2), folder("Letters to the editor", 3)};
}

// Values the bound controls read; they live for the whole run.
struct Values {
    OrluneTab tab = OrluneTab::personalize;
    LibraryFolderFilter filter = LibraryFolderFilter::folder(sampleFolders()[1].id);
    OrluneAudience audience = OrluneAudience::personal;
    LibraryLayout layout = LibraryLayout::compact;
    std::string emptySearch;
    std::string search = "meeting notes";
};

QWidget* row(QWidget* parent, const std::vector<std::function<QWidget*(QWidget*)>>& items,
             int spacing = 12) {
    auto* w = new QWidget(parent);
    auto* layout = new QHBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (const auto& make : items) {
        layout->addWidget(make(w));
    }
    layout->addStretch(1);
    return w;
}

QWidget* column(QWidget* parent, const std::vector<std::function<QWidget*(QWidget*)>>& items,
                int spacing = 12) {
    auto* w = new QWidget(parent);
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (const auto& make : items) {
        layout->addWidget(make(w));
    }
    return w;
}

// The colour tokens as swatches with their names and hex values in this appearance.
class Swatches final : public QWidget {
public:
    explicit Swatches(QWidget* parent)
        : QWidget(parent) {
        setFixedSize(720, 375);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const std::vector<std::pair<const char*, KitColor>> tokens{
            {"background", OrluneColors::background},
            {"surface", OrluneColors::surface},
            {"surfaceMuted", OrluneColors::surfaceMuted},
            {"surfaceRaised", OrluneColors::surfaceRaised},
            {"stroke", OrluneColors::stroke},
            {"divider", OrluneColors::divider},
            {"textPrimary", OrluneColors::textPrimary},
            {"textSecondary", OrluneColors::textSecondary},
            {"textTertiary", OrluneColors::textTertiary},
            {"accent", OrluneColors::accent},
            {"info", OrluneColors::info},
            {"infoWash", OrluneColors::infoWash},
            {"confirmFill", OrluneColors::confirmFill},
            {"danger", OrluneColors::danger},
            {"warning", OrluneColors::warning},
            {"onInverseAction", OrluneColors::onInverseAction},
            {"onInverseSecondary", OrluneColors::onInverseSecondary},
            {"primary", OrluneColors::primary},
            {"destructive", OrluneColors::destructive},
            {"heroText", OrluneColors::heroText},
            {"heroAccent", OrluneColors::heroAccent},
            {"heroAccentMuted", OrluneColors::heroAccentMuted},
            {"heroSurface", OrluneColors::heroSurface},
            {"heroGradientTop", OrluneColors::heroGradientTop},
            {"heroGradientBottom", OrluneColors::heroGradientBottom},
            {"heroBase", OrluneColors::heroBase},
        };
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Appearance a = KitEnvironment::appearance(this);
        p.setFont(OrluneFonts::caption2());
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            const double x = static_cast<double>(i % 6) * 120;
            const double y = static_cast<double>(i / 6) * 75;
            p.setPen(OrluneColors::stroke.resolve(a));
            p.setBrush(tokens[i].second.resolve(a));
            p.drawRoundedRect(QRectF(x, y, 110, 36), 7, 7);
            p.setPen(OrluneColors::textPrimary.resolve(a));
            p.drawText(QPointF(x, y + 50), QString::fromUtf8(tokens[i].first));
            p.setPen(OrluneColors::textSecondary.resolve(a));
            p.drawText(QPointF(x, y + 64), tokens[i].second.hex(a));
        }
    }
};

std::vector<Entry> entries(Values& v, Executor& executor) {
    const auto noop = [] {};
    std::vector<Entry> list;
    list.push_back({"colors", [](QWidget* p) { return new Swatches(p); }});
    list.push_back(
        {"type",
         [](QWidget* p) {
             auto line = [](const QString& t, const QFont& f) {
                 return [t, f](QWidget* parent) -> QWidget* {
                     auto* l = new KitLabel(t, f, OrluneColors::textPrimary, parent);
                     l->setLines(KitLabel::Lines::oneLineElideEnd);
                     return l;
                 };
             };
             return column(p,
                           {line("Headline large 18 bold", OrluneFonts::headlineLarge()),
                            line("Headline 15 bold", OrluneFonts::headline()),
                            line("Body 17 regular", OrluneFonts::body()),
                            line("Caption 13 semibold", OrluneFonts::caption()),
                            line("Serif title 26 medium", OrluneFonts::serifTitle()),
                            line("Serif body 17 regular — reading text", OrluneFonts::serifBody())},
                           6);
         },
         420});
    list.push_back({"tab-bar",
                    [&v](QWidget* p) { return new OrluneTabBar(Binding<OrluneTab>::of(v.tab), p); },
                    360});
    list.push_back({"swipe-actions", [noop](QWidget* p) {
                        return row(p,
                                   {[noop](QWidget* parent) -> QWidget* {
                                        return new SwipeActionStrip(
                                            LibrarySwipeActions(true, noop, noop, noop),
                                            LibrarySwipeActions::Edge::leading, parent);
                                    },
                                    [noop](QWidget* parent) -> QWidget* {
                                        return new SwipeActionStrip(
                                            LibrarySwipeActions(false, noop, noop, noop),
                                            LibrarySwipeActions::Edge::trailing, parent);
                                    }},
                                   40);
                    }});
    const auto button = [noop](QString t, std::optional<std::string> icon, OrluneButtonKind k,
                               bool loading, bool expands) {
        return [=](QWidget* parent) -> QWidget* {
            return new OrluneButton(t, icon, k, loading, expands, noop, parent);
        };
    };
    list.push_back({"button-primary", [=](QWidget* p) {
                        return button("Record", "mic.fill", OrluneButtonKind::primary, false,
                                      false)(p);
                    }});
    list.push_back(
        {"buttons",
         [=](QWidget* p) {
             return column(
                 p,
                 {[=](QWidget* parent) {
                      return row(
                          parent,
                          {button("Confirm", std::nullopt, OrluneButtonKind::confirm, false, false),
                           button("Secondary", "doc.on.doc", OrluneButtonKind::secondary, false,
                                  false),
                           button("Delete", "trash", OrluneButtonKind::destructive, false, false),
                           button("Saving", std::nullopt, OrluneButtonKind::primary, true, false)});
                  },
                  button("Re-transcribe", "waveform.badge.magnifyingglass",
                         OrluneButtonKind::primary, false, true)});
         },
         560});
    const auto iconButton = [noop](std::string icon, QString title, OrluneIconButtonTone tone,
                                   bool loading, bool selected) {
        return [=](QWidget* parent) -> QWidget* {
            return new OrluneIconButton(icon, "Label",
                                        title.isEmpty() ? std::nullopt : std::optional(title), tone,
                                        loading, selected, noop, parent);
        };
    };
    list.push_back({"icon-button", [=](QWidget* p) {
                        return iconButton("pin.fill", {}, OrluneIconButtonTone::surface, false,
                                          false)(p);
                    }});
    list.push_back(
        {"icon-buttons", [=](QWidget* p) {
             return row(
                 p,
                 {iconButton("pin.fill", {}, OrluneIconButtonTone::surface, false, true),
                  iconButton("folder", "Move", OrluneIconButtonTone::surface, false, false),
                  iconButton("trash", "Delete", OrluneIconButtonTone::destructive, false, true),
                  iconButton("doc.on.doc", "Copying", OrluneIconButtonTone::surface, true, false)},
                 8);
         }});
    list.push_back(
        {"icon-buttons-hero", [=](QWidget* p) {
             auto* hero =
                 row(p,
                     {iconButton("mic.fill", {}, OrluneIconButtonTone::hero, false, false),
                      iconButton("checkmark", "Done", OrluneIconButtonTone::hero, false, true)},
                     8);
             hero->setAutoFillBackground(true);
             QPalette pal = hero->palette();
             pal.setColor(QPalette::Window, OrluneColors::heroSurface.resolve(Appearance::dark));
             hero->setPalette(pal);
             hero->layout()->setContentsMargins(12, 12, 12, 12);
             return hero;
         }});
    list.push_back({"floating-action-button", [noop](QWidget* p) {
                        return new FloatingActionButton("folder.badge.plus", OrluneColors::primary,
                                                        OrluneColors::onPrimary, "New note", noop,
                                                        p);
                    }});
    list.push_back({"copy-button", [](QWidget* p) {
                        auto* label =
                            row(nullptr,
                                {[](QWidget* parent) -> QWidget* {
                                     return new SymbolView("doc.on.doc", 16, QFont::DemiBold,
                                                           OrluneColors::textPrimary, parent);
                                 },
                                 [](QWidget* parent) -> QWidget* {
                                     return new KitLabel("Copy", OrluneFonts::headline(),
                                                         OrluneColors::textPrimary, parent);
                                 }},
                                6);
                        return new CopyButton("Copied text", nullptr, label, p);
                    }});
    list.push_back({"record-button-idle", [noop](QWidget* p) {
                        return new RecordButton(RecordButton::State::idle, noop, p);
                    }});
    list.push_back({"record-button-recording", [noop](QWidget* p) {
                        return new RecordButton(RecordButton::State::recording, noop, p);
                    }});
    list.push_back(
        {"badges",
         [](QWidget* p) {
             std::vector<std::function<QWidget*(QWidget*)>> rows;
             for (const auto emphasis : {OrluneBadgeEmphasis::subtle, OrluneBadgeEmphasis::solid}) {
                 rows.push_back([emphasis](QWidget* parent) {
                     std::vector<std::function<QWidget*(QWidget*)>> badges;
                     const std::vector<std::pair<OrluneBadgeTone, const char*>> tones{
                         {OrluneBadgeTone::neutral, "NEUTRAL"},
                         {OrluneBadgeTone::accent, "ACCENT"},
                         {OrluneBadgeTone::success, "SUCCESS"},
                         {OrluneBadgeTone::info, "INFO"},
                         {OrluneBadgeTone::inverse, "INVERSE"}};
                     for (const auto& [tone, text] : tones) {
                         badges.push_back([tone, text, emphasis](QWidget* pp) -> QWidget* {
                             return new OrluneBadge(text, std::nullopt, tone, emphasis, 0.5, pp);
                         });
                     }
                     return row(parent, badges, 8);
                 });
             }
             rows.push_back(
                 [](QWidget* parent) -> QWidget* { return OrluneBadge::cleaned(parent); });
             rows.push_back(
                 [](QWidget* parent) -> QWidget* { return new PolishedCompareHint(parent); });
             return column(p, rows, 10);
         },
         520});
    list.push_back({"compare-hint-narrow",
                    [](QWidget* p) -> QWidget* { return new PolishedCompareHint(p); }, 200});
    list.push_back({"folder-filter-bar",
                    [&v](QWidget* p) {
                        return new FolderFilterBar(sampleFolders(),
                                                   Binding<LibraryFolderFilter>::of(v.filter),
                                                   nullptr, p);
                    },
                    480});
    list.push_back(
        {"copied-toast", [](QWidget* p) { return new CopiedToast("Copied to clipboard", p); }});
    list.push_back({"empty-state",
                    [noop](QWidget* p) {
                        return new EmptyStateView("tray", "No dictations yet",
                                                  "Hold your shortcut and speak. Everything you "
                                                  "dictate lands here, polished and searchable.",
                                                  QString("Start dictating"), noop, p);
                    },
                    420});
    list.push_back(
        {"feedback-banners",
         [noop](QWidget* p) {
             return column(
                 p, {[](QWidget* parent) -> QWidget* {
                         return new OrluneFeedbackBanner(
                             OrluneFeedbackTone::info, "Importing 3 recordings",
                             "Transcribing and polishing audio for your Library.", std::nullopt,
                             OrluneFeedbackActionLayout::stacked, nullptr, parent);
                     },
                     [noop](QWidget* parent) -> QWidget* {
                         return new OrluneFeedbackBanner(
                             OrluneFeedbackTone::success, "Import complete", "3 recordings added.",
                             QString("Dismiss"), OrluneFeedbackActionLayout::inline_, noop, parent);
                     },
                     [noop](QWidget* parent) -> QWidget* {
                         return new OrluneFeedbackBanner(
                             OrluneFeedbackTone::warning, "Microphone access is off",
                             "Turn on the microphone in the system settings to dictate.",
                             QString("Open Settings"), OrluneFeedbackActionLayout::stacked, noop,
                             parent);
                     },
                     [](QWidget* parent) -> QWidget* {
                         return new OrluneFeedbackBanner(
                             OrluneFeedbackTone::error, "Re-transcription failed",
                             "The recording could not be read.", std::nullopt,
                             OrluneFeedbackActionLayout::inline_, nullptr, parent);
                     }});
         },
         480});
    list.push_back(
        {"model-status-cards",
         [noop](QWidget* p) {
             const auto card = [noop](ModelAvailability::Status status,
                                      std::optional<QString> description, bool download) {
                 return [=](QWidget* parent) -> QWidget* {
                     ModelAvailability a{"Moonshine v2 Medium", status, std::string("245 MB")};
                     return new ModelStatusCard(a, description, "gallery.card", "gallery.card",
                                                download ? std::function<void()>(noop) : nullptr,
                                                parent);
                 };
             };
             return column(p,
                           {card(ModelAvailability::Status::downloading(0.42), std::nullopt, true),
                            card(ModelAvailability::Status::notDownloaded(),
                                 QString("Runs on this computer; nothing leaves it."), true),
                            card(ModelAvailability::Status::failed("The download stalled."),
                                 std::nullopt, true),
                            card(ModelAvailability::Status::ready(), std::nullopt, true),
                            card(ModelAvailability::Status::loading(), std::nullopt, true),
                            card(ModelAvailability::Status::unavailable("Needs 8 GB of memory."),
                                 std::nullopt, true)},
                           16);
         },
         420});
    list.push_back({"persistence-degraded-banner",
                    [](QWidget* p) { return new PersistenceDegradedBanner(p); }, 480});
    list.push_back({"undo-banner",
                    [noop](QWidget* p) {
                        return new UndoBanner("Deleted \u201CLetters to the editor\u201D", noop, p);
                    },
                    380});
    list.push_back({"folder-picker", [&executor](QWidget* p) {
                        FolderPickerInputs in;
                        in.folders = sampleFolders();
                        in.selectedFolderID = in.folders[1].id;
                        auto* picker = new FolderPicker(in, nullptr, executor, p);
                        return picker;
                    }});
    list.push_back({"folder-picker-editing", [&executor](QWidget* p) {
                        FolderPickerInputs in;
                        in.folders = sampleFolders();
                        in.lastDeleted = folder("Drafts", 4);
                        auto* picker = new FolderPicker(in, nullptr, executor, p);
                        picker->model().beginRename(in.folders[0]);
                        picker->model().setRenameText("work");
                        picker->update(in);
                        picker->newFolderField()->setText("  IDEAS ");
                        // Tall enough that the rename row shows above the undo banner.
                        picker->setFixedHeight(600);
                        return picker;
                    }});
    list.push_back({"segmented-toggle",
                    [&v](QWidget* p) -> QWidget* {
                        return SegmentedToggle<OrluneAudience>::forAudience(
                                   Binding<OrluneAudience>::of(v.audience), p)
                            .widget();
                    },
                    320});
    list.push_back(
        {"layout-switcher",
         [&v](QWidget* p) -> QWidget* {
             return (new LayoutSwitcher(Binding<LibraryLayout>::of(v.layout), p))->widget();
         },
         150});
    list.push_back({"search-fields",
                    [&v](QWidget* p) {
                        return column(
                            p,
                            {[&v](QWidget* parent) -> QWidget* {
                                 return new SearchField(Binding<std::string>::of(v.emptySearch),
                                                        "Search history", std::nullopt, parent);
                             },
                             [&v](QWidget* parent) -> QWidget* {
                                 return new SearchField(Binding<std::string>::of(v.search),
                                                        "Search notes", std::nullopt, parent);
                             }},
                            16);
                    },
                    360});
    list.push_back({"exclusive-choice-group",
                    [](QWidget* p) {
                        std::vector<ExclusiveChoiceOption> options{
                            {"system", "System speech engine",
                             "Runs on this computer with the PocketSphinx US-English model.",
                             std::string("On device"), true, std::nullopt},
                            {"moonshine", "Moonshine v2 Medium",
                             "A streaming model with better accuracy; downloads about 245 MB.",
                             std::nullopt, true, std::nullopt},
                            {"online", "Online transcription",
                             "Uploads each recording to your endpoint.", std::nullopt, false,
                             std::string("Set up an endpoint first.")}};
                        return new ExclusiveChoiceGroup(options, "moonshine", nullptr, p);
                    },
                    420});
    list.push_back({"focus-ring", [noop](QWidget* p) {
                        auto* holder = row(
                            p,
                            {[noop](QWidget* parent) -> QWidget* {
                                 return new OrluneButton("Focused", std::nullopt,
                                                         OrluneButtonKind::secondary, false, false,
                                                         noop, parent);
                             },
                             [noop](QWidget* parent) -> QWidget* {
                                 return new RecordButton(RecordButton::State::idle, noop, parent);
                             },
                             [](QWidget* parent) -> QWidget* {
                                 return new CopyButton("Copied text", nullptr,
                                                       new KitLabel("Copy", OrluneFonts::headline(),
                                                                    OrluneColors::textPrimary),
                                                       parent);
                             }},
                            16);
                        holder->layout()->setContentsMargins(6, 6, 6, 6);
                        KitEnvironment::setSimulatedFocus(holder, true);
                        return holder;
                    }});
    // The ring on controls that draw a smaller shape than their hit area, that hold a field, or
    // that fill their parent's width.
    list.push_back({"focus-ring-selection",
                    [&v](QWidget* p) -> QWidget* {
                        auto* holder = column(
                            p,
                            {[&v](QWidget* parent) -> QWidget* {
                                 return new FolderFilterBar(
                                     sampleFolders(), Binding<LibraryFolderFilter>::of(v.filter),
                                     nullptr, parent);
                             },
                             [&v](QWidget* parent) -> QWidget* {
                                 return new SearchField(Binding<std::string>::of(v.search),
                                                        "Search notes", std::nullopt, parent);
                             },
                             [](QWidget* parent) -> QWidget* {
                                 return new ExclusiveChoiceGroup(
                                     {{"toggle", "Press to start or stop", "Press once to start.",
                                       std::nullopt, true, std::nullopt}},
                                     "toggle", nullptr, parent);
                             }},
                            16);
                        holder->layout()->setContentsMargins(6, 6, 6, 6);
                        KitEnvironment::setSimulatedFocus(holder, true);
                        return holder;
                    },
                    480});
    list.push_back({"focus-ring-tab-bar",
                    [&v](QWidget* p) -> QWidget* {
                        auto* bar = new OrluneTabBar(Binding<OrluneTab>::of(v.tab), p);
                        KitEnvironment::setSimulatedFocus(bar, true);
                        return bar;
                    },
                    360});
    return list;
}

QColor canvasColor(Appearance a) {
    return OrluneColors::background.resolve(a);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Qt takes its own options (-platform and the rest) out of argv here.
    QApplication app(argc, argv);
    constexpr const char* kUsage = "usage: orlune-kit-gallery OUTPUT-FOLDER\n";
    std::string folder;
    try {
        const tools::CommandLine line(argc, argv, {});
        if (line.help()) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (line.operands().size() != 1) {
            throw tools::UsageError(line.operands().empty() ? "no output folder"
                                                            : "more than one output folder");
        }
        folder = line.operands().front();
    } catch (const tools::UsageError& error) {
        std::fprintf(stderr, "orlune-kit-gallery: %s\n%s", error.what(), kUsage);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(folder.c_str()));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "orlune-kit-gallery: cannot make %s\n", folder.c_str());
        return 1;
    }
    QFile manifestFile(out.filePath("manifest.tsv"));
    if (!manifestFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "orlune-kit-gallery: cannot write the manifest\n");
        return 1;
    }
    QTextStream manifest(&manifestFile);
    orlune::ManualExecutor executor;
    Values values;

    for (const auto appearance : {Appearance::light, Appearance::dark}) {
        const QString name = appearance == Appearance::light ? "light" : "dark";
        QDir().mkpath(out.filePath(name));
        std::vector<std::pair<QString, QImage>> shots;
        std::vector<Entry> all = entries(values, executor);
        for (Entry& entry : contentEntries(executor)) {
            all.push_back(std::move(entry));
        }
        for (Entry& entry : libraryContentEntries(executor)) {
            all.push_back(std::move(entry));
        }
        for (const Entry& entry : all) {
            // A canvas with room for the shadows around the control.
            QWidget canvas;
            KitEnvironment::setAppearance(&canvas, appearance);
            KitEnvironment::setExecutor(&canvas, &executor);
            canvas.setAutoFillBackground(true);
            QPalette palette = canvas.palette();
            palette.setColor(QPalette::Window, canvasColor(appearance));
            canvas.setPalette(palette);
            auto* layout = new QVBoxLayout(&canvas);
            layout->setContentsMargins(40, 32, 40, 48);
            QWidget* control = entry.make(&canvas);
            layout->addWidget(control);
            if (entry.width > 0) {
                control->setFixedWidth(entry.width);
            }
            canvas.adjustSize();
            // A control whose text wraps needs the height for the width it got, which
            // adjustSize does not give a window laid out narrower than its size hint.
            if (canvas.layout()->hasHeightForWidth()) {
                canvas.resize(canvas.width(), canvas.layout()->totalHeightForWidth(canvas.width()));
            }
            // The canvas keeps the keyboard focus, so only the focus-ring entry shows a ring.
            canvas.setFocusPolicy(Qt::StrongFocus);
            canvas.show();
            canvas.setFocus();
            QApplication::processEvents();
            if (entry.afterShow) {
                entry.afterShow(control);
                QApplication::processEvents();
            }
            const QImage alone = control->grab().toImage();
            const QString file = out.filePath(name + "/" + entry.name + ".png");
            if (!alone.save(file)) {
                std::fprintf(stderr, "orlune-kit-gallery: cannot write %s\n",
                             file.toLocal8Bit().constData());
                return 1;
            }
            manifest << name << '\t' << entry.name << '\t' << alone.width() << '\t'
                     << alone.height() << '\n';
            shots.emplace_back(entry.name, canvas.grab().toImage());
            canvas.hide();
            delete control;
            // The cancelled tasks of the control (the picker's undo wait) end here.
            executor.runUntilIdle();
        }
        // The contact sheet: the controls in two columns with their names.
        const int columnWidth = 820;
        std::vector<int> heights(2, 0);
        std::vector<std::tuple<int, int, std::size_t>> places;
        for (std::size_t i = 0; i < shots.size(); ++i) {
            const int c = heights[0] <= heights[1] ? 0 : 1;
            places.emplace_back(c, heights[static_cast<std::size_t>(c)], i);
            heights[static_cast<std::size_t>(c)] += shots[i].second.height() + 24;
        }
        QImage sheet(columnWidth * 2, std::max(heights[0], heights[1]), QImage::Format_RGB32);
        sheet.fill(canvasColor(appearance));
        QPainter p(&sheet);
        p.setFont(OrluneFonts::caption());
        p.setPen(OrluneColors::textTertiary.resolve(appearance));
        for (const auto& [c, y, i] : places) {
            p.drawText(QPointF(c * columnWidth + 12, y + 16), shots[i].first);
            p.drawImage(QPointF(c * columnWidth, y + 20), shots[i].second);
        }
        p.end();
        sheet.save(out.filePath(name + "-sheet.png"));
    }
    manifest.flush();
    std::printf("orlune-kit-gallery: wrote %s\n", out.path().toLocal8Bit().constData());
    return 0;
}
