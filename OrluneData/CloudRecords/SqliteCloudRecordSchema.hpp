#pragma once

#include <string_view>

namespace orlune {

// The schema of the embedded record service, created on first use. A record row with a NULL
// payload is the tombstone of a deleted record, kept so that the change feed reports it.
inline constexpr std::string_view kSqliteCloudRecordSchema = R"sql(
CREATE TABLE IF NOT EXISTS cloud_meta(
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS cloud_zones(
    name TEXT PRIMARY KEY,
    epoch INTEGER NOT NULL,
    present INTEGER NOT NULL,
    next_seq INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS cloud_records(
    zone TEXT NOT NULL,
    name TEXT NOT NULL,
    type TEXT NOT NULL,
    tag TEXT,
    payload TEXT,
    seq INTEGER NOT NULL,
    PRIMARY KEY (zone, name)
);
CREATE INDEX IF NOT EXISTS cloud_records_feed ON cloud_records(zone, seq);
)sql";

} // namespace orlune
