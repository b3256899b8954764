// Store files readable by their owner alone. SQLite gives a database's "-wal", "-shm" and
// "-journal" files the mode of the database file, so a database file that is 0600 before SQLite
// first opens it keeps all of them private whatever the umask.
#pragma once

#include <filesystem>

#include "mx/base/error.h"

namespace mx::store {

// Creates `file` with mode 0600 when it is missing, and sets an existing one and its companions
// to 0600.
Status make_private_file(const std::filesystem::path& file);

}  // namespace mx::store
