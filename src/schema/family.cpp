#include "schema/family.h"

namespace veldrin {

namespace {

enum class Match {
  Prefix,             // label starts with the text
  PrefixThenDigit,    // ... and an ASCII digit follows it
  LowerCasePrefix,    // label with A-Z lowered starts with the text
};

struct FamilyRule {
  Match match;
  std::string_view text;
  std::string_view family;
};

// Checked in order; the first match wins.
constexpr FamilyRule kFamilyRules[] = {
    {Match::PrefixThenDigit, "UIN", "user"},   {Match::PrefixThenDigit, "UOUT", "user"},
    {Match::Prefix, "TB ", "monitor"},         {Match::Prefix, "AN", "local"},
    {Match::PrefixThenDigit, "A", "aes50a"},   {Match::PrefixThenDigit, "B", "aes50b"},
    {Match::Prefix, "CARD", "card"},           {Match::Prefix, "OUT", "out"},
    {Match::Prefix, "P16", "p16"},             {Match::LowerCasePrefix, "aux", "aux"},
    {Match::Prefix, "Main", "main"},           {Match::Prefix, "M/C", "main"},
    {Match::Prefix, "MixBus", "bus"},          {Match::Prefix, "Bus", "bus"},
    {Match::Prefix, "Matrix", "matrix"},       {Match::Prefix, "DirOut", "direct"},
    {Match::Prefix, "In ", "input"},           {Match::Prefix, "USB", "fx"},
    {Match::Prefix, "FX", "fx"},               {Match::Prefix, "Monitor", "monitor"},
    {Match::Prefix, "Talkback", "monitor"},
};

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool lower_case_starts_with(std::string_view label, std::string_view lower_prefix) {
  if (label.size() < lower_prefix.size()) return false;
  for (std::size_t i = 0; i < lower_prefix.size(); ++i)
    if (ascii_lower(label[i]) != lower_prefix[i]) return false;
  return true;
}

bool matches(const FamilyRule& rule, std::string_view label) {
  switch (rule.match) {
    case Match::Prefix:
      return label.starts_with(rule.text);
    case Match::PrefixThenDigit:
      return label.size() > rule.text.size() && label.starts_with(rule.text) &&
             is_ascii_digit(label[rule.text.size()]);
    case Match::LowerCasePrefix:
      return lower_case_starts_with(label, rule.text);
  }
  return false;
}

}  // namespace

std::string family_of(std::string_view label) {
  if (label == "OFF") return "off";
  for (const FamilyRule& rule : kFamilyRules)
    if (matches(rule, label)) return std::string(rule.family);
  return "other";
}

}  // namespace veldrin
