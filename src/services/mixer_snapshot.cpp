/*
 * Returns the kept text when the keys are equal and otherwise runs build outside the lock, so a
 * slow build blocks no other caller.
 */
#include "services/mixer_snapshot.h"

namespace veldrin {

std::shared_ptr<const std::string> MixerSnapshot::text(Key key, const std::function<std::string()>& build) {
  {
    std::lock_guard lock(mutex_);
    if (text_ && key_ == key) return text_;
  }
  auto built = std::make_shared<const std::string>(build());
  std::lock_guard lock(mutex_);
  if (!text_ || key.version >= key_.version) {
    key_ = std::move(key);
    text_ = built;
  }
  return built;
}

}  // namespace veldrin
