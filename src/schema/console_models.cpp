#include "schema/console_models.h"

#include <algorithm>
#include <array>

namespace veldrin {
namespace {

// From the makers' user manuals of the models (Behringer X32, X32 Compact,
// X32 Producer, X32 Rack, X32 Core; Midas M32, M32C, M32R) and reviews of the
// desks; docs/console-models.md names the sources figure by figure and marks
// the figures they do not confirm.
constexpr std::array<ConsoleModel, 8> kModels = {{
    {"X32", "X32", 32, 16, 6, 6, true, true},
    {"X32C", "X32 Compact", 16, 8, 6, 6, true, true},
    {"X32P", "X32 Producer", 16, 8, 6, 6, true, true},
    {"X32RACK", "X32 Rack", 16, 8, 6, 6, true, true},
    {"X32CORE", "X32 Core", 0, 0, 6, 6, true, true},
    {"M32", "M32", 32, 16, 6, 6, true, true},
    {"M32C", "M32C", 0, 0, 6, 6, true, true},
    {"M32R", "M32R", 16, 8, 6, 6, true, true},
}};

Json sockets_json(const ConsoleModel& model) {
  return Json{{"localIn", model.local_in}, {"localOut", model.local_out}, {"auxIn", model.aux_in},
              {"auxOut", model.aux_out},   {"p16", model.p16},             {"aes", model.aes}};
}

}  // namespace

std::span<const ConsoleModel> console_models() { return kModels; }

const ConsoleModel* find_console_model(std::string_view model) {
  auto it = std::find_if(kModels.begin(), kModels.end(), [&](const ConsoleModel& m) { return m.model == model; });
  return it == kModels.end() ? nullptr : &*it;
}

Json console_io_json(std::string_view model) {
  const ConsoleModel* found = find_console_model(model);
  Json io = sockets_json(found != nullptr ? *found : *find_console_model(kFullSizeModel));
  io["known"] = found != nullptr;
  return io;
}

Json console_models_json() {
  Json list = Json::array();
  for (const auto& model : console_models()) {
    Json entry = {{"model", model.model}, {"name", model.name}};
    entry.update(sockets_json(model));
    list.push_back(std::move(entry));
  }
  return list;
}

}  // namespace veldrin
