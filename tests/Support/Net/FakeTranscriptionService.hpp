#pragma once

#include "tests/Support/Net/LoopbackHTTPServer.hpp"

#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orlune::testsupport {

// One part of a multipart upload.
struct ReceivedPart {
    std::string filename;
    std::string contentType;
    std::string content;
};

// One upload as the fake service received it.
struct ReceivedUpload {
    std::string path;
    std::string query;
    std::string contentType;
    std::string authorization;
    std::string subscriptionKey;
    std::string accept;
    // The body byte for byte; empty when the server parsed a multipart body itself (the
    // loopback server's library hands over the raw bytes of other types only).
    std::string body;
    // The parts by name, in either case.
    std::map<std::string, ReceivedPart> parts;
};

// What the fake service answers one upload with.
struct Reply {
    int status = 200;
    std::string body = R"({"text":""})";
    std::string location;
};

// A transcription service on a loopback port: it takes POSTs to any path, keeps every upload
// and answers them from a script (the last reply repeats). It can hold uploads until released,
// for tests that cancel while a request is in flight.
class FakeTranscriptionService {
public:
    explicit FakeTranscriptionService(std::vector<Reply> replies = {Reply{}});
    // Releases held uploads first, so the server's workers can end.
    ~FakeTranscriptionService();

    std::string url(const std::string& path) const { return server_->url(path); }
    std::vector<ReceivedUpload> uploads() const;
    std::size_t count() const;
    // Uploads that arrive from now on wait until release().
    void hold();
    void release();
    // How many uploads are waiting in hold.
    std::size_t held() const;

private:
    mutable std::mutex lock_;
    std::condition_variable released_;
    std::vector<Reply> replies_;
    std::vector<ReceivedUpload> uploads_;
    bool holding_ = false;
    std::size_t waiting_ = 0;
    std::unique_ptr<LoopbackHTTPServer> server_;
};

// The parts of a multipart body whose Content-Type names its boundary.
std::map<std::string, ReceivedPart> multipartParts(const std::string& body,
                                                   const std::string& contentType);

// The body with every occurrence of the boundary named in `contentType` replaced by "B".
std::string withPlainBoundary(std::string body, const std::string& contentType);

} // namespace orlune::testsupport
