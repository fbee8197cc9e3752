#include "server/events_endpoint.h"

#include "auth/sessions.h"
#include "services/event_hub.h"

namespace veldrin {

Result<Response> event_stream(RouteCall& call) {
  return subscribe(call.state.events, SessionStore::session_key(call.who().token), call.who().role == Role::viewer);
}

}  // namespace veldrin
