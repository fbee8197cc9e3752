#pragma once
// The JSON document of the routing schema served to the browser: "enums",
// "families", "params", "sections" and "tokens" (how the console spells each
// option in its text forms), in this key order.
#include "core/json.h"
#include "schema/schema.h"

namespace veldrin {

// One parameter as JSON: keys in field order ("path", "section", "group",
// "groupId", "label", "enum", "size", "tapOf", "nameRef", "radio", "risky", "bits",
// "type"); absent fields are left out.
Json schema_param_json(const SchemaParam& param);

// The whole document, computed anew on each call (families included).
Json schema_document();

}  // namespace veldrin
