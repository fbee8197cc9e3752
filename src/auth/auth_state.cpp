#include "auth/auth_state.h"

#include "store/clock.h"

namespace veldrin {

std::uint64_t AuthState::now() const { return clock ? clock() : now_ms(); }

void load_auth_state(AuthState& auth, const std::filesystem::path& data_dir,
                     std::optional<std::string> env_password) {
  auth.data_dir = data_dir;
  auth.env_password = env_password && !env_password->empty() ? std::move(env_password) : std::nullopt;
  auth.viewers.load(data_dir);
}

void remove_stale_auth_records(AuthState& auth) {
  std::uint64_t now = auth.now();
  auth.sessions.remove_expired(now);
  auth.failures.remove_spent(now);
}

}  // namespace veldrin
