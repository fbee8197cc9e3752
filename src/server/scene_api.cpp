#include "server/scene_api.h"

#include "core/try.h"
#include "scene_file/scene_parse.h"
#include "scene_file/scene_render.h"
#include "services/console_kept_values.h"
#include "services/json_coercion.h"
#include "server/reply.h"

namespace veldrin {
namespace {

Json strings_json(const std::vector<std::string>& texts) {
  Json list = Json::array();
  for (const auto& text : texts) list.push_back(text);
  return list;
}

const Json& object_member(const Json& body, const char* name) {
  static const Json empty = Json::object();
  const Json* found = member(body, name);
  return found != nullptr && found->is_object() ? *found : empty;
}

}  // namespace

Result<Response> parse_scene_file(RouteCall& call) {
  auto text = call.text_body();
  RETURN_IF_ERROR(text);
  auto scene = parse_scene(*text);
  RETURN_IF_ERROR(scene);
  return json_reply(200, parsed_scene_json(*scene));
}

Result<Response> render_scene_file(RouteCall& call) {
  const auto& body = call.body();
  RETURN_IF_ERROR(body);
  SceneForm form = SceneForm::routing_preset;
  if (const Json* given = member(*body, "form"); given != nullptr && given->is_string()) {
    if (*given == "scn") {
      form = SceneForm::scene_snippet;
    } else if (*given != "rou") {
      return std::unexpected(api_error(ErrorKind::invalid, "bad_params", {{"list", "form"}}));
    }
  }
  SceneTitle title;
  if (const Json* given = member(*body, "name"); given != nullptr && given->is_string()) title.name = *given;
  if (const Json* given = member(*body, "note"); given != nullptr && given->is_string()) title.note = *given;

  SceneSource console;
  if (const Json* id = member(*body, "mixer"); id != nullptr && id->is_string()) {
    MixerHandle mixer = call.state.mixers.find(id->get<std::string>());
    if (!mixer) return std::unexpected(api_error(ErrorKind::not_found, "mixer_not_found"));
    console.values = mixer->connection->current_values();
    console.extra = console_kept_values(*mixer->connection);
  }
  auto scene = render_scene(title, form, {object_member(*body, "values"), object_member(*body, "extra")}, console);
  RETURN_IF_ERROR(scene);
  return json_reply(200, {{"text", scene->text},
                          {"defaults", strings_json(scene->defaults)},
                          {"leftOut", strings_json(scene->left_out)}});
}

}  // namespace veldrin
