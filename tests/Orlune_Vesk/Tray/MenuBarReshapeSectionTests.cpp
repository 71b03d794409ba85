// The tray panel's reshape section after a real take: the menu while nothing is reshaped, the
// preview of a reshape from start to end, paste of the reshaped text only while the captured
// application takes it, the way back to the dictated words, and the settings only where the
// window offers them.

#include "OrluneFeatures/Reshape/TransformPreviewModel.hpp"
#include "OrluneUI/Content/Reshape/OpenReshapeSettingsAction.hpp"
#include "OrluneUI/Content/Reshape/ReshapeMenu.hpp"
#include "OrluneUI/Content/Reshape/ReshapePreview.hpp"
#include "OrluneUI/Kit/KitTextButton.hpp"
#include "Orlune_Vesk/Tray/MenuBarReshapeSection.hpp"
#include "tests/Orlune_Vesk/Tray/PanelRig.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

namespace orlune::paneltest {
namespace {

using Kind = TransformPreviewState::Kind;
using test::pressAccessibly;
using test::spoken;

const std::string kBullets = "\u2022 Oak frame\n\u2022 The framer";

// Chooses the menu entry with this identifier, as a click in the open menu does.
void choose(MenuBarReshapeSection& section, const QString& identifier) {
    QAction* entry = section.menu()->menu()->findChild<QAction*>(identifier);
    ASSERT_NE(entry, nullptr) << identifier.toStdString();
    entry->trigger();
}

QAbstractButton* buttonIn(QWidget* root, const QString& identifier) {
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>(identifier)) {
        if (!button->isHidden()) {
            return button;
        }
    }
    return nullptr;
}

struct SectionRig : PanelRig {
    explicit SectionRig(bool capturedTakesPaste = true) {
        rig.targets->queue()->acceptsPaste = capturedTakesPaste;
        dictate("oak frame the framer");
    }
    MenuBarReshapeSection& section() { return *panel->reshapeSection(); }
    void finishReshape(std::string text) {
        ASSERT_FALSE(transformer->runs.empty());
        transformer->runs.back()->answer.resolve(TransformResult::text(std::move(text)));
        settle();
    }
};

TEST(MenuBarReshapeSection, AReshapeRunsToItsResultAndBackToYourWords) {
    SectionRig r;
    MenuBarReshapeSection& s = r.section();
    EXPECT_TRUE(s.menu()->isVisible());
    EXPECT_EQ(spoken(s.menu()).name, "Reshape");
    EXPECT_FALSE(s.preview()->isVisible());
    EXPECT_FALSE(s.backButton()->isVisible());

    choose(s, QStringLiteral("reshape.layout.bullets"));
    r.settle();
    ASSERT_EQ(r.transformer->runs.size(), 1U);
    EXPECT_EQ(r.transformer->runs[0]->text, "OAK FRAME THE FRAMER");
    EXPECT_EQ(s.previewModel()->state().kind(), Kind::running);
    EXPECT_FALSE(s.menu()->isVisible());
    EXPECT_TRUE(s.preview()->isVisible());
    // Nothing to go back to while it runs.
    EXPECT_FALSE(s.backButton()->isVisible());

    r.finishReshape(kBullets);
    EXPECT_EQ(s.previewModel()->state().kind(), Kind::finished);
    ASSERT_TRUE(s.backButton()->isVisible());
    EXPECT_EQ(s.backButton()->objectName(), "reshape.close");
    EXPECT_EQ(spoken(s.backButton()).name, "Back to your words");
    ASSERT_NE(s.textActions(), nullptr);
    EXPECT_EQ(s.textActions()->text(), kBullets);

    // Paste delivers the reshaped text, not the dictated one, into the captured application.
    ReshapeActionButton* paste = s.pasteButton();
    ASSERT_NE(paste, nullptr);
    EXPECT_EQ(paste->objectName(), "reshape.paste");
    EXPECT_EQ(spoken(paste).description, MenuBarReshapeSection::kPasteHelp);
    pressAccessibly(paste);
    r.settle();
    const quicktest::ScriptedTarget& target = *r.rig.targets->captured[0];
    EXPECT_EQ(target.inserts, std::vector<std::string>{kBullets});

    pressAccessibly(s.backButton());
    r.settle();
    EXPECT_EQ(s.previewModel()->state().kind(), Kind::idle);
    EXPECT_TRUE(s.menu()->isVisible());
    EXPECT_FALSE(s.preview()->isVisible());
}

TEST(MenuBarReshapeSection, AReshapeThatFailsCanBeTriedAgainOrLeft) {
    SectionRig r;
    MenuBarReshapeSection& s = r.section();
    choose(s, QStringLiteral("reshape.linkedInPost"));
    r.settle();
    r.transformer->runs.back()->answer.fail(std::make_exception_ptr(std::runtime_error("down")));
    r.settle();
    ASSERT_EQ(s.previewModel()->state().kind(), Kind::failed);
    EXPECT_TRUE(s.backButton()->isVisible());
    QAbstractButton* retry = buttonIn(s.preview(), QStringLiteral("reshape.retry"));
    ASSERT_NE(retry, nullptr);
    pressAccessibly(retry);
    r.settle();
    EXPECT_EQ(r.transformer->runs.size(), 2U);
    EXPECT_FALSE(s.backButton()->isVisible());
}

TEST(MenuBarReshapeSection, ACapturedApplicationThatIsGoneGetsCopyButNoPaste) {
    SectionRig r(false);
    MenuBarReshapeSection& s = r.section();
    choose(s, QStringLiteral("reshape.layout.bullets"));
    r.settle();
    r.finishReshape(kBullets);
    EXPECT_EQ(s.pasteButton(), nullptr);
    ASSERT_NE(s.textActions(), nullptr);
    EXPECT_TRUE(s.textActions()->copyButton()->isVisible());
}

TEST(MenuBarReshapeSection, ANewTextReturnsToTheMenu) {
    SectionRig r;
    MenuBarReshapeSection& s = r.section();
    choose(s, QStringLiteral("reshape.layout.bullets"));
    r.settle();
    r.finishReshape(kBullets);
    s.setText("OAK FRAME THE FRAMER");
    EXPECT_EQ(s.previewModel()->state().kind(), Kind::finished) << "the same text keeps it";
    s.setText("something else");
    r.settle();
    EXPECT_EQ(s.previewModel()->state().kind(), Kind::idle);
    EXPECT_TRUE(s.menu()->isVisible());
}

TEST(MenuBarReshapeSection, TheSettingsOpenOnlyWhereTheWindowOffersThem) {
    for (const bool offered : {false, true}) {
        int opened = 0;
        SectionRig r;
        if (offered) {
            OpenReshapeSettingsAction::install(&r.window.root,
                                               OpenReshapeSettingsAction{[&] { ++opened; }});
            // A new take makes a new section, which reads the window's action.
            r.dictate("oak frame the framer");
        }
        r.transformer->ready = TransformAvailability::needsTextEngine("Add a polishing API.");
        MenuBarReshapeSection& s = r.section();
        choose(s, QStringLiteral("reshape.layout.bullets"));
        r.settle();
        ASSERT_EQ(s.previewModel()->state().kind(), Kind::needsSetup);
        EXPECT_TRUE(s.backButton()->isVisible());
        QAbstractButton* settings = buttonIn(s.preview(), QStringLiteral("reshape.openSettings"));
        if (!offered) {
            EXPECT_EQ(settings, nullptr);
            continue;
        }
        ASSERT_NE(settings, nullptr);
        pressAccessibly(settings);
        r.settle();
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(s.previewModel()->state().kind(), Kind::idle);
    }
}

} // namespace
} // namespace orlune::paneltest
