#include "tools/orlune-transcribe/OnlineProfile.hpp"

#include "Core/Credentials/SecretServiceCredentialStore.hpp"
#include "Core/Json/JsonObject.hpp"
#include "Core/Paths/AppPaths.hpp"
#include "Core/Transcription/OnlineTranscriptionError.hpp"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace orlune {

namespace {

// A profile is a few lines; anything this large is not one.
constexpr std::size_t kMaximumProfileBytes = 64 * 1024;

std::string readSmallFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read the profile " + file.string());
    }
    std::string text(kMaximumProfileBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaximumProfileBytes) {
        throw std::runtime_error("the profile " + file.string() + " is too large");
    }
    return text;
}

} // namespace

std::filesystem::path OnlineProfile::defaultFile() {
    return AppPaths::configuration() / "orlune-transcribe.json";
}

OnlineProfile OnlineProfile::read(const std::filesystem::path& file) {
    const std::string text = readSmallFile(file);
    try {
        const Json json = parseJsonText(text);
        const JsonObjectReader reader(json);
        for (const char* field : {"apiKey", "key", "token", "secret"}) {
            if (reader.contains(field)) {
                throw std::runtime_error(
                    "the profile holds a key (\"" + std::string(field) +
                    "\"): keys are not read from files; name an environment variable in "
                    "\"apiKeyEnvironment\" or save the key in the Secret Service");
            }
        }
        const auto provider = reader.required<OnlineTranscriptionProvider>("provider");
        OnlineProfile profile{{provider, reader.optional<std::string>("endpoint").value_or(""),
                               reader.optional<std::string>("deployment"),
                               reader.optional<std::string>("apiVersion"),
                               reader.optional<double>("timeoutSeconds").value_or(60)},
                              reader.optional<std::string>("apiKeyEnvironment"),
                              reader.optional<std::vector<std::string>>("phrases").value_or(
                                  std::vector<std::string>{})};
        return profile;
    } catch (const JsonDecodingError& error) {
        throw std::runtime_error("the profile " + file.string() + " is not valid: " + error.what());
    }
}

std::string OnlineProfile::apiKey() const {
    if (apiKeyEnvironment) {
        const char* value = std::getenv(apiKeyEnvironment->c_str());
        if (value == nullptr || *value == '\0') {
            throw std::runtime_error("the environment variable " + *apiKeyEnvironment +
                                     " named by the profile holds no key");
        }
        return value;
    }
    const std::optional<std::string> account = configuration.credentialAccountName();
    if (!account) {
        throw OnlineTranscriptionError(OnlineTranscriptionError::Kind::invalidConfiguration);
    }
    const auto found = SecretServiceCredentialStore().lookup(*account);
    using Status = SecureCredentialStore::Lookup::Status;
    if (found.status == Status::unavailable) {
        // The key may well be there: say so rather than that none was saved.
        throw std::runtime_error(
            "the Secret Service could not be asked for the key: " +
            SecretServiceCredentialStore::unavailableReason().value_or("its item is locked"));
    }
    if (!found.value) {
        throw OnlineTranscriptionError(OnlineTranscriptionError::Kind::missingCredential);
    }
    return *found.value;
}

} // namespace orlune
