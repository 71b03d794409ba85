// A credentials file the user picks for the Azure OpenAI import, read as the settings read it:
// any bytes, up to past the 64 KiB the import reads (see fuzz.options). The file's reader
// never fails; the import applies a deployment only when the reader finds one, stores exactly
// its key, and refuses an oversized or non-UTF-8 file without storing anything.

#include "Cleanup/Providers/AzureCredentialFileImporter.hpp"
#include "Core/Async/Executor.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Credentials/InMemorySecureCredentialStore.hpp"
#include "Core/Services/HTTPTransport.hpp"
#include "Core/Settings/InMemorySettingsStore.hpp"
#include "Core/Text/Utf16.hpp"
#include "OrluneFeatures/OnlineSettings/OnlineCleanupSettings.hpp"
#include "OrluneFeatures/Settings/PreferenceDefaults.hpp"
#include "fuzz/FuzzInput.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using namespace orlune;

// The import sends nothing; a request would be a fault.
class NoNetwork final : public HTTPTransport {
public:
    Task<Result> data(URLRequest) override { std::abort(); }
};

bool hasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

// A line of the file is one assignment: no value the reader finds spans two, and none it
// takes holds a line break of any kind.
void checkReader(std::string_view text) {
    for (const auto& [name, value] : AzureCredentialFileImporter::parseEnvironmentText(text)) {
        if (name.empty() || name.find('\n') != std::string::npos ||
            value.find('\n') != std::string::npos) {
            std::abort();
        }
    }
    const auto found =
        AzureCredentialFileImporter::parse(text, PreferenceDefaults::azureAPIVersion);
    if (found && (hasLineBreak(found->resourceEndpoint) || hasLineBreak(found->apiKey) ||
                  hasLineBreak(found->deployment) || hasLineBreak(found->apiVersion))) {
        std::abort();
    }
}

void checkImport(const std::string& contents) {
    ManualExecutor main;
    ManualExecutor vault;
    Executor::setMain(&main);
    auto credentials = std::make_shared<InMemorySecureCredentialStore>();
    auto online =
        std::make_shared<OnlineCleanupSettings>(std::make_shared<InMemorySettingsStore>(),
                                                credentials, std::make_shared<NoNetwork>(), vault);
    Handle<bool> import = spawn(main, online->importCredentials(contents, "azure.env"));
    while (main.runUntilIdle() + vault.runUntilIdle() > 0) {
    }
    if (!import.done()) {
        std::abort();
    }
    const bool imported = import.take();
    const bool readable = contents.size() <= OnlineCleanupSettings::maximumCredentialsFileBytes &&
                          text::isValidUtf8(contents);
    const auto found =
        readable ? AzureCredentialFileImporter::parse(contents, PreferenceDefaults::azureAPIVersion)
                 : std::nullopt;
    const std::optional<std::string> account = online->credentialAccount();
    const std::optional<std::string> stored =
        account ? credentials->read(*account) : std::optional<std::string>();
    const auto problem = readable ? AzureCredentialFileImporter::problem(contents) : std::nullopt;
    if (problem) {
        // Refused for the line the reader names, and nothing of it taken.
        const auto& result = online->lastImportResult();
        if (imported || stored || !result ||
            result->kind() != OnlineCleanupSettings::ImportResult::Kind::refused ||
            result->line() != problem->line) {
            std::abort();
        }
    } else if (!found) {
        if (imported || stored ||
            online->lastImportResult() != OnlineCleanupSettings::ImportResult::notFound()) {
            std::abort();
        }
    } else if (imported) {
        if (online->provider() != PolishingProvider::azureOpenAI || stored != found->apiKey ||
            online->mode() != PolishingMode::online) {
            std::abort();
        }
    } else if (stored) {
        std::abort(); // a refused key is never stored
    }
    online.reset();
    while (main.runUntilIdle() + vault.runUntilIdle() > 0) {
    }
    Executor::setMain(nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzz::QuietLogs quiet;
    const std::string contents(reinterpret_cast<const char*>(data), size);
    checkReader(contents);
    checkImport(contents);
    return 0;
}
