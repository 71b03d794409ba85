#pragma once

#include "Core/Net/URL.hpp"
#include "Core/Net/URLRequest.hpp"
#include "Core/Transcription/OnlineTranscriptionConfiguration.hpp"
#include "Core/Transcription/OnlineTranscriptionProvider.hpp"
#include "OrluneSpeech/Online/OnlineAudioFile.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orlune {

// The wire format of one online transcription exchange: the multipart upload of one audio file
// in the OpenAI-compatible or the Azure MAI form, the meaning of the answer's status, and the
// transcript in its body. Pure functions; any thread. They throw OnlineTranscriptionError.
class OnlineTranscriptionRequest {
public:
    // Answers longer than this are refused without being decoded.
    static constexpr std::size_t kMaximumResponseBytes = 4'000'000;
    // At most this many of the user's phrases are sent.
    static constexpr std::size_t kMaximumPhrases = 100;

    // A multipart/form-data body being built: every part starts with "--" and the boundary and
    // ends with CRLF. Names and values are inserted as they are, so a CR or LF in one (which
    // would let it start a part or a header of its own) is refused with invalidConfiguration
    // and a log line naming the field, never its value.
    class MultipartBody {
    public:
        explicit MultipartBody(std::string boundary)
            : boundary_(std::move(boundary)) {}

        // "Orlune-" and a new random UUID: 43 characters, new for every request.
        static std::string makeBoundary();

        const std::string& boundary() const { return boundary_; }
        std::vector<std::uint8_t>& bytes() { return bytes_; }
        // The Content-Type header value that names the boundary.
        std::string contentType() const;

        // One text part.
        void appendFormField(std::string_view name, std::string_view value);
        // One file part named "recording.<extension>" with the file's MIME type and bytes.
        void appendFormFile(std::string_view name, const OnlineAudioFile& audio);
        void appendUTF8(std::string_view text);
        // The closing delimiter, "--", the boundary, "--", CRLF.
        void close();

    private:
        std::string boundary_;
        std::vector<std::uint8_t> bytes_;
    };

    OnlineTranscriptionRequest() = delete;

    // The complete request (POST, the configuration's time-out, key header, Content-Type,
    // Accept, body) for one file. `apiKey` is inserted unchanged: the caller refused an empty
    // key and one with white space. `language` may be empty; `phrases` may be empty: a line
    // break in one is sent as a space, a phrase that is then blank or not UTF-8 is left out
    // (never failing the request), and only the first kMaximumPhrases of the rest are sent.
    // Throws invalidConfiguration (a validation message, no endpoint, a setting with a line
    // break) or unsupportedAudio (Azure MAI with a format other than wav, mp3 or flac).
    static URLRequest make(const OnlineTranscriptionConfiguration& configuration,
                           const std::string& apiKey, const OnlineAudioFile& audio,
                           std::string_view language, const std::vector<std::string>& phrases);

    // Returns for 200...299; throws the error the status stands for otherwise.
    static void validate(int statusCode);

    // The trimmed transcript in an answer body, without control characters
    // (text::withoutControlCharacters); invalidResponse for a body above kMaximumResponseBytes
    // or one that does not decode. An empty transcript is returned too.
    static std::string transcript(std::span<const std::uint8_t> body,
                                  OnlineTranscriptionProvider provider);

    // The OpenAI-compatible transcription URL: the endpoint, with "audio/transcriptions"
    // appended to its path unless it already ends so.
    static URL openAIURL(const URL& endpoint);
    // The Azure MAI transcription URL: "speechtotext/transcriptions:transcribe" appended to the
    // endpoint's path unless it already ends so, and "api-version" as the only query item.
    // None when the result is not a URL.
    static std::optional<URL> maiURL(const URL& endpoint, std::string_view apiVersion);
    // The "language" value for a language or locale identifier: the first piece between
    // hyphens ("en-US" gives "en"); none for an empty identifier or hyphens only.
    static std::optional<std::string> languageCode(std::string_view language);
};

} // namespace orlune
