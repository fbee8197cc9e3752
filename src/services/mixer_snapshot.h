#pragma once
// The serialised full object of one console, kept between requests and made
// anew only when the console's values, status, label, demo mark or offered
// address have changed since: GET /api/mixers then copies text instead of
// building and serialising hundreds of values per console per request.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace veldrin {

class MixerSnapshot {
 public:
  // What the text shows; a key equal to the kept one means the kept text is
  // current. version only grows.
  struct Key {
    std::uint64_t version = 0;
    std::string label;
    bool demo = false;
    std::string found_at;
    bool operator==(const Key&) const = default;
  };

  // The kept text when its key equals this one, else the text build makes
  // (kept unless a newer one was kept meanwhile).
  std::shared_ptr<const std::string> text(Key key, const std::function<std::string()>& build);

 private:
  std::mutex mutex_;  // key_ and text_
  Key key_;
  std::shared_ptr<const std::string> text_;
};

}  // namespace veldrin
