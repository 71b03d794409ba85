#pragma once

// What the Moonshine tests share: a small model whose files the loopback host serves, a model
// folder in a scratch data folder, and the fake library.

#include "Core/Base/Sha256.hpp"
#include "OrluneSpeech/Moonshine/MoonshineModelFiles.hpp"
#include "OrluneSpeech/Moonshine/MoonshineModelManifest.hpp"
#include "OrluneSpeech/Moonshine/MoonshineSharedLibrary.hpp"
#include "tests/Support/Files/TempDirectory.hpp"
#include "tests/Support/Moonshine/FakeMoonshineControls.hpp"
#include "tests/Support/Net/LoopbackHTTPServer.hpp"

#include <atomic>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace orlune::testsupport {

inline const std::filesystem::path kFakeMoonshine = ORLUNE_FAKE_MOONSHINE;
inline constexpr const char* kCommit = "c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00";

// The model's eight names with small sizes; decoder_kv.ort spans two download pieces.
inline MoonshineModelManifest fixtureManifest(const std::string& host) {
    MoonshineModelManifest manifest = MoonshineModelManifest::standard();
    manifest.host = host;
    const std::map<std::string, std::int64_t> sizes{
        {"adapter.ort", 3000},         {"cross_kv.ort", 2500},      {"decoder_kv.ort", 1048586},
        {"encoder.ort", 4000},         {"frontend.model.ort", 100}, {"frontend.weights.ort", 500},
        {"streaming_config.json", 64}, {"tokenizer.bin", 200}};
    for (auto& file : manifest.files) {
        file.size = sizes.at(file.name);
    }
    return manifest;
}

// The bytes of a fixture file.
inline std::string fixtureBytes(const std::string& name, std::int64_t size) {
    std::string out(static_cast<std::size_t>(size), '\0');
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<char>((i * 31 + name.size() * 7 + name[i % name.size()]) & 0xFF);
    }
    return out;
}

// Writes a complete model (files and marker) into `folder`, as an install leaves it.
inline void installFixture(const std::filesystem::path& folder,
                           const MoonshineModelManifest& manifest) {
    std::filesystem::create_directories(folder);
    MoonshineModelMarker marker;
    marker.revision = kCommit;
    for (const auto& file : manifest.files) {
        const std::string bytes = fixtureBytes(file.name, file.size);
        std::ofstream(folder / file.name, std::ios::binary) << bytes;
        marker.digests[file.name] = sha256Hex(bytes);
    }
    MoonshineModelFiles::writeMarker(folder, manifest, marker);
}

// A loopback model host serving the fixture files under the repository's paths, with the
// commit and each file's digest in its answers unless a test says otherwise.
class FixtureModelHost {
public:
    struct Behaviour {
        std::map<std::string, int> status;
        // Bytes added to (or taken from) a file's body.
        std::map<std::string, int> sizeDelta;
        // The digest the host reports for a file instead of the right one ("" reports none).
        std::map<std::string, std::string> reportedDigest;
        bool reportDigests = true;
        bool reportCommit = true;
        // Called on the server's thread with each requested file's name, before it answers.
        std::function<void(const std::string&)> onRequest;
    };

    FixtureModelHost()
        : server_([this](httplib::Server& server) {
            server.Get(
                R"(/moonshine-ai/moonshine-voice-assets/resolve/([^/]+)/model/medium-streaming-en/quantized_26_08_21/([^/]+))",
                [this](const httplib::Request& request, httplib::Response& response) {
                    answer(request, response);
                });
        }) {}

    MoonshineModelManifest manifest() const { return fixtureManifest(server_.url("")); }

    Behaviour& behaviour() { return behaviour_; }
    int requests() const { return requests_.load(); }
    // The revisions the requests asked for, in order.
    std::vector<std::string> revisions() const {
        std::lock_guard guard(lock_);
        return revisions_;
    }

private:
    void answer(const httplib::Request& request, httplib::Response& response) {
        ++requests_;
        const std::string revision = request.matches[1];
        const std::string name = request.matches[2];
        {
            std::lock_guard guard(lock_);
            revisions_.push_back(revision);
        }
        if (behaviour_.onRequest) {
            behaviour_.onRequest(name);
        }
        const MoonshineModelManifest files = manifest();
        const auto file = std::find_if(files.files.begin(), files.files.end(),
                                       [&name](const auto& f) { return f.name == name; });
        if (file == files.files.end()) {
            response.status = 404;
            return;
        }
        const auto status = behaviour_.status.find(name);
        if (status != behaviour_.status.end()) {
            response.status = status->second;
            response.set_content("refused", "text/plain");
            return;
        }
        std::string body = fixtureBytes(name, file->size);
        std::string digest = sha256Hex(body);
        if (const auto delta = behaviour_.sizeDelta.find(name);
            delta != behaviour_.sizeDelta.end()) {
            body.resize(static_cast<std::size_t>(static_cast<int>(body.size()) + delta->second),
                        'x');
        }
        if (const auto reported = behaviour_.reportedDigest.find(name);
            reported != behaviour_.reportedDigest.end()) {
            digest = reported->second;
        }
        if (behaviour_.reportDigests && !digest.empty()) {
            response.set_header("ETag", "\"" + digest + "\"");
        }
        if (behaviour_.reportCommit) {
            response.set_header("X-Repo-Commit", kCommit);
        }
        response.set_content(body, "application/octet-stream");
    }

    Behaviour behaviour_;
    std::atomic<int> requests_{0};
    mutable std::mutex lock_;
    std::vector<std::string> revisions_;
    LoopbackHTTPServer server_;
};

} // namespace orlune::testsupport
