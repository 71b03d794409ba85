#include "OrluneData/CloudRecords/PostgresConnectionPolicy.hpp"

#include "Core/Base/CHandle.hpp"
#include "Core/Text/CaseMapping.hpp"

#include <arpa/inet.h>
#include <libpq-fe.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string_view>

namespace orlune {

namespace {

using Options = CHandle<PQconninfoOption, PQconninfoFree>;

std::vector<std::string> split(const std::string& list) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = list.find(',', start);
        out.push_back(list.substr(start, comma - start));
        if (comma == std::string::npos) {
            return out;
        }
        start = comma + 1;
    }
}

bool isLoopbackAddress(const std::string& address) {
    in_addr v4{};
    if (::inet_pton(AF_INET, address.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6{};
    if (::inet_pton(AF_INET6, address.c_str(), &v6) == 1) {
        if (IN6_IS_ADDR_LOOPBACK(&v6)) {
            return true;
        }
        return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
    }
    return false;
}

// A Unix socket, the default socket, localhost or a loopback address: traffic that never
// leaves this machine. A name is not resolved: only "localhost" counts.
bool staysOnThisMachine(const std::string& host, const std::string& address) {
    if (!address.empty()) {
        return isLoopbackAddress(address);
    }
    if (host.empty() || host.front() == '/' || host.front() == '@') {
        return true;
    }
    return text::asciiLowercased(host) == "localhost" || isLoopbackAddress(host);
}

} // namespace

PostgresConnectionPolicy PostgresConnectionPolicy::check(const std::string& connection,
                                                         bool withPassword,
                                                         const Timeouts& timeouts) {
    char* error = nullptr;
    const Options parsed(PQconninfoParse(connection.c_str(), &error));
    if (!parsed) {
        PQfreemem(error);
        throw std::invalid_argument("the PostgreSQL connection string does not parse");
    }
    std::map<std::string, std::string, std::less<>> given;
    for (const PQconninfoOption* o = parsed.get(); o->keyword; ++o) {
        if (o->val && *o->val) {
            given[o->keyword] = o->val;
        }
    }
    if (given.contains("password")) {
        // A password in the string would end up in settings, logs and shell history.
        throw std::invalid_argument(
            "the PostgreSQL connection string holds a password; keep it in the Secret Service");
    }
    // What the string leaves out, libpq takes from the environment.
    const Options defaults(PQconndefaults());
    const auto effective = [&](std::string_view keyword) -> std::string {
        if (const auto it = given.find(keyword); it != given.end()) {
            return it->second;
        }
        for (const PQconninfoOption* o = defaults.get(); o && o->keyword; ++o) {
            if (keyword == o->keyword && o->val) {
                return o->val;
            }
        }
        return {};
    };
    if (!effective("service").empty()) {
        throw std::invalid_argument(
            "the PostgreSQL connection names a connection service; give host, port, dbname and "
            "sslmode in the connection string itself, so that they can be checked");
    }
    const std::string sslmode = effective("sslmode").empty() ? "prefer" : effective("sslmode");
    const bool verified = sslmode == "verify-ca" || sslmode == "verify-full";
    const std::vector<std::string> hosts = split(effective("host"));
    const std::vector<std::string> addresses = split(effective("hostaddr"));
    for (std::size_t i = 0; i < std::max(hosts.size(), addresses.size()); ++i) {
        const std::string host = i < hosts.size() ? hosts[i] : std::string();
        const std::string address = i < addresses.size() ? addresses[i] : std::string();
        if (!verified && !staysOnThisMachine(host, address)) {
            const std::string name = host.empty() ? address : host;
            throw std::invalid_argument(
                "the PostgreSQL server " + name +
                " is not on this machine: add sslmode=verify-full (and sslrootcert=FILE, the "
                "certificate of its authority) to the connection string, so that the password "
                "goes only to a server whose certificate is checked");
        }
    }
    PostgresConnectionPolicy policy;
    const bool tls = verified || sslmode == "require";
    // Asked for only where neither the string nor the environment chose (libpq's own default,
    // "prefer", would answer a clear-text request).
    const char* chosenBinding = std::getenv("PGCHANNELBINDING");
    const bool bindingChosen =
        given.contains("channel_binding") || (chosenBinding != nullptr && *chosenBinding != '\0');
    if (withPassword && tls && !bindingChosen) {
        policy.additions.emplace_back("channel_binding", "require");
    }
    const std::string connectGiven = effective("connect_timeout");
    const long connectSeconds =
        connectGiven.empty() ? 0 : std::strtol(connectGiven.c_str(), nullptr, 10);
    if (connectSeconds <= 0 || connectSeconds > timeouts.connectSeconds) {
        policy.additions.emplace_back("connect_timeout", std::to_string(timeouts.connectSeconds));
    }
    // After the string's own options, so these are the ones the server takes.
    std::string options = effective("options");
    options += (options.empty() ? "" : " ") + std::string("-c lock_timeout=") +
               std::to_string(timeouts.lockMilliseconds) +
               " -c statement_timeout=" + std::to_string(timeouts.statementMilliseconds);
    policy.additions.emplace_back("options", std::move(options));
    return policy;
}

} // namespace orlune
