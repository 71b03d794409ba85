#pragma once

#include <string_view>

namespace orlune {

// The group role of the accounts that may keep notes in a set-up database (the name the set-up
// below spells): the set-up makes it when the cluster has none and grants it, not PUBLIC, the
// use of the tables; the owner adds each account to it (GRANT orlune_note_sync TO account).
inline constexpr std::string_view kPostgresNoteSyncGroup = "orlune_note_sync";

// The schema of the PostgreSQL record service, made by its one-time set-up step, which the
// database's owner runs, a role of its own that syncs no notes (PostgresCloudRecordService::setUp,
// `orlune-note-sync setup`); sync runs never change it. Rows belong to the database role that
// wrote them (`owner`), and row-level security, forced for the tables' owner too, lets every
// role see and change only its own rows: several accounts share one database without seeing
// each other's records or metadata. Only the group's members may use the tables at all (a
// stranger can neither read, write nor lock them). A record row with a NULL payload is the
// tombstone of a deleted record, kept for the feed. Idempotent: running it again changes
// nothing, and mends the grants of an older set-up that granted PUBLIC.
inline constexpr std::string_view kPostgresCloudRecordSchema = R"sql(
DO $$
BEGIN
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'orlune_note_sync') THEN
        CREATE ROLE orlune_note_sync NOLOGIN;
    END IF;
EXCEPTION WHEN duplicate_object OR unique_violation THEN
    -- Another database's set-up made it meanwhile.
    NULL;
END
$$;
CREATE TABLE IF NOT EXISTS orlune_cloud_meta (
    owner TEXT NOT NULL,
    key TEXT NOT NULL,
    value TEXT NOT NULL,
    PRIMARY KEY (owner, key)
);
CREATE TABLE IF NOT EXISTS orlune_cloud_zones (
    owner TEXT NOT NULL,
    name TEXT NOT NULL,
    epoch BIGINT NOT NULL,
    present BOOLEAN NOT NULL,
    next_seq BIGINT NOT NULL,
    PRIMARY KEY (owner, name)
);
CREATE TABLE IF NOT EXISTS orlune_cloud_records (
    owner TEXT NOT NULL,
    zone TEXT NOT NULL,
    name TEXT NOT NULL,
    type TEXT NOT NULL,
    tag TEXT,
    payload TEXT,
    seq BIGINT NOT NULL,
    PRIMARY KEY (owner, zone, name)
);
CREATE INDEX IF NOT EXISTS orlune_cloud_records_feed ON orlune_cloud_records (owner, zone, seq);
ALTER TABLE orlune_cloud_meta ENABLE ROW LEVEL SECURITY;
ALTER TABLE orlune_cloud_meta FORCE ROW LEVEL SECURITY;
ALTER TABLE orlune_cloud_zones ENABLE ROW LEVEL SECURITY;
ALTER TABLE orlune_cloud_zones FORCE ROW LEVEL SECURITY;
ALTER TABLE orlune_cloud_records ENABLE ROW LEVEL SECURITY;
ALTER TABLE orlune_cloud_records FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS orlune_own_rows ON orlune_cloud_meta;
CREATE POLICY orlune_own_rows ON orlune_cloud_meta
    USING (owner = current_user) WITH CHECK (owner = current_user);
DROP POLICY IF EXISTS orlune_own_rows ON orlune_cloud_zones;
CREATE POLICY orlune_own_rows ON orlune_cloud_zones
    USING (owner = current_user) WITH CHECK (owner = current_user);
DROP POLICY IF EXISTS orlune_own_rows ON orlune_cloud_records;
CREATE POLICY orlune_own_rows ON orlune_cloud_records
    USING (owner = current_user) WITH CHECK (owner = current_user);
REVOKE ALL ON orlune_cloud_meta, orlune_cloud_zones, orlune_cloud_records FROM PUBLIC;
GRANT SELECT, INSERT, UPDATE, DELETE
    ON orlune_cloud_meta, orlune_cloud_zones, orlune_cloud_records TO orlune_note_sync;
)sql";

// The policy the set-up gives every table, as the server prints it back: a role's own rows.
inline constexpr std::string_view kPostgresOwnRowsPolicy = "(owner = CURRENT_USER)";

// One row per table of the schema the connection's search path finds: its name; whether
// row-level security is on and forced; whether the set-up's policy is its only one (for every
// command and role, USING and WITH CHECK as $1); whether the connected role owns it (or may act
// as its owner); whether its owner is the database's owner or a superuser, who alone may set up.
// Reads no table.
inline constexpr std::string_view kPostgresCloudRecordSchemaCheck = R"sql(
SELECT c.relname,
       c.relrowsecurity AND c.relforcerowsecurity,
       (SELECT count(*) = 1 AND bool_and(p.polcmd = '*' AND p.polpermissive
                                         AND p.polroles = '{0}'
                                         AND pg_get_expr(p.polqual, p.polrelid) = $1
                                         AND pg_get_expr(p.polwithcheck, p.polrelid) = $1)
        FROM pg_policy p WHERE p.polrelid = c.oid),
       pg_has_role(c.relowner, 'MEMBER'),
       c.relowner = (SELECT datdba FROM pg_database WHERE datname = current_database())
           OR (SELECT rolsuper FROM pg_roles WHERE oid = c.relowner)
FROM pg_class c
WHERE c.oid IN (to_regclass('orlune_cloud_meta'), to_regclass('orlune_cloud_zones'),
                to_regclass('orlune_cloud_records'))
)sql";

// Whether the connected role may run the set-up (it owns the database or is a superuser), and
// whether it is a member of the group ($1), a sync account.
inline constexpr std::string_view kPostgresSetUpRoleCheck = R"sql(
SELECT r.oid = (SELECT datdba FROM pg_database WHERE datname = current_database()) OR r.rolsuper,
       EXISTS (SELECT FROM pg_auth_members m WHERE m.roleid = to_regrole($1) AND m.member = r.oid)
FROM pg_roles r WHERE r.rolname = current_user
)sql";

} // namespace orlune
