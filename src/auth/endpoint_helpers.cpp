#include "auth/endpoint_helpers.h"

#include <thread>

namespace veldrin {

std::string text_member(const Json& body, const char* key) {
  if (!body.is_object()) return "";
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : "";
}

// The client key is the TCP peer's address; forwarding headers do not count.
std::optional<ApiError> refuse_blocked_client(const AuthState& auth, const Request& request) {
  std::uint64_t seconds = auth.failures.blocked_seconds(request.peer, auth.now());
  if (seconds == 0) return std::nullopt;
  return api_error(429, "too_many_attempts", {{"s", seconds}});
}

void count_failed_attempt(AuthState& auth, const Request& request) {
  auth.failures.record_failure(request.peer, auth.now());
  std::this_thread::sleep_for(auth.failure_pause);
}

void clear_failed_attempts(AuthState& auth, const Request& request) { auth.failures.clear_failures(request.peer); }

}  // namespace veldrin
