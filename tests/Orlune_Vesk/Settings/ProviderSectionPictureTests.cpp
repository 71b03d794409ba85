// Pictures of the image generation and account sections in their states, light and dark, for
// people to look at: build/<preset>/settings-pane/<scale>x/<appearance>/<state>.png (run with
// QT_SCALE_FACTOR=2 for the doubled pixel ratio). Each is checked to be drawn on the
// appearance's canvas colour.

#include "OrluneUI/Kit/OrluneColors.hpp"
#include "OrluneUI/Kit/PlatformLook.hpp"
#include "tests/Cleanup/Fakes/ProviderServer.hpp"
#include "tests/Orlune_Vesk/Settings/AccountSectionRig.hpp"
#include "tests/Orlune_Vesk/Settings/ImageGenerationSectionRig.hpp"
#include "tests/Support/Net/LoopbackHTTPServer.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <functional>

namespace orlune::settingspanetest {
namespace {

void save(const QPixmap& shot, Appearance appearance, const char* name) {
    const QString folder = QStringLiteral(ORLUNE_BINARY_DIR "/settings-pane/%1x/%2")
                               .arg(shot.devicePixelRatio())
                               .arg(appearance == Appearance::dark ? "dark" : "light");
    QDir().mkpath(folder);
    EXPECT_TRUE(shot.save(folder + "/" + name + ".png"));
}

// The window in the appearance, on its canvas, with the desktop look of its fields as the pane
// gives it.
void dress(QWidget& root, Appearance appearance) {
    KitEnvironment::setAppearance(&root, appearance);
    root.setAutoFillBackground(true);
    QPalette palette = root.palette();
    palette.setColor(QPalette::Window, OrluneColors::background.resolve(appearance));
    root.setPalette(palette);
    for (QWidget* w : root.findChildren<QWidget*>()) {
        if (qobject_cast<QComboBox*>(w) != nullptr || qobject_cast<QLineEdit*>(w) != nullptr) {
            PlatformLook::applyToWidget(w, appearance);
        }
    }
}

void check(const QPixmap& shot, Appearance appearance) {
    const QImage image = shot.toImage();
    EXPECT_EQ(image.pixelColor(2, image.height() - 2).rgb(),
              OrluneColors::background.resolve(appearance).rgb());
}

struct ImageState {
    const char* name;
    bool held;
    // Reaches the state; what it returns lives until the picture is taken.
    std::function<std::shared_ptr<void>(ImageRig&)> reach;
};

std::shared_ptr<void> testAgainst(ImageRig& r, std::vector<testsupport::ProviderServer::Answer> a) {
    auto provider = std::make_shared<testsupport::ProviderServer>(std::move(a));
    r.readyOpenAI(provider->url("/v1"));
    r.section->testButton()->click();
    EXPECT_TRUE(r.waitFor([&] { return !r.images->isTestingConnection(); }));
    return provider;
}

const std::vector<ImageState>& imageStates() {
    static const std::vector<ImageState> all{
        {"images-off", false, [](ImageRig&) { return nullptr; }},
        {"images-not-set-up", false,
         [](ImageRig& r) {
             r.images->setEnabled(true);
             return nullptr;
         }},
        {"images-key-error", false,
         [](ImageRig& r) {
             r.images->setEnabled(true);
             r.choose(ImageProvider::openAI);
             QTest::keyClicks(r.section->keyRow()->field(), "sk with space");
             r.section->keyRow()->saveButton()->click();
             r.settle();
             return nullptr;
         }},
        {"images-key-saved", false,
         [](ImageRig& r) {
             r.readyOpenAI();
             return nullptr;
         }},
        {"images-testing", true,
         [](ImageRig& r) {
             r.readyOpenAI();
             r.section->testButton()->click();
             r.settle();
             return nullptr;
         }},
        {"images-success", false,
         [](ImageRig& r) {
             return testAgainst(r, {{200, imageAnswer()}});
         }},
        {"images-failure", false,
         [](ImageRig& r) {
             return testAgainst(r, {{401, R"({"error":{"message":"bad key"}})"}});
         }},
    };
    return all;
}

TEST(ProviderSectionPictures, TheImageSectionInItsStates) {
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        for (const ImageState& state : imageStates()) {
            SCOPED_TRACE(state.name);
            std::shared_ptr<HTTPTransport> transport;
            if (state.held) {
                transport = std::make_shared<HeldTransport>();
            } else {
                transport = std::make_shared<PrivateHTTPTransport>();
            }
            ImageRig rig(transport);
            dress(rig.window.root, appearance);
            rig.settle();
            const std::shared_ptr<void> keep = state.reach(rig);
            dress(rig.window.root, appearance);
            rig.settle();
            const QPixmap shot =
                rig.window.root.grab(QRect(0, 0, 640, rig.section->geometry().bottom() + 12));
            check(shot, appearance);
            save(shot, appearance, state.name);
        }
    }
}

struct AccountState {
    const char* name;
    std::function<void(AccountRig&)> reach;
};

TEST(ProviderSectionPictures, TheAccountSectionInItsStates) {
    const std::vector<AccountState> states{
        {"account-checking", [](AccountRig&) {}},
        {"account-signed-out",
         [](AccountRig& r) {
             r.service->answerRefresh(std::nullopt);
             r.settle();
         }},
        {"account-signed-in", [](AccountRig& r) { r.signedIn(); }},
        {"account-failed",
         [](AccountRig& r) {
             r.signedIn();
             r.start(r.model->deleteAccount());
             r.service->fail(AppleAccountError::serviceUnavailable());
             r.settle();
         }},
        {"account-signing-out",
         [](AccountRig& r) {
             r.signedIn();
             r.start(r.model->signOut());
         }},
    };
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        for (const AccountState& state : states) {
            SCOPED_TRACE(state.name);
            AccountRig rig;
            dress(rig.window.root, appearance);
            state.reach(rig);
            rig.settle();
            const QPixmap shot =
                rig.window.root.grab(QRect(0, 0, 640, rig.section->geometry().bottom() + 12));
            check(shot, appearance);
            save(shot, appearance, state.name);
        }
    }
}

} // namespace
} // namespace orlune::settingspanetest
