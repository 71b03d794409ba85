/*
 * Checks the settings that shape how the kit looks and moves: motion curves, animated values, the
 * haptics switch, digit widths, values inherited through the widget tree, and the choice between
 * light and dark. Most tests work on plain values or a hand-driven clock. The portal test instead
 * pumps a real event loop over a private D-Bus, with this process acting as both service and
 * client on two connections. The haptics switch and the system environment are shared by the whole
 * process, so the tests that change them set them again before they end.
 */
#include "KitTestSupport.hpp"
#include "OrluneUI/Kit/AnimatedValue.hpp"
#include "OrluneUI/Kit/AppearanceMonitor.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/OrluneFonts.hpp"
#include "OrluneUI/Kit/OrluneMotion.hpp"
#include "OrluneUI/Kit/TabularText.hpp"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <chrono>
#include <cstdlib>
#include <optional>

namespace orlune {
namespace {

using namespace std::chrono_literals;

// Only the variable's presence counts, so a value of "0" also turns a missing bus from a skip into
// a failure.
bool servicesRequired() {
    return std::getenv("ORLUNE_REQUIRE_SERVICES") != nullptr;
}

// Pumps the event loop until `done` (a guard against a peer that never answers, not a timing rule).
template <class F>
bool pumpUntil(F done) {
    // The condition is called at least twice, so it must have no side effects. The final call
    // decides the result: a condition met in the last pass still counts, and a timeout after about
    // 5 seconds returns false for the caller to assert on.
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

TEST(Motion, OneCurveForAllAndReduceMotionDropsTheAnimation) {
    EXPECT_EQ(OrluneMotion::standard().duration, 0.22);
    EXPECT_EQ(OrluneMotion::quick().duration, 0.15);
    EXPECT_EQ(OrluneMotion::gentle().duration, 0.32);
    EXPECT_EQ(OrluneMotion::press().duration, 0.12);
    EXPECT_TRUE(OrluneMotion::pulse().repeatsForever);
    EXPECT_TRUE(OrluneMotion::pulse().autoreverses);
    EXPECT_EQ(OrluneMotion::instantDuration, 0.1);
    EXPECT_EQ(OrluneMotion::settleDuration, 0.4);
    // The curve starts fast and settles without overshoot.
    const KitAnimation standard = OrluneMotion::standard();
    // 0.055 s is a quarter of the 0.22 s duration, yet more than half of the way must be done.
    EXPECT_GT(standard.fraction(0.055), 0.5);
    // Runs beyond 0.22 s so that times after the end are covered as well.
    for (double t = 0; t <= 0.3; t += 0.01) {
        EXPECT_LE(standard.fraction(t), 1.0);
    }
    EXPECT_EQ(standard.fraction(0.22), 1.0);
    // Reduced motion is expressed as an empty optional, which animateTo in the next test treats as
    // a jump.
    EXPECT_FALSE(OrluneMotion::unlessReduced(standard, true).has_value());
    EXPECT_EQ(OrluneMotion::unlessReduced(standard, false), standard);
}

TEST(Motion, AValueChangesInTheSameFrameUnderReduceMotionAndOverTheDurationOtherwise) {
    ManualExecutor executor;
    AnimatedValue value(0);
    value.animateTo(10, OrluneMotion::unlessReduced(OrluneMotion::standard(), true),
                    executor.now());
    EXPECT_EQ(value.valueAt(executor.now()), 10);
    value.animateTo(20, OrluneMotion::unlessReduced(OrluneMotion::standard(), false),
                    executor.now());
    // A new animation starts from the value reached so far, so at its first instant it still reads
    // 10 and not 20.
    EXPECT_EQ(value.valueAt(executor.now()), 10);
    // One millisecond short of 220 ms; the step after it lands exactly on the end, where the
    // target is reached and the value no longer counts as animating.
    executor.advanceBy(219ms);
    EXPECT_LT(value.valueAt(executor.now()), 20);
    EXPECT_TRUE(value.isAnimating(executor.now()));
    executor.advanceBy(1ms);
    EXPECT_EQ(value.valueAt(executor.now()), 20);
    EXPECT_FALSE(value.isAnimating(executor.now()));
}

TEST(Haptics, KeepsTheLastValueWritten) {
    EXPECT_TRUE(OrluneHaptics::isEnabled());
    OrluneHaptics::setEnabled(false);
    OrluneHaptics::setEnabled(true);
    EXPECT_TRUE(OrluneHaptics::isEnabled());
    OrluneHaptics::setEnabled(false);
    EXPECT_FALSE(OrluneHaptics::isEnabled());
    // Leaves the switch on, as the first check of this test expects to find it.
    OrluneHaptics::setEnabled(true);
}

TEST(TabularText, DigitsKeepOneWidthWhateverTheyAre) {
    const QFont font = OrluneFonts::sansMonospacedDigits(13, QFont::DemiBold, TextStyle::body);
    // In proportional digits a 1 is often narrower than a 0 or 8, so strings such as these would
    // differ in width and a running time would jitter.
    EXPECT_DOUBLE_EQ(TabularText::width("11:11", font), TabularText::width("00:08", font));
    EXPECT_DOUBLE_EQ(TabularText::width("1%", font), TabularText::width("7%", font));
}

TEST(KitEnvironment, ValuesHoldForASubtreeAndFallBackToTheSystem) {
    QWidget root;
    QWidget child(&root);
    KitLabel label("x", OrluneFonts::body(), OrluneColors::textPrimary, &child);
    // The system values are shared by the process, so they are saved here and put back at the end.
    const KitEnvironment::System saved = KitEnvironment::system();
    KitEnvironment::setSystem({Appearance::dark, true});
    EXPECT_EQ(KitEnvironment::appearance(&label), Appearance::dark);
    EXPECT_TRUE(KitEnvironment::reduceMotion(&label));
    KitEnvironment::setAppearance(&child, Appearance::light);
    KitEnvironment::setReduceMotion(&root, false);
    // The label has no value of its own and takes the one from child, its nearest ancestor with
    // one; root lies above child and still reads the system's dark.
    EXPECT_EQ(KitEnvironment::appearance(&label), Appearance::light);
    EXPECT_EQ(KitEnvironment::appearance(&root), Appearance::dark);
    EXPECT_FALSE(KitEnvironment::reduceMotion(&label));
    // An empty optional removes the override, so the lookup falls through to the system again.
    KitEnvironment::setAppearance(&child, std::nullopt);
    EXPECT_EQ(KitEnvironment::appearance(&label), Appearance::dark);
    EXPECT_FALSE(KitEnvironment::simulatedFocus(&label));
    KitEnvironment::setSimulatedFocus(&root, true);
    EXPECT_TRUE(KitEnvironment::simulatedFocus(&label));
    KitEnvironment::setSystem(saved);
}

TEST(AppearanceMonitor, TheSettingWinsThenThePortalThenThePalette) {
    using P = AppearancePreference;
    const QColor darkWindow(0x20, 0x20, 0x20);
    const QColor lightWindow(0xF0, 0xF0, 0xF0);
    struct Case {
        P preference;
        std::optional<std::uint32_t> portal;
        QColor window;
        Appearance expected;
    };
    // In the first four rows the window colour contradicts the expected result, and in the first
    // two the portal does as well, so a wrong order of precedence cannot pass by chance. Portal
    // value 1 means dark and 2 light; 0, 7 and no value leave the choice to the window colour.
    const std::vector<Case> cases{
        {P::dark, 2u, lightWindow, Appearance::dark},
        {P::light, 1u, darkWindow, Appearance::light},
        {P::system, 1u, lightWindow, Appearance::dark},
        {P::system, 2u, darkWindow, Appearance::light},
        // No preference from the portal, or none at all: the palette decides.
        {P::system, 0u, darkWindow, Appearance::dark},
        {P::system, 0u, lightWindow, Appearance::light},
        {P::system, std::nullopt, darkWindow, Appearance::dark},
        {P::system, 7u, lightWindow, Appearance::light},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AppearanceMonitor::decide(c.preference, c.portal, c.window), c.expected);
    }
}

// A stand-in for the desktop portal's Settings interface on the private bus.
class FakePortalSettings final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    uint scheme = 1;

public Q_SLOTS:
    // Slots are exported to the bus under their C++ names, so renaming this one or changing its
    // parameters would break the calls made to it.
    QDBusVariant Read(const QString& space, const QString& key) {
        if (space != "org.freedesktop.appearance" || key != "color-scheme") {
            return QDBusVariant(QVariant());
        }
        // The portal nests the value in a second variant.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme)));
    }

Q_SIGNALS:
    // Carries the value in a single variant, unlike the nested reply of Read, so a reader has to
    // cope with both depths.
    void SettingChanged(const QString& space, const QString& key, const QDBusVariant& value);
};

TEST(AppearanceMonitor, ReadsAndFollowsTheDesktopPortalOverDBus) {
    const char* address = std::getenv("ORLUNE_TEST_DBUS_ADDRESS");
    if (address == nullptr) {
        if (servicesRequired()) {
            FAIL() << "ORLUNE_TEST_DBUS_ADDRESS is not set: the private bus is not up";
        }
        GTEST_SKIP() << "no private D-Bus (scripts/test starts one)";
    }
    // The two connection names keep server and client apart within one process, and are needed
    // again to disconnect them.
    QDBusConnection server = QDBusConnection::connectToBus(address, "orlune-fake-portal");
    ASSERT_TRUE(server.isConnected());
    // Service and object are registered before the monitor is created, so that its first read
    // finds something to answer.
    ASSERT_TRUE(server.registerService("org.freedesktop.portal.Desktop"));
    FakePortalSettings portal;
    ASSERT_TRUE(
        server.registerObject("/org/freedesktop/portal/desktop", &portal,
                              QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    {
        // Scoped so that the monitor, its spy and the client are gone before the connection is
        // closed by name.
        QDBusConnection client = QDBusConnection::connectToBus(address, "orlune-portal-client");
        ASSERT_TRUE(client.isConnected());
        AppearanceMonitor monitor(client);
        QSignalSpy changes(&monitor, &AppearanceMonitor::appearanceChanged);
        // The fake portal answers from this same thread, so the value can arrive only while the
        // event loop is being pumped.
        ASSERT_TRUE(pumpUntil([&] { return monitor.portalColorScheme().has_value(); }));
        EXPECT_EQ(monitor.portalColorScheme(), 1u);
        EXPECT_EQ(monitor.appearance(), Appearance::dark);

        // The scheme field stays 1, so another Read would still say dark; the switch to light has
        // to come from the value in the signal.
        Q_EMIT portal.SettingChanged("org.freedesktop.appearance", "color-scheme",
                                     QDBusVariant(2u));
        ASSERT_TRUE(pumpUntil([&] { return monitor.appearance() == Appearance::light; }));
        // Another setting changes nothing.
        Q_EMIT portal.SettingChanged("org.freedesktop.appearance", "accent-color",
                                     QDBusVariant(1u));
        // The portal's last word was light, so dark now shows the preference overriding it,
        // without any pumping.
        monitor.setPreference(AppearancePreference::dark);
        EXPECT_EQ(monitor.appearance(), Appearance::dark);
        // A lower bound: the changes to light and back to dark are certain, while the first read
        // may add one, depending on the palette at the start.
        EXPECT_GE(changes.count(), 2);
        EXPECT_EQ(changes.last().at(0).value<Appearance>(), Appearance::dark);
    }
    QDBusConnection::disconnectFromBus("orlune-portal-client");
    // Taken off the bus while the portal object is still alive, so no call can reach a destroyed
    // one.
    server.unregisterObject("/org/freedesktop/portal/desktop");
    server.unregisterService("org.freedesktop.portal.Desktop");
    QDBusConnection::disconnectFromBus("orlune-fake-portal");
}

TEST(AppearanceMonitor, WithoutAPortalThePaletteDecides) {
    // No connection of this name was opened, so Qt yields a disconnected one and there is no
    // portal to ask.
    AppearanceMonitor monitor(QDBusConnection(QStringLiteral("not connected")));
    EXPECT_FALSE(monitor.portalColorScheme().has_value());
    // The expectation is computed from the current palette, so the test holds on light and dark
    // desktops alike.
    EXPECT_EQ(monitor.appearance(),
              AppearanceMonitor::decide(AppearancePreference::system, std::nullopt,
                                        QGuiApplication::palette().color(QPalette::Window)));
}

} // namespace
} // namespace orlune

#include "EnvironmentTests.moc"
