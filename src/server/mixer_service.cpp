/*
 * Turns a route's id into a console handle or a ready 404, and lets the catch-all reply look up
 * the console first to tell an unknown console from an unknown path.
 */
#include "server/mixer_service.h"

#include "core/try.h"

namespace veldrin {

Result<MixerHandle> mixer_of(const RouteCall& call) {
  MixerHandle entry = call.state.mixers.find(call.id);
  if (!entry) return std::unexpected(api_error(ErrorKind::not_found, "mixer_not_found"));
  return entry;
}

Result<Response> no_such_mixer(RouteCall&) { return std::unexpected(api_error(ErrorKind::not_found, "mixer_not_found")); }

Result<Response> no_such_mixer_path(RouteCall& call) {
  auto entry = mixer_of(call);
  RETURN_IF_ERROR(entry);
  return std::unexpected(api_error(ErrorKind::not_found, "not_found"));
}

}  // namespace veldrin
