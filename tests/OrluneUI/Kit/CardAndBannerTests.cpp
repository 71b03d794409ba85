#include "KitTestSupport.hpp"
#include "OrluneUI/Kit/EmptyStateView.hpp"
#include "OrluneUI/Kit/KitTextButton.hpp"
#include "OrluneUI/Kit/LibrarySwipeActions.hpp"
#include "OrluneUI/Kit/ModelStatusCard.hpp"
#include "OrluneUI/Kit/OrluneBadge.hpp"
#include "OrluneUI/Kit/OrluneButton.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFeedbackBanner.hpp"
#include "OrluneUI/Kit/PersistenceDegradedBanner.hpp"
#include "OrluneUI/Kit/UndoBanner.hpp"

#include <gtest/gtest.h>

#include <QLayout>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace orlune {
namespace {

using test::spoken;
using Status = ModelAvailability::Status;

TEST(OrluneBadge, EveryToneAndEmphasisHasItsColours) {
    using C = OrluneBadge::Colors;
    using T = OrluneBadgeTone;
    using E = OrluneBadgeEmphasis;
    struct Case {
        T tone;
        E emphasis;
        C colors;
    };
    const std::vector<Case> cases{
        {T::neutral, E::subtle, {OrluneColors::surfaceMuted, 1, OrluneColors::textSecondary}},
        {T::neutral, E::solid, {OrluneColors::textPrimary, 1, OrluneColors::onInverseSecondary}},
        {T::accent, E::subtle, {OrluneColors::surfaceMuted, 1, OrluneColors::accent}},
        {T::accent, E::solid, {OrluneColors::primary, 1, OrluneColors::onPrimary}},
        {T::success, E::subtle, {OrluneColors::surfaceMuted, 1, OrluneColors::accent}},
        {T::success, E::solid, {OrluneColors::confirmFill, 1, OrluneColors::onConfirm}},
        {T::info, E::subtle, {OrluneColors::infoWash, 1, OrluneColors::info}},
        {T::info, E::solid, {OrluneColors::primary, 1, OrluneColors::onPrimary}},
        {T::inverse, E::subtle, {OrluneColors::heroText, 0.14, OrluneColors::heroText}},
        {T::inverse, E::solid, {OrluneColors::heroText, 0.14, OrluneColors::heroText}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OrluneBadge::colors(c.tone, c.emphasis), c.colors)
            << static_cast<int>(c.tone) << "/" << static_cast<int>(c.emphasis);
    }
}

TEST(OrluneBadge, SymbolTrackingAndTheReadyMadeBadges) {
    const OrluneBadge::Content plain{"Draft", std::nullopt, OrluneBadgeTone::neutral,
                                     OrluneBadgeEmphasis::subtle, 0};
    OrluneBadge::Content withIcon = plain;
    withIcon.systemImage = "sparkles";
    OrluneBadge::Content tracked = plain;
    tracked.tracking = 2;
    EXPECT_GT(OrluneBadge::naturalSize(withIcon).width(), OrluneBadge::naturalSize(plain).width());
    EXPECT_GT(OrluneBadge::naturalSize(tracked).width(), OrluneBadge::naturalSize(plain).width());
    EXPECT_EQ(OrluneBadge::naturalSize(tracked).height(), OrluneBadge::naturalSize(plain).height());

    std::unique_ptr<OrluneBadge> cleaned(OrluneBadge::cleaned());
    EXPECT_EQ(cleaned->content().text, "Cleaned up with AI");
    EXPECT_EQ(cleaned->content().systemImage, "sparkles");
    EXPECT_EQ(cleaned->content().tone, OrluneBadgeTone::success);
    EXPECT_EQ(spoken(cleaned.get()).name, "Cleaned up with AI");
    EXPECT_EQ(spoken(cleaned.get()).children, 0) << "one element";
    PolishedCompareHint hint;
    EXPECT_EQ(spoken(&hint).name, "Polished from your words. Click to compare and revert.");
}

// The hint spans its container: where that is narrower than the one-line text, the text wraps
// onto more lines and the capsule grows taller, never wider than the column.
TEST(PolishedCompareHint, InANarrowColumnTheTextWrapsInsteadOfWideningTheHint) {
    const auto laidOut = [](int width) {
        auto w = std::make_unique<test::Window>(width, 200);
        auto* column = new QVBoxLayout(&w->root);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new PolishedCompareHint(&w->root));
        column->addStretch(1);
        w->show();
        return w;
    };
    const auto wide = laidOut(600);
    auto* oneLine = wide->root.findChild<PolishedCompareHint*>();
    ASSERT_NE(oneLine, nullptr);
    EXPECT_EQ(oneLine->width(), 600);
    const int lineWidth = oneLine->sizeHint().width();
    ASSERT_LT(200, lineWidth);

    const auto narrow = laidOut(200);
    auto* wrapped = narrow->root.findChild<PolishedCompareHint*>();
    EXPECT_EQ(wrapped->width(), 200);
    EXPECT_LT(wrapped->minimumSizeHint().width(), lineWidth);
    EXPECT_GT(wrapped->height(), oneLine->height()) << "a second line of text";
    EXPECT_EQ(wrapped->heightForWidth(600), oneLine->height());
}

TEST(LibrarySwipeActions, PinFromTheLeadingEdgeDeleteThenMoveFromTheTrailingEdge) {
    std::vector<std::string> ran;
    const auto make = [&](bool pinned) {
        return LibrarySwipeActions(
            pinned, [&] { ran.push_back("pin"); }, [&] { ran.push_back("move"); },
            [&] { ran.push_back("delete"); });
    };
    const auto pinned = make(true).actions(LibrarySwipeActions::Edge::leading);
    ASSERT_EQ(pinned.size(), 1u);
    EXPECT_EQ(pinned[0].title, "Unpin");
    EXPECT_EQ(pinned[0].systemImage, "pin.slash.fill");
    const auto unpinned = make(false).actions(LibrarySwipeActions::Edge::leading);
    EXPECT_EQ(unpinned[0].title, "Pin");
    EXPECT_EQ(unpinned[0].systemImage, "pin.fill");
    EXPECT_EQ(unpinned[0].tint, OrluneColors::accent);
    const auto trailing = make(false).actions(LibrarySwipeActions::Edge::trailing);
    ASSERT_EQ(trailing.size(), 2u);
    EXPECT_EQ(trailing[0].title, "Delete");
    EXPECT_TRUE(trailing[0].isDestructive);
    EXPECT_EQ(trailing[0].tint, OrluneColors::danger);
    EXPECT_EQ(trailing[1].title, QString::fromUtf8("Move to folder\u2026"));
    EXPECT_EQ(trailing[1].tint, OrluneColors::info);
    make(false).fullSwipe(LibrarySwipeActions::Edge::trailing);
    make(false).fullSwipe(LibrarySwipeActions::Edge::leading);
    EXPECT_EQ(ran, (std::vector<std::string>{"delete", "pin"}));
}

TEST(OrluneFeedbackBanner, TonesAndAButtonOnlyWithBothTitleAndAction) {
    const std::vector<std::pair<OrluneFeedbackTone, std::string>> glyphs{
        {OrluneFeedbackTone::info, "info.circle.fill"},
        {OrluneFeedbackTone::success, "checkmark.circle.fill"},
        {OrluneFeedbackTone::warning, "exclamationmark.triangle.fill"},
        {OrluneFeedbackTone::error, "xmark.octagon.fill"}};
    for (const auto& [tone, glyph] : glyphs) {
        EXPECT_EQ(symbolName(tone), glyph);
    }
    EXPECT_EQ(tint(OrluneFeedbackTone::warning), OrluneColors::warning);
    EXPECT_EQ(tint(OrluneFeedbackTone::error), OrluneColors::danger);

    test::Window w(480, 400);
    int runs = 0;
    OrluneFeedbackBanner noAction(OrluneFeedbackTone::info, "Importing", "Working.", QString("Go"),
                                  OrluneFeedbackActionLayout::stacked, nullptr, &w.root);
    OrluneFeedbackBanner noTitle(
        OrluneFeedbackTone::info, "Importing", "Working.", std::nullopt,
        OrluneFeedbackActionLayout::inline_, [&] { ++runs; }, &w.root);
    OrluneFeedbackBanner both(
        OrluneFeedbackTone::success, "Import complete", "3 added.", QString("Dismiss"),
        OrluneFeedbackActionLayout::inline_, [&] { ++runs; }, &w.root);
    w.show();
    EXPECT_EQ(noAction.button(), nullptr);
    EXPECT_EQ(noTitle.button(), nullptr);
    ASSERT_NE(both.button(), nullptr);
    QTest::mouseClick(both.button(), Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(spoken(both.textBlock()).name, "Import complete, 3 added.");
    EXPECT_EQ(spoken(both.textBlock()).children, 0);
    // The card holds the text element and the button; the glyph is not announced.
    EXPECT_EQ(spoken(&both).children, 2);
}

TEST(OrluneFeedbackBanner, ALongMessageGrowsTheCardAndIsShownInFull) {
    test::Window w(320, 800);
    QString longText;
    for (int i = 0; i < 30; ++i) {
        longText += "A sentence that takes room. ";
    }
    OrluneFeedbackBanner shortOne(OrluneFeedbackTone::error, "Failed", "Short.", std::nullopt,
                                  OrluneFeedbackActionLayout::stacked, nullptr);
    OrluneFeedbackBanner longOne(OrluneFeedbackTone::error, "Failed", longText, std::nullopt,
                                 OrluneFeedbackActionLayout::stacked, nullptr);
    EXPECT_GT(longOne.layout()->totalHeightForWidth(320),
              shortOne.layout()->totalHeightForWidth(320) + 100);

    // Laid out in a window, with its action below, the message gets the height it wraps to.
    auto* column = new QVBoxLayout(&w.root);
    auto* placed = new OrluneFeedbackBanner(
        OrluneFeedbackTone::warning, "Failed", longText, QString("Fix"),
        OrluneFeedbackActionLayout::stacked, [] {}, &w.root);
    column->addWidget(placed);
    column->addStretch(1);
    w.show();
    for (int pass = 0; pass < 4; ++pass) {
        QApplication::processEvents();
    }
    QWidget* texts = placed->textBlock();
    EXPECT_GE(texts->height(), texts->heightForWidth(texts->width()));
}

ModelAvailability availability(Status status, std::optional<std::string> size = std::nullopt) {
    return {"Moonshine v2 Medium", std::move(status), std::move(size)};
}

TEST(ModelStatusContent, StatusTable) {
    struct Case {
        const char* what;
        Status status;
        std::string glyph;
        KitColor color;
        ModelStatusContent::Progress progress;
        bool reason;
        std::optional<QString> button;
    };
    using P = ModelStatusContent::Progress;
    const std::vector<Case> cases{
        {"downloading", Status::downloading(0.42), "arrow.down.circle", OrluneColors::info,
         P::determinate, false, std::nullopt},
        {"downloading, unknown", Status::downloading(std::nullopt), "arrow.down.circle",
         OrluneColors::info, P::indeterminate, false, std::nullopt},
        {"failed", Status::failed("Stalled"), "exclamationmark.triangle.fill", OrluneColors::danger,
         P::none, true, QString("Retry download")},
        {"needs repair", Status::needsRepair("Damaged"), "exclamationmark.arrow.circlepath",
         OrluneColors::danger, P::none, true, QString("Re-download")},
        {"unavailable", Status::unavailable("No memory"), "slash.circle",
         OrluneColors::textTertiary, P::none, true, std::nullopt},
        {"ready", Status::ready(), "checkmark.circle.fill", OrluneColors::accent, P::none, false,
         std::nullopt},
        {"not downloaded", Status::notDownloaded(), "arrow.down.circle", OrluneColors::info,
         P::none, false, QString("Download model")},
        {"loading", Status::loading(), "arrow.down.circle", OrluneColors::info, P::indeterminate,
         false, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto content = ModelStatusContent::from(availability(c.status), true);
        EXPECT_EQ(content.glyph, c.glyph) << c.what;
        EXPECT_EQ(content.glyphColor, c.color) << c.what;
        EXPECT_EQ(content.progress, c.progress) << c.what;
        EXPECT_EQ(content.reason.has_value(), c.reason) << c.what;
        EXPECT_EQ(content.action ? std::optional(content.action->title) : std::nullopt, c.button)
            << c.what;
        EXPECT_EQ(content.showsSeal, c.status.kind() == Status::Kind::ready) << c.what;
        // Without a download action there is never a button; reasons stay.
        const auto without = ModelStatusContent::from(availability(c.status), false);
        EXPECT_FALSE(without.action.has_value()) << c.what;
        EXPECT_EQ(without.reason.has_value(), c.reason) << c.what;
    }
}

TEST(ModelStatusContent, ProgressIsClampedAndAProgressThatIsNotANumberNeverReachesTheBar) {
    struct Case {
        double progress;
        double bar;
        const char* percent;
    };
    const std::vector<Case> cases{
        {0.42, 0.42, "42%"},
        {-0.1, 0.0, "0%"},
        {1.3, 1.0, "100%"},
        {std::numeric_limits<double>::quiet_NaN(), 0.0, "0%"},
        {std::numeric_limits<double>::infinity(), 1.0, "100%"},
        {-std::numeric_limits<double>::infinity(), 0.0, "0%"},
    };
    for (const Case& c : cases) {
        const auto content =
            ModelStatusContent::from(availability(Status::downloading(c.progress)), true);
        EXPECT_TRUE(std::isfinite(content.barValue)) << c.progress;
        EXPECT_DOUBLE_EQ(content.barValue, c.bar) << c.progress;
        EXPECT_EQ(content.progressText.toStdString(), c.percent) << c.progress;
    }
    const auto notDownloaded =
        ModelStatusContent::from(availability(Status::notDownloaded(), "245 MB"), true);
    EXPECT_EQ(notDownloaded.statusLabel, QString::fromUtf8("Not downloaded \u00B7 245 MB"));
}

TEST(ModelStatusCard, IdentifiersAndTheSpokenHeader) {
    test::Window w(420, 400);
    int downloads = 0;
    ModelStatusCard downloading(
        availability(Status::downloading(0.42)), std::nullopt, "mac.settings.rewriteModelCard",
        "mac.settings.rewriteModel", [&] { ++downloads; }, &w.root);
    ModelStatusCard failed(
        availability(Status::failed("Stalled")), QString("About the model."),
        "mac.settings.engineStatusCard", "mac.settings.engine", [&] { ++downloads; }, &w.root);
    w.show();
    EXPECT_EQ(downloading.objectName(), "mac.settings.rewriteModelCard");
    for (const char* id :
         {"mac.settings.rewriteModelStatusText", "mac.settings.rewriteModelProgressBar",
          "mac.settings.rewriteModelProgressPercent"}) {
        EXPECT_NE(downloading.findChild<QWidget*>(id), nullptr) << id;
    }
    EXPECT_EQ(downloading.findChild<QWidget*>("mac.settings.rewriteModelDownloadButton"), nullptr);
    auto* button = failed.findChild<OrluneButton*>("mac.settings.engineDownloadButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(spoken(button).name, "Retry download");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(downloads, 1);
    EXPECT_EQ(downloading.content().headerLabel,
              QString::fromUtf8("Model status: Moonshine v2 Medium \u2014 downloading\u2026 42%"));
    auto* percent = downloading.findChild<QWidget*>("mac.settings.rewriteModelProgressPercent");
    EXPECT_EQ(spoken(percent).name, "42%");
}

TEST(PersistenceDegradedBanner, IsOneElementWithTheFullSentence) {
    PersistenceDegradedBanner banner;
    EXPECT_EQ(banner.objectName(), "home.persistenceDegraded");
    EXPECT_EQ(spoken(&banner).name, "Saving is unavailable. New dictations and notes won't be "
                                    "kept after you close the app.");
    EXPECT_EQ(spoken(&banner).children, 0);
    EXPECT_EQ(banner.style().border, OrluneColors::danger);
    EXPECT_DOUBLE_EQ(banner.style().borderOpacity, 0.35);
}

TEST(UndoBanner, OneElementWithAHintWhosePressIsTheUndo) {
    test::Window w(380, 120);
    int undos = 0;
    UndoBanner banner(
        "Deleted \u201CA folder with a very long name that will not fit\u201D", [&] { ++undos; },
        &w.root);
    banner.setGeometry(0, 0, 380, banner.sizeHint().height());
    w.show();
    EXPECT_EQ(spoken(&banner).name,
              QString::fromUtf8("Deleted \u201CA folder with a very long name that will not "
                                "fit\u201D"));
    EXPECT_EQ(spoken(&banner).description, "Press to undo the deletion");
    EXPECT_EQ(spoken(&banner).children, 0);
    test::pressAccessibly(&banner);
    EXPECT_EQ(undos, 1);
    KitTextButton* undo = banner.undoButton();
    EXPECT_GE(undo->width(), 44);
    EXPECT_GE(undo->height(), 44);
    // A click in the corner of the hit area, outside the word, still undoes; twice is twice.
    QTest::mouseClick(undo, Qt::LeftButton, {}, QPoint(1, 1));
    QTest::mouseClick(undo, Qt::LeftButton);
    EXPECT_EQ(undos, 3);
    EXPECT_EQ(banner.style().fill, OrluneColors::textPrimary);
}

// WCAG 2 contrast of two opaque colours.
double contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto linear = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `top` at `opacity` over `below`.
QColor over(const QColor& top, double opacity, const QColor& below) {
    return QColor::fromRgbF(
        static_cast<float>(top.redF() * opacity + below.redF() * (1 - opacity)),
        static_cast<float>(top.greenF() * opacity + below.greenF() * (1 - opacity)),
        static_cast<float>(top.blueF() * opacity + below.blueF() * (1 - opacity)));
}

// Small text (caption sizes, the banner's 13-point "Undo") needs 4.5:1 against its fill.
TEST(KitContrast, BadgeTextAndTheUndoButtonReadAtLeastFourAndAHalfToOne) {
    UndoBanner banner("Deleted note", nullptr);
    for (const Appearance a : {Appearance::light, Appearance::dark}) {
        const char* name = a == Appearance::light ? "light" : "dark";
        EXPECT_GE(contrast(banner.undoButton()->color().resolve(a), banner.style().fill.resolve(a)),
                  4.5)
            << "Undo, " << name;
        for (const OrluneBadgeTone tone :
             {OrluneBadgeTone::neutral, OrluneBadgeTone::accent, OrluneBadgeTone::success,
              OrluneBadgeTone::info, OrluneBadgeTone::inverse}) {
            for (const OrluneBadgeEmphasis emphasis :
                 {OrluneBadgeEmphasis::subtle, OrluneBadgeEmphasis::solid}) {
                const OrluneBadge::Colors c = OrluneBadge::colors(tone, emphasis);
                // The inverse tone lies on the hero palette.
                const QColor below = tone == OrluneBadgeTone::inverse
                                         ? OrluneColors::heroSurface.resolve(a)
                                         : OrluneColors::background.resolve(a);
                const QColor fill = over(c.fill.resolve(a), c.fillOpacity, below);
                EXPECT_GE(contrast(c.text.resolve(a), fill), 4.5)
                    << "badge " << static_cast<int>(tone) << "/" << static_cast<int>(emphasis)
                    << ", " << name;
            }
        }
    }
}

TEST(EmptyStateView, TheButtonNeedsBothTitleAndActionAndTheSymbolIsNotRead) {
    int runs = 0;
    EmptyStateView onlyTitle("tray", "Nothing yet", "Words appear here.", QString("Start"),
                             nullptr);
    EmptyStateView onlyAction("tray", "Nothing yet", "Words appear here.", std::nullopt,
                              [&] { ++runs; });
    EmptyStateView both("tray", "Nothing yet", "Words appear here.", QString("Start"),
                        [&] { ++runs; });
    EXPECT_EQ(onlyTitle.button(), nullptr);
    EXPECT_EQ(onlyAction.button(), nullptr);
    ASSERT_NE(both.button(), nullptr);
    both.button()->click();
    EXPECT_EQ(runs, 1);
    // Headline, message and button; the disc is hidden.
    EXPECT_EQ(spoken(&both).children, 3);
    EXPECT_EQ(spoken(&both).role, QAccessible::Grouping);
    EXPECT_EQ(both.layout()->contentsMargins().top(), 28);
    EXPECT_EQ(both.layout()->contentsMargins().bottom(), 28);
}

} // namespace
} // namespace orlune
