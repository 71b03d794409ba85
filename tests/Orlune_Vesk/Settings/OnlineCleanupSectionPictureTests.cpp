// Pictures of the API polishing section for people to look at, for Azure OpenAI and OpenAI in
// each state (not set up, key saved, testing, success, failure, an import's outcome), light and
// dark: build/<preset>/settings-pane/<scale>x/<appearance>/api-polishing-<state>.png (run with
// QT_SCALE_FACTOR=2 for the doubled pixel ratio). No request leaves the process: the tests
// that need an answer get it from a scripted transport.

#include "OrluneUI/Kit/KitButton.hpp"
#include "Orlune_Vesk/Settings/ImportCredentialsRow.hpp"
#include "Orlune_Vesk/Settings/SecureFieldRow.hpp"
#include "Orlune_Vesk/Settings/TestConnectionRow.hpp"
#include "tests/Cleanup/Fakes/ScriptedTransport.hpp"
#include "tests/Orlune_Vesk/Settings/OnlineCleanupSectionRig.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPixmap>

namespace orlune::settingspanetest {
namespace {

// One picture to take. `reach` gets a rig that already shows `provider` and drives it into the
// state that `name` stands for. `transport` is a factory, so the light and the dark picture each
// start with an unused transport; a null one leaves the rig on its real transport, so the `reach`
// of such an entry must not start a connection test.
struct Shot {
    const char* name;
    PolishingProvider provider;
    std::function<std::shared_ptr<HTTPTransport>()> transport;
    std::function<void(CleanupSectionRig&)> reach;
};

std::shared_ptr<HTTPTransport> answering(int status, std::string body) {
    return std::make_shared<testsupport::ScriptedTransport>(
        std::vector{testsupport::ScriptedTransport::answer(status, std::move(body))});
}

// Seeds the store directly instead of saving through the model, so the key state has to be read
// again: pause() advances the virtual clock by 300 ms for that. The endpoint must already yield an
// account, since the optional is dereferenced unchecked.
void saveKey(CleanupSectionRig& r) {
    r.counting->seed(*r.model->credentialAccount(), "sk-picture");
    r.pause();
}

// A scripted answer is in when settle() returns. settle() doesn't advance the virtual clock, so
// with the hanging transport the timeout can't end the test and the section stays in its testing
// state.
void runTest(CleanupSectionRig& r) {
    r.section->testRow()->testButton()->click();
    r.settle();
}

const std::vector<Shot>& shots() {
    // Built once and walked once per appearance, so an entry must not carry state from one use to
    // the next. The names become file names: a duplicate would overwrite the earlier picture.
    static const std::vector<Shot> all{
        {"azure-not-set-up", PolishingProvider::azureOpenAI, nullptr, [](CleanupSectionRig&) {}},
        {"azure-key-saved", PolishingProvider::azureOpenAI, nullptr, saveKey},
        {"azure-testing", PolishingProvider::azureOpenAI,
         [] { return std::make_shared<onlinesettingstest::HangingTransport>(); },
         [](CleanupSectionRig& r) {
             saveKey(r);
             runTest(r);
         }},
        {"azure-success", PolishingProvider::azureOpenAI,
         [] { return answering(200, chatAnswer("Connection OK.")); },
         [](CleanupSectionRig& r) {
             saveKey(r);
             runTest(r);
         }},
        {"azure-failure", PolishingProvider::azureOpenAI,
         [] { return answering(401, R"({"error":{"message":"bad key"}})"); },
         [](CleanupSectionRig& r) {
             saveKey(r);
             runTest(r);
         }},
        {"azure-imported", PolishingProvider::azureOpenAI, nullptr,
         [](CleanupSectionRig& r) {
             // The shared preparation has put the model online; going back on device lets the
             // import start from there.
             r.model->setMode(PolishingMode::onDevice);
             // The replaced panel returns `pick` at the moment it is presented, so it has to be
             // filled before the click.
             r.pick = PickedCredentialsFile{"AZURE_OPENAI_ENDPOINT=https://res.openai.azure.com\n"
                                            "AZURE_OPENAI_API_KEY=sk-azure\n"
                                            "AZURE_OPENAI_DEPLOYMENT=gpt-5-mini\n",
                                            ".env-azure-ai"};
             r.section->importRow()->button()->click();
             r.settle();
             r.pause();
         }},
        {"azure-import-not-found", PolishingProvider::azureOpenAI, nullptr,
         [](CleanupSectionRig& r) {
             r.pick = PickedCredentialsFile{"NOTHING=here\n", ".env"};
             r.section->importRow()->button()->click();
             r.settle();
         }},
        {"openai-not-set-up", PolishingProvider::openAI, nullptr, [](CleanupSectionRig&) {}},
        {"openai-key-saved-expanded", PolishingProvider::openAI, nullptr,
         [](CleanupSectionRig& r) {
             saveKey(r);
             // The connection settings start closed, so the toggle is what brings the endpoint and
             // the timeout into the picture.
             r.section->connectionSettingsToggle()->click();
             r.settle();
         }},
        {"openai-testing", PolishingProvider::openAI,
         [] { return std::make_shared<onlinesettingstest::HangingTransport>(); },
         [](CleanupSectionRig& r) {
             saveKey(r);
             runTest(r);
         }},
        {"openai-success", PolishingProvider::openAI,
         [] { return answering(200, chatAnswer("Connection OK.")); },
         [](CleanupSectionRig& r) {
             saveKey(r);
             runTest(r);
         }},
        {"openai-failure", PolishingProvider::openAI,
         [] { return answering(401, R"({"error":{"message":"bad key"}})"); },
         [](CleanupSectionRig& r) {
             saveKey(r);
             runTest(r);
         }},
        {"custom-warning-error", PolishingProvider::custom, nullptr,
         [](CleanupSectionRig& r) {
             // Plain http brings up the warning and the refused write brings up the error, so one
             // picture shows both. The endpoint comes first because the key is saved under the
             // account derived from it.
             r.model->setEndpoint("http://192.168.1.20:8080/v1");
             r.counting->refuseWrites = true;
             spawn(r.window.executor, r.model->saveAPIKey(std::string("sk-x")));
             r.settle();
         }},
    };
    return all;
}

void save(const QPixmap& shot, Appearance appearance, const std::string& name) {
    // The ratio is printed in its shortest form, so 2.0 gives the folder "2x" and 1.5 gives
    // "1.5x".
    const QString folder = QStringLiteral(ORLUNE_BINARY_DIR "/settings-pane/%1x/%2")
                               .arg(shot.devicePixelRatio())
                               .arg(appearance == Appearance::dark ? "dark" : "light");
    // QPixmap::save doesn't create folders. If the path can't be made, the expectation on the save
    // below fails.
    QDir().mkpath(folder);
    EXPECT_TRUE(shot.save(folder + "/api-polishing-" + QString::fromStdString(name) + ".png"));
}

TEST(OnlineCleanupSectionPictures, EachStateForAzureAndOpenAIInBothAppearances) {
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        for (const Shot& shot : shots()) {
            SCOPED_TRACE(shot.name);
            CleanupSectionRig::Options options;
            options.appearance = appearance;
            options.width = 600;
            options.height = 880;
            if (shot.transport) {
                options.fakeTransport = shot.transport();
            }
            const PolishingProvider provider = shot.provider;
            // Runs on the model before the section exists, so the first rows built are already the
            // provider's own. Azure alone gets an endpoint here: OpenAI's entries keep what the
            // model gives them, and the custom entry sets its own in `reach`.
            options.prepare = [provider](OnlineCleanupSettings& model) {
                model.setMode(PolishingMode::online);
                model.setProvider(provider);
                if (provider == PolishingProvider::azureOpenAI) {
                    model.setEndpoint("https://res.openai.azure.com");
                }
                model.setDeployment("gpt-5-mini");
            };
            CleanupSectionRig rig(options);
            shot.reach(rig);
            rig.settle();
            const QPixmap picture = rig.window.root.grab();
            const QImage image = picture.toImage();
            // This pixel lies in the layout's 16-pixel margin, where no row can cover the canvas,
            // and it still does at a doubled pixel ratio. It shows that the background was painted
            // in the requested appearance.
            EXPECT_EQ(image.pixelColor(2, image.height() - 2).rgb(),
                      OrluneColors::background.resolve(appearance).rgb());
            save(picture, appearance, shot.name);
        }
    }
}

} // namespace
} // namespace orlune::settingspanetest
