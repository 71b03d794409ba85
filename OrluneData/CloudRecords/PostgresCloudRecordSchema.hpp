#pragma once

#include <string_view>

namespace orlune {

// The schema of the PostgreSQL record service, made by its one-time set-up step, which the
// database's owner runs (PostgresCloudRecordService::setUp, `orlune-note-sync setup`); sync
// runs never change it. Rows belong to the database role that wrote them (`owner`), and
// row-level security, forced for the tables' owner too, lets every role see and change only its
// own rows: several accounts share one database without seeing each other's records or metadata.
// A record row with a NULL payload is the tombstone of a deleted record, kept for the feed.
// Idempotent: running it again changes nothing.
inline constexpr std::string_view kPostgresCloudRecordSchema = R"sql(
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
GRANT SELECT, INSERT, UPDATE, DELETE
    ON orlune_cloud_meta, orlune_cloud_zones, orlune_cloud_records TO PUBLIC;
)sql";

// One row per table of the schema the connection's search path finds: its name, whether
// row-level security is on and forced, and whether the connected role owns it.
inline constexpr std::string_view kPostgresCloudRecordSchemaCheck = R"sql(
SELECT c.relname, c.relrowsecurity AND c.relforcerowsecurity, pg_has_role(c.relowner, 'USAGE')
FROM pg_class c
WHERE c.oid IN (to_regclass('orlune_cloud_meta'), to_regclass('orlune_cloud_zones'),
                to_regclass('orlune_cloud_records'))
)sql";

} // namespace orlune
