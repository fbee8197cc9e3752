#pragma once
// The page the window shows when the server cannot start.
#include <string>
#include <string_view>

#include "core/api_error.h"
#include "core/json.h"

namespace veldrin {

// {"lang", "error", "title", "hint", "unknown"} in lang: the error's text and
// the page's own texts, with the hint that fits the error.
Json error_page_object(std::string_view lang, const ApiError& error);

// "window.__VELDRIN_ERROR = " followed by the object as compact JSON and ";",
// run before the page's own script.
std::string error_page_script(const Json& object);

}  // namespace veldrin
