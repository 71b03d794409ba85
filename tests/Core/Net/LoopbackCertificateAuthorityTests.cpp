#include "Core/Async/RunLoopExecutor.hpp"
#include "Core/Net/PrivateHTTPTransport.hpp"
#include "Core/Net/URLError.hpp"
#include "tests/Support/Net/LoopbackHTTPServer.hpp"
#include "tests/Support/Net/TestCertificate.hpp"
#include "tests/Support/Net/TransportCalls.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace orlune {
namespace {

using testsupport::await;
using testsupport::failureCode;
using testsupport::LoopbackHTTPServer;
using testsupport::requestFor;
using testsupport::TestCertificate;
using testsupport::text;

class TLSLoopback : public ::testing::Test {
protected:
    std::atomic<int> hits{0};
    LoopbackHTTPServer server{[this](httplib::Server& s) {
                                  s.Get("/hello",
                                        [this](const httplib::Request&, httplib::Response& res) {
                                            ++hits;
                                            res.set_content("over TLS", "text/plain");
                                        });
                              },
                              {LoopbackHTTPServer::Scheme::https}};
};

TEST_F(TLSLoopback, TrustsTheTestsOwnCertificateOnlyWhenToldTo) {
    RunLoopExecutor loop;
    {
        PrivateHTTPTransport trusting(server.trustingConfiguration());
        const auto [body, response] = await(loop, trusting.data(requestFor(server.url("/hello"))));
        EXPECT_EQ(response.statusCode, 200);
        EXPECT_EQ(text(body), "over TLS");
    }
    {
        // The system's authorities know nothing of it.
        PrivateHTTPTransport plain;
        EXPECT_EQ(failureCode(loop, plain, requestFor(server.url("/hello"))),
                  URLError::Code::serverCertificateUntrusted);
    }
    {
        // Trust is in that one certificate, not in whatever a loopback server presents.
        const TestCertificate another;
        PrivateHTTPTransport::Configuration configuration;
        configuration.loopbackCertificateAuthorityPEM = another.pem();
        PrivateHTTPTransport wrong(configuration);
        EXPECT_EQ(failureCode(loop, wrong, requestFor(server.url("/hello"))),
                  URLError::Code::serverCertificateUntrusted);
    }
    EXPECT_EQ(hits.load(), 1);
}

TEST_F(TLSLoopback, ATransportWithATestAuthorityReachesNoOtherHost) {
    RunLoopExecutor loop;
    PrivateHTTPTransport trusting(server.trustingConfiguration());
    // Refused before anything is resolved or sent; a name is not a loopback literal either.
    for (const std::string& url :
         std::vector<std::string>{"https://example.com/account/v1/account",
                                  "https://localhost:" + std::to_string(server.port()) + "/hello",
                                  "https://10.0.0.1/hello"}) {
        EXPECT_EQ(failureCode(loop, trusting, requestFor(url)), URLError::Code::unsupportedURL)
            << url;
    }
    EXPECT_EQ(hits.load(), 0);
}

} // namespace
} // namespace orlune
