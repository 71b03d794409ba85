#pragma once

#include "OrluneSpeech/Streaming/StreamingSpeechModel.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orlune {

// Where the speech runtime's export of a catalogue model comes from and what it is made of.
// Only Nemotron Streaming at its 560 ms chunk setting has one: the runtime's model hub holds it
// as a streaming NeMo transducer in four files (int8 encoder, decoder and joiner, and the token
// table). Its documentation states no file sizes or digests, so each file's size and SHA-256 are
// the ones the hub reports on the first download, kept in the folder's marker and checked on
// every later load. Parakeet Unified is exported only at the 240, 560 and 1120 ms settings, not
// at the catalogue's 320 ms one, so it has none. A plain value.
struct SherpaOnnxModelExport {
    // "https://huggingface.co": scheme, host and optional port of the model hub.
    std::string host;
    // The hub repository ("owner/name").
    std::string repository;
    // What the download URLs ask for: a branch (the first file's answer then fixes the commit
    // for the rest) or a 40-digit commit.
    std::string revision;
    // The encoder, decoder, joiner and token table, in that order (requiredFiles of the model).
    std::vector<std::string> files;
    // The most any one file may be; larger is refused as it arrives.
    std::int64_t fileLimitBytes = 0;

    static constexpr const char* kHost = "https://huggingface.co";

    // The export of `model`, or none.
    static std::optional<SherpaOnnxModelExport> of(StreamingSpeechModel model);
    // Why `model` cannot run on the runtime, in words a user can read; none when it can.
    static std::optional<std::string> unavailableReason(StreamingSpeechModel model);

    const std::string& encoder() const { return files.at(0); }
    const std::string& decoder() const { return files.at(1); }
    const std::string& joiner() const { return files.at(2); }
    const std::string& tokens() const { return files.at(3); }

    // host + "/" + repository + "/resolve/" + atRevision + "/" + name.
    std::string url(const std::string& name, const std::string& atRevision) const;
    // Whether `revision` is a commit (40 hexadecimal digits).
    bool pinsRevision() const;

    bool operator==(const SherpaOnnxModelExport&) const = default;
};

} // namespace orlune
