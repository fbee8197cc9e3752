#pragma once
// The sixteen value lists of the routing schema and the half-block rule that
// derives the four-channel output block lists from the eight-channel one.
#include <string>
#include <string_view>
#include <vector>

#include "schema/schema_types.h"

namespace veldrin {

inline constexpr std::string_view kInBlockList = "IN_BLOCK";
inline constexpr std::string_view kInAuxList = "IN_AUX";
inline constexpr std::string_view kOutBlock8List = "OUT_BLOCK8";
inline constexpr std::string_view kOutBlock4AList = "OUT_BLOCK4A";
inline constexpr std::string_view kOutBlock4BList = "OUT_BLOCK4B";
inline constexpr std::string_view kOutSignalList = "OUT_SIGNAL";
inline constexpr std::string_view kChSourceList = "CH_SOURCE";
inline constexpr std::string_view kRoutSwitchList = "ROUTSWITCH";
inline constexpr std::string_view kUserInList = "USER_IN";
inline constexpr std::string_view kUserOutList = "USER_OUT";
inline constexpr std::string_view kOutPosList = "OUT_POS";
inline constexpr std::string_view kOnOffList = "ONOFF";
inline constexpr std::string_view kClockRateList = "CLOCKRATE";
inline constexpr std::string_view kClockSrcList = "CLOCKSRC";
inline constexpr std::string_view kShowCtlList = "SHOWCTL";
inline constexpr std::string_view kPanModeList = "PANMODE";

struct HalfBlocks {
  std::string first;
  std::string second;
};

// Splits a block label such as "A41-48" into "A41-44" and "A45-48". The
// first "N-M" digit pattern is split: prefix N-(N+3), and prefix (N+4)-M
// followed by the suffix (the first half drops the suffix). A label without
// the pattern is returned unchanged as both halves.
HalfBlocks split_half_block(std::string_view label);

// The sixteen lists in list order (IN_BLOCK first, PANMODE last).
std::vector<ValueList> build_value_lists();

}  // namespace veldrin
