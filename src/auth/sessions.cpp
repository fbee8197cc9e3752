#include "auth/sessions.h"

#include "auth/secret_hash.h"
#include "core/hex.h"
#include "store/random.h"

namespace veldrin {
namespace {
constexpr std::size_t kTokenBytes = 32;
}  // namespace

std::string SessionStore::session_key(const std::string& token) { return sha256(token); }

template <class Pred>
std::vector<std::string> SessionStore::erase_locked(Pred pred) {
  std::vector<std::string> ended;
  for (auto it = sessions_.begin(); it != sessions_.end();) {
    if (pred(it->first, it->second)) {
      ended.push_back(it->first);
      it = sessions_.erase(it);
    } else {
      ++it;
    }
  }
  return ended;
}

void SessionStore::report_ended(const std::vector<std::string>& keys) const {
  if (on_end_ && !keys.empty()) on_end_(keys);
}

std::string SessionStore::new_session(std::optional<std::string> viewer_id, std::uint64_t now) {
  std::string token = hex(random_bytes(kTokenBytes));
  std::string key = session_key(token);
  std::lock_guard lock(mutex_);
  sessions_[key] = Session{std::move(viewer_id), now + kSessionLifetimeMs};
  return token;
}

std::optional<Session> SessionStore::touch(const std::string& token, std::uint64_t now) {
  std::string key = session_key(token);
  {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(key);
    if (it == sessions_.end()) return std::nullopt;
    if (it->second.expires >= now) {
      it->second.expires = now + kSessionLifetimeMs;
      return it->second;
    }
    sessions_.erase(it);
  }
  report_ended({key});
  return std::nullopt;
}

void SessionStore::end_session(const std::string& token) {
  std::string key = session_key(token);
  std::size_t erased = 0;
  {
    std::lock_guard lock(mutex_);
    erased = sessions_.erase(key);
  }
  if (erased > 0) report_ended({key});
}

void SessionStore::end_all_sessions() {
  std::vector<std::string> ended;
  {
    std::lock_guard lock(mutex_);
    ended = erase_locked([](const std::string&, const Session&) { return true; });
  }
  report_ended(ended);
}

void SessionStore::end_other_admin_sessions(const std::string& keep_token) {
  std::string keep_key = session_key(keep_token);
  std::vector<std::string> ended;
  {
    std::lock_guard lock(mutex_);
    ended = erase_locked([&](const std::string& key, const Session& s) { return !s.viewer_id && key != keep_key; });
  }
  report_ended(ended);
}

void SessionStore::end_viewer_sessions(const std::string& viewer_id) {
  std::vector<std::string> ended;
  {
    std::lock_guard lock(mutex_);
    ended = erase_locked([&](const std::string&, const Session& s) { return s.viewer_id == viewer_id; });
  }
  report_ended(ended);
}

void SessionStore::remove_expired(std::uint64_t now) {
  std::vector<std::string> ended;
  {
    std::lock_guard lock(mutex_);
    ended = erase_locked([&](const std::string&, const Session& s) { return s.expires < now; });
  }
  report_ended(ended);
}

std::size_t SessionStore::size() const {
  std::lock_guard lock(mutex_);
  return sessions_.size();
}

}  // namespace veldrin
