#include "server/session_gate.h"

#include "server/reply.h"
#include "server/session_identity.h"

namespace veldrin {

std::optional<RequestContext> session_gate(AppState& state, const Request& request) {
  auto token = session_cookie(request);
  if (!token) return std::nullopt;
  return resolve_session(state.auth, *token);
}

}  // namespace veldrin
