#pragma once

#include "OrluneSpeech/Streaming/StreamingSpeechModel.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orlune {

// Where the speech runtime's export of a catalogue model comes from and what it is made of.
// The runtime's model hub holds, for the catalogue:
// - Nemotron Streaming at its 560 ms chunk setting, as a streaming NeMo transducer (int8
//   encoder, decoder and joiner, and the token table), which the online recognizer runs;
// - Parakeet Unified (nvidia/parakeet-unified-en-0.6b) as its non-streaming int8 export, an
//   offline NeMo transducer in the same four files, which the offline recognizer reads whole:
//   its streaming exports exist only at the 240, 560 and 1120 ms settings, not at the
//   catalogue's 320 ms one;
// - no export of Moonshine v2 Medium (the library maker's streaming model): the runtime's
//   Moonshine configuration reads the first generation's Base English model instead
//   (preprocessor, encoder, uncached and cached decoders, token table), which stands in for it
//   where the Moonshine library is absent.
// The documentation states no file sizes or digests, so each file's size and SHA-256 are the
// ones the hub reports on the first download, kept in the folder's marker and checked on every
// later load. A plain value.
struct SherpaOnnxModelExport {
    // How the runtime reads the files, which also fixes their order in `files`.
    enum class Layout {
        // Encoder, decoder, joiner, token table: the online recognizer's NeMo transducer.
        streamingTransducer,
        // Encoder, decoder, joiner, token table: the offline recognizer's NeMo transducer
        // (Parakeet, RNN-T or TDT).
        offlineTransducer,
        // Preprocessor, encoder, uncached decoder, cached decoder, token table: the offline
        // recognizer's Moonshine configuration.
        moonshine,
    };

    Layout layout = Layout::streamingTransducer;
    // "https://huggingface.co": scheme, host and optional port of the model hub.
    std::string host;
    // The hub repository ("owner/name").
    std::string repository;
    // What the download URLs ask for: a branch (the first file's answer then fixes the commit
    // for the rest) or a 40-digit commit.
    std::string revision;
    // The layout's files, in its order.
    std::vector<std::string> files;
    // The most any one file may be; larger is refused as it arrives.
    std::int64_t fileLimitBytes = 0;
    // About what the whole export takes (decimal bytes): the denominator of download progress
    // and the size the free-space check and the settings go by.
    std::int64_t downloadBytes = 0;

    static constexpr const char* kHost = "https://huggingface.co";

    // The export of `model`, or none.
    static std::optional<SherpaOnnxModelExport> of(StreamingSpeechModel model);
    // The Moonshine model the runtime's Moonshine configuration reads.
    static SherpaOnnxModelExport moonshine();
    // Why `model` cannot run on the runtime, in words a user can read; none when it can.
    static std::optional<std::string> unavailableReason(StreamingSpeechModel model);

    // The two transducer layouts.
    const std::string& encoder() const { return files.at(0); }
    const std::string& decoder() const { return files.at(1); }
    const std::string& joiner() const { return files.at(2); }
    // The Moonshine layout.
    const std::string& preprocessor() const { return files.at(0); }
    const std::string& moonshineEncoder() const { return files.at(1); }
    const std::string& uncachedDecoder() const { return files.at(2); }
    const std::string& cachedDecoder() const { return files.at(3); }
    // Every layout's last file.
    const std::string& tokens() const { return files.back(); }
    // The offline recognizer reads this export (it decodes whole utterances).
    bool isOffline() const { return layout != Layout::streamingTransducer; }

    // host + "/" + repository + "/resolve/" + atRevision + "/" + name.
    std::string url(const std::string& name, const std::string& atRevision) const;
    // Whether `revision` is a commit (40 hexadecimal digits).
    bool pinsRevision() const;

    bool operator==(const SherpaOnnxModelExport&) const = default;
};

} // namespace orlune
