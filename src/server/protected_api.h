#pragma once
// The routes an administrator protects on a console:
//   GET  /api/mixers/{id}/protected                     every role
//   PUT  /api/mixers/{id}/protected                     {"paths", "note", "showLock"}, administrator
//   POST /api/mixers/{id}/protected/alarms/{alarmId}    {"answer": "accept"}, administrator
// Each change is sent to every panel as {"type": "protected", "mixerId",
// "protected"}.
#include "core/api_error.h"
#include "http/message.h"
#include "server/route_call.h"

namespace veldrin {

Result<Response> get_protection(RouteCall& call);
Result<Response> put_protection(RouteCall& call);
Result<Response> answer_protection_alarm(RouteCall& call);

}  // namespace veldrin
