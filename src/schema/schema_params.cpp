#include "schema/schema_params.h"

#include <string>
#include <string_view>

#include "schema/label_runs.h"
#include "schema/sections.h"
#include "schema/value_lists.h"

namespace veldrin {

namespace {

constexpr std::string_view kSourceSuffix = "/src";
constexpr std::string_view kTapSuffix = "/pos";
constexpr std::string_view kTapLabelSuffix = " \u2013 tap";

// A display group: its stable id ("section.key", what the panel keys on) and
// its label (shown, translated by the panel).
struct Group {
  std::string id;
  std::string label;
};

Group group(std::string_view section, std::string_view key, std::string label) {
  return Group{concat_text(section, ".", key), std::move(label)};
}

SchemaParam param(std::string path, std::string_view section, Group group, std::string label,
                  std::string_view enum_name) {
  SchemaParam p;
  p.path = std::move(path);
  p.section = std::string(section);
  p.group = std::move(group.label);
  p.group_id = std::move(group.id);
  p.label = std::move(label);
  p.enum_name = std::string(enum_name);
  return p;
}

SchemaParam block(std::string path, std::string_view section, Group group, std::string label,
                  std::string_view enum_name, std::uint32_t size) {
  SchemaParam p = param(std::move(path), section, std::move(group), std::move(label), enum_name);
  p.size = size;
  return p;
}

const char* const kEightBlocks[] = {"1-8", "9-16", "17-24", "25-32", "33-40", "41-48"};

void append_inputs(std::vector<SchemaParam>& params) {
  params.push_back(param("/config/routing/routswitch", kInputsSection,
                         group(kInputsSection, "switch", "Przełącznik"), "Tryb wejść (REC / PLAY)",
                         kRoutSwitchList));
  struct Mode {
    const char* node;
    const char* key;
    const char* group;
  };
  for (Mode mode : {Mode{"IN", "rec", "Wejścia (REC)"}, Mode{"PLAY", "play", "Wejścia (PLAY)"}}) {
    const Group g = group(kInputsSection, mode.key, mode.group);
    for (int k = 0; k < 4; ++k)
      params.push_back(block(concat_text("/config/routing/", mode.node, "/", kEightBlocks[k]),
                             kInputsSection, g, concat_text("Ch ", kEightBlocks[k]), kInBlockList, 8));
    params.push_back(block(concat_text("/config/routing/", mode.node, "/AUX"), kInputsSection, g,
                           "Aux In", kInAuxList, 6));
  }
}

void append_output_blocks(std::vector<SchemaParam>& params) {
  const Group xlr_group = group(kOutBlocksSection, "xlr", "Wyjścia XLR (lokalne)");
  struct Xlr {
    const char* block;
    std::string_view list;
  };
  for (Xlr xlr : {Xlr{"1-4", kOutBlock4AList}, Xlr{"5-8", kOutBlock4BList}, Xlr{"9-12", kOutBlock4AList},
                  Xlr{"13-16", kOutBlock4BList}})
    params.push_back(block(concat_text("/config/routing/OUT/", xlr.block), kOutBlocksSection, xlr_group,
                           concat_text("XLR Out ", xlr.block), xlr.list, 4));
  struct Link {
    const char* node;
    const char* key;
    const char* group;
  };
  for (Link link : {Link{"AES50A", "aes50a", "AES50-A"}, Link{"AES50B", "aes50b", "AES50-B"}})
    for (const char* b : kEightBlocks)
      params.push_back(block(concat_text("/config/routing/", link.node, "/", b), kOutBlocksSection,
                             group(kOutBlocksSection, link.key, link.group), concat_text(link.group, " ", b),
                             kOutBlock8List, 8));
  for (int k = 0; k < 4; ++k)
    params.push_back(block(concat_text("/config/routing/CARD/", kEightBlocks[k]), kOutBlocksSection,
                           group(kOutBlocksSection, "card", "Karta (X-USB / X-LIVE)"),
                           concat_text("Card ", kEightBlocks[k]), kOutBlock8List, 8));
}

void append_output_sources(std::vector<SchemaParam>& params) {
  // The node of the outputs is also their group's key.
  auto source = [&](std::string_view node, int n, std::string group_label, std::string label) {
    params.push_back(param(concat_text("/outputs/", node, "/", two_digits(n), "/src"), kOutputsSection,
                           group(kOutputsSection, node, std::move(group_label)), std::move(label),
                           kOutSignalList));
  };
  for (int n = 1; n <= 16; ++n) source("main", n, "Out 1-16", concat_text("Out ", n));
  for (int n = 1; n <= 6; ++n) source("aux", n, "Aux Out 1-6", concat_text("Aux Out ", n));
  for (int n = 1; n <= 16; ++n) source("p16", n, "P16 (Ultranet) 1-16", concat_text("P16 ", n));
  source("aes", 1, "AES/EBU", "AES L");
  source("aes", 2, "AES/EBU", "AES R");
  source("rec", 1, "2-Track Rec", "Rec L");
  source("rec", 2, "2-Track Rec", "Rec R");
}

void append_channel_sources(std::vector<SchemaParam>& params) {
  for (int n = 1; n <= 32; ++n) {
    SchemaParam p = param(concat_text("/ch/", two_digits(n), "/config/source"), kChannelsSection,
                          group(kChannelsSection, "ch", "Kanały 1-32"), concat_text("Ch ", two_digits(n)),
                          kChSourceList);
    p.name_ref = concat_text("/ch/", two_digits(n), "/config/name");
    params.push_back(std::move(p));
  }
  for (int n = 1; n <= 8; ++n) {
    SchemaParam p = param(concat_text("/auxin/", two_digits(n), "/config/source"), kChannelsSection,
                          group(kChannelsSection, "auxin", "Aux In 1-8"), concat_text("AuxIn ", n),
                          kChSourceList);
    p.name_ref = concat_text("/auxin/", two_digits(n), "/config/name");
    params.push_back(std::move(p));
  }
}

void append_user_patches(std::vector<SchemaParam>& params) {
  auto patches = [&](const char* node, const char* title, int count, std::string_view list) {
    for (int n = 1; n <= count; ++n) {
      int first = 8 * ((n - 1) / 8) + 1;
      params.push_back(param(concat_text("/config/userrout/", node, "/", two_digits(n)), kUserSection,
                             group(kUserSection, concat_text(node, first, "-", first + 7),
                                   concat_text(title, " ", first, "-", first + 7)),
                             concat_text(title, " ", n), list));
    }
  };
  patches("in", "User In", 32, kUserInList);
  patches("out", "User Out", 48, kUserOutList);
}

void append_names(std::vector<SchemaParam>& params) {
  struct Strip {
    const char* node;
    int count;
  };
  for (Strip strip : {Strip{"ch", 32}, Strip{"auxin", 8}, Strip{"bus", 16}, Strip{"mtx", 6}})
    for (int n = 1; n <= strip.count; ++n) {
      SchemaParam p;
      p.path = concat_text("/", strip.node, "/", two_digits(n), "/config/name");
      p.section = std::string(kNamesSection);
      p.type = std::string(kStringType);
      params.push_back(std::move(p));
    }
}

void append_config_switches(std::vector<SchemaParam>& params) {
  auto choice = [&](const char* path, const char* key, const char* title, std::string_view list, bool risky) {
    SchemaParam p = param(path, kConfigSection, group(kConfigSection, key, title), title, list);
    p.radio = true;
    if (risky) p.risky = true;
    params.push_back(std::move(p));
  };
  choice("/-prefs/clockrate", "clockrate", "Sample Rate", kClockRateList, true);
  choice("/-prefs/clocksource", "clocksource", "Synchronization", kClockSrcList, true);
  choice("/-prefs/show_control", "showcontrol", "Show Control", kShowCtlList, false);
  choice("/config/mono/mode", "panmode", "Panning Mode", kPanModeList, false);

  const Group prefs = group(kConfigSection, "prefs", "General Prefs");
  const Group mute = group(kConfigSection, "mute", "Mute System");
  const Group link = group(kConfigSection, "link", "Link Preferences");
  struct Switch {
    const char* path;
    const Group& group;
    const char* label;
  };
  const Switch switches[] = {
      {"/-prefs/scene_advance", prefs, "Scene Go Next"},
      {"/-prefs/safe_masterlevels", prefs, "Safe Main Levels"},
      {"/-prefs/clockmode", prefs, "12h Clock Mode"},
      {"/-prefs/hardmute", mute, "Hard Mutes"},
      {"/-prefs/dcamute", mute, "DCA Groups"},
      {"/-prefs/invertmutes", mute, "Channel ON buttons"},
      {"/config/linkcfg/hadly", link, "HA Config"},
      {"/config/linkcfg/eq", link, "EQ"},
      {"/config/linkcfg/dyn", link, "Dyn"},
      {"/config/linkcfg/fdrmute", link, "Fader, Mute"},
      {"/config/mono/link", link, "M/C depends on Main LR"},
  };
  for (const Switch& s : switches) params.push_back(param(s.path, kConfigSection, s.group, s.label, kOnOffList));
}

void append_mixer_safes(std::vector<SchemaParam>& params) {
  auto safe = [&](const char* key, const char* label, std::vector<std::string> bits) {
    SchemaParam p;
    p.path = concat_text("/-show/showfile/show/", key);
    p.section = std::string(kConfigSection);
    Group safes = group(kConfigSection, "safes", "Mixer Safes");
    p.group = std::move(safes.label);
    p.group_id = std::move(safes.id);
    p.label = label;
    p.bits = std::move(bits);
    params.push_back(std::move(p));
  };
  safe("inputs", "Input Channels",
       {"HA Config", "Scribble Strip", "Eq", "Gate & Comp", "Insert", "Groups", "Fader, Pan", "Mute"});
  safe("mxsends", "Bus Sends", label_run("Bus ", 1, 16, true, " Send"));
  safe("mxbuses", "Buses",
       {"Matrix Sends", "Config", "Eq", "Gate & Comp", "Insert", "Groups", "Fader, Pan", "Mute"});
  safe("console", "Mixer",
       {"Configuration", "Monitor", "Routing", "Out Patch", "User In", "User Out", "Surface state"});
  safe("chan16", "Channels 1-16", label_run("Ch ", 1, 16, true));
  safe("chan32", "Channels 17-32", label_run("Ch ", 17, 32, true));
  safe("return", "Returns",
       concat_labels({label_run("Aux ", 1, 8, true),
                      {"FX 1L", "FX 1R", "FX 2L", "FX 2R", "FX 3L", "FX 3R", "FX 4L", "FX 4R"}}));
  safe("buses", "Buses (kanały)", label_run("Bus ", 1, 16, true));
  safe("lrmtxdca", "Matrix/Main/Group",
       concat_labels({label_run("Matrix ", 1, 6), {"Left/Right", "Center/Mono"},
                      label_run("DCA ", 1, 8, false, " Group")}));
  safe("effects", "Effects", label_run("FX ", 1, 8));
}

void append_status(std::vector<SchemaParam>& params) {
  SchemaParam p;
  p.path = "/-stat/xcardtype";
  p.section = std::string(kStatusSection);
  p.label = "Typ karty";
  params.push_back(std::move(p));
}

}  // namespace

void append_tap_points(std::vector<SchemaParam>& params) {
  const std::size_t existing = params.size();
  for (std::size_t i = 0; i < existing; ++i) {
    // Copy first: push_back may move the records.
    const SchemaParam source = params[i];
    if (source.section != kOutputsSection || !source.path.ends_with(kSourceSuffix)) continue;
    SchemaParam tap;
    tap.path = source.path.substr(0, source.path.size() - kSourceSuffix.size()) + std::string(kTapSuffix);
    tap.section = source.section;
    tap.group = source.group;
    tap.group_id = source.group_id;
    tap.label = source.label.value_or("") + std::string(kTapLabelSuffix);
    tap.enum_name = std::string(kOutPosList);
    tap.tap_of = source.path;
    params.push_back(std::move(tap));
  }
}

std::vector<SchemaParam> build_schema_params() {
  std::vector<SchemaParam> params;
  params.reserve(323);
  append_inputs(params);
  append_output_blocks(params);
  append_output_sources(params);
  append_tap_points(params);
  append_channel_sources(params);
  append_user_patches(params);
  append_names(params);
  append_config_switches(params);
  append_mixer_safes(params);
  append_status(params);
  return params;
}

}  // namespace veldrin
