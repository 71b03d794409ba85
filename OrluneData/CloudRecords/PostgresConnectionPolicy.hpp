#pragma once

#include <string>
#include <utility>
#include <vector>

namespace orlune {

// The limits every connection of the PostgreSQL record service is opened with.
struct PostgresTimeouts {
    // libpq counts whole seconds, at least 2.
    int connectSeconds = 10;
    int lockMilliseconds = 5'000;
    int statementMilliseconds = 30'000;
};

// What the PostgreSQL record service makes of a connection string before anything is sent. It
// refuses (std::invalid_argument, with a text that says how to fix the string) a string that
// holds a password, names a connection service (whose hosts cannot be checked here), or reaches
// a host other than this machine (a Unix socket, localhost or a loopback address) without
// checking the server's certificate (sslmode verify-ca or verify-full). Settings the string
// leaves out are taken from the environment as libpq takes them (PGHOST, PGSSLMODE, …).
//
// Over TLS (sslmode require, verify-ca or verify-full) with a password, it asks for
// channel_binding=require unless the string says otherwise: the password is then used only in
// SCRAM bound to the TLS channel, and a server that asks for it in clear text or as MD5 gets
// nothing.
//
// Every connection is opened with time limits, so that a stalled server or another role holding
// a lock on the shared tables cannot hold a call up indefinitely: connect_timeout (the string's
// own when it is shorter), and lock_timeout and statement_timeout added to the string's options.
struct PostgresConnectionPolicy {
    using Timeouts = PostgresTimeouts;

    // Keywords and values to pass after the connection string.
    std::vector<std::pair<std::string, std::string>> additions;

    static PostgresConnectionPolicy check(const std::string& connection, bool withPassword,
                                          const Timeouts& timeouts = {});
};

} // namespace orlune
