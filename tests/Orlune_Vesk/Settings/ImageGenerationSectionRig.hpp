#pragma once

#include "Core/Async/CompletionSource.hpp"
#include "Core/Base/Base64.hpp"
#include "Core/Base/RawEnum.hpp"
#include "Core/Credentials/InMemorySecureCredentialStore.hpp"
#include "Core/Net/PrivateHTTPTransport.hpp"
#include "Core/Settings/JsonFileSettingsStore.hpp"
#include "OrluneFeatures/OnlineSettings/ImageGenerationSettings.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "Orlune_Vesk/Settings/ImageGenerationSection.hpp"
#include "Orlune_Vesk/Settings/SecureFieldRow.hpp"
#include "tests/Cleanup/Images/ImageFixtures.hpp"
#include "tests/OrluneUI/Kit/KitTestSupport.hpp"
#include "tests/Support/Audio/RealTimePolling.hpp"
#include "tests/Support/Files/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <atomic>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace orlune::settingspanetest {

// The image section alone in a shown window over image settings of its own, a transport the
// test chooses and a private settings file.

inline constexpr const char* kCancelled = "Test cancelled.";

// A transport whose requests stay open until the test ends them; a cancelled one ends at once.
class HeldTransport final : public HTTPTransport {
public:
    Task<Result> data(URLRequest) override {
        ++*requests;
        CompletionSource<Result> answer;
        held_.push_back(answer);
        return wait(answer.completion(), cancelled);
    }
    std::shared_ptr<std::atomic<int>> requests = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> cancelled = std::make_shared<std::atomic<int>>(0);

private:
    static Task<Result> wait(Completion<Result> answer, std::shared_ptr<std::atomic<int>> count) {
        try {
            co_return co_await std::move(answer);
        } catch (const Cancelled&) {
            ++*count;
            throw;
        }
    }
    std::vector<CompletionSource<Result>> held_;
};

inline std::string fileText(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string imageAnswer() {
    return nlohmann::json{{"data", {{{"b64_json", base64Encoded(testsupport::png(8, 8))}}}}}.dump();
}

// Types into a field as the user does: the text replaces what it held.
inline void edit(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    if (text.isEmpty()) {
        QTest::keyClick(field, Qt::Key_Backspace);
    } else {
        QTest::keyClicks(field, text);
    }
}

inline QString rowTitle(QWidget* row) {
    return row->findChild<SettingsRowLabel*>()->title()->text();
}

// The section alone in a shown window, over image settings of its own.
struct ImageRig {
    test::Window window{640, 1100};
    testsupport::TempDirectory folder{"orlune-image-section"};
    std::filesystem::path file = folder.path() / "settings.json";
    std::shared_ptr<SettingsStore> store = std::make_shared<JsonFileSettingsStore>(file);
    std::shared_ptr<SecureCredentialStore> credentials;
    std::shared_ptr<HTTPTransport> transport;
    std::shared_ptr<ImageGenerationSettings> images;
    ImageGenerationSection* section = nullptr;

    explicit ImageRig(
        std::shared_ptr<HTTPTransport> over = std::make_shared<PrivateHTTPTransport>(),
        std::shared_ptr<SecureCredentialStore> keys =
            std::make_shared<InMemorySecureCredentialStore>())
        : credentials(std::move(keys))
        , transport(std::move(over)) {
        images = std::make_shared<ImageGenerationSettings>(store, credentials, transport,
                                                           window.executor);
        auto* layout = new QVBoxLayout(&window.root);
        section = new ImageGenerationSection(images, &window.root);
        layout->addWidget(section);
        layout->addStretch(1);
        window.show();
        settle();
    }
    ~ImageRig() {
        delete section;
        images->cancelConnectionTest();
        window.executor.runUntilIdle();
    }

    // Runs the tasks and the section's updates until both are done.
    void settle() {
        for (int pass = 0; pass < 4; ++pass) {
            window.executor.runUntilIdle();
            QApplication::processEvents();
        }
        window.executor.runUntilIdle();
    }
    // Waits for the real keyring or a loopback server, in real time.
    bool waitFor(const std::function<bool()>& condition) {
        const bool held = testsupport::pollUntil(window.executor, [&] {
            QApplication::processEvents();
            return condition();
        });
        settle();
        return held;
    }

    void choose(ImageProvider provider) {
        QComboBox* picker = section->providerRow()->picker();
        const int index = picker->findData(QString::fromUtf8(rawValue(provider).data()));
        ASSERT_GE(index, 0);
        picker->setCurrentIndex(index);
        Q_EMIT picker->activated(index);
        settle();
    }
    void seedKey(const ImageAPIConfiguration& configuration, const std::string& key) {
        credentials->write(key, *configuration.credentialAccount());
        spawn(window.executor, images->refreshCredentialState());
        settle();
    }
    // On, OpenAI at its default endpoint, with a stored key: ready to test.
    void readyOpenAI(const std::string& endpoint = "") {
        images->setEnabled(true);
        choose(ImageProvider::openAI);
        if (!endpoint.empty()) {
            edit(section->endpointRow()->field(), QString::fromStdString(endpoint));
        }
        seedKey(images->configuration(), "sk-img");
    }
    QString status() const { return section->statusRow()->value()->text(); }
    QString result() const {
        return section->testResult()->isHidden() ? QString() : section->testResult()->text();
    }
};

} // namespace orlune::settingspanetest
