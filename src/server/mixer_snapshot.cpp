#include "server/mixer_snapshot.h"

#include "server/app_state.h"
#include "server/reply.h"

namespace veldrin {

std::shared_ptr<const std::string> MixerSnapshot::text(const AppState& state, const MixerEntry& entry) {
  // The key is read before the object is built, so a change that lands
  // during the build gives a newer key and the next call builds again.
  auto offer = moved_offer(state, entry.id);
  Key key{entry.connection->state_version(), entry.label(), state.demos.contains(entry.id),
          offer ? offer->ip + ":" + std::to_string(offer->port) : std::string()};
  {
    std::lock_guard lock(mutex_);
    if (text_ && key_ == key) return text_;
  }
  auto built = std::make_shared<const std::string>(json_text(mixer_full_json(state, entry)));
  std::lock_guard lock(mutex_);
  if (!text_ || key.version >= key_.version) {
    key_ = std::move(key);
    text_ = built;
  }
  return built;
}

}  // namespace veldrin
