#include "OrluneUI/Kit/KitColor.hpp"
#include "OrluneUI/Kit/OrluneBorder.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneIconSize.hpp"
#include "OrluneUI/Kit/OrluneIconWeight.hpp"
#include "OrluneUI/Kit/OrluneInteraction.hpp"
#include "OrluneUI/Kit/OrluneLayer.hpp"
#include "OrluneUI/Kit/OrluneLayout.hpp"
#include "OrluneUI/Kit/OrluneOpacity.hpp"
#include "OrluneUI/Kit/OrluneRadius.hpp"
#include "OrluneUI/Kit/OrluneShadow.hpp"
#include "OrluneUI/Kit/OrluneSize.hpp"
#include "OrluneUI/Kit/OrluneSpacing.hpp"
#include "OrluneUI/Kit/OrluneTracking.hpp"
#include "OrluneUI/Kit/OrluneWaveformMetrics.hpp"
#include "tests/Support/Pictures/PictureChecks.hpp"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QLinearGradient>
#include <string>
#include <vector>

namespace orlune {
namespace {

struct ColorRow {
    const char* name;
    KitColor token;
    const char* dark;
    const char* light;
};

// Every colour token with its dark and light value (fixed tokens twice the same).
const std::vector<ColorRow>& colorTable() {
    static const std::vector<ColorRow> rows{
        {"background", OrluneColors::background, "#14251E", "#F4F0E6"},
        {"surface", OrluneColors::surface, "#1F332A", "#FFFCF5"},
        {"surfaceMuted", OrluneColors::surfaceMuted, "#294638", "#E0EBDD"},
        {"surfaceRaised", OrluneColors::surfaceRaised, "#2A4035", "#FFFCF5"},
        {"stroke", OrluneColors::stroke, "#486052", "#C6CEBE"},
        {"controlStroke", OrluneColors::controlStroke, "#7F9A89", "#76847A"},
        {"divider", OrluneColors::divider, "#334C3E", "#DDE2D4"},
        {"textPrimary", OrluneColors::textPrimary, "#F4F0E6", "#172B24"},
        {"textSecondary", OrluneColors::textSecondary, "#C1CAC0", "#516157"},
        {"textTertiary", OrluneColors::textTertiary, "#A3B2A5", "#626E63"},
        {"accent", OrluneColors::accent, "#B0D8BD", "#32634B"},
        {"info", OrluneColors::info, "#A0CEB5", "#285B49"},
        {"infoWash", OrluneColors::infoWash, "#294638", "#E0EBDD"},
        {"confirmFill", OrluneColors::confirmFill, "#C4E5CC", "#B6DABD"},
        {"danger", OrluneColors::danger, "#FF998B", "#B8423B"},
        {"warning", OrluneColors::warning, "#EAC38E", "#82511F"},
        {"onInverseAction", OrluneColors::onInverseAction, "#245541", "#B6DABD"},
        {"onInverseSecondary", OrluneColors::onInverseSecondary, "#516157", "#C1CAC0"},
        {"primary", OrluneColors::primary, "#245541", "#245541"},
        {"onPrimary", OrluneColors::onPrimary, "#FFFCF5", "#FFFCF5"},
        {"destructive", OrluneColors::destructive, "#A9322D", "#A9322D"},
        {"onDestructive", OrluneColors::onDestructive, "#FFFCF5", "#FFFCF5"},
        {"onConfirm", OrluneColors::onConfirm, "#172B24", "#172B24"},
        {"heroText", OrluneColors::heroText, "#F4F0E6", "#F4F0E6"},
        {"heroAccent", OrluneColors::heroAccent, "#B6DABD", "#B6DABD"},
        {"heroAccentMuted", OrluneColors::heroAccentMuted, "#90BBA2", "#90BBA2"},
        {"heroAccentLight", OrluneColors::heroAccentLight, "#C4E5CC", "#C4E5CC"},
        {"heroDanger", OrluneColors::heroDanger, "#FF998B", "#FF998B"},
        {"heroWarning", OrluneColors::heroWarning, "#EAC38E", "#EAC38E"},
        {"heroGradientTop", OrluneColors::heroGradientTop, "#203E30", "#203E30"},
        {"heroGradientBottom", OrluneColors::heroGradientBottom, "#14291F", "#14291F"},
        {"heroSurface", OrluneColors::heroSurface, "#183B2B", "#183B2B"},
        {"heroBase", OrluneColors::heroBase, "#193226", "#193226"},
    };
    return rows;
}

TEST(ColorTokens, EveryTokenResolvesToItsHexInBothAppearances) {
    for (const ColorRow& row : colorTable()) {
        EXPECT_EQ(row.token.hex(Appearance::dark).toStdString(), row.dark) << row.name;
        EXPECT_EQ(row.token.hex(Appearance::light).toStdString(), row.light) << row.name;
        EXPECT_EQ(row.token.resolve(Appearance::dark).alpha(), 255) << row.name;
    }
}

// What a control's boundary and the focus ring are drawn with shows at 3:1 on every surface a
// control stands on.
TEST(ColorTokens, ControlOutlinesAndTheFocusRingReachThreeToOne) {
    for (const Appearance a : {Appearance::light, Appearance::dark}) {
        for (const KitColor& ground :
             {OrluneColors::background, OrluneColors::surface, OrluneColors::surfaceRaised}) {
            EXPECT_GE(testsupport::contrastRatio(OrluneColors::controlStroke.resolve(a),
                                                 ground.resolve(a)),
                      3.0)
                << ground.hex(a).toStdString();
            EXPECT_GE(testsupport::contrastRatio(OrluneColors::info.resolve(a), ground.resolve(a)),
                      3.0)
                << ground.hex(a).toStdString();
        }
    }
}

TEST(ColorTokens, InfoWashHasTheValuesOfSurfaceMuted) {
    EXPECT_EQ(OrluneColors::infoWash, OrluneColors::surfaceMuted);
}

TEST(ColorTokens, HeroGradientRunsTopToBottomWithTwoStops) {
    const QLinearGradient g = OrluneColors::heroGradient(QRectF(0, 0, 100, 200));
    EXPECT_EQ(g.start(), QPointF(0, 0));
    EXPECT_EQ(g.finalStop(), QPointF(0, 200));
    ASSERT_EQ(g.stops().size(), 2);
    EXPECT_EQ(g.stops()[0].second.name().toUpper().toStdString(), "#203E30");
    EXPECT_EQ(g.stops()[1].second.name().toUpper().toStdString(), "#14291F");
}

TEST(HexParsing, MalformedTextGivesBlackAndTheHashIsOptional) {
    struct Case {
        const char* text;
        RgbComponents expected;
    };
    const RgbComponents black{};
    const std::vector<Case> cases{
        {"#14251E", rgbComponents("14251E")},
        {"", black},
        {"#", black},
        {"#12G456", black},
        {"#12 456", black},
        // More than 64 bits of digits.
        {"#FFFFFFFFFFFFFFFFFF", black},
        {"#FF0000", {1, 0, 0}},
        {"0000FF", {0, 0, 1}},
        // Fewer digits are a smaller number: 0xABC is green 0x0A, blue 0xBC.
        {"ABC", {0, 10.0 / 255, 188.0 / 255}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rgbComponents(c.text), c.expected) << c.text;
    }
}

TEST(FontTokens, FamiliesSizesAndWeights) {
    struct Case {
        const char* name;
        QFont font;
        QString family;
        double size;
        QFont::Weight weight;
    };
    const QString sans = OrluneFonts::sansFamily;
    const QString serif = OrluneFonts::serifFamily;
    const std::vector<Case> cases{
        {"headline", OrluneFonts::headline(), sans, 15, QFont::Bold},
        {"headlineLarge", OrluneFonts::headlineLarge(), sans, 18, QFont::Bold},
        {"headlineSemibold", OrluneFonts::headlineSemibold(), sans, 16, QFont::DemiBold},
        {"subheadline", OrluneFonts::subheadline(), sans, 15, QFont::Normal},
        {"body", OrluneFonts::body(), sans, 17, QFont::Normal},
        {"caption", OrluneFonts::caption(), sans, 13, QFont::DemiBold},
        {"caption2", OrluneFonts::caption2(), sans, 11, QFont::DemiBold},
        {"serifTitle", OrluneFonts::serifTitle(), serif, 26, QFont::Medium},
        {"serifHeadline", OrluneFonts::serifHeadline(), serif, 20, QFont::Medium},
        {"serifSubheadline", OrluneFonts::serifSubheadline(), serif, 17, QFont::Medium},
        {"serifSubheadlineSemibold", OrluneFonts::serifSubheadlineSemibold(), serif, 16,
         QFont::DemiBold},
        {"serifBody", OrluneFonts::serifBody(), serif, 17, QFont::Normal},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.font.family(), c.family) << c.name;
        // One kit point is one pixel at 96 dpi.
        EXPECT_DOUBLE_EQ(c.font.pointSizeF(), c.size * 0.75) << c.name;
        EXPECT_EQ(c.font.weight(), c.weight) << c.name;
    }
}

TEST(FontTokens, TheFilesRegisterOnceAndTheFamiliesResolveToThem) {
    (void)OrluneFonts::body();
    (void)OrluneFonts::serifBody();
    (void)OrluneFonts::caption();
    EXPECT_EQ(OrluneFonts::registrationCount(), 1);
    ASSERT_TRUE(OrluneFonts::isRegistered(OrluneFonts::sansFamily))
        << "run scripts/install-kit-assets";
    ASSERT_TRUE(OrluneFonts::isRegistered(OrluneFonts::serifFamily));
    EXPECT_EQ(QFontInfo(OrluneFonts::body()).family(), OrluneFonts::sansFamily);
    EXPECT_EQ(QFontInfo(OrluneFonts::serifBody()).family(), OrluneFonts::serifFamily);
}

TEST(FontTokens, MonoIsTheSystemMonospacedFaceAtTheFootnoteSize) {
    const QFont mono = OrluneFonts::mono();
    EXPECT_TRUE(QFontInfo(mono).fixedPitch());
    EXPECT_DOUBLE_EQ(mono.pointSizeF(), 13 * 0.75);
}

TEST(MetricTokens, ScalesInDeclarationOrder) {
    EXPECT_EQ((std::vector<double>{OrluneSpacing::none, OrluneSpacing::xxxs, OrluneSpacing::xxs,
                                   OrluneSpacing::xs, OrluneSpacing::sm, OrluneSpacing::md,
                                   OrluneSpacing::lg, OrluneSpacing::xl, OrluneSpacing::xxl,
                                   OrluneSpacing::xxxl}),
              (std::vector<double>{0, 2, 4, 8, 12, 16, 22, 28, 40, 56}));
    EXPECT_EQ((std::vector<double>{OrluneRadius::none, OrluneRadius::xs, OrluneRadius::sm,
                                   OrluneRadius::md, OrluneRadius::lg, OrluneRadius::xl,
                                   OrluneRadius::xxl, OrluneRadius::pill}),
              (std::vector<double>{0, 4, 7, 12, 16, 24, 30, 1000}));
    EXPECT_EQ(
        (std::vector<double>{OrluneBorder::hairline, OrluneBorder::regular, OrluneBorder::strong}),
        (std::vector<double>{1, 1.5, 2}));
    EXPECT_EQ(std::vector<double>(OrluneOpacity::steps.begin(), OrluneOpacity::steps.end()),
              (std::vector<double>{0,   0.06, 0.08, 0.1,  0.14, 0.2,  0.25, 0.35, 0.4, 0.45, 0.55,
                                   0.6, 0.65, 0.7,  0.72, 0.9,  0.75, 0.8,  0.85, 0.9, 0.97}));
    EXPECT_EQ((std::vector<double>{OrluneSize::minimumHitTarget, OrluneSize::controlHeight,
                                   OrluneSize::buttonHeight, OrluneSize::floatingActionButton,
                                   OrluneSize::tabBarHeight, OrluneSize::recordButton}),
              (std::vector<double>{44, 46, 54, 62, 74, 88}));
    EXPECT_EQ(std::vector<double>(OrluneSize::further.begin(), OrluneSize::further.end()),
              (std::vector<double>{7, 12, 16, 24, 30, 46, 34,  22,  24,  28,  26,  28, 13,
                                   8, 10, 64, 56, 96, 26, 280, 160, 290, 200, 280, 132}));
    EXPECT_EQ(OrluneLayout::widths.front(), 600);
    EXPECT_EQ(OrluneLayout::widths[1], 900);
    EXPECT_EQ(OrluneLayout::widths[37], 118);
    EXPECT_EQ(OrluneLayout::widths[38], 84);
    EXPECT_EQ((std::vector<double>{OrluneLayer::base, OrluneLayer::raised, OrluneLayer::overlay,
                                   OrluneLayer::banner, OrluneLayer::toast, OrluneLayer::modal}),
              (std::vector<double>{0, 10, 20, 40, 50, 60}));
    EXPECT_EQ(OrluneInteraction::pressedScale, 0.97);
    EXPECT_EQ(
        (std::vector<double>{OrluneTracking::small, OrluneTracking::medium, OrluneTracking::large}),
        (std::vector<double>{0.5, 0.6, 0.8}));
    EXPECT_EQ(
        (std::vector<double>{OrluneIconSize::xxs, OrluneIconSize::xs, OrluneIconSize::sm,
                             OrluneIconSize::md, OrluneIconSize::lg, OrluneIconSize::xl,
                             OrluneIconSize::xxl, OrluneIconSize::hero, OrluneIconSize::display}),
        (std::vector<double>{11, 13, 16, 18, 20, 24, 30, 40, 56}));
    EXPECT_EQ(OrluneIconWeight::standard, QFont::DemiBold);
    EXPECT_EQ(OrluneIconWeight::strong, QFont::Bold);
}

TEST(MetricTokens, ShadowPresets) {
    EXPECT_EQ(OrluneShadow::card, (OrluneShadow{KitColor::fixed("#000000"), 0.1, 26, 0, 12}));
    EXPECT_EQ(OrluneShadow::floating, (OrluneShadow{KitColor::fixed("#000000"), 0.26, 34, 0, 14}));
}

TEST(MetricTokens, LayoutBandsAndPaddingsAtTheirEdges) {
    EXPECT_EQ(OrluneLayout::band(599.5), OrluneLayoutBand::compact);
    EXPECT_EQ(OrluneLayout::band(600), OrluneLayoutBand::regular);
    EXPECT_EQ(OrluneLayout::band(899.5), OrluneLayoutBand::regular);
    EXPECT_EQ(OrluneLayout::band(900), OrluneLayoutBand::wide);
    EXPECT_EQ(OrluneLayout::horizontalPadding(599.5), 22);
    EXPECT_EQ(OrluneLayout::horizontalPadding(600), 28);
}

TEST(MetricTokens, ContentWidthIsCentredAndNeverWiderThanItsContainer) {
    EXPECT_EQ(OrluneLayout::contentRect(QRectF(0, 0, 900, 50), 560), QRectF(170, 0, 560, 50));
    EXPECT_EQ(OrluneLayout::contentRect(QRectF(0, 0, 400, 50), 560), QRectF(0, 0, 400, 50));
}

TEST(MetricTokens, WaveformPresetsCompareByValueAndANegativeCountDrawsNoBars) {
    EXPECT_NE(OrluneWaveformMetrics::hud, OrluneWaveformMetrics::menuBar);
    const OrluneWaveformMetrics copy = OrluneWaveformMetrics::hud;
    EXPECT_EQ(copy, OrluneWaveformMetrics::hud);
    EXPECT_EQ(OrluneWaveformMetrics::large, (OrluneWaveformMetrics{23, 22, 150, 5, 5, 280, 160}));
    OrluneWaveformMetrics broken = OrluneWaveformMetrics::hud;
    broken.barCount = -3;
    EXPECT_EQ(broken.drawnBarCount(), 0);
    EXPECT_EQ(OrluneWaveformMetrics::hud.drawnBarCount(), 9);
}

} // namespace
} // namespace orlune
