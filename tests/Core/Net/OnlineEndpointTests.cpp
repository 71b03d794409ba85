#include "Core/Net/OnlineEndpoint.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orlune {
namespace {

struct EndpointCase {
    const char* input;
    bool allowsLocalHTTP;
    std::optional<std::string> expected; // nothing = refused
};

std::ostream& operator<<(std::ostream& os, const EndpointCase& c) {
    return os << '"' << c.input << "\" local=" << c.allowsLocalHTTP;
}

class ValidateEndpoint : public testing::TestWithParam<EndpointCase> {};

TEST_P(ValidateEndpoint, NormalisesOrRefuses) {
    const auto& c = GetParam();
    const auto url = OnlineEndpoint::validateEndpoint(c.input, c.allowsLocalHTTP);
    if (c.expected) {
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(url->string(), *c.expected);
    } else {
        EXPECT_FALSE(url.has_value()) << url->string();
    }
}

const std::optional<std::string> refused;

INSTANTIATE_TEST_SUITE_P(
    Table, ValidateEndpoint,
    testing::Values(
        // Trimming, case, paths as typed.
        EndpointCase{"  https://api.example.com/v1 \n", false, "https://api.example.com/v1"},
        EndpointCase{"\thttps://api.example.com/\r\n", false, "https://api.example.com/"},
        EndpointCase{"HTTPS://API.Example.COM/V1/Audio", false, "https://api.example.com/V1/Audio"},
        EndpointCase{"https://api.example.com", false, "https://api.example.com"},
        // Ports.
        EndpointCase{"https://api.example.com:443/v1", false, "https://api.example.com/v1"},
        EndpointCase{"https://api.example.com:8443/v1", false, "https://api.example.com:8443/v1"},
        EndpointCase{"http://localhost:80/api", true, "http://localhost/api"},
        EndpointCase{"https://api.example.com:0/", false, refused},
        EndpointCase{"https://api.example.com:65536/", false, refused},
        EndpointCase{"https://api.example.com:99999999999999999999/", false, refused},
        EndpointCase{"https://api.example.com:/", false, refused},
        EndpointCase{"https://api.example.com:12a/", false, refused},
        // User info, query and fragment, even empty ones.
        EndpointCase{"https://user@api.example.com/", false, refused},
        EndpointCase{"https://user:secret@api.example.com/", false, refused},
        EndpointCase{"https://@api.example.com/", false, refused},
        EndpointCase{"https://api.example.com/v1?key=1", false, refused},
        EndpointCase{"https://api.example.com/v1?", false, refused},
        EndpointCase{"https://api.example.com/v1#top", false, refused},
        EndpointCase{"https://api.example.com/v1#", false, refused},
        // Schemes and missing parts.
        EndpointCase{"ftp://api.example.com/", false, refused},
        EndpointCase{"file:///etc/passwd", true, refused},
        EndpointCase{"api.example.com/v1", false, refused},
        EndpointCase{"//api.example.com/v1", false, refused},
        EndpointCase{"https://", false, refused}, EndpointCase{"https:///v1", false, refused},
        EndpointCase{"", false, refused}, EndpointCase{"https://api example.com/", false, refused},
        EndpointCase{"https://ex%61mple.com/", false, refused},
        EndpointCase{"https://localhos%74/", true, refused},
        // IPv4 literals: canonical dotted quads only.
        EndpointCase{"https://10.0.0.5:8443/api", false, "https://10.0.0.5:8443/api"},
        EndpointCase{"https://127.1/", false, refused},
        EndpointCase{"https://010.0.0.1/", false, refused},
        EndpointCase{"https://0.0.0.0/", false, refused},
        EndpointCase{"https://999.1.1.1/", false, refused},
        EndpointCase{"https://1.2.3/", false, refused},
        EndpointCase{"https://2130706433/", false, refused},
        EndpointCase{"https://0x7f000001/", false, refused},
        EndpointCase{"https://0x7f.0.0.1/", false, refused},
        EndpointCase{"https://0xdeadbeef.example/", false, refused},
        // IPv6 literals.
        EndpointCase{"https://[2001:DB8::1]:8443/v1", false, "https://[2001:db8::1]:8443/v1"},
        EndpointCase{"https://[::]/", false, refused},
        EndpointCase{"https://[0:0:0:0:0:0:0:0]/", false, refused},
        EndpointCase{"https://[::1/", false, refused},
        EndpointCase{"https://[zz::1]/", false, refused},
        EndpointCase{"http://[::1]:11434/api", true, "http://[::1]:11434/api"},
        EndpointCase{"http://[fd00::1]/v1", true, "http://[fd00::1]/v1"},
        EndpointCase{"http://[2001:db8::1]/v1", true, refused},
        // Plain HTTP: local hosts only, and only when allowed.
        EndpointCase{"http://127.0.0.1:8080/api", true, "http://127.0.0.1:8080/api"},
        EndpointCase{"http://127.0.0.1:8080/api", false, refused},
        EndpointCase{"http://localhost/api", true, "http://localhost/api"},
        EndpointCase{"http://LOCALHOST/api", true, "http://localhost/api"},
        EndpointCase{"http://172.31.255.255/", true, "http://172.31.255.255/"},
        EndpointCase{"http://169.254.1.1/", true, "http://169.254.1.1/"},
        EndpointCase{"http://192.168.1.20:1234/v1", true, "http://192.168.1.20:1234/v1"},
        EndpointCase{"http://172.32.0.1/", true, refused},
        EndpointCase{"http://203.0.113.7/", true, refused},
        EndpointCase{"http://myserver/", true, refused},
        EndpointCase{"http://localhost.example.com/", true, refused}));

TEST(OnlineEndpoint, IsLocalNetworkHost) {
    for (const char* host :
         {"localhost", "127.0.0.1", "127.255.0.9", "10.1.2.3", "169.254.1.1", "172.16.0.1",
          "172.31.255.255", "192.168.0.1", "::1", "fd00::1", "fc00::5", "fe80::1", "febf::1"}) {
        EXPECT_TRUE(OnlineEndpoint::isLocalNetworkHost(host)) << host;
    }
    for (const char* host :
         {"2001:db8::1", "fec0::1", "fe7f::1", "172.15.0.1", "172.32.0.1", "169.253.1.1",
          "192.169.0.1", "8.8.8.8", "printer", "LOCALHOST", "localhost.", "", "[::1]"}) {
        EXPECT_FALSE(OnlineEndpoint::isLocalNetworkHost(host)) << host;
    }
}

TEST(OnlineEndpoint, OriginOfValidatedEndpoints) {
    const auto withPort = OnlineEndpoint::validateEndpoint("https://10.0.0.5:8443/api", false);
    ASSERT_TRUE(withPort);
    EXPECT_EQ(OnlineEndpoint::origin(*withPort), "https://10.0.0.5:8443");

    const auto withoutPort = OnlineEndpoint::validateEndpoint("https://10.0.0.5/api", false);
    ASSERT_TRUE(withoutPort);
    EXPECT_EQ(OnlineEndpoint::origin(*withoutPort), "https://10.0.0.5");

    // Equivalent spellings give one origin, hence one credential account.
    const auto a = OnlineEndpoint::validateEndpoint(" HTTPS://Api.Example.com:443/v1 ", false);
    const auto b = OnlineEndpoint::validateEndpoint("https://api.example.com/other", false);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(OnlineEndpoint::origin(*a), OnlineEndpoint::origin(*b));
    EXPECT_EQ(OnlineEndpoint::origin(*a), "https://api.example.com");

    const auto v6 = OnlineEndpoint::validateEndpoint("http://[::1]:11434/api", true);
    ASSERT_TRUE(v6);
    EXPECT_EQ(OnlineEndpoint::origin(*v6), "http://[::1]:11434");
}

TEST(OnlineEndpoint, OriginNeedsSchemeAndHost) {
    const auto noHost = URL::parse("mailto:someone");
    ASSERT_TRUE(noHost);
    EXPECT_FALSE(OnlineEndpoint::origin(*noHost));
    const auto emptyHost = URL::parse("file:///tmp/x");
    ASSERT_TRUE(emptyHost);
    EXPECT_FALSE(OnlineEndpoint::origin(*emptyHost));
    // Not validated: the origin keeps what is written.
    const auto raw = URL::parse("HTTP://Host:80/x?q#f");
    ASSERT_TRUE(raw);
    EXPECT_EQ(OnlineEndpoint::origin(*raw), "HTTP://Host:80");
}

TEST(URLComponents, SplitsAndReassembles) {
    const auto parts = URLComponents::parse("https://u:p@[::1]:8443/a/b?x=1&y#frag");
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->scheme, "https");
    EXPECT_EQ(parts->user, "u");
    EXPECT_EQ(parts->password, "p");
    EXPECT_EQ(parts->host, "[::1]");
    EXPECT_EQ(parts->port, 8443u);
    EXPECT_EQ(parts->path, "/a/b");
    EXPECT_EQ(parts->query, "x=1&y");
    EXPECT_EQ(parts->fragment, "frag");
    EXPECT_EQ(parts->string(), "https://u:p@[::1]:8443/a/b?x=1&y#frag");

    EXPECT_FALSE(URLComponents::parse("https://h/%zz"));
    EXPECT_FALSE(URLComponents::parse("https://h/\xc3\xa9"));
    EXPECT_FALSE(URLComponents::parse("https://[::1]x/"));
    EXPECT_FALSE(URLComponents::parse("https://h/a[b]"));
}

} // namespace
} // namespace orlune
