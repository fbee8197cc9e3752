#pragma once
// Reading the files that hold salts and hashes ("auth.json", "viewers.json",
// "recovery.json").
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/json.h"

namespace veldrin {

// As read_json_file: nothing for a missing file, and for an unreadable or
// invalid one the line "Nie można odczytać {name}: {e}" on standard error.
// The parser's message is cut before its excerpt of the file ("; last
// read: ..."), which could show part of a salt or hash.
std::optional<Json> read_secret_file(const std::filesystem::path& dir, std::string_view name);

}  // namespace veldrin
