#pragma once
// The administrator password: APP_PASSWORD when set, otherwise the salted
// scrypt hash in "auth.json", read anew on every check.
#include <cstddef>
#include <string_view>

#include "auth/auth_state.h"
#include "core/api_error.h"

namespace veldrin {

inline constexpr std::size_t kMinPasswordChars = 8;
inline constexpr const char* kAuthFile = "auth.json";

// invalid "pw_too_short" {min: 8} below 8 Unicode characters.
Result<void> check_password_length(std::string_view password);

// With APP_PASSWORD: SHA-256 digests compared in constant time. Otherwise
// scrypt against "auth.json"; a missing or malformed file never matches.
bool check_admin_password(const AuthState& auth, std::string_view candidate);

// Checks the rules and writes a new "auth.json" {salt, hash}. Errors: invalid
// "pw_too_short" {min}, "pw_used_by_viewer"; internal "save_failed" {e}, and
// "internal" when the hash cannot be derived. Ignores APP_PASSWORD and leaves sessions alone.
Result<void> set_admin_password(AuthState& auth, std::string_view password);

// APP_PASSWORD is set, or "auth.json" parses as JSON.
bool admin_configured(const AuthState& auth);

}  // namespace veldrin
