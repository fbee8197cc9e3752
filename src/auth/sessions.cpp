#include "auth/sessions.h"

#include <iterator>

#include "auth/secret_hash.h"
#include "store/random.h"

namespace veldrin {
namespace {
constexpr std::size_t kTokenBytes = 32;

template <class Map, class Pred>
void erase_where(Map& map, Pred pred) {
  for (auto it = map.begin(); it != map.end();) it = pred(it->first, it->second) ? map.erase(it) : std::next(it);
}
}  // namespace

std::string SessionStore::new_session(std::optional<std::string> viewer_id, std::uint64_t now) {
  std::string token = hex(random_bytes(kTokenBytes));
  std::string key = sha256(token);
  std::lock_guard lock(mutex_);
  sessions_[key] = Session{std::move(viewer_id), now + kSessionLifetimeMs};
  return token;
}

std::optional<Session> SessionStore::touch(const std::string& token, std::uint64_t now) {
  std::string key = sha256(token);
  std::lock_guard lock(mutex_);
  auto it = sessions_.find(key);
  if (it == sessions_.end()) return std::nullopt;
  if (it->second.expires < now) {
    sessions_.erase(it);
    return std::nullopt;
  }
  it->second.expires = now + kSessionLifetimeMs;
  return it->second;
}

void SessionStore::end_session(const std::string& token) {
  std::string key = sha256(token);
  std::lock_guard lock(mutex_);
  sessions_.erase(key);
}

void SessionStore::end_all_sessions() {
  std::lock_guard lock(mutex_);
  sessions_.clear();
}

void SessionStore::end_other_admin_sessions(const std::string& keep_token) {
  std::string keep_key = sha256(keep_token);
  std::lock_guard lock(mutex_);
  erase_where(sessions_, [&](const std::string& key, const Session& s) { return !s.viewer_id && key != keep_key; });
}

void SessionStore::end_viewer_sessions(const std::string& viewer_id) {
  std::lock_guard lock(mutex_);
  erase_where(sessions_, [&](const std::string&, const Session& s) { return s.viewer_id == viewer_id; });
}

void SessionStore::remove_expired(std::uint64_t now) {
  std::lock_guard lock(mutex_);
  erase_where(sessions_, [&](const std::string&, const Session& s) { return s.expires < now; });
}

std::size_t SessionStore::size() const {
  std::lock_guard lock(mutex_);
  return sessions_.size();
}

}  // namespace veldrin
