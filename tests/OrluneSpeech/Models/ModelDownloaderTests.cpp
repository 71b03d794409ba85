// The model downloader against a loopback host: bytes to a file in pieces, the host's digest
// and revision, wrong sizes, refused schemes and redirects, links and cancellation.

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/RunLoopExecutor.hpp"
#include "Core/Base/Sha256.hpp"
#include "Core/Net/URLError.hpp"
#include "OrluneSpeech/Models/ModelDownloader.hpp"
#include "tests/Support/Files/TempDirectory.hpp"
#include "tests/Support/Net/LoopbackHTTPServer.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <iterator>

namespace orlune {
namespace {

using Failure = ModelDownloader::Failure;
using testsupport::LoopbackHTTPServer;

// Fills a buffer with a pattern that can be computed again, so a test needs no sample file. Since
// i * 7 alone repeats after 256 bytes, the i / 251 term shifts it: byte 0 is 0, while byte 256 is
// (1792 + 1) & 0xFF = 1. Without that shift, blocks of 256 bytes would be alike and a block
// written in the wrong place could go unnoticed.
std::string bytes(std::size_t n) {
    std::string out(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    return out;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string, so an empty result does not tell a missing file from an empty one.
std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

ModelDownloader::Options loopback() {
    ModelDownloader::Options options;
    options.allowLoopbackPlainHTTPForTesting = true;
    return options;
}

// After fetch() either result or error is set, not both. The progress counts stay in the order in
// which they were reported, also for a run that failed.
struct Fetched {
    std::optional<ModelDownloader::Result> result;
    std::exception_ptr error;
    std::vector<std::int64_t> progress;
};

// Runs one download to its end on a loop of its own, so a test can call it like a plain function.
// The loop is driven until the handle is done, which makes the later get() return or throw at
// once.
Fetched fetch(ModelDownloader& downloader, const std::string& url, const std::filesystem::path& to,
              std::int64_t expected) {
    Fetched run;
    // The handler holds its own share of the vector, so a copy of it that outlived this call would
    // still write to live memory.
    auto progress = std::make_shared<std::vector<std::int64_t>>();
    ModelDownloader::Request request{url, to, expected,
                                     [progress](std::int64_t n) { progress->push_back(n); }};
    RunLoopExecutor loop;
    Handle<ModelDownloader::Result> handle = spawn(loop, downloader.download(request));
    loop.runUntil([&handle] { return handle.done(); });
    // A failure comes out of get() as an exception. It is stored rather than passed on, because
    // most callers expect a failure and want to look at its kind.
    try {
        run.result = handle.get();
    } catch (...) {
        run.error = std::current_exception();
    }
    run.progress = *progress;
    return run;
}

// Throws the stored exception again, as that is the way to get its type back from an
// exception_ptr. Both a null pointer and an exception other than Failure give nullopt, so a test
// that names a kind fails in either case.
std::optional<Failure::Kind> kindOf(const std::exception_ptr& error) {
    try {
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const Failure& failure) {
        return failure.kind();
    } catch (...) {
    }
    return std::nullopt;
}

// GoogleTest builds the fixture anew for each test, so a test starts with its own scratch folder
// and no file at file_. folder_ has to be declared before file_, whose initialiser reads its path.
class ModelDownloaderTest : public ::testing::Test {
protected:
    testsupport::TempDirectory folder_{"model-downloader"};
    std::filesystem::path file_ = folder_.path() / "encoder.ort";
    ModelDownloader downloader_{loopback()};
};

TEST_F(ModelDownloaderTest, TheBodyArrivesInPiecesWithTheHostsDigestAndRevision) {
    // Two full pieces and a tail of 1000 bytes, so the last progress report below has to come from
    // a piece that is not full.
    const std::string body = bytes(2 * ModelDownloader::kPieceBytes + 1000);
    const std::string digest = sha256Hex(body);
    LoopbackHTTPServer host([&](httplib::Server& server) {
        server.Get("/file", [&](const httplib::Request& request, httplib::Response& response) {
            EXPECT_FALSE(request.has_header("Range"));
            EXPECT_FALSE(request.has_header("Authorization"));
            response.set_header("ETag", "\"" + digest + "\"");
            // The last run of letters is in capitals here and in lower case in the expected
            // revision: the downloader brings the commit to lower case before it returns it.
            response.set_header("X-Repo-Commit", "0123456789abcdef0123456789ABCDEF01234567");
            response.set_content(body, "application/octet-stream");
        });
    });
    const Fetched run =
        fetch(downloader_, host.url("/file"), file_, static_cast<std::int64_t>(body.size()));
    // ASSERT ends the test here when there is no result; the lines below dereference the optional.
    ASSERT_TRUE(run.result) << (run.error ? "failed" : "");
    EXPECT_EQ(run.result->bytes, static_cast<std::int64_t>(body.size()));
    EXPECT_EQ(run.result->sha256, digest);
    EXPECT_EQ(run.result->revision, "0123456789abcdef0123456789abcdef01234567");
    EXPECT_EQ(contents(file_), body);
    const auto piece = static_cast<std::int64_t>(ModelDownloader::kPieceBytes);
    EXPECT_EQ(run.progress, (std::vector<std::int64_t>{piece, 2 * piece,
                                                       static_cast<std::int64_t>(body.size())}));
}

TEST_F(ModelDownloaderTest, AWholeNumberOfPiecesReportsTheEndTwice) {
    const std::string body = bytes(ModelDownloader::kPieceBytes);
    LoopbackHTTPServer host([&](httplib::Server& server) {
        server.Get("/file", [&](const httplib::Request&, httplib::Response& response) {
            response.set_content(body, "application/octet-stream");
        });
    });
    const Fetched run =
        fetch(downloader_, host.url("/file"), file_, static_cast<std::int64_t>(body.size()));
    ASSERT_TRUE(run.result);
    // No digest from this host.
    EXPECT_EQ(run.result->sha256, std::nullopt);
    const auto piece = static_cast<std::int64_t>(ModelDownloader::kPieceBytes);
    // The full piece is reported once when it is complete and the count is reported again at the
    // end of the body. With nothing left over both are the same number, so a progress handler has
    // to accept a repeated value.
    EXPECT_EQ(run.progress, (std::vector<std::int64_t>{piece, piece}));
}

TEST_F(ModelDownloaderTest, WrongAnswersAndWrongSizesFail) {
    const std::string body = bytes(5000);
    LoopbackHTTPServer host([&](httplib::Server& server) {
        server.Get("/missing", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            response.set_content("not here", "text/plain");
        });
        server.Get("/partial", [&](const httplib::Request&, httplib::Response& response) {
            response.status = 206;
            response.set_content(body, "application/octet-stream");
        });
        server.Get("/file", [&](const httplib::Request&, httplib::Response& response) {
            response.set_content(body, "application/octet-stream");
        });
    });
    const Fetched missing = fetch(downloader_, host.url("/missing"), file_, 5000);
    EXPECT_EQ(kindOf(missing.error), Failure::Kind::badStatus);
    EXPECT_FALSE(std::filesystem::exists(file_));
    // The body has exactly the 5000 bytes asked for, so the status alone refuses it. 206 answers a
    // request for a range, and the downloader sends no Range header.
    EXPECT_EQ(kindOf(fetch(downloader_, host.url("/partial"), file_, 5000).error),
              Failure::Kind::badStatus);

    // The body is one byte longer than expected here and one byte shorter further down. Neither
    // run reports any progress, so a caller is not shown a count for a file it will not get.
    const Fetched longer = fetch(downloader_, host.url("/file"), file_, 4999);
    EXPECT_EQ(kindOf(longer.error), Failure::Kind::tooLarge);
    EXPECT_TRUE(longer.progress.empty());
    const Fetched shorter = fetch(downloader_, host.url("/file"), file_, 5001);
    EXPECT_EQ(kindOf(shorter.error), Failure::Kind::incomplete);
    EXPECT_TRUE(shorter.progress.empty());
}

// A file whose size is not known beforehand takes the size the host states, within a limit.
TEST_F(ModelDownloaderTest, ASizeFromTheHostIsTheLinkedSizeElseTheContentLengthWithinTheLimit) {
    const std::string body = bytes(3000);
    const std::string size = std::to_string(body.size());
    LoopbackHTTPServer host([&](httplib::Server& server) {
        server.Get("/file", [&](const httplib::Request&, httplib::Response& response) {
            response.set_content(body, "application/octet-stream");
        });
        server.Get("/linked", [&](const httplib::Request&, httplib::Response& response) {
            response.status = 302;
            response.set_header("Location", "/file");
            response.set_header("X-Linked-Size", size);
        });
        // The redirect promises 3010 bytes and the file behind it has 3000. Expecting incomplete
        // for this path shows that the linked size outranks the Content-Length of the final
        // answer.
        server.Get("/overstated", [&](const httplib::Request&, httplib::Response& response) {
            response.status = 302;
            response.set_header("Location", "/file");
            response.set_header("X-Linked-Size", std::to_string(body.size() + 10));
        });
        server.Get("/unstated", [&](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("application/octet-stream",
                                                  [&](std::size_t offset, httplib::DataSink& sink) {
                                                      // The provider is called again until it says done:
                                                      // the first call, at offset 0, writes the whole
                                                      // body, and the next one, at offset 3000, ends it. A
                                                      // chunked answer carries no Content-Length, so the
                                                      // host states no size and the download counts as
                                                      // incomplete although every byte was sent.
                                                      if (offset == 0) {
                                                          sink.write(body.data(), body.size());
                                                      } else {
                                                          sink.done();
                                                      }
                                                      return true;
                                                  });
        });
    });
    struct Case {
        const char* path;
        std::int64_t limit;
        std::optional<Failure::Kind> failure;
    };
    const Case cases[] = {
        {"/file", 1'000'000, std::nullopt},
        {"/linked", 1'000'000, std::nullopt},
        {"/file", 2999, Failure::Kind::tooLarge},
        {"/overstated", 1'000'000, Failure::Kind::incomplete},
        {"/unstated", 1'000'000, Failure::Kind::incomplete},
    };
    for (const Case& c : cases) {
        // Clears what the case before left, so that the content check cannot pass on an old file.
        std::filesystem::remove(file_);
        // The final true turns the expected size into an upper limit: /file passes with 1,000,000
        // for its 3000 bytes and fails with 2999. fetch() does not set this field, so the loop
        // below repeats its steps.
        ModelDownloader::Request request{host.url(c.path), file_, c.limit, {}, true};
        RunLoopExecutor loop;
        Handle<ModelDownloader::Result> handle = spawn(loop, downloader_.download(request));
        loop.runUntil([&handle] { return handle.done(); });
        std::exception_ptr error;
        try {
            const ModelDownloader::Result result = handle.get();
            EXPECT_EQ(result.bytes, static_cast<std::int64_t>(body.size())) << c.path;
            EXPECT_EQ(contents(file_), body) << c.path;
        } catch (...) {
            error = std::current_exception();
        }
        EXPECT_EQ(kindOf(error), c.failure) << c.path << " limit " << c.limit;
    }
}

TEST_F(ModelDownloaderTest, OnlyHttpsUnlessTheLoopbackTestSwitchIsOn) {
    // Atomic because the handlers add to it on the server's side while the test reads it.
    std::atomic<int> requests{0};
    LoopbackHTTPServer host([&](httplib::Server& server) {
        server.Get("/file", [&](const httplib::Request&, httplib::Response& response) {
            ++requests;
            response.set_content("x", "application/octet-stream");
        });
        server.Get("/elsewhere", [&](const httplib::Request&, httplib::Response& response) {
            ++requests;
            // This leads to the same port on the same machine, but by name and not as 127.0.0.1.
            // The lambda may refer to host inside its own initialiser because the port is read
            // when a request comes, after the constructor has finished.
            response.set_redirect("http://localhost:" + std::to_string(host.port()) + "/file");
        });
        server.Get("/loop", [&](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/loop");
        });
    });
    ModelDownloader production;
    EXPECT_FALSE(production.options().allowLoopbackPlainHTTPForTesting);
    EXPECT_EQ(kindOf(fetch(production, host.url("/file"), file_, 1).error),
              Failure::Kind::insecureURL);
    EXPECT_EQ(kindOf(fetch(production, "ftp://127.0.0.1/file", file_, 1).error),
              Failure::Kind::insecureURL);
    // A count of zero shows that the scheme is checked before anything is sent.
    EXPECT_EQ(requests, 0);

    // Even with the switch, plain http goes to 127.0.0.1 only.
    EXPECT_EQ(kindOf(fetch(downloader_, host.url("/elsewhere"), file_, 1).error),
              Failure::Kind::insecureURL);
    // The one request is the first hop. /file would have raised the count to 2, so the target of a
    // redirect is checked before it is asked for.
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(kindOf(fetch(downloader_, host.url("/loop"), file_, 1).error),
              Failure::Kind::tooManyRedirects);
}

TEST_F(ModelDownloaderTest, RedirectsAreFollowedAndTheirDigestKept) {
    const std::string body = bytes(3000);
    const std::string digest = sha256Hex(body);
    LoopbackHTTPServer host([&](httplib::Server& server) {
        server.Get("/resolve/file", [&](const httplib::Request&, httplib::Response& response) {
            // The right digest stands in this header alone. The other two are distractions: "0000"
            // is too short for a SHA-256, and the weak tag of the final answer is not hexadecimal.
            // A value taken from either would fail the comparison below.
            response.set_header("X-Linked-Etag", "\"" + digest + "\"");
            response.set_header("ETag", "\"0000\"");
            response.set_redirect("/cdn/file");
        });
        server.Get("/cdn/file", [&](const httplib::Request&, httplib::Response& response) {
            response.set_header("ETag", "W/\"not-a-digest\"");
            response.set_content(body, "application/octet-stream");
        });
    });
    const Fetched run = fetch(downloader_, host.url("/resolve/file"), file_, 3000);
    ASSERT_TRUE(run.result);
    EXPECT_EQ(run.result->sha256, digest);
    EXPECT_EQ(contents(file_), body);
}

// The file is made anew and renamed into place: a symbolic or a hard link at the destination is
// replaced, and what it led to keeps its bytes.
TEST_F(ModelDownloaderTest, ALinkAtTheDestinationIsReplacedNotWrittenThrough) {
    LoopbackHTTPServer host([&](httplib::Server& server) {
        server.Get("/file", [&](const httplib::Request&, httplib::Response& response) {
            response.set_content("fresh", "application/octet-stream");
        });
    });
    const auto victim = folder_.path() / "victim";
    for (const bool hard : {false, true}) {
        // From the second round on, the file of the first is in the way, and creating a link fails
        // when the name is taken. Removing a symbolic link takes away the link and not its target.
        std::filesystem::remove(file_);
        // The stream is a temporary, closed at the end of this statement, so the bytes are in the
        // file before a link to it is made.
        std::ofstream(victim, std::ios::trunc) << "keep me";
        if (hard) {
            std::filesystem::create_hard_link(victim, file_);
        } else {
            std::filesystem::create_symlink(victim, file_);
        }
        const Fetched run = fetch(downloader_, host.url("/file"), file_, 5);
        EXPECT_TRUE(run.result.has_value()) << hard;
        EXPECT_EQ(contents(victim), "keep me") << hard;
        // symlink_status looks at the entry itself. status would follow a symbolic link and report
        // a regular file for it too.
        EXPECT_EQ(std::filesystem::symlink_status(file_).type(),
                  std::filesystem::file_type::regular)
            << hard;
        EXPECT_EQ(contents(file_), "fresh") << hard;
        // A file written through the hard link would still share its data with victim and count 2.
        EXPECT_EQ(std::filesystem::hard_link_count(file_), 1u) << hard;
    }
}

// A download that fails leaves the destination as it was and nothing beside it.
TEST_F(ModelDownloaderTest, AFailedDownloadLeavesTheOldFileAndNoTemporaryOne) {
    LoopbackHTTPServer host([&](httplib::Server& server) {
        server.Get("/file", [&](const httplib::Request&, httplib::Response& response) {
            response.set_content("too long for it", "application/octet-stream");
        });
    });
    std::ofstream(file_) << "old";
    // The body has 15 bytes: too many for 5 and too few for 50. The two failures run one after the
    // other over the same old file, which has to survive both.
    EXPECT_EQ(kindOf(fetch(downloader_, host.url("/file"), file_, 5).error),
              Failure::Kind::tooLarge);
    EXPECT_EQ(kindOf(fetch(downloader_, host.url("/file"), file_, 50).error),
              Failure::Kind::incomplete);
    EXPECT_EQ(contents(file_), "old");
    // Listing the whole folder finds a leftover file whatever name it was given.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"encoder.ort"});
}

TEST_F(ModelDownloaderTest, CancellingStopsTheTransfer) {
    // Locals are destroyed in reverse order, so host goes before the lock, the loop and the handle
    // that its handler refers to. Declaring host earlier would let the handler outlive them.
    std::mutex lock;
    std::condition_variable released;
    bool done = false;
    RunLoopExecutor loop;
    Handle<ModelDownloader::Result> handle;
    LoopbackHTTPServer host([&](httplib::Server& server) {
        server.Get("/slow", [&](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(
                10'000'000, "application/octet-stream",
                [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    // The cancel is posted and not called from the server's side. The loop runs it
                    // inside runUntil below, by which time handle has been assigned.
                    if (offset == 0) {
                        const std::string first = bytes(2 * ModelDownloader::kPieceBytes);
                        sink.write(first.data(), first.size());
                        // Enough arrived to be a transfer under way: the user cancels now.
                        loop.post([&handle] { handle.cancel(); });
                        return true;
                    }
                    std::unique_lock wait(lock);
                    // Holds back the rest of the 10,000,000 bytes so that the transfer cannot end
                    // by itself. The limit of ten seconds keeps a broken run from hanging, and the
                    // false that follows ends the answer short.
                    released.wait_for(wait, std::chrono::seconds(10), [&] { return done; });
                    return false;
                });
        });
    });
    {
        // This scope closes before done is set, so the downloader has to stop its transfer while
        // the host may still be holding back the rest.
        ModelDownloader downloader(loopback());
        ModelDownloader::Request request{host.url("/slow"), file_, 10'000'000, {}};
        handle = spawn(loop, downloader.download(request));
        loop.runUntil([&handle] { return handle.done(); });
        EXPECT_THROW(handle.get(), Cancelled);
        // The downloader waits for its transfer to stop before it goes.
    }
    {
        std::lock_guard guard(lock);
        // Set under the lock, so the change cannot fall between the waiting provider's check of
        // done and its going to sleep. The provider is then let go at once instead of after its
        // time limit.
        done = true;
    }
    released.notify_all();
}

} // namespace
} // namespace orlune
