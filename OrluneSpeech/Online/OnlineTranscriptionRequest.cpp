#include "OrluneSpeech/Online/OnlineTranscriptionRequest.hpp"

#include "Core/Base/Uuid.hpp"
#include "Core/Json/JsonCoding.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "Core/Net/PercentEncoding.hpp"
#include "Core/Text/ControlCharacters.hpp"
#include "Core/Text/NumberFormat.hpp"
#include "Core/Text/Trimming.hpp"
#include "Core/Text/Utf16.hpp"
#include "Core/Transcription/OnlineTranscriptionError.hpp"

#include <algorithm>

namespace orlune {

namespace {

using Error = OnlineTranscriptionError;

constexpr std::string_view kCRLF = "\r\n";
constexpr std::string_view kOpenAIPath = "audio/transcriptions";
constexpr std::string_view kMAIPath = "speechtotext/transcriptions:transcribe";

// A line break inside a part's name or value could end its header early or start a part of
// its own; such a field is refused, named in the log without its content.
void refuseLineBreaks(std::string_view field, std::string_view text) {
    if (text.find_first_of("\r\n") != std::string_view::npos) {
        OrluneLog::speech().error("Online transcription refused a form field with a line break: " +
                                  std::string(field));
        throw Error(Error::Kind::invalidConfiguration);
    }
}

// The user's vocabulary is a hint and never fails a request: a line break (which no form
// field may hold) becomes a space, and a term that is then blank or not UTF-8 is left out,
// counted in the log without its content.
std::vector<std::string> sendablePhrases(const std::vector<std::string>& phrases) {
    std::vector<std::string> sendable;
    std::size_t leftOut = 0;
    for (const std::string& phrase : phrases) {
        if (sendable.size() == OnlineTranscriptionRequest::kMaximumPhrases) {
            break;
        }
        std::string flat;
        flat.reserve(phrase.size());
        for (std::size_t i = 0; i < phrase.size(); ++i) {
            if (phrase[i] == '\r' || phrase[i] == '\n') {
                if (phrase[i] == '\r' && i + 1 < phrase.size() && phrase[i + 1] == '\n') {
                    ++i;
                }
                flat += ' ';
            } else {
                flat += phrase[i];
            }
        }
        if (!text::isValidUtf8(flat) || text::isBlank(flat)) {
            ++leftOut;
            continue;
        }
        sendable.push_back(text::trimmed(flat));
    }
    if (leftOut > 0) {
        OrluneLog::speech().notice("Online transcription left out " +
                                   text::formatInteger(static_cast<std::int64_t>(leftOut)) +
                                   " vocabulary terms that cannot be sent");
    }
    return sendable;
}

URL appendingPathComponent(const URL& endpoint, std::string_view component) {
    URLComponents parts = endpoint.components();
    if (parts.path.ends_with("/" + std::string(component))) {
        return endpoint;
    }
    if (!parts.path.ends_with('/')) {
        parts.path += '/';
    }
    parts.path += component;
    const std::optional<URL> url = URL::parse(parts.string());
    if (!url) {
        throw Error(Error::Kind::invalidConfiguration);
    }
    return *url;
}

std::string joined(const std::vector<std::string>& pieces, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            out += separator;
        }
        out += pieces[i];
    }
    return out;
}

// The definition part of the Azure MAI form, as compact JSON with "/" written as "\/".
std::string maiDefinition(const std::string& model, const std::vector<std::string>& phrases) {
    Json modelOptions = Json::object();
    modelOptions["transcribeStyle"] = "verbatim";
    Json enhancedMode = Json::object();
    enhancedMode["enabled"] = true;
    enhancedMode["model"] = model;
    enhancedMode["modelOptions"] = std::move(modelOptions);
    Json definition = Json::object();
    definition["enhancedMode"] = std::move(enhancedMode);
    if (!phrases.empty()) {
        Json phraseList = Json::object();
        phraseList["phrases"] = phrases;
        definition["phraseList"] = std::move(phraseList);
    }
    std::string text;
    try {
        text = detail::dumpJson(definition);
    } catch (const JsonEncodingError&) {
        throw Error(Error::Kind::invalidConfiguration);
    }
    // A "/" can only stand inside a string here, where "\/" means the same.
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        if (c == '/') {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

} // namespace

std::string OnlineTranscriptionRequest::MultipartBody::makeBoundary() {
    return "Orlune-" + Uuid::random().uuidString();
}

std::string OnlineTranscriptionRequest::MultipartBody::contentType() const {
    return "multipart/form-data; boundary=" + boundary_;
}

void OnlineTranscriptionRequest::MultipartBody::appendUTF8(std::string_view text) {
    bytes_.insert(bytes_.end(), text.begin(), text.end());
}

void OnlineTranscriptionRequest::MultipartBody::appendFormField(std::string_view name,
                                                                std::string_view value) {
    refuseLineBreaks(name, name);
    refuseLineBreaks(name, value);
    appendUTF8("--");
    appendUTF8(boundary_);
    appendUTF8(kCRLF);
    appendUTF8("Content-Disposition: form-data; name=\"");
    appendUTF8(name);
    appendUTF8("\"");
    appendUTF8(kCRLF);
    appendUTF8(kCRLF);
    appendUTF8(value);
    appendUTF8(kCRLF);
}

void OnlineTranscriptionRequest::MultipartBody::appendFormFile(std::string_view name,
                                                               const OnlineAudioFile& audio) {
    refuseLineBreaks(name, name);
    refuseLineBreaks("file name", audio.fileExtension);
    refuseLineBreaks("file type", audio.mimeType);
    appendUTF8("--");
    appendUTF8(boundary_);
    appendUTF8(kCRLF);
    appendUTF8("Content-Disposition: form-data; name=\"");
    appendUTF8(name);
    appendUTF8("\"; filename=\"recording.");
    appendUTF8(audio.fileExtension);
    appendUTF8("\"");
    appendUTF8(kCRLF);
    appendUTF8("Content-Type: ");
    appendUTF8(audio.mimeType);
    appendUTF8(kCRLF);
    appendUTF8(kCRLF);
    // The audio is the body's bulk: grow once for it rather than doubling.
    bytes_.reserve(bytes_.size() + audio.data.size() + boundary_.size() + 16);
    bytes_.insert(bytes_.end(), audio.data.begin(), audio.data.end());
    appendUTF8(kCRLF);
}

void OnlineTranscriptionRequest::MultipartBody::close() {
    appendUTF8("--");
    appendUTF8(boundary_);
    appendUTF8("--");
    appendUTF8(kCRLF);
}

URL OnlineTranscriptionRequest::openAIURL(const URL& endpoint) {
    return appendingPathComponent(endpoint, kOpenAIPath);
}

std::optional<URL> OnlineTranscriptionRequest::maiURL(const URL& endpoint,
                                                      std::string_view apiVersion) {
    URLComponents parts = appendingPathComponent(endpoint, kMAIPath).components();
    parts.query = "api-version=" + percentEncodedQueryValue(apiVersion);
    return URL::parse(parts.string());
}

std::optional<std::string> OnlineTranscriptionRequest::languageCode(std::string_view language) {
    const std::size_t start = language.find_first_not_of('-');
    if (start == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view rest = language.substr(start);
    return std::string(rest.substr(0, rest.find('-')));
}

URLRequest OnlineTranscriptionRequest::make(const OnlineTranscriptionConfiguration& configuration,
                                            const std::string& apiKey, const OnlineAudioFile& audio,
                                            std::string_view language,
                                            const std::vector<std::string>& phrases) {
    if (configuration.validationMessage()) {
        throw Error(Error::Kind::invalidConfiguration);
    }
    const std::optional<URL> endpoint = configuration.resolvedEndpoint();
    if (!endpoint) {
        throw Error(Error::Kind::invalidConfiguration);
    }
    const std::vector<std::string> sent = sendablePhrases(phrases);
    // The same fields are refused in both forms, even where JSON would have escaped them.
    refuseLineBreaks("model", configuration.deployment);

    MultipartBody body(MultipartBody::makeBoundary());
    std::optional<URL> url;
    std::string keyHeader;
    std::string keyValue;
    if (configuration.provider == OnlineTranscriptionProvider::openAICompatible) {
        url = openAIURL(*endpoint);
        keyHeader = "Authorization";
        keyValue = "Bearer " + apiKey;
        body.appendFormField("model", configuration.deployment);
        body.appendFormField("response_format", "json");
        if (const auto code = languageCode(language)) {
            body.appendFormField("language", *code);
        }
        if (!sent.empty()) {
            body.appendFormField("prompt", joined(sent, ", "));
        }
        body.appendFormFile("file", audio);
    } else {
        url = maiURL(*endpoint, configuration.apiVersion);
        if (!url) {
            throw Error(Error::Kind::invalidConfiguration);
        }
        if (!capabilities(OnlineTranscriptionProvider::azureMAI)
                 .acceptedExtensions.contains(audio.fileExtension)) {
            throw Error(Error::Kind::unsupportedAudio);
        }
        keyHeader = "Ocp-Apim-Subscription-Key";
        keyValue = apiKey;
        body.appendFormField("definition", maiDefinition(configuration.deployment, sent));
        body.appendFormFile("audio", audio);
    }
    body.close();

    URLRequest request(*url);
    request.httpMethod = "POST";
    request.timeoutInterval = configuration.timeoutSeconds;
    request.setValue(std::move(keyValue), keyHeader);
    request.setValue(body.contentType(), "Content-Type");
    request.setValue(std::string("application/json"), "Accept");
    request.httpBody = std::move(body.bytes());
    return request;
}

void OnlineTranscriptionRequest::validate(int statusCode) {
    if (statusCode >= 200 && statusCode <= 299) {
        return;
    }
    Error::Kind kind = Error::Kind::rejectedRequest;
    if (statusCode >= 300 && statusCode <= 399) {
        kind = Error::Kind::redirectRefused;
    } else if (statusCode == 401 || statusCode == 403) {
        kind = Error::Kind::authentication;
    } else if (statusCode == 408 || statusCode == 504) {
        kind = Error::Kind::timedOut;
    } else if (statusCode == 413) {
        kind = Error::Kind::audioTooLarge;
    } else if (statusCode == 429) {
        kind = Error::Kind::rateLimited;
    } else if (statusCode >= 500 && statusCode <= 599) {
        kind = Error::Kind::serverFailure;
    }
    throw Error(kind);
}

std::string OnlineTranscriptionRequest::transcript(std::span<const std::uint8_t> body,
                                                   OnlineTranscriptionProvider provider) {
    if (body.size() > kMaximumResponseBytes) {
        throw Error(Error::Kind::invalidResponse);
    }
    const auto textMember = [](const Json& object) -> std::string {
        if (!object.is_object()) {
            throw Error(Error::Kind::invalidResponse);
        }
        const auto text = object.find("text");
        if (text == object.end() || !text->is_string()) {
            throw Error(Error::Kind::invalidResponse);
        }
        return text->get<std::string>();
    };
    Json json;
    try {
        json = parseJsonText(
            std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    } catch (const std::exception&) {
        throw Error(Error::Kind::invalidResponse);
    }
    std::string text;
    if (provider == OnlineTranscriptionProvider::openAICompatible) {
        text = textMember(json);
    } else {
        if (!json.is_object()) {
            throw Error(Error::Kind::invalidResponse);
        }
        const auto phrases = json.find("combinedPhrases");
        if (phrases == json.end() || !phrases->is_array()) {
            throw Error(Error::Kind::invalidResponse);
        }
        std::vector<std::string> pieces;
        for (const Json& phrase : *phrases) {
            pieces.push_back(textMember(phrase));
        }
        text = joined(pieces, " ");
    }
    // The text is typed into whatever has the focus, a terminal too: nothing in it may act
    // there as a control.
    return text::trimmed(text::withoutControlCharacters(text));
}

} // namespace orlune
