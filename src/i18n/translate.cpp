#include "i18n/translate.h"

#include "i18n/dictionaries.h"
#include "i18n/language.h"

namespace veldrin {
namespace {

bool is_placeholder_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string template_of(std::string_view lang, std::string_view key) {
  for (const Json* dict : {&dictionary(lang), &dictionary("en")}) {
    auto it = dict->find(key);
    if (it == dict->end()) continue;
    if (it->is_string()) return it->get<std::string>();
    if (it->is_object()) {
      auto other = it->find("other");
      if (other != it->end() && other->is_string()) return other->get<std::string>();
    }
    return std::string(key);
  }
  return std::string(key);
}

}  // namespace

std::string fill_placeholders(std::string_view text, const Json& params) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto open = text.find('{', pos);
    if (open == std::string_view::npos) break;
    out.append(text, pos, open - pos);
    auto close = text.find('}', open + 1);
    if (close == std::string_view::npos) {
      pos = open;
      break;
    }
    std::string_view name = text.substr(open + 1, close - open - 1);
    auto value = is_placeholder_name(name) && params.is_object() ? params.find(std::string(name)) : params.end();
    if (value != params.end()) {
      out += value->is_string() ? value->get<std::string>() : value->dump(-1, ' ', false, Json::error_handler_t::replace);
      pos = close + 1;
    } else {
      out += '{';
      pos = open + 1;
    }
  }
  out.append(text.substr(pos));
  return out;
}

std::string translate_in(std::string_view lang, std::string_view key, const Json& params) {
  return fill_placeholders(template_of(lang, key), params);
}

std::string translate(std::string_view key, const Json& params) {
  return translate_in(current_language(), key, params);
}

std::string error_message(std::string_view lang, std::string_view code, const Json& params) {
  return translate_in(lang, "err." + std::string(code), params);
}

}  // namespace veldrin
