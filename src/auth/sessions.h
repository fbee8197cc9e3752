#pragma once
// Login sessions, kept in memory only: a restart ends them all.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace veldrin {

// A session lives 12 hours after its last use.
inline constexpr std::uint64_t kSessionLifetimeMs = 12ull * 60 * 60 * 1000;

struct Session {
  std::optional<std::string> viewer_id;  // absent for the administrator
  std::uint64_t expires = 0;              // valid while now <= expires
};

class SessionStore {
 public:
  // The key a session is known by outside this store (its token's SHA-256
  // digest), so that holders of a session need not keep the token.
  static std::string session_key(const std::string& token);

  // Told the keys of sessions that ended, by any cause, after the store's lock
  // is released. Set once before the store is shared.
  using EndListener = std::function<void(const std::vector<std::string>& keys)>;
  void on_sessions_ended(EndListener listener) { on_end_ = std::move(listener); }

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
  // Removes the sessions pred picks; their keys are returned.
  template <class Pred>
  std::vector<std::string> erase_locked(Pred pred);
  void report_ended(const std::vector<std::string>& keys) const;

  EndListener on_end_;
  mutable std::mutex mutex_;
  // Keyed by the token's SHA-256 digest: a lookup's timing says nothing
  // usable about the tokens it compares against.
  std::unordered_map<std::string, Session> sessions_;
};

}  // namespace veldrin
