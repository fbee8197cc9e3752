#pragma once
// The rules for a viewer's password.
#include <optional>
#include <string>

#include "auth/auth_state.h"
#include "core/api_error.h"

namespace veldrin {

// In this order, each invalid: "pw_too_short" {min: 8};
// "viewer_same_as_admin"; "viewer_pw_taken" when a viewer other than
// excluded_id has it.
Result<void> check_viewer_password(const AuthState& auth, const std::string& password,
                                   const std::optional<std::string>& excluded_id);

}  // namespace veldrin
