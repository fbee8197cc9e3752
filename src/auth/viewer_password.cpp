#include "auth/viewer_password.h"

#include "auth/admin_password.h"
#include "core/try.h"

namespace veldrin {

Result<void> check_viewer_password(const AuthState& auth, const std::string& password,
                                   const std::optional<std::string>& excluded_id) {
  RETURN_IF_ERROR(check_password_length(password));
  if (check_admin_password(auth, password)) {
    return std::unexpected(api_error(ErrorKind::invalid, "viewer_same_as_admin"));
  }
  if (auth.viewers.find_viewer_by_password(password, excluded_id)) {
    return std::unexpected(api_error(ErrorKind::invalid, "viewer_pw_taken"));
  }
  return {};
}

}  // namespace veldrin
