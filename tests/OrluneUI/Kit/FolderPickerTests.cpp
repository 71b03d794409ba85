#include "KitTestSupport.hpp"
#include "OrluneUI/Kit/FolderPicker.hpp"
#include "OrluneUI/Kit/FolderPickerModel.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/KitTextButton.hpp"
#include "OrluneUI/Kit/UndoBanner.hpp"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace orlune {
namespace {

using namespace std::chrono_literals;

Folder makeFolder(const std::string& name, int n, double created = 0) {
    Folder f;
    f.id = *Uuid::parse("00000000-0000-4000-8000-0000000000" + std::to_string(10 + n));
    f.name = name;
    f.createdAt = Date::fromSecondsSinceReferenceDate(created == 0 ? 700000000.0 + n : created);
    f.sortIndex = n;
    return f;
}

// The owner of a picker as the folder list model is: it applies every callback, keeps one undo
// record and passes new values back in.
struct Owner {
    std::vector<Folder> folders{makeFolder("Ideas", 1), makeFolder("Work", 2),
                                makeFolder("Trailing ", 3)};
    std::optional<Uuid> selected;
    std::optional<Folder> undoRecord;
    std::vector<std::string> created;
    std::vector<std::pair<std::string, std::string>> renamed;
    std::vector<std::string> deleted;
    std::vector<std::optional<Uuid>> assigned;
    std::vector<std::string> cleared;
    int undos = 0;
    int dismissals = 0;
    std::vector<std::string> log;

    FolderPickerInputs inputs() {
        FolderPickerInputs in;
        in.folders = folders;
        in.selectedFolderID = selected;
        in.onCreate = [this](const std::string& n) { created.push_back(n); };
        in.onRename = [this](const Folder& f, const std::string& n) {
            renamed.emplace_back(f.name, n);
        };
        in.onDelete = [this](const Folder& f) {
            deleted.push_back(f.name);
            undoRecord = f;
        };
        in.onAssign = [this](const std::optional<Uuid>& id) {
            assigned.push_back(id);
            log.push_back("assign");
        };
        in.lastDeleted = undoRecord;
        in.onUndoDelete = [this] { ++undos; };
        in.onClearUndoDelete = [this](const Folder& ended) {
            cleared.push_back(ended.name);
            // Drops only its own record: a newer deletion's stays.
            if (undoRecord && undoRecord->id == ended.id &&
                undoRecord->createdAt == ended.createdAt) {
                undoRecord.reset();
            }
        };
        return in;
    }
    std::function<void()> dismiss() {
        return [this] {
            ++dismissals;
            log.push_back("dismiss");
        };
    }
};

TEST(FolderPickerModel, MoveToListsUnfiledThenTheFoldersAndMarksTheCurrentOne) {
    ManualExecutor executor;
    Owner owner;
    owner.folders.push_back(makeFolder("Ideas", 4));
    FolderPickerModel model(owner.inputs(), owner.dismiss(), executor);
    const auto rows = model.destinations();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].title, "Unfiled");
    EXPECT_TRUE(rows[0].isMarked);
    EXPECT_EQ(rows[1].title, "Ideas");
    EXPECT_EQ(rows[4].title, "Ideas") << "two folders of one name give two rows";

    owner.selected = owner.folders[1].id;
    model.update(owner.inputs());
    EXPECT_FALSE(model.destinations()[0].isMarked);
    EXPECT_TRUE(model.destinations()[2].isMarked);

    owner.selected = makeFolder("Elsewhere", 9).id;
    model.update(owner.inputs());
    for (const auto& row : model.destinations()) {
        EXPECT_FALSE(row.isMarked) << row.title;
    }
}

TEST(FolderPickerModel, ChoosingAssignsOnceThenDismissesAndUnfiledAssignsNone) {
    ManualExecutor executor;
    Owner owner;
    owner.selected = owner.folders[0].id;
    FolderPickerModel model(owner.inputs(), owner.dismiss(), executor);
    model.choose(owner.folders[0].id);
    model.choose(std::nullopt);
    EXPECT_EQ(owner.assigned,
              (std::vector<std::optional<Uuid>>{owner.folders[0].id, std::nullopt}));
    EXPECT_EQ(owner.log, (std::vector<std::string>{"assign", "dismiss", "assign", "dismiss"}));
    model.done();
    EXPECT_EQ(owner.assigned.size(), 2u) << "Done closes without a choice";
    EXPECT_EQ(owner.dismissals, 3);
}

TEST(FolderPickerModel, NewFolderNamesAreTrimmedAndClashesAreCaughtWithoutTrimmingStoredNames) {
    ManualExecutor executor;
    Owner owner;
    FolderPickerModel model(owner.inputs(), owner.dismiss(), executor);
    struct Case {
        std::string typed;
        bool showsAdd;
        bool clashes;
    };
    const std::vector<Case> cases{
        {"   ", false, false},      {"  iDEAS  ", true, true}, {"Trailing", true, false},
        {"trailing ", true, false}, {"Café", true, false},
    };
    for (const Case& c : cases) {
        model.setNewFolderName(c.typed);
        EXPECT_EQ(model.showsAddButton(), c.showsAdd) << c.typed;
        EXPECT_EQ(model.newNameClashes(), c.clashes) << c.typed;
        EXPECT_EQ(model.createFolder(), c.showsAdd && !c.clashes) << c.typed;
    }
    EXPECT_EQ(owner.created, (std::vector<std::string>{"Trailing", "trailing", "Café"}));
    EXPECT_TRUE(model.newFolderName().empty());

    // Canonically equivalent names clash: e + combining acute against é.
    owner.folders.push_back(makeFolder("Caf\u00E9", 5));
    model.update(owner.inputs());
    EXPECT_TRUE(model.isDuplicateName("CAFE\u0301", std::nullopt));
}

TEST(FolderPickerModel, RenameRules) {
    ManualExecutor executor;
    Owner owner;
    FolderPickerModel model(owner.inputs(), owner.dismiss(), executor);
    const Folder ideas = owner.folders[0];
    const Folder work = owner.folders[1];

    model.beginRename(ideas);
    EXPECT_EQ(model.renamingID(), ideas.id);
    EXPECT_EQ(model.renameText(), "Ideas");
    model.setRenameText(" WORK ");
    EXPECT_TRUE(model.renameClashes());
    model.commitRename(ideas);
    EXPECT_EQ(model.renamingID(), ideas.id) << "a clash keeps the row in rename mode";

    model.setRenameText("ideas");
    EXPECT_FALSE(model.renameClashes()) << "the folder itself is excluded";
    model.commitRename(ideas);
    EXPECT_EQ(owner.renamed,
              (std::vector<std::pair<std::string, std::string>>{{"Ideas", "ideas"}}));
    EXPECT_FALSE(model.renamingID().has_value());

    for (const std::string text : {"Work", "   "}) {
        model.beginRename(work);
        model.setRenameText(text);
        model.commitRename(work);
        EXPECT_FALSE(model.renamingID().has_value()) << text;
    }
    EXPECT_EQ(owner.renamed.size(), 1u) << "an unchanged or empty name reports nothing";

    model.beginRename(ideas);
    model.setRenameText("typed for ideas");
    model.beginRename(work);
    EXPECT_EQ(model.renamingID(), work.id);
    EXPECT_EQ(model.renameText(), "Work");
    EXPECT_EQ(owner.renamed.size(), 1u);

    // The new-folder message and the rename message are independent.
    model.setRenameText("ideas");
    model.setNewFolderName("IDEAS");
    EXPECT_TRUE(model.renameClashes());
    EXPECT_TRUE(model.newNameClashes());
}

TEST(FolderPickerModel, AnUndoOfferEndsOnceAfterFourSecondsOnTheVirtualClock) {
    ManualExecutor executor;
    Owner owner;
    FolderPickerModel model(owner.inputs(), owner.dismiss(), executor);
    model.deleteFolder(owner.folders[0]);
    model.update(owner.inputs());
    EXPECT_EQ(model.undoMessage(), "Deleted \u201CIdeas\u201D");
    executor.advanceBy(3999ms);
    EXPECT_TRUE(owner.cleared.empty());
    // The same folder passed again does not restart the wait.
    model.update(owner.inputs());
    executor.advanceBy(1ms);
    EXPECT_EQ(owner.cleared, std::vector<std::string>{"Ideas"});
    EXPECT_FALSE(owner.undoRecord.has_value());
    model.update(owner.inputs());
    EXPECT_FALSE(model.undoMessage().has_value());
    executor.advanceBy(10s);
    EXPECT_EQ(owner.cleared.size(), 1u);
}

TEST(FolderPickerModel, AReplacedWaitEndsAtOnceButClearsOnlyItsOwnRecord) {
    ManualExecutor executor;
    Owner owner;
    FolderPickerModel model(owner.inputs(), owner.dismiss(), executor);
    model.deleteFolder(owner.folders[0]);
    model.update(owner.inputs());
    executor.advanceBy(2s);
    model.deleteFolder(owner.folders[1]);
    model.update(owner.inputs());
    executor.runUntilIdle();
    EXPECT_EQ(owner.cleared, std::vector<std::string>{"Ideas"})
        << "the replaced wait ends right away";
    ASSERT_TRUE(owner.undoRecord.has_value()) << "and leaves the newer deletion's record";
    EXPECT_EQ(owner.undoRecord->name, "Work");
    EXPECT_EQ(model.undoMessage(), "Deleted \u201CWork\u201D");
    executor.advanceBy(3999ms);
    EXPECT_EQ(owner.cleared.size(), 1u) << "the new wait runs its own 4 seconds";
    executor.advanceBy(1ms);
    EXPECT_EQ(owner.cleared, (std::vector<std::string>{"Ideas", "Work"}));
    EXPECT_FALSE(owner.undoRecord.has_value());
}

TEST(FolderPickerModel, SameIdWithAnotherCreationDateIsANewOffer) {
    ManualExecutor executor;
    Owner owner;
    {
        FolderPickerModel model(owner.inputs(), owner.dismiss(), executor);
        owner.undoRecord = owner.folders[0];
        model.update(owner.inputs());
        Folder recreated = owner.folders[0];
        recreated.createdAt = Date::fromSecondsSinceReferenceDate(800000000.0);
        owner.undoRecord = recreated;
        model.update(owner.inputs());
        executor.runUntilIdle();
        EXPECT_EQ(owner.cleared.size(), 1u);
        EXPECT_TRUE(owner.undoRecord.has_value());
    }
    executor.runUntilIdle();
}

TEST(FolderPickerModel, UndoAndClosingTheSheetEachEndTheWaitAtOnce) {
    ManualExecutor executor;
    Owner owner;
    {
        FolderPickerModel model(owner.inputs(), owner.dismiss(), executor);
        model.deleteFolder(owner.folders[0]);
        model.update(owner.inputs());
        model.undoDelete();
        EXPECT_EQ(owner.undos, 1);
        owner.undoRecord.reset();
        model.update(owner.inputs());
        executor.runUntilIdle();
        EXPECT_EQ(owner.cleared, std::vector<std::string>{"Ideas"})
            << "the cancelled wait still reports its end";

        model.deleteFolder(owner.folders[1]);
        model.update(owner.inputs());
    }
    executor.runUntilIdle();
    EXPECT_EQ(owner.cleared, (std::vector<std::string>{"Ideas", "Work"}));
    EXPECT_FALSE(owner.undoRecord.has_value());
}

TEST(FolderPicker, TheWidgetDrivesTheModelAndShowsTheMessagesAndTheBanner) {
    test::Window w(420, 520);
    Owner owner;
    FolderPicker picker(owner.inputs(), owner.dismiss(), w.executor, &w.root);
    picker.resize(420, 520);
    w.show();
    EXPECT_GE(picker.minimumWidth(), 380);
    EXPECT_GE(picker.minimumHeight(), 440);

    QTest::keyClicks(picker.newFolderField(), "   ");
    EXPECT_FALSE(picker.addButton()->isVisibleTo(&picker));
    QTest::keyClick(picker.newFolderField(), Qt::Key_Return);
    EXPECT_TRUE(owner.created.empty());
    picker.newFolderField()->clear();
    QTest::keyClicks(picker.newFolderField(), " work ");
    EXPECT_TRUE(picker.addButton()->isVisibleTo(&picker));
    EXPECT_FALSE(picker.addButton()->isEnabled());
    EXPECT_TRUE(picker.newFolderMessage()->isVisibleTo(&picker));
    EXPECT_EQ(picker.newFolderMessage()->text(), "A folder with that name already exists");
    picker.newFolderField()->clear();
    QTest::keyClicks(picker.newFolderField(), "  Recipes ");
    QTest::mouseClick(picker.addButton(), Qt::LeftButton);
    EXPECT_EQ(owner.created, std::vector<std::string>{"Recipes"});
    EXPECT_TRUE(picker.newFolderField()->text().isEmpty());

    ASSERT_EQ(picker.renameButtons().size(), 3u);
    EXPECT_EQ(test::spoken(picker.renameButtons()[0]).name, "Rename Ideas");
    QTest::mouseClick(picker.renameButtons()[0], Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_NE(picker.renameField(), nullptr);
    EXPECT_EQ(picker.renameField()->text(), "Ideas");
    picker.renameField()->selectAll();
    QTest::keyClicks(picker.renameField(), "WORK");
    EXPECT_FALSE(picker.saveButton()->isEnabled());
    EXPECT_TRUE(picker.renameMessage()->isVisibleTo(&picker));
    picker.renameField()->selectAll();
    QTest::keyClicks(picker.renameField(), "Thoughts");
    QTest::keyClick(picker.renameField(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(owner.renamed,
              (std::vector<std::pair<std::string, std::string>>{{"Ideas", "Thoughts"}}));
    EXPECT_EQ(picker.renameField(), nullptr);

    QTest::mouseClick(picker.destinationRows()[2], Qt::LeftButton);
    EXPECT_EQ(owner.assigned, (std::vector<std::optional<Uuid>>{owner.folders[1].id}));
    EXPECT_EQ(owner.log, (std::vector<std::string>{"assign", "dismiss"}));

    // The owner deletes, then passes the record back: the banner shows and its wait runs.
    picker.model().deleteFolder(owner.folders[0]);
    picker.update(owner.inputs());
    ASSERT_NE(picker.undoBanner(), nullptr);
    EXPECT_EQ(test::spoken(picker.undoBanner()).name, "Deleted \u201CIdeas\u201D");
    QTest::mouseClick(picker.undoBanner()->undoButton(), Qt::LeftButton);
    EXPECT_EQ(owner.undos, 1);
    w.executor.advanceBy(4s);
    EXPECT_EQ(owner.cleared, std::vector<std::string>{"Ideas"});
    picker.update(owner.inputs());
    EXPECT_EQ(picker.undoBanner(), nullptr);

    QTest::keyClick(&picker, Qt::Key_Escape);
    EXPECT_EQ(owner.dismissals, 2) << "Escape acts like Done";
    EXPECT_EQ(owner.assigned.size(), 1u);
}

} // namespace
} // namespace orlune
