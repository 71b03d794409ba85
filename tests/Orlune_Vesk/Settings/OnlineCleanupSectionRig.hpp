#pragma once

#include "Core/Net/PrivateHTTPTransport.hpp"
#include "OrluneFeatures/OnlineSettings/OnlineCleanupSettings.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "OrluneUI/Kit/OrluneColors.hpp"
#include "Orlune_Vesk/Settings/OnlineCleanupSection.hpp"
#include "tests/OrluneFeatures/OnlineSettings/OnlineSettingsFixtures.hpp"
#include "tests/OrluneUI/Kit/KitTestSupport.hpp"
#include "tests/Support/Net/LoopbackHTTPServer.hpp"
#include "tests/Support/Settings/RecordingSettingsStore.hpp"

#include <QApplication>
#include <QThread>
#include <QVBoxLayout>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace orlune::settingspanetest {

// The API polishing section in a shown window on a virtual clock, over the real online settings
// (the vault's strand on the same clock), the real libcurl transport and a credential store of
// the test's (one that counts its reads unless the test gives the keyring's). The import panel
// is replaced: it answers `pick` and counts its presentations.
struct CleanupSectionRig {
    test::Window window;
    std::shared_ptr<onlinesettingstest::SwitchableCredentialStore> counting =
        std::make_shared<onlinesettingstest::SwitchableCredentialStore>();
    std::shared_ptr<SecureCredentialStore> credentials;
    std::shared_ptr<testsupport::RecordingSettingsStore> settings =
        std::make_shared<testsupport::RecordingSettingsStore>();
    std::shared_ptr<HTTPTransport> transport;
    std::shared_ptr<OnlineCleanupSettings> model;
    std::optional<PickedCredentialsFile> pick;
    // In place of `pick` when set.
    std::function<std::optional<PickedCredentialsFile>()> present;
    int presentations = 0;
    OnlineCleanupSection* section = nullptr;

    struct Options {
        std::shared_ptr<SecureCredentialStore> credentials;
        PrivateHTTPTransport::Configuration transport;
        // In place of the real transport (pictures of providers that must not be reached).
        std::shared_ptr<HTTPTransport> fakeTransport;
        Appearance appearance = Appearance::light;
        int width = 560;
        int height = 1500;
        // Runs on the model before the section is made.
        std::function<void(OnlineCleanupSettings&)> prepare;
    };

    CleanupSectionRig()
        : CleanupSectionRig(Options{}) {}
    explicit CleanupSectionRig(Options options)
        : window(options.width, options.height)
        , credentials(options.credentials ? options.credentials
                                          : std::shared_ptr<SecureCredentialStore>(counting))
        , transport(options.fakeTransport
                        ? options.fakeTransport
                        : std::make_shared<PrivateHTTPTransport>(options.transport))
        , model(std::make_shared<OnlineCleanupSettings>(settings, credentials, transport,
                                                        window.executor)) {
        if (options.prepare) {
            options.prepare(*model);
        }
        KitEnvironment::setAppearance(&window.root, options.appearance);
        // The pane's canvas behind the section.
        QPalette canvas = window.root.palette();
        canvas.setColor(QPalette::Window, OrluneColors::background.resolve(options.appearance));
        window.root.setPalette(canvas);
        window.root.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&window.root);
        layout->setContentsMargins(16, 16, 16, 16);
        section = new OnlineCleanupSection(model, &window.root, [this](QWidget*) {
            ++presentations;
            return present ? present() : pick;
        });
        layout->addWidget(section);
        layout->addStretch(1);
        window.show();
        settle();
    }
    ~CleanupSectionRig() {
        delete section;
        section = nullptr;
        model.reset();
        window.executor.advanceBy(std::chrono::seconds(1000));
        window.executor.runUntilIdle();
    }

    void settle() {
        window.executor.runUntilIdle();
        for (int pass = 0; pass < 4; ++pass) {
            QApplication::processEvents();
        }
        window.executor.runUntilIdle();
    }
    // Lets the pause before the key state's re-read pass, and the re-read run.
    void pause() {
        window.executor.advanceBy(std::chrono::milliseconds(300));
        settle();
    }
    // Drives the virtual clock's work and the event loop until `done` holds (answers from the
    // network thread arrive on their own time); false after ten seconds of real time.
    bool pumpUntil(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) {
                return false;
            }
            settle();
            QThread::msleep(2);
        }
        settle();
        return true;
    }

    template <class W = QWidget>
    W* find(const QString& identifier) const {
        return section->findChild<W*>(identifier);
    }
};

// A chat-completion answer whose content is the connection test's payload.
inline std::string chatAnswer(const std::string& text) {
    const nlohmann::json payload = {{"text", text}, {"changed", true}};
    return nlohmann::json{{"choices", {{{"message", {{"content", payload.dump()}}}}}}}.dump();
}

// A chat server on the loopback interface that holds every request until released (or until
// it goes), counting the arrivals.
class HeldChatServer {
public:
    HeldChatServer()
        : server_([this](httplib::Server& s) {
            s.Post(".*", [this](const httplib::Request&, httplib::Response& res) {
                std::unique_lock lock(mutex_);
                ++arrived_;
                released_.wait(lock, [this] { return open_; });
                res.status = 200;
                res.set_content(chatAnswer("Connection OK."), "application/json");
            });
        }) {}
    ~HeldChatServer() { release(); }
    HeldChatServer(const HeldChatServer&) = delete;
    HeldChatServer& operator=(const HeldChatServer&) = delete;

    void release() {
        {
            const std::lock_guard lock(mutex_);
            open_ = true;
        }
        released_.notify_all();
    }
    int arrived() const {
        const std::lock_guard lock(mutex_);
        return arrived_;
    }
    std::string url(std::string_view path = "") const { return server_.url(path); }

private:
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool open_ = false;
    int arrived_ = 0;
    // Last: it stops (joining its threads) before the state above goes.
    testsupport::LoopbackHTTPServer server_;
};

} // namespace orlune::settingspanetest
