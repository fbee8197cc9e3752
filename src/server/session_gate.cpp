#include "server/session_gate.h"

namespace veldrin {

// Sessions come with the access-control module; until then nobody has one.
std::optional<RequestContext> session_gate(AppState&, const Request&) { return std::nullopt; }

}  // namespace veldrin
