#pragma once
// The access-control state: where the password files live, the environment
// password, and the sessions, failure records and viewers, each guarding
// itself with its own mutex.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "auth/login_limits.h"
#include "auth/sessions.h"
#include "auth/turnstile.h"
#include "auth/viewers.h"

namespace veldrin {

// How long a request thread waits after a wrong password or recovery code.
inline constexpr std::chrono::milliseconds kFailurePause{500};

struct AuthState {
  std::filesystem::path data_dir;
  std::optional<std::string> env_password;  // APP_PASSWORD as read at start; never empty
  SessionStore sessions;
  LoginLimits failures;
  ViewerStore viewers;
  Turnstile first_setup;  // one first set-up at a time
  // Set once before the state is shared; tests move time and shorten the pause.
  std::function<std::uint64_t()> clock;
  std::chrono::milliseconds failure_pause = kFailurePause;

  std::uint64_t now() const;
};

// Fills a fresh state: data directory, the environment password (an empty
// value counts as not set) and the viewers from "viewers.json".
void load_auth_state(AuthState& auth, const std::filesystem::path& data_dir,
                     std::optional<std::string> env_password);

// The housekeeping pass: expired sessions, then spent failure records, each
// under its own lock.
void remove_stale_auth_records(AuthState& auth);

}  // namespace veldrin
