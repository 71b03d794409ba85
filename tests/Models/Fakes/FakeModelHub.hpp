#pragma once

#include "Core/Base/Sha256.hpp"
#include "Core/Json/Json.hpp"
#include "Models/Download/ModelHubDownloader.hpp"
#include "tests/Support/Net/LoopbackHTTPServer.hpp"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orlune::testsupport {

// A model hub on a TLS loopback server, speaking the three requests a download makes: the
// revision's file list, a file at a commit (large-file entries redirect, relatively, to
// "/cdn/<name>"), and the redirected file. What it lists can differ from what it serves.
class FakeModelHub {
public:
    struct File {
        std::string name;
        std::string bytes;
        // Kept in large-file storage: listed with its SHA-256, served through a redirect.
        bool lfs = false;
        // What the list says instead of the truth.
        std::optional<std::string> listedSha256;
        std::optional<std::int64_t> listedSize;
    };

    static constexpr const char* commit = "0123456789abcdef0123456789abcdef01234567";

    explicit FakeModelHub(std::vector<File> files,
                          std::string repoID = "mlx-community/Qwen3-0.6B-4bit")
        : files_(std::move(files))
        , repoID_(std::move(repoID)) {}
    ~FakeModelHub() { released = true; }

    // A handler consulted before the standard ones; true when it answered.
    std::function<bool(const httplib::Request&, httplib::Response&)> intercept;
    // Serving this file sends a first piece, then waits for `released` (or the client to go).
    std::optional<std::string> stallingFile;
    std::atomic<bool> released{false};
    std::atomic<bool> stalled{false};
    std::atomic<bool> clientGone{false};

    // The downloader's configuration for this hub.
    ModelHubDownloader::Configuration configuration() const {
        ModelHubDownloader::Configuration c;
        c.endpoint = server_.url("");
        c.loopbackCertificateAuthorityPEM =
            server_.trustingConfiguration().loopbackCertificateAuthorityPEM;
        c.timeoutSeconds = 10;
        return c;
    }
    std::string url(std::string_view path) const { return server_.url(path); }
    // Every path asked for, in order.
    std::vector<std::string> requests() const {
        const std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void note(const httplib::Request& request) {
        const std::lock_guard lock(mutex_);
        requests_.push_back(request.path);
    }
    const File* find(const std::string& name) const {
        for (const File& f : files_) {
            if (f.name == name) {
                return &f;
            }
        }
        return nullptr;
    }

    std::string listing() const {
        Json siblings = Json::array();
        for (const File& f : files_) {
            Json entry = {{"rfilename", f.name}, {"size", f.listedSize.value_or(f.bytes.size())}};
            if (f.lfs) {
                entry["lfs"] = {{"sha256", f.listedSha256.value_or(sha256Hex(f.bytes))},
                                {"size", f.listedSize.value_or(f.bytes.size())},
                                {"pointerSize", 134}};
            }
            siblings.push_back(entry);
        }
        return Json{{"id", repoID_}, {"sha", commit}, {"siblings", siblings}}.dump();
    }

    void serve(const File& file, httplib::Response& res) {
        if (stallingFile != file.name) {
            res.set_content(file.bytes, "application/octet-stream");
            return;
        }
        res.set_chunked_content_provider(
            "application/octet-stream", [this, &file](size_t, httplib::DataSink& sink) {
                if (!sink.write(file.bytes.data(), file.bytes.size() / 4)) {
                    return false;
                }
                stalled = true;
                // A byte now and then, so that a client that went away is noticed.
                while (!released) {
                    if (!sink.write("w", 1)) {
                        clientGone = true;
                        return false;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                return false;
            });
    }

    void routes(httplib::Server& s) {
        s.Get(R"(/api/models/([^/]+/[^/]+)/revision/main)",
              [this](const httplib::Request& req, httplib::Response& res) {
                  note(req);
                  if (intercept && intercept(req, res)) {
                      return;
                  }
                  if (req.matches[1] != repoID_ || req.get_param_value("blobs") != "true") {
                      res.status = 404;
                      return;
                  }
                  res.set_content(listing(), "application/json");
              });
        s.Get(R"(/([^/]+/[^/]+)/resolve/([0-9a-f]{40})/([^/]+))",
              [this](const httplib::Request& req, httplib::Response& res) {
                  note(req);
                  if (intercept && intercept(req, res)) {
                      return;
                  }
                  const File* file = find(req.matches[3]);
                  if (req.matches[1] != repoID_ || req.matches[2] != commit || file == nullptr) {
                      res.status = 404;
                      return;
                  }
                  if (file->lfs) {
                      res.status = 302;
                      res.set_header("Location", "/cdn/" + file->name + "?signature=abc");
                      res.set_content("Found. Redirecting", "text/plain");
                      return;
                  }
                  serve(*file, res);
              });
        s.Get(R"(/cdn/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
            note(req);
            if (intercept && intercept(req, res)) {
                return;
            }
            const File* file = find(req.matches[1]);
            if (file == nullptr) {
                res.status = 404;
                return;
            }
            serve(*file, res);
        });
    }

    std::vector<File> files_;
    std::string repoID_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    LoopbackHTTPServer server_{[this](httplib::Server& s) { routes(s); },
                               {LoopbackHTTPServer::Scheme::https}};
};

} // namespace orlune::testsupport
