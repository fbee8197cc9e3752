#include "schema/value_lists.h"

#include <charconv>
#include <cstddef>

#include "schema/label_runs.h"

namespace veldrin {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::size_t digits_end(std::string_view text, std::size_t from) {
  while (from < text.size() && is_digit(text[from])) ++from;
  return from;
}

unsigned parse_number(std::string_view digits) {
  unsigned value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return value;
}

// "P1-8", "P9-16", ... for `count` blocks of eight.
std::vector<std::string> blocks_of_eight(std::string_view prefix, int count) {
  std::vector<std::string> labels;
  for (int k = 0; k < count; ++k) labels.push_back(concat_text(prefix, 8 * k + 1, "-", 8 * k + 8));
  return labels;
}

std::vector<std::string> stereo_fx(std::string_view prefix) {
  std::vector<std::string> labels;
  for (int n = 1; n <= 4; ++n)
    for (char side : {'L', 'R'}) labels.push_back(concat_text(prefix, n, side));
  return labels;
}

// The AN, A, B and CARD blocks, shared by the input and output block lists.
std::vector<std::string> console_blocks() {
  return concat_labels({blocks_of_eight("AN", 4), blocks_of_eight("A", 6), blocks_of_eight("B", 6),
                        blocks_of_eight("CARD", 4)});
}

std::vector<std::string> in_block() { return concat_labels({console_blocks(), blocks_of_eight("UIN", 4)}); }

std::vector<std::string> in_aux() {
  std::vector<std::string> list = {"AUX1-4"};
  for (const char* prefix : {"AN", "A", "B", "CARD", "UIN"})
    for (int last : {2, 4, 6}) list.push_back(concat_text(prefix, "1-", last));
  return list;
}

std::vector<std::string> out_block8() {
  return concat_labels({console_blocks(), blocks_of_eight("OUT", 2), blocks_of_eight("P16 ", 2),
                        {"AUX1-6/Mon", "AuxIn1-6/TB"}, blocks_of_eight("UOUT", 6),
                        blocks_of_eight("UIN", 4)});
}

std::vector<std::string> halves(const std::vector<std::string>& labels, bool second) {
  std::vector<std::string> list;
  for (const auto& label : labels) {
    HalfBlocks split = split_half_block(label);
    list.push_back(second ? split.second : split.first);
  }
  return list;
}

std::vector<std::string> out_signal() {
  return concat_labels({{"OFF", "Main L", "Main R", "M/C"}, label_run("MixBus ", 1, 16, true),
                        label_run("Matrix ", 1, 6), label_run("DirOut Ch ", 1, 32, true),
                        label_run("DirOut Aux ", 1, 8), stereo_fx("DirOut FX "),
                        {"Monitor L", "Monitor R", "Talkback"}});
}

std::vector<std::string> ch_source() {
  return concat_labels({{"OFF"}, label_run("In ", 1, 32, true), label_run("Aux ", 1, 6), {"USB L", "USB R"},
                        stereo_fx("FX "), label_run("Bus ", 1, 16, true)});
}

std::vector<std::string> user_in() {
  return concat_labels({{"OFF"}, label_run("AN", 1, 32), label_run("A", 1, 48), label_run("B", 1, 48),
                        label_run("CARD", 1, 32), label_run("AuxIn", 1, 6), {"TB int", "TB ext"}});
}

std::vector<std::string> user_out(const std::vector<std::string>& user_inputs) {
  return concat_labels({user_inputs, label_run("OUT", 1, 16), label_run("P16 ", 1, 16), label_run("AUX", 1, 6),
                        {"Monitor L", "Monitor R"}});
}

ValueList named(std::string_view name, std::vector<std::string> options) {
  return ValueList{std::string(name), std::move(options)};
}

}  // namespace

HalfBlocks split_half_block(std::string_view label) {
  std::size_t i = 0;
  while (i < label.size()) {
    if (!is_digit(label[i])) {
      ++i;
      continue;
    }
    std::size_t first_end = digits_end(label, i);
    if (first_end + 1 < label.size() && label[first_end] == '-' && is_digit(label[first_end + 1])) {
      std::size_t second_end = digits_end(label, first_end + 1);
      std::string_view prefix = label.substr(0, i);
      unsigned n = parse_number(label.substr(i, first_end - i));
      std::string_view m = label.substr(first_end + 1, second_end - first_end - 1);
      std::string_view suffix = label.substr(second_end);
      return HalfBlocks{concat_text(prefix, n, "-", n + 3),
                        concat_text(prefix, n + 4, "-", m, suffix)};
    }
    i = first_end;
  }
  return HalfBlocks{std::string(label), std::string(label)};
}

std::vector<ValueList> build_value_lists() {
  const std::vector<std::string> out_blocks = out_block8();
  const std::vector<std::string> user_inputs = user_in();
  return {
      named(kInBlockList, in_block()),
      named(kInAuxList, in_aux()),
      named(kOutBlock8List, out_blocks),
      named(kOutBlock4AList, halves(out_blocks, false)),
      named(kOutBlock4BList, halves(out_blocks, true)),
      named(kOutSignalList, out_signal()),
      named(kChSourceList, ch_source()),
      named(kRoutSwitchList, {"REC", "PLAY"}),
      named(kUserInList, user_inputs),
      named(kUserOutList, user_out(user_inputs)),
      named(kOutPosList, {"IN/LC", "IN/LC+M", "<-EQ", "<-EQ+M", "EQ->", "EQ->+M", "PRE", "PRE+M", "POST"}),
      named(kOnOffList, {"OFF", "ON"}),
      named(kClockRateList, {"48 kHz", "44.1 kHz"}),
      named(kClockSrcList, {"Internal", "AES50 A", "AES50 B", "Exp. Card"}),
      named(kShowCtlList, {"Cues", "Scenes", "Snippets"}),
      named(kPanModeList, {"LR + Mono", "LCR enable"}),
  };
}

}  // namespace veldrin
