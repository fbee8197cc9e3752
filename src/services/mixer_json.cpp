/*
 * Builds the JSON objects for a console and for the failures of an apply. A console's changing
 * fields are all taken from one local copy of its status, so "io" is derived from the same model
 * that "info" shows.
 */
#include "services/mixer_json.h"

#include <optional>
#include <string_view>

#include "schema/console_models.h"

namespace veldrin {
namespace {

Json info_json(const std::optional<ConsoleInfo>& info) {
  if (!info) return nullptr;
  return Json{{"name", info->name}, {"model", info->model}, {"firmware", info->firmware}};
}

}  // namespace

Json mixer_status_json(const MixerConnection& connection) {
  Json out = {{"id", connection.id()}, {"ip", connection.ip()}, {"port", connection.port()},
              {"label", connection.label()}};
  ConsoleStatus status = connection.status();
  out["info"] = info_json(status.info);
  // Without info the model is passed as empty text, so "io" is still set. The view points into the
  // local status, which outlives the call.
  out["io"] = console_io_json(status.info ? std::string_view(status.info->model) : std::string_view());
  out["online"] = status.online;
  out["scanning"] = status.scanning;
  out["lastScan"] = status.last_scan ? Json(*status.last_scan) : Json(nullptr);
  out["missing"] = std::move(status.missing);
  return out;
}

Json mixer_status_json(const MixerEntry& entry) { return mixer_status_json(*entry.connection); }

Json apply_failures_json(const std::vector<ApplyFailure>& failures) {
  // Made an array explicitly, so that no failures give [] and not null.
  Json list = Json::array();
  for (const auto& failure : failures) {
    Json item = {{"path", failure.path}, {"expected", failure.expected}};
    if (failure.actual) item["actual"] = osc_arg_to_json(*failure.actual);
    list.push_back(std::move(item));
  }
  return list;
}

}  // namespace veldrin
