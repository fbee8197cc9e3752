#pragma once
// Login sessions, kept in memory only: a restart ends them all.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace veldrin {

// A session lives 12 hours after its last use.
inline constexpr std::uint64_t kSessionLifetimeMs = 12ull * 60 * 60 * 1000;

struct Session {
  std::optional<std::string> viewer_id;  // absent for the administrator
  std::uint64_t expires = 0;              // valid while now <= expires
};

class SessionStore {
 public:
  // A new 256-bit token (64 hex digits) for the administrator (no viewer id)
  // or a viewer.
  std::string new_session(std::optional<std::string> viewer_id, std::uint64_t now);

  // A valid session is extended to now + 12 h and returned; an expired one is
  // removed.
  std::optional<Session> touch(const std::string& token, std::uint64_t now);

  void end_session(const std::string& token);
  void end_all_sessions();
  // Every administrator session except keep_token; viewer sessions stay.
  void end_other_admin_sessions(const std::string& keep_token);
  void end_viewer_sessions(const std::string& viewer_id);
  // Drops every session whose expiry is before now.
  void remove_expired(std::uint64_t now);

  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  // Keyed by the token's SHA-256 digest: a lookup's timing says nothing
  // usable about the tokens it compares against.
  std::unordered_map<std::string, Session> sessions_;
};

}  // namespace veldrin
