#pragma once
// Recovery codes: 20 characters of a 31-character alphabet, shown once as
// five groups of four; only their salted hash is kept, in "recovery.json".
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "core/api_error.h"

namespace veldrin {

// Digits 2-9 and the capital letters without I, L and O.
inline constexpr std::string_view kRecoveryAlphabet = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
inline constexpr std::size_t kRecoveryCodeChars = 20;
inline constexpr const char* kRecoveryFile = "recovery.json";

// Gives the requested number of random bytes.
using RandomSource = std::function<std::string(std::size_t count)>;

// Draws from blocks of 32 bytes, skipping bytes of 248 and above so that
// byte mod 31 is uniform; the rest of the last block is unused.
std::string draw_recovery_code(const RandomSource& random);

// "ABCD-EFGH-JKMN-PQRS-TUVW".
std::string recovery_display_form(std::string_view code);

// The ASCII letters (capitalised) and digits of the entered text, in order.
std::string normalize_recovery_code(std::string_view entered);

// A new code from the OS random source, its hash written to "recovery.json";
// returns the display form. Errors (internal): "internal" when the hash
// cannot be derived, "save_failed" {e}.
Result<std::string> issue_recovery_code(const std::filesystem::path& data_dir);

// Whether the entered text, normalised, is the stored code.
bool check_recovery_code(const std::filesystem::path& data_dir, std::string_view entered);

}  // namespace veldrin
