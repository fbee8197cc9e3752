#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "osc/osc.h"
#include "osc/osc_printer.h"

namespace veldrin {
namespace {

OscBytes bytes(std::string_view s) { return OscBytes(s.begin(), s.end()); }

TEST(OscEncode, MatchesTheWireFormat) {
  struct Case {
    const char* name;
    std::string address;
    std::vector<OscArg> args;
    std::string_view wire;
  };
  using namespace std::string_view_literals;
  const Case cases[] = {
      {"no arguments", "/xinfo", {}, "/xinfo\0\0,\0\0\0"sv},
      {"int", "/config/routing/IN/1-8", {std::int32_t{4}},
       "/config/routing/IN/1-8\0\0,i\0\0\0\0\0\x04"sv},
      {"negative int", "/a", {std::int32_t{-2}}, "/a\0\0,i\0\0\xff\xff\xff\xfe"sv},
      {"float", "/a", {1.0f}, "/a\0\0,f\0\0\x3f\x80\0\0"sv},
      {"four character string", "/a", {std::string("abcd")}, "/a\0\0,s\0\0abcd\0\0\0\0"sv},
      {"empty string", "/a", {std::string()}, "/a\0\0,s\0\0\0\0\0\0"sv},
      {"five byte blob", "/a", {OscBytes{1, 2, 3, 4, 5}},
       "/a\0\0,b\0\0\0\0\0\x05\x01\x02\x03\x04\x05\0\0\0"sv},
      {"every kind", "/abc", {std::int32_t{1}, 0.5f, std::string("x"), OscBytes{9}},
       "/abc\0\0\0\0,ifsb\0\0\0\0\0\0\x01\x3f\0\0\0x\0\0\0\0\0\0\x01\x09\0\0\0"sv},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode_osc(c.address, c.args), bytes(c.wire)) << c.name;
    auto decoded = decode_osc(encode_osc(c.address, c.args));
    ASSERT_TRUE(decoded) << c.name;
    EXPECT_EQ(*decoded, (OscMessage{c.address, c.args})) << c.name;
  }
}

TEST(OscDecode, FollowsTheLenientRules) {
  using namespace std::string_view_literals;
  struct Case {
    const char* name;
    std::string_view wire;
    std::optional<OscMessage> expected;
  };
  const Case cases[] = {
      {"empty datagram", ""sv, std::nullopt},
      {"address only", "/xremote\0\0\0\0"sv, OscMessage{"/xremote", {}}},
      {"address without terminator", "/xre"sv, OscMessage{"/xre", {}}},
      {"tag string without comma", "/a\0\0ii\0\0\0\0\0\x01"sv, OscMessage{"/a", {}}},
      {"int cut short", "/a\0\0,i\0\0\0\0"sv, std::nullopt},
      {"float cut short", "/a\0\0,f\0\0\0"sv, std::nullopt},
      {"unknown tag ends the arguments", "/a\0\0,iX\0\0\0\0\x07zzzz"sv,
       OscMessage{"/a", {std::int32_t{7}}}},
      {"tags T N h d are not understood", "/a\0\0,TNhd\0\0\0"sv, OscMessage{"/a", {}}},
      {"bundle is just an address", "#bundle\0\0\0\0\0\0\0\0\x01"sv, OscMessage{"#bundle", {}}},
      {"string without terminator", "/a\0\0,s\0\0abc"sv, OscMessage{"/a", {std::string("abc")}}},
      {"string past the end", "/a\0\0,ss\0abcd"sv, OscMessage{"/a", {std::string("abcd"), std::string()}}},
      {"tag string without terminator", "/a\0\0,i"sv, std::nullopt},
      {"zero length blob", "/a\0\0,bi\0\0\0\0\0\0\0\0\x02"sv,
       OscMessage{"/a", {OscBytes{}, std::int32_t{2}}}},
      {"blob length with high bit", "/a\0\0,bi\0\x80\0\0\x05\0\0\0\x03"sv,
       OscMessage{"/a", {OscBytes{}, std::int32_t{3}}}},
      {"blob longer than the datagram", "/a\0\0,b\0\0\0\0\0\x09\x01\x02\x03\x04"sv, std::nullopt},
      {"blob length cut short", "/a\0\0,b\0\0\0\0"sv, std::nullopt},
      {"blob without padding at the end", "/a\0\0,b\0\0\0\0\0\x01\x07"sv,
       OscMessage{"/a", {OscBytes{7}}}},
      {"invalid UTF-8 replaced", "/a\xff\0,s\0\0x\xc3\0\0"sv,
       OscMessage{"/a\xEF\xBF\xBD", {std::string("x\xEF\xBF\xBD")}}},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_osc(bytes(c.wire)), c.expected) << c.name;
}

TEST(OscArgConversions, JsonTextAndNumber) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(osc_arg_to_json(std::int32_t{-5}), Json(-5));
  EXPECT_EQ(osc_arg_to_json(6.5f), Json(6.5));
  EXPECT_TRUE(osc_arg_to_json(nan).is_null());
  EXPECT_TRUE(osc_arg_to_json(inf).is_null());
  EXPECT_EQ(osc_arg_to_json(std::string("Kick")), Json("Kick"));
  EXPECT_TRUE(osc_arg_to_json(OscBytes{1}).is_null());

  EXPECT_EQ(osc_arg_to_text(std::int32_t{5}), "5");
  EXPECT_EQ(osc_arg_to_text(0.5f), "0.5");
  EXPECT_EQ(osc_arg_to_text(std::string(" raw \"text\" ")), " raw \"text\" ");
  EXPECT_EQ(osc_arg_to_text(OscBytes{1}), "null");
  EXPECT_EQ(osc_arg_to_text(nan), "null");

  EXPECT_EQ(osc_arg_to_number(std::int32_t{-7}), -7.0);
  EXPECT_EQ(osc_arg_to_number(4.0f), 4.0);
  EXPECT_EQ(osc_arg_to_number(std::string(" 12.5 ")), 12.5);
  EXPECT_EQ(osc_arg_to_number(std::string("\t-3e2\n")), -300.0);
  EXPECT_EQ(osc_arg_to_number(std::string("abc")), std::nullopt);
  EXPECT_EQ(osc_arg_to_number(std::string("12abc")), std::nullopt);
  EXPECT_EQ(osc_arg_to_number(std::string("   ")), std::nullopt);
  EXPECT_EQ(osc_arg_to_number(std::string("0x10")), std::nullopt);
  EXPECT_EQ(osc_arg_to_number(OscBytes{1}), std::nullopt);
}

}  // namespace
}  // namespace veldrin
