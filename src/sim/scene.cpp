#include "sim/scene.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "schema/schema.h"

namespace veldrin {
namespace {

constexpr std::int32_t kTapPointPost = 8;  // "POST" in OUT_POS

std::string two_digits(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

// The index of an option label in a value list; -1 when absent.
std::int32_t option_index(std::string_view list, std::string_view label) {
  const auto* options = value_list(list);
  if (options == nullptr) return -1;
  auto found = std::find(options->begin(), options->end(), label);
  return found == options->end() ? -1 : static_cast<std::int32_t>(found - options->begin());
}

struct BlockRouting {
  const char* path;
  const char* list;
  const char* label;
};

constexpr BlockRouting kBlocks[] = {
    {"/config/routing/IN/1-8", "IN_BLOCK", "AN1-8"},
    {"/config/routing/IN/9-16", "IN_BLOCK", "AN9-16"},
    {"/config/routing/IN/17-24", "IN_BLOCK", "A1-8"},
    {"/config/routing/IN/25-32", "IN_BLOCK", "A9-16"},
    {"/config/routing/PLAY/1-8", "IN_BLOCK", "CARD1-8"},
    {"/config/routing/PLAY/9-16", "IN_BLOCK", "CARD9-16"},
    {"/config/routing/PLAY/17-24", "IN_BLOCK", "CARD17-24"},
    {"/config/routing/PLAY/25-32", "IN_BLOCK", "CARD25-32"},
    {"/config/routing/OUT/1-4", "OUT_BLOCK4A", "OUT1-4"},
    {"/config/routing/OUT/5-8", "OUT_BLOCK4B", "OUT5-8"},
    {"/config/routing/OUT/9-12", "OUT_BLOCK4A", "OUT9-12"},
    {"/config/routing/OUT/13-16", "OUT_BLOCK4B", "OUT13-16"},
    {"/config/routing/AES50A/1-8", "OUT_BLOCK8", "OUT1-8"},
    {"/config/routing/AES50A/9-16", "OUT_BLOCK8", "OUT9-16"},
    {"/config/routing/AES50B/1-8", "OUT_BLOCK8", "AN1-8"},
    {"/config/routing/AES50B/9-16", "OUT_BLOCK8", "AN9-16"},
    {"/config/routing/AES50B/17-24", "OUT_BLOCK8", "A1-8"},
    {"/config/routing/AES50B/25-32", "OUT_BLOCK8", "A9-16"},
    {"/config/routing/CARD/1-8", "OUT_BLOCK8", "AN1-8"},
    {"/config/routing/CARD/9-16", "OUT_BLOCK8", "AN9-16"},
    {"/config/routing/CARD/17-24", "OUT_BLOCK8", "A1-8"},
    {"/config/routing/CARD/25-32", "OUT_BLOCK8", "A9-16"},
};

constexpr const char* kSwitchedOn[] = {
    "/-prefs/show_control",  "/-prefs/safe_masterlevels", "/config/linkcfg/hadly",
    "/config/linkcfg/eq",    "/config/linkcfg/dyn",       "/config/linkcfg/fdrmute",
};

constexpr const char* kChannelNames[] = {
    "Kick",   "Snare",  "HiHat",  "Tom 1",  "Tom 2",    "OH L",     "OH R",     "Bass",     "Git 1",
    "Git 2",  "Keys L", "Keys R", "Vox 1",  "Vox 2",    "Vox 3",    "Mod 1",    "Mic PL",   "Mic EN",
    "Mic DE", "Mic FR", "Tłum. PL", "Tłum. EN", "Tłum. DE", "Tłum. FR", "Amb L", "Amb R",
};

constexpr const char* kBusNames[] = {"Mon Git", "Mon Bas", "Mon Vox", "Mon Keys", "IEM 1 L", "IEM 1 R"};

}  // namespace

SimulatedParams sample_scene(std::int32_t card_type) {
  SimulatedParams scene;
  for (const auto& param : schema_params()) {
    if (param.is_string()) {
      scene[param.path] = std::string();
    } else {
      scene[param.path] = param.tap_of ? kTapPointPost : std::int32_t{0};
    }
  }
  scene["/-stat/xcardtype"] = card_type;
  for (const char* path : kSwitchedOn) scene[path] = std::int32_t{1};
  for (const auto& block : kBlocks) scene[block.path] = option_index(block.list, block.label);

  for (int n = 1; n <= 32; ++n) {
    scene["/config/userrout/in/" + two_digits(n)] = option_index("USER_IN", "AN" + std::to_string(n));
  }
  for (int n = 1; n <= 48; ++n) {
    std::string label = n <= 16 ? "OUT" + std::to_string(n) : "AN" + std::to_string(n - 16);
    scene["/config/userrout/out/" + two_digits(n)] = option_index("USER_OUT", label);
  }

  for (int n = 1; n <= 32; ++n) scene["/ch/" + two_digits(n) + "/config/source"] = std::int32_t{n};
  for (int n = 1; n <= 6; ++n) scene["/auxin/" + two_digits(n) + "/config/source"] = std::int32_t{n + 32};
  scene["/auxin/07/config/source"] = std::int32_t{39};
  scene["/auxin/08/config/source"] = std::int32_t{40};

  scene["/outputs/main/01/src"] = std::int32_t{1};
  scene["/outputs/main/02/src"] = std::int32_t{2};
  for (int n = 3; n <= 16; ++n) scene["/outputs/main/" + two_digits(n) + "/src"] = std::int32_t{n + 1};
  for (int n = 1; n <= 16; ++n) scene["/outputs/p16/" + two_digits(n) + "/src"] = std::int32_t{n + 25};
  scene["/outputs/aes/01/src"] = std::int32_t{1};
  scene["/outputs/rec/01/src"] = std::int32_t{1};
  scene["/outputs/aes/02/src"] = std::int32_t{2};
  scene["/outputs/rec/02/src"] = std::int32_t{2};

  int channel = 1;
  for (const char* name : kChannelNames) scene["/ch/" + two_digits(channel++) + "/config/name"] = std::string(name);
  int bus = 1;
  for (const char* name : kBusNames) scene["/bus/" + two_digits(bus++) + "/config/name"] = std::string(name);
  scene["/mtx/01/config/name"] = std::string("Stream");
  scene["/mtx/02/config/name"] = std::string("Tłumacze");
  return scene;
}

}  // namespace veldrin
