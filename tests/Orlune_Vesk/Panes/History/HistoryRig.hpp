#pragma once

#include "OrluneFeatures/Library/FoldersViewModel.hpp"
#include "OrluneFeatures/Library/HistoryViewModel.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/ShareMenu.hpp"
#include "Orlune_Vesk/Panes/History/HistoryListView.hpp"
#include "tests/OrluneUI/Content/ContentTestSupport.hpp"
#include "tests/Orlune_Vesk/MainWindow/WindowRig.hpp"

#include <QVBoxLayout>
#include <memory>
#include <vector>

namespace orlune::historytest {

// A dictation created `minutesAgo` before now, with its spoken and cleaned text.
inline Dictation dictation(std::string raw, double minutesAgo,
                           std::optional<std::string> cleaned = std::nullopt) {
    Dictation d;
    d.id = Uuid::random();
    d.createdAt = Date::fromSecondsSinceReferenceDate(Date::now().secondsSinceReferenceDate() -
                                                      minutesAgo * 60);
    d.rawText = std::move(raw);
    d.cleanedText = std::move(cleaned);
    d.duration = Duration::seconds(4);
    d.localeIdentifier = "en-US";
    return d;
}

// The History pane alone in a shown window over the real workspace (WindowRig's model), the
// pane's clipboard the test's, the detail and re-transcription hooks counted.
struct HistoryRig {
    windowtest::WindowRig rig;
    QWidget root;
    std::shared_ptr<test::RecordingClipboard> clipboard =
        std::make_shared<test::RecordingClipboard>();
    std::vector<Dictation> detailsOpened;
    std::vector<Dictation> reTranscribed;
    int newPressed = 0;
    LibraryLayout layout = LibraryLayout::list;
    HistoryListView* pane = nullptr;

    HistoryRig() {
        KitEnvironment::setExecutor(&root, &rig.main);
        KitEnvironment::setAppearance(&root, Appearance::light);
        ShareServices::set(&root, ShareServices{clipboard, nullptr, {}});
        root.resize(900, 800);
    }
    ~HistoryRig() {
        close();
        rig.settle();
    }

    std::shared_ptr<HistoryViewModel> history() const { return rig.model->history(); }
    std::shared_ptr<FoldersViewModel> folders() const { return rig.model->workspace()->folders(); }

    // Seeds the library, loads the workspace and opens the pane over it.
    HistoryListView& open(const std::vector<Dictation>& seeded = {},
                          const std::vector<Folder>& folderRecords = {}) {
        for (const Folder& f : folderRecords) {
            spawn(rig.main, rig.model->store()->upsertFolder(f));
        }
        rig.seed(seeded);
        OrluneWorkspace::LoadHooks hooks;
        spawn(rig.main, rig.model->workspace()->load(std::move(hooks)));
        rig.settle();
        HistoryListView::Inputs inputs{
            .history = history(),
            .folders = folders(),
            .layout = Binding<LibraryLayout>::of(layout),
            .cardData = [model = rig.model](const Dictation& d) { return model->cardData(d); },
            .onNew = [this] { ++newPressed; },
            .onOpenDetail = [this](const Dictation& d, QWidget*) { detailsOpened.push_back(d); },
            .onReTranscribe = [this](const Dictation& d, QWidget*) { reTranscribed.push_back(d); },
            .persistenceDegraded = false,
            .executor = &rig.main,
        };
        auto* column = root.layout() != nullptr ? static_cast<QVBoxLayout*>(root.layout())
                                                : new QVBoxLayout(&root);
        column->setContentsMargins(0, 0, 0, 0);
        pane = new HistoryListView(std::move(inputs), &root);
        column->addWidget(pane);
        root.show();
        rig.settle();
        return *pane;
    }

    void close() {
        delete pane;
        pane = nullptr;
    }

    // The ids of the shown cards, top to bottom.
    std::vector<Uuid> shown() const {
        std::vector<Uuid> ids;
        for (const Dictation& d : pane->listModel()->dictations()) {
            ids.push_back(d.id);
        }
        return ids;
    }

    const Dictation& stored(const Uuid& id) const {
        for (const Dictation& d : history()->dictations()) {
            if (d.id == id) {
                return d;
            }
        }
        throw std::out_of_range("not in the history");
    }
    bool listed(const Uuid& id) const {
        for (const Dictation& d : history()->dictations()) {
            if (d.id == id) {
                return true;
            }
        }
        return false;
    }
};

} // namespace orlune::historytest
