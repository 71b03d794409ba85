#include "OrluneUI/Kit/OrluneSymbols.hpp"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <set>
#include <string>
#include <vector>

namespace orlune {
namespace {

// Every symbol name the interface kit's controls and their callers name, kept here as data so a
// control that starts using a new name fails this test until the table maps it.
const std::vector<std::string>& namesInUse() {
    static const std::vector<std::string> names{
        // tab bar
        "house.fill", "slider.horizontal.3", "doc.text.fill",
        // swipe actions
        "pin.fill", "pin.slash.fill", "trash.fill", "folder.fill",
        // text button callers, copy button, record button
        "mic.fill", "waveform.badge.magnifyingglass", "doc.on.doc",
        // badges and the compare hint
        "sparkles", "wand.and.sparkles", "chevron.right",
        // folder chips, folder picker
        "tray.full", "tray", "folder", "checkmark", "folder.badge.plus", "pencil", "trash",
        // toast and feedback banner
        "checkmark.circle.fill", "info.circle.fill", "exclamationmark.triangle.fill",
        "xmark.octagon.fill",
        // model status card
        "arrow.down.circle", "exclamationmark.arrow.circlepath", "slash.circle", "arrow.clockwise",
        "arrow.triangle.2.circlepath", "arrow.down.circle.fill", "checkmark.seal.fill",
        // layout switcher, search field, choice group
        "list.bullet", "rectangle.compress.vertical", "square.grid.2x2", "magnifyingglass",
        "xmark.circle.fill", "largecircle.fill.circle", "circle",
        // content components: transcript card and labels, reshape surfaces and their catalogue
        "square.and.arrow.up", "text.word.spacing", "note.text.badge.plus", "photo",
        "arrow.2.squarepath", "text.append", "info.circle", "gearshape", "xmark",
        "arrow.uturn.backward", "arrow.down.doc", "text.justify.left", "list.number",
        "list.bullet.indent", "flowchart", "paintpalette", "person.crop.rectangle",
        "bubble.left.and.text.bubble.right", "list.bullet.rectangle",
        "point.3.connected.trianglepath.dotted",
        // audio player, daily statistics
        "play.fill", "pause.fill", "clock.badge.checkmark", "flame.fill",
        // the tray panel: the stop of its record button, its accessibility notice, the cleanup
        // summary
        "stop.fill", "accessibility", "wand.and.stars",
        // the main window: the panes' symbols, History's pin actions, the app mark and the
        // empty history
        "clock", "note.text", "paintbrush", "text.book.closed", "text.badge.plus", "pin",
        "pin.slash",
        // the settings pane: its pages' symbols and its back button
        "waveform", "command", "lock.shield", "keyboard", "person.crop.circle", "chevron.left",
        // the hot-key HUD: the failure orb, the rewrite prompt's send, the accessibility
        // notice's button, the reshape menus' chevron
        "exclamationmark", "arrow.up.circle.fill", "arrow.up.forward.app", "chevron.down",
        // the settings sections: a key that could not be saved
        "exclamationmark.triangle"};
    return names;
}

TEST(SymbolTable, MapsEveryNameInUseToAnExistingPhosphorFileAtEveryWeight) {
    for (const std::string& name : namesInUse()) {
        ASSERT_TRUE(OrluneSymbols::lookup(name).has_value()) << name << " is not mapped";
        for (const QFont::Weight weight : {QFont::Medium, QFont::DemiBold, QFont::Bold}) {
            const QString path = OrluneSymbols::filePath(name, weight);
            EXPECT_TRUE(QFileInfo::exists(path))
                << name << " -> " << path.toStdString() << " (run scripts/install-kit-assets)";
        }
    }
}

TEST(SymbolTable, HasNoEntryNobodyUsesAndNoDuplicates) {
    const std::set<std::string> used(namesInUse().begin(), namesInUse().end());
    std::set<std::string> seen;
    for (const auto& [name, image] : OrluneSymbols::table()) {
        EXPECT_TRUE(used.count(std::string(name)) == 1) << name << " is mapped but unused";
        EXPECT_TRUE(seen.insert(std::string(name)).second) << name << " is mapped twice";
    }
}

TEST(SymbolTable, FilledNamesUseTheFillStyleAndOthersFollowTheWeight) {
    EXPECT_TRUE(
        OrluneSymbols::filePath("trash.fill", QFont::Medium).endsWith("fill/trash-fill.svg"));
    EXPECT_TRUE(OrluneSymbols::filePath("trash", QFont::DemiBold).endsWith("bold/trash-bold.svg"));
    EXPECT_TRUE(OrluneSymbols::filePath("trash", QFont::Medium).endsWith("regular/trash.svg"));
    EXPECT_TRUE(OrluneSymbols::filePath("no.such.symbol", QFont::Medium).isEmpty());
}

TEST(SymbolTable, DrawsTheGlyphInTheTintOnly) {
    const QColor tint(0x24, 0x55, 0x41);
    const QPixmap pm = OrluneSymbols::pixmap("house.fill", 16, QFont::DemiBold, tint, 1.0);
    ASSERT_FALSE(pm.isNull());
    const QImage image = pm.toImage().convertToFormat(QImage::Format_ARGB32);
    int covered = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            if (c.alpha() == 255) {
                ++covered;
                EXPECT_EQ(c.rgb(), tint.rgb());
            }
        }
    }
    EXPECT_GT(covered, 20);
    EXPECT_TRUE(OrluneSymbols::pixmap("no.such.symbol", 16, QFont::DemiBold, tint, 1.0).isNull());
}

} // namespace
} // namespace orlune
