#pragma once

#include <filesystem>
#include <string_view>

namespace orlune {

// Makes sure the database file exists with mode 0600 before SQLite opens it: SQLite would
// create it 0644, and gives its WAL and shared-memory files the main file's mode. Refuses a
// link, a file of another user or something that is no regular file. `what` names the file in
// the thrown std::filesystem::filesystem_error ("the library database").
void preparePrivateDatabaseFile(const std::filesystem::path& path, std::string_view what);

} // namespace orlune
