#include "ContentTestSupport.hpp"
#include "OrluneUI/Content/Reshape/ReshapeMenu.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace orlune {
namespace {

struct Entry {
    QString kind;
    QString title;
    QString identifier;
    bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Entry& e) {
    return out << e.kind.toStdString() << " \"" << e.title.toStdString() << "\" "
               << e.identifier.toStdString();
}

std::vector<Entry> entries(QMenu* menu) {
    std::vector<Entry> out;
    for (QAction* action : menu->actions()) {
        if (QMenu* sub = action->menu()) {
            out.push_back({"submenu", action->text(), sub->objectName()});
            for (QAction* item : sub->actions()) {
                out.push_back({"item", item->text(), item->objectName()});
            }
        } else {
            out.push_back({"button", action->text(), action->objectName()});
        }
    }
    return out;
}

QAction* find(QMenu* menu, const QString& identifier) {
    return menu->findChild<QAction*>(identifier);
}

struct Selections {
    std::vector<TextTransform> chosen;
    ReshapeMenu::OnSelect sink() {
        return [this](const TextTransform& t) { chosen.push_back(t); };
    }
};

ReshapeMenu::Label label() {
    return [](QWidget* parent) {
        auto* l =
            new KitLabel("Reshape", OrluneFonts::headline(), OrluneColors::textPrimary, parent);
        return l;
    };
}

TEST(ReshapeMenu, ListsTheCatalogueInOrderWithItsIdentifiers) {
    test::ContentWindow w;
    Selections s;
    ReshapeMenu menu(s.sink(), label(), &w.root);
    EXPECT_EQ(entries(menu.menu()),
              (std::vector<Entry>{
                  {"button", QString::fromUtf8("Rewrite\u2026"), "reshape.rewrite"},
                  {"button", "LinkedIn post", "reshape.linkedInPost"},
                  {"button", "Slack DM", "reshape.slackMessage"},
                  {"submenu", "Format", "reshape.format"},
                  {"item", "Paragraphs and bullets", "reshape.layout.mixed"},
                  {"item", "Bullets", "reshape.layout.bullets"},
                  {"item", "Numbered list", "reshape.layout.numbered"},
                  {"submenu", "Diagram", "reshape.diagram"},
                  {"item", "Outline", "reshape.diagram.outline"},
                  {"item", "Flowchart", "reshape.diagram.flowchart"},
                  {"item", "Go creative", "reshape.diagram.creative"},
              }));
    for (QAction* action : menu.menu()->findChildren<QAction*>()) {
        if (!action->isSeparator() && !action->objectName().isEmpty()) {
            EXPECT_FALSE(action->icon().isNull()) << action->text().toStdString();
        }
    }
}

TEST(ReshapeMenu, EachEntryReportsItsTransformOnce) {
    test::ContentWindow w;
    Selections s;
    ReshapeMenu menu(s.sink(), label(), &w.root);
    const std::vector<std::pair<QString, TextTransform>> cases{
        {"reshape.linkedInPost", TextTransform::linkedInPost()},
        {"reshape.slackMessage", TextTransform::slackMessage()},
        {"reshape.layout.mixed", TextTransform::layout(TextLayout::mixed)},
        {"reshape.layout.bullets", TextTransform::layout(TextLayout::bullets)},
        {"reshape.layout.numbered", TextTransform::layout(TextLayout::numbered)},
        {"reshape.diagram.outline", TextTransform::diagram(DiagramStyle::outline)},
        {"reshape.diagram.flowchart", TextTransform::diagram(DiagramStyle::flowchart)},
        {"reshape.diagram.creative", TextTransform::diagram(DiagramStyle::creative)},
    };
    for (const auto& [identifier, transform] : cases) {
        s.chosen.clear();
        QAction* action = find(menu.menu(), identifier);
        ASSERT_NE(action, nullptr) << identifier.toStdString();
        action->trigger();
        EXPECT_EQ(s.chosen, std::vector<TextTransform>{transform}) << identifier.toStdString();
    }
    EXPECT_EQ(ReshapeMenu::identifier(TextTransform::custom("anything")), "reshape.rewrite");
}

TEST(ReshapeMenu, TheButtonOpensTheMenuAndReadsWithItsHint) {
    test::ContentWindow w;
    Selections s;
    ReshapeMenu menu(s.sink(), label(), &w.root);
    menu.resize(menu.sizeHint());
    w.show();
    EXPECT_EQ(menu.objectName(), "reshape.menu");
    const test::Spoken spoken = test::spoken(&menu);
    EXPECT_EQ(spoken.description, "Rewrite this text as a post, a message, a list or a diagram");
    EXPECT_EQ(spoken.name, "Reshape");
    menu.setFocus();
    QTest::keyClick(&menu, Qt::Key_Space);
    EXPECT_TRUE(menu.menu()->isVisible()) << "reachable from the keyboard";
    menu.menu()->hide();
    EXPECT_TRUE(s.chosen.empty());
}

TEST(ReshapeMenu, RewriteOpensThePromptAlertWithoutReportingAnything) {
    test::ContentWindow w;
    Selections s;
    ReshapeMenu menu(s.sink(), label(), &w.root);
    w.show();
    EXPECT_FALSE(menu.isAskingForPrompt());
    find(menu.menu(), "reshape.rewrite")->trigger();
    EXPECT_TRUE(menu.isAskingForPrompt());
    EXPECT_TRUE(s.chosen.empty());
    ReshapePromptDialog* alert = menu.promptDialog();
    EXPECT_EQ(alert->windowTitle(), "Rewrite");
    EXPECT_EQ(ReshapePromptDialog::message(), "Say how to rewrite it, in up to 500 characters.");
    EXPECT_EQ(alert->field()->objectName(), "reshape.prompt");
    EXPECT_EQ(alert->field()->placeholderText(), "Make it friendlier");
    EXPECT_FALSE(alert->sendButton()->isEnabled()) << "an empty instruction cannot be sent";
}

TEST(ReshapeMenu, SendReportsTheTrimmedInstructionAndEmptiesTheField) {
    test::ContentWindow w;
    Selections s;
    ReshapeMenu menu(s.sink(), label(), &w.root);
    w.show();
    menu.askForPrompt();
    ReshapePromptDialog* alert = menu.promptDialog();
    alert->field()->setText("   Make it warmer\n");
    ASSERT_TRUE(alert->sendButton()->isEnabled());
    QTest::mouseClick(alert->sendButton(), Qt::LeftButton);
    EXPECT_EQ(s.chosen, std::vector<TextTransform>{TextTransform::custom("Make it warmer")});
    EXPECT_FALSE(menu.isAskingForPrompt());
    EXPECT_EQ(menu.prompt(), "");
    menu.askForPrompt();
    EXPECT_TRUE(alert->field()->text().isEmpty()) << "the placeholder shows the next time";
}

TEST(ReshapeMenu, ReturnSendsAndEscapeCancels) {
    test::ContentWindow w;
    Selections s;
    ReshapeMenu menu(s.sink(), label(), &w.root);
    w.show();
    menu.askForPrompt();
    ReshapePromptDialog* alert = menu.promptDialog();
    QTest::keyClicks(alert->field(), "Shorter");
    QTest::keyClick(alert->field(), Qt::Key_Return);
    EXPECT_EQ(s.chosen, std::vector<TextTransform>{TextTransform::custom("Shorter")});
    EXPECT_FALSE(menu.isAskingForPrompt());

    menu.askForPrompt();
    QTest::keyClicks(alert->field(), "typed, then dropped");
    QTest::keyClick(alert->field(), Qt::Key_Escape);
    EXPECT_EQ(s.chosen.size(), 1u) << "cancelling reports nothing";
    EXPECT_FALSE(menu.isAskingForPrompt());
    EXPECT_EQ(menu.prompt(), "") << "Cancel empties the field";
}

TEST(ReshapeMenu, SendIsEnabledOnlyForAnInstructionOfOneTo500Characters) {
    test::ContentWindow w;
    Selections s;
    ReshapeMenu menu(s.sink(), label(), &w.root);
    w.show();
    menu.askForPrompt();
    ReshapePromptDialog* alert = menu.promptDialog();
    const QString e = QString::fromUtf8("e\u0301");
    const std::vector<std::pair<QString, bool>> cases{
        {"", false},
        {"  \n\t ", false},
        {QString(500, 'a'), true},
        {QString(501, 'a'), false},
        {" " + QString(500, 'a') + " ", true},
        {e.repeated(500), true},
        {e.repeated(501), false},
    };
    for (const auto& [prompt, enabled] : cases) {
        alert->field()->setText(prompt);
        EXPECT_EQ(alert->sendButton()->isEnabled(), enabled) << prompt.size();
        EXPECT_EQ(alert->field()->text(), prompt) << "the field keeps what was typed";
    }
    alert->field()->setText(QString(501, 'a'));
    QTest::keyClick(alert->field(), Qt::Key_Return);
    EXPECT_TRUE(s.chosen.empty()) << "Return does not send past the limit";
    EXPECT_TRUE(menu.isAskingForPrompt());
}

TEST(ReshapeMenu, AOneVariantGroupIsAnItemAndAnEmptyOneAnEmptySubmenu) {
    test::ContentWindow w;
    Selections s;
    const std::vector<TransformGroup> groups{
        {"Bullets only", "list.bullet", {TextTransform::layout(TextLayout::bullets)}, false},
        {"Nothing Here", "list.bullet.rectangle", {}, false},
    };
    ReshapeMenu menu(s.sink(), label(), &w.root, groups);
    EXPECT_EQ(entries(menu.menu()),
              (std::vector<Entry>{{"button", "Bullets", "reshape.layout.bullets"},
                                  {"submenu", "Nothing Here", "reshape.nothing here"}}));
}

} // namespace
} // namespace orlune
