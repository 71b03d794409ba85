#pragma once

#include <string_view>

namespace orlune {

// The schema of the PostgreSQL record service, created on first use. Rows belong to the
// database role that wrote them (`owner`), so several accounts can share one database. A
// record row with a NULL payload is the tombstone of a deleted record, kept for the feed.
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
)sql";

} // namespace orlune
