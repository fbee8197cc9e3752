#pragma once
// Who made a request: made by the session gate for every request past it.
#include <string>

namespace veldrin {

enum class Role { admin, viewer };

inline const char* role_name(Role role) { return role == Role::admin ? "admin" : "viewer"; }

struct RequestContext {
  std::string token;  // the session token from the cookie
  std::string name;   // "Administrator", or the viewer's current name
  Role role = Role::viewer;
  bool allow_presets = false;  // always true for the administrator
};

}  // namespace veldrin
