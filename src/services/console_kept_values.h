#pragma once
// The values a console holds on its scene lines that the routing schema does
// not model (icons, colours, polarities, the main buses' names), read with
// node queries.
#include "core/json.h"
#include "mixer/connection.h"

namespace veldrin {

// {node: [kept values]} for the nodes whose reply reads as a scene line.
// Asks only an online console, and stops at the first node it does not
// answer, so a silent console costs one query's timeout.
Json console_kept_values(MixerConnection& connection);

}  // namespace veldrin
