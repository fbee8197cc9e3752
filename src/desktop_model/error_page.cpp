#include "desktop_model/error_page.h"

#include "i18n/translate.h"

namespace veldrin {

Json error_page_object(std::string_view lang, const ApiError& error) {
  Json object = Json::object();
  object["lang"] = std::string(lang);
  object["error"] = error_message(lang, error.code, error.params);
  object["title"] = translate_in(lang, "errpage.title");
  // What to do about it: another data directory, or else another port.
  object["hint"] = translate_in(lang, error.code == "data_dir_not_writable" ? "errpage.hintDataDir" : "errpage.hint");
  object["unknown"] = translate_in(lang, "errpage.unknown");
  return object;
}

std::string error_page_script(const Json& object) { return "window.__VELDRIN_ERROR = " + object.dump(-1, ' ', false, Json::error_handler_t::replace) + ";"; }

}  // namespace veldrin
