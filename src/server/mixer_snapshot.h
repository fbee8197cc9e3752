#pragma once
// The serialised full object of one console (mixer_full_json), kept between
// requests and made anew only when the console's values, status, label,
// demo mark or offered address have changed since: GET /api/mixers then copies text instead of
// building and serialising hundreds of values per console per request.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace veldrin {

struct AppState;
struct MixerEntry;

class MixerSnapshot {
 public:
  // The compact JSON text of mixer_full_json(state, entry), as current as a
  // fresh build at the time of the call.
  std::shared_ptr<const std::string> text(const AppState& state, const MixerEntry& entry);

 private:
  struct Key {
    std::uint64_t version = 0;
    std::string label;
    bool demo = false;
    std::string found_at;
    bool operator==(const Key&) const = default;
  };

  std::mutex mutex_;  // key_ and text_
  Key key_;
  std::shared_ptr<const std::string> text_;
};

}  // namespace veldrin
