#pragma once
// Pieces shared by the access-control endpoints.
#include <cstddef>
#include <optional>
#include <string>

#include "auth/auth_state.h"
#include "core/api_error.h"
#include "core/json.h"
#include "http/message.h"

namespace veldrin {

// Bodies of the endpoints that take a few short fields (set-up, login,
// recovery, password change): the body limit of their routes.
inline constexpr std::size_t kMaxCredentialsBodyBytes = 8192;

// The member as text; missing, non-string or a body that is no object: "".
std::string text_member(const Json& body, const char* key);

// The rate-limit key of a request: the TCP peer's address, an IPv4-mapped
// IPv6 address as its IPv4 form. Forwarding headers do not count.
std::string client_key(const Request& request);

// Fails with too_many "too_many_attempts" {s} while the request's client is
// blocked.
Result<void> refuse_blocked_client(const AuthState& auth, const Request& request);

// One check of a password or recovery code, counted against the client's
// budget from its start. Ended as undecided unless failed() or passed() is
// called.
class PasswordAttempt {
 public:
  PasswordAttempt(AuthState& auth, const Request& request);
  ~PasswordAttempt();
  PasswordAttempt(const PasswordAttempt&) = delete;
  PasswordAttempt& operator=(const PasswordAttempt&) = delete;

  // Fails with too_many "too_many_attempts" {s} when the attempt could not
  // start.
  const Result<void>& started() const { return started_; }
  // Records the failure, then waits 500 ms on this thread, holding no lock.
  void failed();
  // Clears the client's failures.
  void passed();

 private:
  void end(LoginLimits::Outcome outcome);

  AuthState& auth_;
  std::string client_;
  Result<void> started_;
  bool running_ = false;
};

}  // namespace veldrin
