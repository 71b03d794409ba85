// Runs orlune-kit-gallery as a user does and checks what it drew.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>
#include <map>
#include <string>

namespace {

// status is the raw value from std::system, not an exit code, so it is only compared with 0. It
// stays -1 until a command has run.
struct ToolRun {
    int status = -1;
    std::string errors;
};

// Runs the tool on `folder` with `environment` added; collects standard error.
ToolRun runGallery(const QString& folder, const std::string& environment = {}) {
    const std::string errors = (folder + "/stderr.txt").toStdString();
    // The environment text stands before the tool as a shell assignment, so it applies to this one
    // command and not to the test process. Single quotes keep spaces in the folder together, so
    // the folder itself must not contain a single quote.
    const std::string command = environment + " " + ORLUNE_KIT_GALLERY_TOOL + " '" +
                                folder.toStdString() + "' >/dev/null 2>'" + errors + "'";
    ToolRun run;
    run.status = std::system(command.c_str());
    QFile file(QString::fromStdString(errors));
    // If the file cannot be opened, errors stays empty and the status still tells how the run
    // went.
    if (file.open(QIODevice::ReadOnly)) {
        run.errors = file.readAll().toStdString();
    }
    return run;
}

struct Shot {
    QString appearance;
    QString control;
    QSize size;
};

// Returns an empty list when there is no manifest; the caller asserts that it is not empty, so a
// run that wrote none cannot pass.
std::vector<Shot> readManifest(const QString& folder) {
    std::vector<Shot> shots;
    QFile file(folder + "/manifest.tsv");
    if (!file.open(QIODevice::ReadOnly)) {
        return shots;
    }
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QStringList cols = in.readLine().split('\t');
        // Lines without exactly four columns are skipped. A size that is not a number becomes 0
        // and fails the later comparison with the image.
        if (cols.size() == 4) {
            shots.push_back({cols[0], cols[1], QSize(cols[2].toInt(), cols[3].toInt())});
        }
    }
    return shots;
}

// More than one colour: something was drawn.
bool hasContent(const QImage& image) {
    // Reading this pixel needs an image that is not null, which the callers assert first.
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != first) {
                return true;
            }
        }
    }
    return false;
}

TEST(KitGallery, DrawsEveryControlInBothAppearancesAtTheSizesTheControlsHave) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const ToolRun run = runGallery(dir.path());
    ASSERT_EQ(run.status, 0) << run.errors;
    const std::vector<Shot> shots = readManifest(dir.path());
    ASSERT_FALSE(shots.empty());

    // Sizes the controls have by their own metrics (0 = any).
    const std::map<QString, QSize> fixed{
        {"floating-action-button", {62, 62}},
        // The 88-point disc with room for its breath and its focus ring.
        {"record-button-idle", {96, 96}},
        {"record-button-recording", {96, 96}},
        {"tab-bar", {0, 74}},
        {"icon-button", {44, 44}},
        {"segmented-toggle", {0, 46}},
        {"layout-switcher", {150, 46}},
        {"button-primary", {0, 54}},
        {"folder-picker", {380, 440}},
        {"undo-banner", {0, 68}},
        {"folder-filter-bar", {0, 52}},
        // Content components (the recording visuals sit on 16 points of hero surface).
        {"reshape-undo-notice", {380, 44}},
        {"reshape-menu", {180, 44}},
        {"waveform-hud-levels", {0, 34 + 32}},
        {"waveform-menubar-live", {0, 26 + 32}},
        {"listening-rings", {120 + 32, 120 + 32}},
        {"audio-player", {420, 68}},
        {"library-card-grid", {290, 164}},
    };
    // Filled while the shots are checked one by one, and read afterwards to see whether each
    // control came in both appearances.
    std::map<QString, QSet<QString>> appearances;
    for (const Shot& shot : shots) {
        const QString path = dir.path() + "/" + shot.appearance + "/" + shot.control + ".png";
        QImage image(path);
        ASSERT_FALSE(image.isNull()) << path.toStdString();
        EXPECT_EQ(image.size(), shot.size) << path.toStdString();
        EXPECT_TRUE(hasContent(image)) << path.toStdString() << " is blank";
        // Controls outside the table are still held to the size in the manifest, but not to a size
        // of their own.
        if (const auto it = fixed.find(shot.control); it != fixed.end()) {
            // Only the width may be 0 for "any". The height is compared for each entry, so a new
            // one needs its real height.
            if (it->second.width() > 0) {
                EXPECT_EQ(image.width(), it->second.width()) << path.toStdString();
            }
            EXPECT_EQ(image.height(), it->second.height()) << path.toStdString();
        }
        appearances[shot.control].insert(shot.appearance);
    }
    // Without this loop a renamed or dropped control would just skip its size check and the test
    // would still pass.
    for (const auto& [name, _] : fixed) {
        ASSERT_TRUE(appearances.count(name) == 1) << name.toStdString() << " is missing";
    }
    for (const auto& [control, seen] : appearances) {
        EXPECT_EQ(seen, (QSet<QString>{"light", "dark"})) << control.toStdString();
        const QImage light(dir.path() + "/light/" + control + ".png");
        const QImage dark(dir.path() + "/dark/" + control + ".png");
        // The hero palette and the caller-coloured floating button look alike in both.
        const QSet<QString> fixedColours{
            "icon-buttons-hero",     "swipe-actions",     "floating-action-button",
            "waveform-hud-levels",   "waveform-hud-demo", "waveform-hud-still",
            "waveform-menubar-live", "listening-rings",   "listening-rings-still"};
        // A control that looks the same in light and dark on purpose has to be added to this list;
        // for the others, equal pictures mean that the appearance was not applied.
        if (!fixedColours.contains(control)) {
            EXPECT_NE(light, dark) << control.toStdString() << " ignores the appearance";
        }
    }
    EXPECT_FALSE(QImage(dir.path() + "/light-sheet.png").isNull());
    EXPECT_FALSE(QImage(dir.path() + "/dark-sheet.png").isNull());
}

TEST(KitGallery, WithoutItsAssetsItStillDrawsWithTheSystemFaces) {
    QTemporaryDir dir;
    QTemporaryDir empty;
    ASSERT_TRUE(dir.isValid() && empty.isValid());
    // Pointing the tool at an empty folder leaves it without its fonts, and it must still finish
    // with status 0.
    const ToolRun run =
        runGallery(dir.path(), "ORLUNE_KIT_ASSETS='" + empty.path().toStdString() + "'");
    ASSERT_EQ(run.status, 0) << run.errors;
    const QImage button(dir.path() + "/light/button-primary.png");
    ASSERT_FALSE(button.isNull());
    EXPECT_TRUE(hasContent(button));
    // access() returns 0 when the journal socket can be written. The log may then go there instead
    // of to standard error, so the lines are counted only without it.
    if (access("/run/systemd/journal/socket", W_OK) != 0) {
        // The log goes to standard error: one line per missing family.
        auto count = [&](const std::string& needle) {
            std::size_t n = 0;
            // The search goes on one character after each hit, so it moves forward and ends at
            // npos.
            for (std::size_t at = run.errors.find(needle); at != std::string::npos;
                 at = run.errors.find(needle, at + 1)) {
                ++n;
            }
            return n;
        };
        // Exactly one line is expected: the message must not be repeated for each control that
        // asks for the family.
        EXPECT_EQ(count("Font \"Schibsted Grotesk\" not found"), 1u) << run.errors;
        EXPECT_EQ(count("Font \"Newsreader\" not found"), 1u) << run.errors;
    }
}

} // namespace
