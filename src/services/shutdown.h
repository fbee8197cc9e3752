#pragma once
// Ending the server's work with the consoles before the process exits.
#include "services/app_state.h"

namespace veldrin {

// Stops the connection of every registered console and waits until their
// threads have ended (about a quarter of a second), then stops every demo
// simulator. Called once, on the way out. Takes the registry's lock and the demo table's lock one after
// the other. Writes nothing to the data directory.
void stop_consoles(AppState& state);

}  // namespace veldrin
