#pragma once
// Pieces shared by the access-control endpoints.
#include <optional>
#include <string>

#include "auth/auth_state.h"
#include "core/api_error.h"
#include "core/json.h"
#include "http/message.h"

namespace veldrin {

// The member as text; missing, non-string or a body that is no object: "".
std::string text_member(const Json& body, const char* key);

// 429 "too_many_attempts" {s} while the request's client is blocked.
std::optional<ApiError> refuse_blocked_client(const AuthState& auth, const Request& request);

// Counts a wrong password or code for the request's client, then waits
// 500 ms on this thread, holding no lock.
void count_failed_attempt(AuthState& auth, const Request& request);

void clear_failed_attempts(AuthState& auth, const Request& request);

}  // namespace veldrin
