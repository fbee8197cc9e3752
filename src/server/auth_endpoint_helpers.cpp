#include "server/auth_endpoint_helpers.h"

#include <thread>

namespace veldrin {

std::string text_member(const Json& body, const char* key) {
  if (!body.is_object()) return "";
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : "";
}

std::string client_key(const Request& request) {
  constexpr std::string_view kMappedPrefix = "::ffff:";
  std::string_view peer = request.peer;
  if (peer.starts_with(kMappedPrefix) && peer.find('.') != std::string_view::npos) peer.remove_prefix(kMappedPrefix.size());
  return std::string(peer);
}

Result<void> refuse_blocked_client(const AuthState& auth, const Request& request) {
  std::uint64_t seconds = auth.failures.blocked_seconds(client_key(request), auth.now());
  if (seconds == 0) return {};
  return std::unexpected(api_error(ErrorKind::too_many, "too_many_attempts", {{"s", seconds}}));
}

PasswordAttempt::PasswordAttempt(AuthState& auth, const Request& request) : auth_(auth), client_(client_key(request)) {
  if (std::uint64_t seconds = auth_.failures.begin_attempt(client_, auth_.now())) {
    started_ = std::unexpected(api_error(ErrorKind::too_many, "too_many_attempts", {{"s", seconds}}));
  } else {
    running_ = true;
  }
}

PasswordAttempt::~PasswordAttempt() { end(LoginLimits::Outcome::undecided); }

void PasswordAttempt::end(LoginLimits::Outcome outcome) {
  if (!running_) return;
  running_ = false;
  auth_.failures.end_attempt(client_, outcome, auth_.now());
}

void PasswordAttempt::failed() {
  end(LoginLimits::Outcome::failed);
  std::this_thread::sleep_for(auth_.failure_pause);
}

void PasswordAttempt::passed() { end(LoginLimits::Outcome::passed); }

}  // namespace veldrin
