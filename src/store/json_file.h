#pragma once
// The data directory's JSON files: tolerant reads, atomic durable writes.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/json.h"
#include "core/system_error.h"
#include "store/json_parse.h"

namespace veldrin {

// Strict parse of one JSON value (trailing white space allowed), depth-limited.
// On failure returns the parser's message, which names line and column.
inline SystemResult<Json> parse_json_strict(std::string_view text) {
  JsonParse parsed = parse_json_text(text);
  if (!parsed.value) return std::unexpected(std::move(parsed.error));
  return std::move(*parsed.value);
}

// Reads dir/name. Missing file: nothing, silently. Unreadable or invalid:
// nothing, and "Nie można odczytać {name}: {e}" on standard error, where e
// names line and column but quotes nothing of the file; the file is then
// marked damaged (see write_json_file). The same damage of a file that has
// not changed since is logged only once.
std::optional<Json> read_json_file(const std::filesystem::path& dir, std::string_view name);

// For owners that find a readable file of the wrong shape, or with records
// they had to skip: logs "Nie można odczytać {name}: {why}" (once, as above)
// and marks the file damaged, like an unreadable one.
void report_damaged_file(const std::filesystem::path& dir, std::string_view name, std::string_view why);

// The "why" of report_damaged_file for the usual cases.
inline constexpr std::string_view kNotAnArray = "not a JSON array";
std::string skipped_records_text(std::size_t skipped, std::size_t total);  // "2 of 7 records unusable"

// Who may read a written file: files holding secrets are the owner's alone.
enum class FileAccess { standard, owner_only };

// The file form: two-blank indent, members in insertion order, UTF-8 unescaped,
// no line break at the end.
std::string format_json_file(const Json& value);

// Writes dir/name through "<stem>.json.tmp": write, fsync, close, rename over.
// Writes of one file are serialised by a lock per file path. A file marked
// damaged is first renamed to "{name}.unreadable-{UTC time}" and that is
// logged ("Zachowano nieczytelny plik {name} jako {kept}"), so that nothing
// in it is lost. Returns the OS error text on failure; the old file then
// stays untouched and no temporary file is left.
SystemResult<void> write_json_file(const std::filesystem::path& dir, std::string_view name,
                                                 const Json& value, FileAccess access = FileAccess::standard);

// The same for a data file that is not one JSON value: bytes written as they
// are, through dir/tmp_name.
SystemResult<void> replace_data_file(const std::filesystem::path& dir, std::string_view name,
                                     std::string_view tmp_name, std::string_view bytes);

// Appends bytes to dir/name durably (see append_file_durably), under the
// same lock per file path as the writes above.
SystemResult<void> append_data_file(const std::filesystem::path& dir, std::string_view name, std::string_view bytes);

}  // namespace veldrin
