// The library card in its three layouts: the look table, the spoken description, the widget's
// clicks, and the delegate that paints the same card in a list.

#include "OrluneUI/Content/Audio/AudioPlayerView.hpp"
#include "OrluneUI/Content/Library/LibraryCard.hpp"
#include "OrluneUI/Content/Library/LibraryCardDelegate.hpp"
#include "OrluneUI/Content/Library/LibraryCardListModel.hpp"
#include "OrluneUI/Content/Library/LibraryCardLook.hpp"
#include "OrluneUI/Content/Library/LibraryCardPainter.hpp"
#include "OrluneUI/Content/Library/LibraryCardRoles.hpp"
#include "OrluneUI/Kit/KitButton.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "tests/OrluneUI/Content/FakeAudioPlayback.hpp"
#include "tests/OrluneUI/Kit/KitTestSupport.hpp"

#include <gtest/gtest.h>

#include <QListView>
#include <QSignalSpy>
#include <QTest>

namespace orlune {
namespace {

using Answer = test::FakeAudioPlayback::Answer;
using test::spoken;

LibraryCardData card(std::string title, std::string snippet, std::string meta, bool pinned = false,
                     bool changed = false, std::optional<std::filesystem::path> audio = {},
                     LibraryItemKind kind = LibraryItemKind::dictation) {
    LibraryCardData d;
    d.resolvedTitle = std::move(title);
    d.snippet = std::move(snippet);
    d.meta = std::move(meta);
    d.pinned = pinned;
    d.rewriteChanged = changed;
    d.audioURL = std::move(audio);
    d.audioDuration = d.audioURL ? 85 : 0;
    d.kind = kind;
    return d;
}

const std::string kLong(600, 'w');

std::string words(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += (i ? " word" : "word") + std::to_string(i);
    }
    return out;
}

TEST(LibraryCardLook, EachLayoutHasItsSpacingFontsLimitsAndPadding) {
    struct Case {
        LibraryLayout layout;
        double spacing;
        double titleSize;
        int titleLines;
        int snippetLines;
        bool spaceBeforeMeta;
        double minimumHeight;
        double padding;
    };
    for (const Case c : {Case{LibraryLayout::list, 12, 20, 2, 3, false, 0, 22},
                         Case{LibraryLayout::compact, 4, 17, 1, 1, false, 0, 16},
                         Case{LibraryLayout::grid, 8, 16, 1, 4, true, 132, 16}}) {
        const LibraryCardLook look = LibraryCardLook::of(c.layout);
        const std::string name(rawValue(c.layout));
        EXPECT_EQ(look.spacing, c.spacing) << name;
        EXPECT_EQ(look.titleFont.family(), OrluneFonts::serifHeadline().family()) << name;
        EXPECT_EQ(look.titleFont.pointSizeF(),
                  OrluneFonts::serif(c.titleSize, QFont::Medium, TextStyle::body).pointSizeF())
            << name;
        EXPECT_EQ(look.titleLineLimit, c.titleLines) << name;
        EXPECT_EQ(look.snippetLineLimit, c.snippetLines) << name;
        EXPECT_EQ(look.spaceBeforeMeta, c.spaceBeforeMeta) << name;
        EXPECT_EQ(look.minimumContentHeight, c.minimumHeight) << name;
        EXPECT_EQ(look.padding, c.padding) << name;
    }
    EXPECT_EQ(LibraryCardLook::of(LibraryLayout::grid).titleFont.weight(), QFont::DemiBold);
}

TEST(LibraryCardLook, ThePlayerAndTheHintShowOnlyInTheListLayout) {
    const LibraryCardData both = card("Plan", "Text", "Today", false, true, "/a.m4a");
    LibraryCardData lengthOnly = card("Plan", "Text", "Today");
    lengthOnly.audioDuration = 40;
    for (const LibraryLayout layout : {LibraryLayout::compact, LibraryLayout::grid}) {
        EXPECT_FALSE(LibraryCardLook::showsPlayer(both, layout));
        EXPECT_FALSE(LibraryCardLook::showsHint(both, layout));
    }
    EXPECT_TRUE(LibraryCardLook::showsPlayer(both, LibraryLayout::list));
    EXPECT_TRUE(LibraryCardLook::showsHint(both, LibraryLayout::list));
    EXPECT_FALSE(LibraryCardLook::showsPlayer(lengthOnly, LibraryLayout::list))
        << "a length without a file shows no player";
    const LibraryCardData empty = card("Plan", "", "Today");
    EXPECT_TRUE(LibraryCardLook::showsSnippet(empty, LibraryLayout::list));
    EXPECT_FALSE(LibraryCardLook::showsSnippet(empty, LibraryLayout::compact));
    EXPECT_FALSE(LibraryCardLook::showsSnippet(empty, LibraryLayout::grid));
}

TEST(LibraryCardLook, TheSpokenLabelJoinsWhatIsThereAndNeverEndsInASeparator) {
    struct Case {
        LibraryCardData data;
        QString label;
    };
    const std::vector<Case> cases{
        {card("Weekly plan", "Call the printer", "Yesterday", true), "Weekly plan, Pinned, "
                                                                     "Call the printer, Yesterday"},
        {card("Groceries", "", "Today, 08:15", true), "Groceries, Pinned, Today, 08:15"},
        {card("Weekly plan", "Call the printer", ""), "Weekly plan, Call the printer"},
        {card("Weekly plan", "", ""), "Weekly plan"},
        {card("", "", "Today", true), "Pinned, Today"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LibraryCardLook::spokenLabel(c.data), c.label);
    }
    EXPECT_EQ(LibraryCardLook::hint(LibraryItemKind::note), "Opens note details");
    EXPECT_EQ(LibraryCardLook::hint(LibraryItemKind::dictation), "Opens dictation details");
}

TEST(LibraryCardPainter, TitlesAndPreviewsEndInAnEllipsisAtTheirLineLimits) {
    struct Case {
        LibraryLayout layout;
        std::size_t titleLines;
        std::size_t snippetLines;
    };
    const LibraryCardData data = card(words(60), words(200), "Today");
    for (const Case c : {Case{LibraryLayout::list, 2, 3}, Case{LibraryLayout::compact, 1, 1},
                         Case{LibraryLayout::grid, 1, 4}}) {
        const LibraryCardGeometry g = LibraryCardPainter::layOut(data, c.layout, 360);
        ASSERT_EQ(g.title.size(), c.titleLines) << rawValue(c.layout);
        ASSERT_EQ(g.snippet.size(), c.snippetLines) << rawValue(c.layout);
        EXPECT_TRUE(g.title.back().text.endsWith(QChar(0x2026))) << rawValue(c.layout);
        EXPECT_TRUE(g.snippet.back().text.endsWith(QChar(0x2026))) << rawValue(c.layout);
        EXPECT_FALSE(g.title.front().text.endsWith(QChar(0x2026)) && c.titleLines > 1);
    }
    // A very long text is cut before it is laid out, and still ends in an ellipsis; so does a
    // text of zero-width marks, which packs more characters into a line than letters do.
    const std::string huge = words(20000);
    std::string marks = "a";
    for (int i = 0; i < 4000; ++i) {
        marks += "\u0301";
    }
    marks += " " + words(100);
    for (const std::string& text : {huge, marks}) {
        const LibraryCardGeometry g =
            LibraryCardPainter::layOut(card("T", text, "M"), LibraryLayout::list, 360);
        ASSERT_FALSE(g.snippet.empty());
        EXPECT_LE(g.snippet.size(), 3u);
        EXPECT_TRUE(g.snippet.back().text.endsWith(QChar(0x2026)));
    }
    const LibraryCardGeometry shortOne =
        LibraryCardPainter::layOut(card("Plan", "One line", "Today"), LibraryLayout::list, 360);
    ASSERT_EQ(shortOne.title.size(), 1u);
    EXPECT_EQ(shortOne.title.front().text, "Plan") << "nothing to cut, no ellipsis";
    EXPECT_EQ(shortOne.snippet.front().text, "One line");
}

TEST(LibraryCardPainter, AGridTileIsAtLeast132PointsInsideItsPaddingWithTheMetaAtTheBottom) {
    const LibraryCardData note =
        card("Groceries", "", "Today, 08:15", true, false, {}, LibraryItemKind::note);
    const LibraryCardGeometry tile = LibraryCardPainter::layOut(note, LibraryLayout::grid, 290);
    EXPECT_EQ(tile.height, 16 + 132 + 16);
    EXPECT_TRUE(tile.snippet.empty()) << "no snippet line";
    ASSERT_EQ(tile.meta.size(), 1u);
    const QFontMetricsF metrics(OrluneFonts::caption());
    EXPECT_NEAR(tile.meta.front().origin.y() + metrics.descent(), 16 + 132, 1)
        << "the meta line sits at the bottom";
    ASSERT_TRUE(tile.pin.has_value());
    EXPECT_NEAR(tile.pin->right(), 290 - 16, 0.01) << "the pin at the trailing edge";

    const LibraryCardGeometry compact =
        LibraryCardPainter::layOut(note, LibraryLayout::compact, 290);
    EXPECT_TRUE(compact.snippet.empty());
    EXPECT_LT(compact.height, tile.height);
    EXPECT_FALSE(compact.player.has_value());
    const LibraryCardGeometry longer =
        LibraryCardPainter::layOut(card("Notes", words(200), "Today"), LibraryLayout::grid, 290);
    ASSERT_EQ(longer.snippet.size(), 4u);
    EXPECT_GE(longer.height, tile.height);
    EXPECT_GT(longer.meta.front().origin.y(), longer.snippet.back().origin.y() + 8)
        << "the meta line below the preview";
}

class LibraryCardTest : public ::testing::Test {
protected:
    ~LibraryCardTest() override {
        test::deleteChildren(window.root);
        window.executor.runUntilIdle();
    }
    LibraryCard* make(LibraryCardData data, LibraryLayout layout, std::function<void()> onTap) {
        playback = std::make_shared<test::FakeAudioPlayback>(std::vector{Answer::opens(85)});
        auto* c =
            new LibraryCard(std::move(data), layout, std::move(onTap), &window.root, playback);
        c->setGeometry(10, 10, 460, c->heightForWidth(460));
        window.show();
        return c;
    }
    test::Window window{520, 600};
    std::shared_ptr<test::FakeAudioPlayback> playback;
};

TEST_F(LibraryCardTest, WithoutOnTapItIsNoButtonAndClicksDoNothing) {
    LibraryCard* c = make(card("Plan", "Text", "Today"), LibraryLayout::compact, nullptr);
    EXPECT_NE(spoken(c).role, QAccessible::Button);
    EXPECT_EQ(spoken(c).description, "");
    EXPECT_EQ(spoken(c).name, "Plan, Text, Today");
    EXPECT_EQ(c->focusPolicy(), Qt::NoFocus);
    QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(100, 20));
}

TEST_F(LibraryCardTest, WithOnTapAClickInsideTheOutlineOpensIt) {
    int taps = 0;
    LibraryCard* c =
        make(card("Groceries", "", "Today, 08:15", true, false, {}, LibraryItemKind::note),
             LibraryLayout::compact, [&] { ++taps; });
    EXPECT_EQ(spoken(c).role, QAccessible::Button);
    EXPECT_EQ(spoken(c).description, "Opens note details");
    EXPECT_EQ(spoken(c).name, "Groceries, Pinned, Today, 08:15");
    QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(200, c->height() / 2));
    EXPECT_EQ(taps, 1) << "a gap between the texts counts too";
    QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(taps, 1) << "outside the rounded corner";
    c->setFocus(Qt::TabFocusReason);
    QTest::keyClick(c, Qt::Key_Space);
    QTest::keyClick(c, Qt::Key_Return);
    EXPECT_EQ(taps, 3);
}

TEST_F(LibraryCardTest, TheListLayoutHoldsAPlayerThatTakesItsOwnClicks) {
    int taps = 0;
    LibraryCard* c = make(card("Plan", "Text", "Today", false, true, "/audio/take.m4a"),
                          LibraryLayout::list, [&] { ++taps; });
    ASSERT_NE(c->player(), nullptr);
    const LibraryCardGeometry g = c->cardGeometry();
    ASSERT_TRUE(g.player.has_value());
    EXPECT_TRUE(g.hint.has_value());
    EXPECT_EQ(c->player()->geometry(), g.player->toAlignedRect());
    QTest::mouseClick(c->player()->playPauseButton(), Qt::LeftButton);
    EXPECT_TRUE(c->player()->model().isPlaying());
    QTest::mouseClick(c, Qt::LeftButton, {}, g.player->center().toPoint() + QPoint(-40, 30));
    EXPECT_EQ(taps, 0) << "the player's plate is not the card's";
    EXPECT_EQ(spoken(c).children, 1) << "the player stays reachable inside the card";

    c->setCard(c->data(), LibraryLayout::compact);
    EXPECT_EQ(c->player(), nullptr) << "another layout drops the player and its model";
    EXPECT_FALSE(playback->last->playing) << "and the sound";
}

TEST_F(LibraryCardTest, AnotherRecordingInTheSamePlacePlaysThatRecording) {
    LibraryCard* c = make(card("Plan", "Text", "Today", false, false, "/audio/first.m4a"),
                          LibraryLayout::list, [] {});
    AudioPlayerView* player = c->player();
    c->setCard(card("Other", "Text", "Today", false, false, "/audio/second.m4a"),
               LibraryLayout::list);
    EXPECT_EQ(c->player(), player) << "the same place";
    EXPECT_EQ(c->player()->model().url(), "/audio/second.m4a");
}

class LibraryCardListTest : public LibraryCardTest {
protected:
    QListView* list(std::vector<LibraryCardData> cards) {
        auto* view = new QListView(&window.root);
        model = new LibraryCardListModel(true, view);
        model->setCards(std::move(cards));
        delegate = new LibraryCardDelegate(view, listPlayback);
        delegate->install(view);
        view->setModel(model);
        view->setGeometry(0, 0, 500, 580);
        window.show();
        return view;
    }
    std::shared_ptr<test::FakeAudioPlayback> listPlayback =
        std::make_shared<test::FakeAudioPlayback>(std::vector{Answer::opens(85)});
    LibraryCardListModel* model = nullptr;
    LibraryCardDelegate* delegate = nullptr;
};

TEST_F(LibraryCardListTest, RowsAreAsTallAsTheirCardsAndReadAsTheirCards) {
    QListView* view = list({card("Plan", "Text", "Today", true, false, "/a.m4a"),
                            card("Note", "", "Today", false, false, {}, LibraryItemKind::note)});
    const QRect first = view->visualRect(model->index(0));
    const QRectF cardRect = delegate->cardRect(QRectF(first));
    const LibraryCardGeometry g =
        delegate->geometry(LibraryCardRoles::cardData(model->index(0)), cardRect.width());
    EXPECT_EQ(first.height(), static_cast<int>(std::ceil(g.height + delegate->cardMargins().top() +
                                                         delegate->cardMargins().bottom())));
    EXPECT_EQ(cardRect.width(), view->viewport()->width() - 44) << "22 points each side";

    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(view);
    ASSERT_NE(a, nullptr);
    QStringList names;
    QStringList descriptions;
    for (int i = 0; i < a->childCount(); ++i) {
        names << a->child(i)->text(QAccessible::Name);
        descriptions << a->child(i)->text(QAccessible::Description);
    }
    EXPECT_TRUE(names.contains("Plan, Pinned, Text, Today")) << names.join(" | ").toStdString();
    EXPECT_TRUE(names.contains("Note, Today"));
    EXPECT_TRUE(descriptions.contains("Opens note details"));
}

TEST_F(LibraryCardListTest, APressOnAPaintedPlayerOpensTheRealOneAndPlays) {
    QListView* view = list({card("Plan", "Text", "Today", false, false, "/audio/take.m4a")});
    const QRectF cardRect = delegate->cardRect(QRectF(view->visualRect(model->index(0))));
    const LibraryCardGeometry g =
        delegate->geometry(LibraryCardRoles::cardData(model->index(0)), cardRect.width());
    ASSERT_TRUE(g.player.has_value());
    const QRectF button =
        AudioPlayerView::parts(g.player->translated(cardRect.topLeft()), "-1:25").button;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, button.center().toPoint());
    ASSERT_NE(delegate->openPlayer(), nullptr);
    EXPECT_TRUE(delegate->openPlayer()->model().isPlaying());
    EXPECT_EQ(listPlayback->opened.back(), "/audio/take.m4a");
    EXPECT_EQ(delegate->openPlayer()->geometry(),
              g.player->translated(cardRect.topLeft()).toAlignedRect())
        << "over the painted one";
}

TEST_F(LibraryCardListTest, AClickElsewhereInTheCardIsATap) {
    QListView* view = list({card("Plan", "Text", "Today")});
    QSignalSpy tapped(delegate, &LibraryCardDelegate::tapped);
    const QRectF cardRect = delegate->cardRect(QRectF(view->visualRect(model->index(0))));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cardRect.center().toPoint());
    ASSERT_EQ(tapped.count(), 1);
    EXPECT_EQ(tapped.front().front().value<QModelIndex>().row(), 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      (cardRect.topLeft() + QPointF(1, 1)).toPoint());
    EXPECT_EQ(tapped.count(), 1) << "outside the rounded corner";
}

TEST(LibraryCardListModel, OneChangedCardIsOneChangedRow) {
    LibraryCardListModel model(false);
    model.setCards(
        {card("A", "", ""), card("B", "", "", false, false, "/b.m4a"), card("C", "", "")});
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setCard(1, card("B2", "", "", false, false, "/b.m4a"));
    model.setCard(2, card("C", "", ""));
    model.setCard(7, card("X", "", ""));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.front().at(0).value<QModelIndex>().row(), 1);
    EXPECT_EQ(changed.front().at(1).value<QModelIndex>().row(), 1);
    EXPECT_TRUE(model.flags(model.index(1)) & Qt::ItemIsEditable) << "a recording can be played";
    EXPECT_FALSE(model.flags(model.index(0)) & Qt::ItemIsEditable);
    // Not tappable: no hint of a detail; its recording's player is said, which only the edit
    // key opens.
    EXPECT_EQ(model.index(1).data(Qt::AccessibleDescriptionRole).toString(),
              "F2 opens the player of its recording");
    EXPECT_EQ(model.index(0).data(Qt::AccessibleDescriptionRole).toString(), "");
    EXPECT_EQ(LibraryCardRoles::cardData(model.index(1)), model.cards()[1]) << "read back whole";
}

} // namespace
} // namespace orlune
