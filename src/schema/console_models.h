#pragma once
// The console models a "/xinfo" reply can name and the physical sockets each
// one has. The routing parameters are the same on every model; only the
// sockets they can reach differ. Figures and where they come from:
// docs/console-models.md.
#include <span>
#include <string_view>

#include "core/json.h"

namespace veldrin {

struct ConsoleModel {
  std::string_view model;  // as the console names itself, e.g. "X32RACK"
  std::string_view name;   // for people, e.g. "X32 Rack"
  int local_in = 0;        // local mic inputs
  int local_out = 0;       // local XLR outputs
  int aux_in = 0;
  int aux_out = 0;
  bool p16 = false;  // the 16-channel personal-monitoring (Ultranet) output
  bool aes = false;  // the two-channel AES/EBU digital output
};

// The full-size desk's model: what a console of unknown model counts as.
inline constexpr std::string_view kFullSizeModel = "X32";

// Every known model, the full-size desk first.
std::span<const ConsoleModel> console_models();

// The model of that name (exact, as "/xinfo" sends it), or null.
const ConsoleModel* find_console_model(std::string_view model);

// The sockets of a console whose "/xinfo" named model: {"localIn",
// "localOut", "auxIn", "auxOut", "p16", "aes", "known"}. An unknown or empty
// model gives the full-size desk's sockets with "known": false.
Json console_io_json(std::string_view model);

// Every known model with its name and sockets: [{"model", "name", "localIn",
// "localOut", "auxIn", "auxOut", "p16", "aes"}, ...].
Json console_models_json();

}  // namespace veldrin
