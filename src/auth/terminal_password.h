#pragma once
// Setting the administrator password in the terminal (--set-password).
#include <filesystem>
#include <string>
#include <string_view>

namespace veldrin {

// A raw input line without its trailing carriage returns and line feeds (in
// any mix; other white space stays). Invalid UTF-8 gives the empty text.
std::string clean_console_line(std::string_view raw);

// Writes the prompt without a line break, reads one line with the typing
// hidden at a terminal, writes a line break and returns the cleaned line.
std::string read_console_line(std::string_view prompt);

// Asks for the password twice and saves it in data_dir/auth.json. Prints the
// outcome in the terminal's language and returns the exit code (0 or 1).
int set_password_from_terminal(const std::filesystem::path& data_dir);

}  // namespace veldrin
