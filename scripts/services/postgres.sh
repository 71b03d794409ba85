# A private PostgreSQL 15 server for the note sync record service tests: its cluster, socket and
# log live in $ORLUNE_SERVICE_DIR/postgres; it listens on 127.0.0.1 on a free port and on a
# private socket, with password (SCRAM) logins over TCP, in the clear or over TLS with a
# certificate made per run. The test database and its roles, each with a fresh password, are
# made per run: the database's owner, which runs the note sync set-up and syncs nothing; the test
# role, a note sync account; a second account; and a stranger, a role of the cluster that is no
# account. Exports ORLUNE_TEST_POSTGRES_URL (the test role; no password in it),
# ORLUNE_TEST_POSTGRES_TLS_URL (the same over TLS, verified against the run's certificate) and
# ORLUNE_TEST_POSTGRES_PASSWORD, which the tests put into the private keyring, and for the
# others ORLUNE_TEST_POSTGRES_{OWNER,OTHER,STRANGER}_URL and _PASSWORD. The set-up makes the
# group role of the accounts; the tests add both accounts to it.
# PostgreSQL refuses to run as root: as root (CI), the server runs as the "postgres" user of
# the Debian package, which may then pass through (not list) the service folder.

postgres_bin=/usr/lib/postgresql/15/bin

postgres_as_owner() {
    if [[ $(id -u) -eq 0 ]]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

postgres_start() {
    local dir=$ORLUNE_SERVICE_DIR/postgres
    if [[ ! -x $postgres_bin/postgres ]]; then
        echo "postgres: $postgres_bin/postgres is missing (install postgresql-15)" >&2
        return 1
    fi
    mkdir -p "$dir/socket"
    chmod 700 "$dir" "$dir/socket"
    if ! openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=localhost" \
        -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" \
        -keyout "$dir/server.key" -out "$dir/server.crt" >"$dir/openssl.log" 2>&1; then
        echo "postgres: the server certificate could not be made" >&2
        return 1
    fi
    chmod 600 "$dir/server.key"
    if [[ $(id -u) -eq 0 ]]; then
        chmod 711 "$ORLUNE_SERVICE_DIR"
        chown -R postgres:postgres "$dir"
    fi

    local port
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

    if ! postgres_as_owner "$postgres_bin/initdb" -D "$dir/data" -E UTF8 --locale=C \
        --auth-local=peer --auth-host=scram-sha-256 >"$dir/initdb.log" 2>&1; then
        echo "postgres: initdb failed" >&2
        cat "$dir/initdb.log" >&2 || true
        return 1
    fi
    if ! postgres_as_owner "$postgres_bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-c listen_addresses=127.0.0.1 -p $port -c unix_socket_directories=$dir/socket -c fsync=off -c ssl=on -c ssl_cert_file=$dir/server.crt -c ssl_key_file=$dir/server.key" \
        start >"$dir/pg_ctl.log" 2>&1; then
        echo "postgres: the server did not start" >&2
        cat "$dir/server.log" >&2 || true
        return 1
    fi
    head -n 1 "$dir/data/postmaster.pid" >"$ORLUNE_SERVICE_DIR/postgres.pid"

    # Fresh passwords per run, handed over on stdin only. The owner may make the accounts'
    # group role (CREATEROLE); the second role is another account sharing the test database
    # (row-level security keeps each to its own rows).
    local password other owner stranger
    password=$(head -c 24 /dev/urandom | base64 | tr -d '+/=')
    other=$(head -c 24 /dev/urandom | base64 | tr -d '+/=')
    owner=$(head -c 24 /dev/urandom | base64 | tr -d '+/=')
    stranger=$(head -c 24 /dev/urandom | base64 | tr -d '+/=')
    if ! printf "CREATE ROLE orlune_test_owner LOGIN CREATEROLE PASSWORD '%s';\nCREATE ROLE orlune_test LOGIN PASSWORD '%s';\nCREATE ROLE orlune_test_other LOGIN PASSWORD '%s';\nCREATE ROLE orlune_test_stranger LOGIN PASSWORD '%s';\nCREATE DATABASE orlune_test OWNER orlune_test_owner;\n" \
        "$owner" "$password" "$other" "$stranger" | postgres_as_owner "$postgres_bin/psql" -q -X -v ON_ERROR_STOP=1 \
        -h "$dir/socket" -p "$port" -d postgres >"$dir/setup.log" 2>&1; then
        echo "postgres: the test role could not be made" >&2
        cat "$dir/setup.log" >&2 || true
        postgres_stop
        return 1
    fi
    export ORLUNE_TEST_POSTGRES_URL="postgresql://orlune_test@127.0.0.1:$port/orlune_test?sslmode=disable"
    export ORLUNE_TEST_POSTGRES_TLS_URL="postgresql://orlune_test@127.0.0.1:$port/orlune_test?sslmode=verify-full&sslrootcert=$dir/server.crt"
    export ORLUNE_TEST_POSTGRES_PASSWORD=$password
    export ORLUNE_TEST_POSTGRES_OTHER_URL="postgresql://orlune_test_other@127.0.0.1:$port/orlune_test?sslmode=disable"
    export ORLUNE_TEST_POSTGRES_OTHER_PASSWORD=$other
    export ORLUNE_TEST_POSTGRES_OWNER_URL="postgresql://orlune_test_owner@127.0.0.1:$port/orlune_test?sslmode=disable"
    export ORLUNE_TEST_POSTGRES_OWNER_PASSWORD=$owner
    export ORLUNE_TEST_POSTGRES_STRANGER_URL="postgresql://orlune_test_stranger@127.0.0.1:$port/orlune_test?sslmode=disable"
    export ORLUNE_TEST_POSTGRES_STRANGER_PASSWORD=$stranger
    return 0
}

postgres_stop() {
    local dir=$ORLUNE_SERVICE_DIR/postgres
    if [[ -f $dir/data/postmaster.pid ]]; then
        postgres_as_owner "$postgres_bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
    fi
    orlune_kill_pidfile postgres
    unset ORLUNE_TEST_POSTGRES_URL ORLUNE_TEST_POSTGRES_TLS_URL ORLUNE_TEST_POSTGRES_PASSWORD \
        ORLUNE_TEST_POSTGRES_OTHER_URL ORLUNE_TEST_POSTGRES_OTHER_PASSWORD \
        ORLUNE_TEST_POSTGRES_OWNER_URL ORLUNE_TEST_POSTGRES_OWNER_PASSWORD \
        ORLUNE_TEST_POSTGRES_STRANGER_URL ORLUNE_TEST_POSTGRES_STRANGER_PASSWORD
}
