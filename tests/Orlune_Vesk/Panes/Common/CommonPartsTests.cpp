// The pane header (title, the primary action by click and by Ctrl+N), the no-matches row, and
// the reshape control with its sheet: every way out resets the preview.

#include "OrluneFeatures/Reshape/TransformPreviewModel.hpp"
#include "OrluneUI/Content/Reshape/OpenReshapeSettingsAction.hpp"
#include "OrluneUI/Content/Reshape/ReshapePreview.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/OrluneButton.hpp"
#include "Orlune_Vesk/Panes/Common/ContentHeader.hpp"
#include "Orlune_Vesk/Panes/Common/NoMatchesRow.hpp"
#include "Orlune_Vesk/Panes/Common/ReshapeControl.hpp"
#include "tests/OrluneFeatures/Reshape/ReshapeFakes.hpp"
#include "tests/OrluneUI/Kit/KitTestSupport.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace orlune {
namespace {

void settle(test::Window& window) {
    for (int pass = 0; pass < 4; ++pass) {
        window.executor.runUntilIdle();
        QApplication::processEvents();
    }
}

TEST(PaneHeader, ClickAndCtrlNRunTheSameAction) {
    test::Window window(700, 200);
    int runs = 0;
    auto* header = new ContentHeader(
        QStringLiteral("Dictionary"), QStringLiteral("Add word"), [&] { ++runs; }, &window.root);
    auto* layout = new QVBoxLayout(&window.root);
    layout->addWidget(header);
    window.show();
    window.root.activateWindow();

    EXPECT_EQ(header->titleLabel()->text(), "Dictionary");
    EXPECT_EQ(header->actionButton()->accessibleName(), "Add word");
    EXPECT_EQ(header->actionButton()->objectName(), "header.action");
    QTest::mouseClick(header->actionButton(), Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    QTest::keyClick(&window.root, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(runs, 2);
    // The button is on the keyboard's path and sits at the trailing edge.
    EXPECT_NE(header->actionButton()->focusPolicy() & Qt::TabFocus, 0);
    EXPECT_GT(header->actionButton()->geometry().left(), header->titleLabel()->geometry().right());
    EXPECT_EQ(header->width() - header->actionButton()->geometry().right() - 1, 22);

    // A hidden header (a pane not on screen) does not answer.
    header->hide();
    QTest::keyClick(&window.root, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(runs, 2);
}

TEST(PaneHeader, NoMatchesRowReadsItsLine) {
    test::Window window;
    auto* row = new NoMatchesRow(&window.root);
    window.show();
    const auto* label = row->findChild<KitLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "No matches in this view");
    EXPECT_EQ(label->objectName(), "list.noMatches");
}

// A reshape control in a shown window over a preview model whose transformer the test answers.
struct ReshapeRig {
    test::Window window{600, 400};
    std::shared_ptr<reshapetest::ScriptedTransformer> transformer =
        std::make_shared<reshapetest::ScriptedTransformer>();
    std::shared_ptr<TransformPreviewModel> model = std::make_shared<TransformPreviewModel>(
        transformer, TransformPreviewModel::noKeepAlive(), window.executor);
    struct Handed {
        std::string result;
        std::string source;
        std::function<void()> finish;
    };
    std::vector<Handed> handed;
    ReshapeControl* control = nullptr;

    explicit ReshapeRig(std::string text = "pick up the frame and call the framer") {
        control = new ReshapeControl(
            model, std::move(text), [](QWidget* parent) -> QWidget* { return new QWidget(parent); },
            [this](const std::string& result, const std::string& source,
                   std::function<void()> finish, QWidget* parent) -> QWidget* {
                handed.push_back({result, source, finish});
                auto* done = new QPushButton(QStringLiteral("Use it"), parent);
                done->setObjectName(QStringLiteral("test.useIt"));
                return done;
            },
            &window.root);
        window.show();
    }
    ~ReshapeRig() {
        model->reset();
        settle(window);
    }

    void start() {
        model->start(TextTransform::layout(TextLayout::bullets), control->text());
        settle(window);
    }
    void finishWith(const std::string& text) {
        transformer->runs.back()->answer.resolve(TransformResult::text(text));
        settle(window);
    }
};

TEST(ReshapeControlSheet, ABlankTextDisablesTheMenu) {
    for (const char* text : {"", "   ", "\n\t \n"}) {
        ReshapeRig rig(text);
        EXPECT_FALSE(rig.control->menu()->isEnabled()) << '"' << text << '"';
    }
    ReshapeRig rig("words");
    EXPECT_TRUE(rig.control->menu()->isEnabled());
    rig.control->setText(" \n");
    EXPECT_FALSE(rig.control->menu()->isEnabled());
}

TEST(ReshapeControlSheet, EveryWayOutOfTheSheetResetsThePreview) {
    struct Way {
        const char* name;
        std::function<void(ReshapeRig&)> leave;
    };
    const std::vector<Way> ways{
        {"Done", [](ReshapeRig& r) { r.control->sheet()->doneButton()->click(); }},
        {"Return", [](ReshapeRig& r) { QTest::keyClick(r.control->sheet(), Qt::Key_Return); }},
        {"Escape", [](ReshapeRig& r) { QTest::keyClick(r.control->sheet(), Qt::Key_Escape); }},
        {"closing the window", [](ReshapeRig& r) { r.control->sheet()->close(); }},
        {"cancel",
         [](ReshapeRig& r) {
             auto* cancel =
                 r.control->sheet()->findChild<QWidget*>(QStringLiteral("reshape.cancel"));
             ASSERT_NE(cancel, nullptr);
             test::pressAccessibly(cancel);
         }},
    };
    for (const Way& way : ways) {
        ReshapeRig rig;
        rig.start();
        ASSERT_NE(rig.control->sheet(), nullptr) << way.name;
        EXPECT_TRUE(rig.control->sheet()->isVisible());
        EXPECT_EQ(rig.control->sheet()->preview()->state().kind(),
                  TransformPreviewState::Kind::running);
        EXPECT_EQ(rig.control->sheet()->windowModality(), Qt::WindowModal);
        way.leave(rig);
        settle(rig.window);
        EXPECT_FALSE(rig.model->isActive()) << way.name;
        EXPECT_EQ(rig.control->sheet(), nullptr) << way.name;
    }
}

TEST(ReshapeControlSheet, TheResultActionsGetTheResultTheSourceAndAFinish) {
    ReshapeRig rig("call the framer, book the van");
    rig.start();
    rig.finishWith("\u2022 Call the framer\n\u2022 Book the van");
    ASSERT_EQ(rig.handed.size(), 1u);
    EXPECT_EQ(rig.handed[0].result, "\u2022 Call the framer\n\u2022 Book the van");
    EXPECT_EQ(rig.handed[0].source, "call the framer, book the van");
    ASSERT_NE(rig.control->sheet(), nullptr);
    EXPECT_NE(rig.control->sheet()->findChild<QPushButton*>(QStringLiteral("test.useIt")), nullptr);
    rig.handed[0].finish();
    settle(rig.window);
    EXPECT_FALSE(rig.model->isActive());
    EXPECT_EQ(rig.control->sheet(), nullptr);
}

TEST(ReshapeControlSheet, TheWayToTheSettingsClosesTheSheetFirstAndOnlyWhereOffered) {
    // Without an action in the window, a preview that needs setup offers no button.
    {
        ReshapeRig rig;
        rig.transformer->ready = TransformAvailability::needsTextEngine("Add a key first.");
        rig.start();
        ASSERT_NE(rig.control->sheet(), nullptr);
        EXPECT_EQ(rig.control->sheet()->findChild<QWidget*>(QStringLiteral("reshape.openSettings")),
                  nullptr);
    }
    ReshapeRig rig;
    bool wasActiveWhenOpened = true;
    int opened = 0;
    OpenReshapeSettingsAction::install(&rig.window.root, OpenReshapeSettingsAction{[&] {
        wasActiveWhenOpened = rig.model->isActive();
        ++opened;
    }});
    rig.transformer->ready = TransformAvailability::needsTextEngine("Add a key first.");
    rig.start();
    ASSERT_NE(rig.control->sheet(), nullptr);
    auto* open = rig.control->sheet()->findChild<QWidget*>(QStringLiteral("reshape.openSettings"));
    ASSERT_NE(open, nullptr);
    test::pressAccessibly(open);
    settle(rig.window);
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(wasActiveWhenOpened);
    EXPECT_EQ(rig.control->sheet(), nullptr);
}

} // namespace
} // namespace orlune
