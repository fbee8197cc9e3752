#include "auth/viewer_password.h"

#include "auth/admin_password.h"

namespace veldrin {

Result<void> check_viewer_password(const AuthState& auth, const std::string& password,
                                   const std::optional<std::string>& excluded_id) {
  if (auto length = check_password_length(password); !length) return length;
  if (check_admin_password(auth, password)) return std::unexpected(api_error(400, "viewer_same_as_admin"));
  if (auth.viewers.find_viewer_by_password(password, excluded_id)) {
    return std::unexpected(api_error(400, "viewer_pw_taken"));
  }
  return {};
}

}  // namespace veldrin
