/*
 * Records each POST and answers it from a script, and can park the answers while a test acts on
 * requests in flight. The handler runs on the loopback server's worker threads: it builds a
 * ReceivedUpload, picks the reply, stores the upload and waits until holding_ is false, with lock_
 * guarding the state it shares with the test's thread. multipartParts splits bodies that arrive as
 * raw bytes, and withPlainBoundary evens out boundaries that differ between otherwise equal
 * bodies.
 */
#include "tests/Support/Net/FakeTranscriptionService.hpp"

#include <algorithm>

namespace orlune::testsupport {

FakeTranscriptionService::FakeTranscriptionService(std::vector<Reply> replies)
    : replies_(std::move(replies)) {
    server_ = std::make_unique<LoopbackHTTPServer>([this](httplib::Server& s) {
        s.set_payload_max_length(512u * 1024u * 1024u);
        s.Post(".*", [this](const httplib::Request& req, httplib::Response& res,
                            const httplib::ContentReader& content) {
            ReceivedUpload upload;
            // X-Orlune-Content-Type wins as the recorded type, while is_multipart_form_data()
            // below goes by the real Content-Type. A multipart body announced only in the former
            // thus arrives raw and is split by multipartParts.
            upload.contentType = req.has_header("X-Orlune-Content-Type")
                                     ? req.get_header_value("X-Orlune-Content-Type")
                                     : req.get_header_value("Content-Type");
            if (req.is_multipart_form_data()) {
                // Carries the current part from the header callback to the data callback, which
                // may run several times for one part. A repeated name starts its entry afresh.
                std::string name;
                content(
                    [&](const httplib::MultipartFormData& header) {
                        name = header.name;
                        upload.parts[name] = {header.filename, header.content_type, {}};
                        return true;
                    },
                    [&](const char* data, std::size_t length) {
                        upload.parts[name].content.append(data, length);
                        return true;
                    });
            } else {
                content([&upload](const char* data, std::size_t length) {
                    upload.body.append(data, length);
                    return true;
                });
                upload.parts = multipartParts(upload.body, upload.contentType);
            }
            upload.path = req.path;
            // httplib keeps params decoded and sorted by name, so "?b=2&a=1" is recorded as
            // "a=1&b=2".
            for (const auto& [name, value] : req.params) {
                upload.query += (upload.query.empty() ? "" : "&") + name + "=" + value;
            }
            upload.authorization = req.get_header_value("Authorization");
            upload.subscriptionKey = req.get_header_value("Ocp-Apim-Subscription-Key");
            upload.accept = req.get_header_value("Accept");
            Reply reply;
            {
                std::unique_lock guard(lock_);
                // The size before push_back is this upload's zero-based number: with two replies,
                // uploads 0, 1 and 2 get replies 0, 1 and 1. The script needs at least one reply.
                const std::size_t index = std::min(uploads_.size(), replies_.size() - 1);
                reply = replies_[index];
                uploads_.push_back(std::move(upload));
                ++waiting_;
                // The upload is stored before this wait, so count() and uploads() already include
                // held ones. Waiting gives up lock_, which lets those calls and release() go
                // through.
                released_.wait(guard, [this] { return !holding_; });
                --waiting_;
            }
            res.status = reply.status;
            if (!reply.location.empty()) {
                res.set_header("Location", reply.location);
            }
            res.set_content(reply.body, "application/json");
        });
    });
}

// server_ is the last member declared and so the first destroyed, while the lock and condition its
// handlers use still exist. A handler still held at that point would keep its worker from ending.
FakeTranscriptionService::~FakeTranscriptionService() {
    release();
}

std::vector<ReceivedUpload> FakeTranscriptionService::uploads() const {
    std::lock_guard guard(lock_);
    return uploads_;
}

std::size_t FakeTranscriptionService::count() const {
    std::lock_guard guard(lock_);
    return uploads_.size();
}

void FakeTranscriptionService::hold() {
    std::lock_guard guard(lock_);
    holding_ = true;
}

void FakeTranscriptionService::release() {
    {
        std::lock_guard guard(lock_);
        holding_ = false;
    }
    released_.notify_all();
}

std::size_t FakeTranscriptionService::held() const {
    std::lock_guard guard(lock_);
    // Handlers lower waiting_ only once they wake, so after release() it can lag behind; holding_
    // decides at once.
    return holding_ ? waiting_ : 0;
}

std::map<std::string, ReceivedPart> multipartParts(const std::string& body,
                                                   const std::string& contentType) {
    std::map<std::string, ReceivedPart> parts;
    const auto at = contentType.find("boundary=");
    if (at == std::string::npos) {
        return parts;
    }
    const std::string delimiter = "--" + contentType.substr(at + 9);
    std::size_t pos = body.find(delimiter);
    while (pos != std::string::npos) {
        const std::size_t start = pos + delimiter.size();
        // Two dashes right after the delimiter mark the closing one, so no part follows.
        if (body.compare(start, 2, "--") == 0) {
            break;
        }
        const std::size_t headEnd = body.find("\r\n\r\n", start);
        // The line break before a delimiter belongs to the delimiter, not to the content, so it is
        // part of the search.
        const std::size_t next = body.find("\r\n" + delimiter, start);
        if (headEnd == std::string::npos || next == std::string::npos) {
            break;
        }
        const std::string head = body.substr(start, headEnd - start);
        const auto field = [&head](const std::string& key) {
            const auto from = head.find(key + "=\"");
            if (from == std::string::npos) {
                return std::string();
            }
            const auto begin = from + key.size() + 2;
            return head.substr(begin, head.find('"', begin) - begin);
        };
        ReceivedPart part;
        part.filename = field("filename");
        const auto type = head.find("Content-Type: ");
        if (type != std::string::npos) {
            // When this is the last header, find gives npos and the huge count is cut off at the
            // end of head.
            part.contentType = head.substr(type + 14, head.find("\r\n", type) - type - 14);
        }
        part.content = body.substr(headEnd + 4, next - headEnd - 4);
        parts[field("name")] = std::move(part);
        // Skips the line break so that pos is again at the dashes of a delimiter, as at the loop's
        // start.
        pos = next + 2;
    }
    return parts;
}

std::string withPlainBoundary(std::string body, const std::string& contentType) {
    const std::string marker = "boundary=";
    const auto at = contentType.find(marker);
    if (at == std::string::npos) {
        return body;
    }
    const std::string boundary = contentType.substr(at + marker.size());
    // The search resumes just past the one-character "B". With boundary "xyz", "--xyz--" becomes
    // "--B--".
    for (auto pos = body.find(boundary); pos != std::string::npos;
         pos = body.find(boundary, pos + 1)) {
        body.replace(pos, boundary.size(), "B");
    }
    return body;
}

} // namespace orlune::testsupport
