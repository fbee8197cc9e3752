#include "schema/schema_document.h"

#include "schema/console_tokens.h"
#include "schema/family.h"

namespace veldrin {

namespace {

template <class T>
void put_if_present(Json& object, const char* key, const std::optional<T>& field) {
  if (field) object[key] = *field;
}

}  // namespace

Json schema_param_json(const SchemaParam& param) {
  Json object = Json::object();
  object["path"] = param.path;
  object["section"] = param.section;
  put_if_present(object, "group", param.group);
  put_if_present(object, "groupId", param.group_id);
  put_if_present(object, "label", param.label);
  put_if_present(object, "enum", param.enum_name);
  put_if_present(object, "size", param.size);
  put_if_present(object, "tapOf", param.tap_of);
  put_if_present(object, "nameRef", param.name_ref);
  put_if_present(object, "radio", param.radio);
  put_if_present(object, "risky", param.risky);
  put_if_present(object, "bits", param.bits);
  put_if_present(object, "type", param.type);
  return object;
}

Json schema_document() {
  const RoutingSchema& schema = routing_schema();
  Json enums = Json::object();
  Json families = Json::object();
  Json tokens = Json::object();
  for (const ValueList& list : schema.value_lists) {
    enums[list.name] = list.options;
    tokens[list.name] = console_tokens(list.name)->words;
    Json list_families = Json::array();
    for (const std::string& option : list.options) list_families.push_back(family_of(option));
    families[list.name] = std::move(list_families);
  }
  Json params = Json::array();
  for (const SchemaParam& param : schema.params) params.push_back(schema_param_json(param));
  Json sections = Json::object();
  for (const SchemaSection& section : schema.sections) sections[section.key] = section.label;

  Json document = Json::object();
  document["enums"] = std::move(enums);
  document["families"] = std::move(families);
  document["params"] = std::move(params);
  document["sections"] = std::move(sections);
  document["tokens"] = std::move(tokens);
  return document;
}

}  // namespace veldrin
