// Finding consoles: target texts, the default targets of an interface list,
// and the sending and gathering against consoles on loopback addresses.
#include "mixer/discovery.h"

#include <gtest/gtest.h>

#include <memory>

#include "mixer/xinfo_responder.h"

namespace veldrin {
namespace {

using namespace std::chrono_literals;
using test::XinfoResponder;
using Kind = DiscoveryTarget::Kind;

// The first part lands in the highest byte, so ip4(10, 8, 0, 0) is 0x0A080000 and comparing two
// numbers compares the addresses part by part. The parts are unsigned because 192 << 24 does not
// fit a signed 32-bit int.
constexpr std::uint32_t ip4(unsigned a, unsigned b, unsigned c, unsigned d) { return (a << 24) | (b << 16) | (c << 8) | d; }

// A discovery whose socket opened.
DiscoveryResult discovered(const std::vector<DiscoveryTarget>& targets, std::chrono::milliseconds wait) {
  auto result = discover_consoles(targets, wait);
  // The streamed error() is evaluated only when the expectation fails, so it is not called on a
  // result that holds a value.
  EXPECT_TRUE(result.has_value()) << result.error();
  return result.value_or(DiscoveryResult{});
}

// Goes through the parser under test, so expected targets and asked targets are built the same
// way. A text that does not parse fails the test but still yields a default target, and the caller
// runs on.
DiscoveryTarget target_of(const std::string& text) {
  auto target = parse_discovery_target(text);
  EXPECT_TRUE(target.has_value()) << text;
  return target.value_or(DiscoveryTarget{});
}

TEST(DiscoveryTargets, TextsAreAddressesAddressesWithPortsOrNarrowRanges) {
  struct Good {
    std::string text;
    DiscoveryTarget expected;
  };
  const Good good[] = {
      {"192.168.1.20", {Kind::address, ip4(192, 168, 1, 20), 10023}},
      {"192.168.1.20:10024", {Kind::address, ip4(192, 168, 1, 20), 10024}},
      {"10.8.0.0/24", {Kind::range, ip4(10, 8, 0, 0), 10023, 24}},
      {"10.8.1.77/22", {Kind::range, ip4(10, 8, 0, 0), 10023, 22}},  // the network of the address
      {"10.8.1.77/32", {Kind::range, ip4(10, 8, 1, 77), 10023, 32}},
      {"192.168.1.255", {Kind::address, ip4(192, 168, 1, 255), 10023}},  // a directed broadcast is an address
  };
  for (const auto& c : good) {
    EXPECT_EQ(parse_discovery_target(c.text), c.expected) << c.text;
  }

  struct Bad {
    std::string text;
    std::string code;
  };
  const Bad bad[] = {
      {"10.0.0.0/21", "range_too_wide"}, {"0.0.0.0/0", "range_too_wide"},
      {"console.local", "bad_target"},   {"x32:10023", "bad_target"},
      {"300.1.1.1", "bad_target"},       {"1.2.3", "bad_target"},
      {"224.0.0.1", "bad_target"},       {"239.255.255.250:1900", "bad_target"},
      {"224.0.0.0/24", "bad_target"},    {"0.0.0.0", "bad_target"},
      {"0.0.1.0/22", "bad_target"},      {"10.0.0.1:0", "bad_target"},
      {"10.0.0.1:65536", "bad_target"},  {"10.0.0.1:", "bad_target"},
      {"10.0.0.0/33", "bad_target"},     {"10.0.0.0/", "bad_target"},
      {"::1", "bad_target"},             {"", "bad_target"},
      {"255.255.255.0/24", "bad_target"}, {"10.0.0.0/24:10024", "bad_target"},
  };
  for (const auto& c : bad) {
    auto refused = parse_discovery_target(c.text);
    // Has to stop the test here, since error() may only be read from a result that was refused.
    ASSERT_FALSE(refused.has_value()) << c.text;
    EXPECT_EQ(refused.error().code, c.code) << c.text;
    EXPECT_EQ(refused.error().params, Json({{"addr", c.text}})) << c.text;
  }
}

TEST(DiscoveryTargets, DefaultsAreEachBroadcastInterfacesSubnetAndTheLimitedBroadcastOutOfIt) {
  using platform::InterfaceAddress;
  // Builds IPv4 entries: the fixed false is the field that the IPv6 entry below sets to true. An
  // empty broadcast text stands for an interface that has none, as with lo and tun0.
  auto iface = [](std::string ip, std::string name, unsigned index, bool up, bool loopback, std::string broadcast) {
    return InterfaceAddress{std::move(ip), false, std::move(name), index, up, loopback, std::move(broadcast)};
  };
  const DiscoveryTarget limited_eth0{Kind::broadcast, 0xFFFFFFFFu, 10023, 32, 2};
  const DiscoveryTarget limited_wlan0{Kind::broadcast, 0xFFFFFFFFu, 10023, 32, 3};
  struct Case {
    std::string what;
    std::vector<InterfaceAddress> interfaces;
    std::vector<DiscoveryTarget> expected;
  };
  const Case cases[] = {
      {"nothing listed", {}, {}},
      {"loopback, down, IPv6 and point-to-point interfaces are left out",
       {iface("127.0.0.1", "lo", 1, true, true, ""), iface("192.168.5.3", "eth1", 4, false, false, "192.168.5.255"),
        InterfaceAddress{"fe80::1", true, "eth0", 2, true, false, ""}, iface("10.8.0.2", "tun0", 5, true, false, "")},
       {}},
      {"two interfaces: both subnets first, then 255.255.255.255 out of each",
       {iface("127.0.0.1", "lo", 1, true, true, ""), iface("192.168.1.20", "eth0", 2, true, false, "192.168.1.255"),
        iface("10.0.0.7", "wlan0", 3, true, false, "10.0.3.255")},
       {target_of("192.168.1.255"), target_of("10.0.3.255"), limited_eth0, limited_wlan0}},
      {"two addresses on one interface: one limited broadcast for it",
       {iface("192.168.1.20", "eth0", 2, true, false, "192.168.1.255"),
        iface("192.168.7.1", "eth0", 2, true, false, "192.168.7.255"),
        iface("192.168.1.21", "eth0", 2, true, false, "192.168.1.255")},
       {target_of("192.168.1.255"), target_of("192.168.7.255"), limited_eth0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(default_discovery_targets(c.interfaces), c.expected) << c.what;
  }
}

// Consoles on loopback addresses; the discovery sends only to them.
class Discovery : public testing::Test {
 protected:
  // Keeps order and repeats: a console listed twice becomes two targets and is asked twice. The
  // pointers are only read during the call.
  std::vector<DiscoveryTarget> targets_of(const std::vector<const XinfoResponder*>& consoles) {
    std::vector<DiscoveryTarget> out;
    for (const auto* console : consoles) out.push_back(target_of(console->target()));
    return out;
  }
};

TEST_F(Discovery, FindsEveryConsoleOnceSortedByAddress) {
  XinfoResponder monitors("127.0.0.3", "Monitors");
  XinfoResponder foh("127.0.0.2", "FOH");
  XinfoResponder twice("127.0.0.10", "Stage");
  twice.set_replies([&](const OscMessage&) { return std::vector<OscBytes>{twice.xinfo_reply(), twice.xinfo_reply()}; });
  ASSERT_TRUE(monitors.ok() && foh.ok() && twice.ok());
  // Asked twice too, as when a directed broadcast and 255.255.255.255 both reach it.
  auto targets = targets_of({&monitors, &twice, &foh, &foh});

  // Four questions bring five answers: one from monitors, two from twice and two from foh. They
  // must fold into three consoles.
  auto result = discovered(targets, 300ms);
  EXPECT_FALSE(result.flooded);
  ASSERT_EQ(result.consoles.size(), 3u);
  EXPECT_EQ(result.consoles[0].ip, "127.0.0.2");
  EXPECT_EQ(result.consoles[0].port, foh.port());
  EXPECT_EQ(result.consoles[0].info, (ConsoleInfo{"FOH", "X32", "4.06"}));
  EXPECT_EQ(result.consoles[1].info.name, "Monitors");
  EXPECT_EQ(result.consoles[2].ip, "127.0.0.10");  // by number, not by text
  // Shows that foh really was asked twice, so its single entry comes from merging the answers and
  // not from skipping the second question.
  EXPECT_EQ(foh.arrivals().size(), 2u);
}

TEST_F(Discovery, ARangeIsSweptHostByHost) {
  // Two consoles on one port of 127.0.0.2 and 127.0.0.5, inside 127.0.0.0/29.
  std::unique_ptr<XinfoResponder> first, second;
  // Both consoles need the same port number, because a range carries one port for all its hosts.
  // The second can fail to get the first one's port on its own address, so a new pair is tried, up
  // to 20 times.
  for (int attempt = 0; attempt < 20 && !(second && second->ok()); ++attempt) {
    first = std::make_unique<XinfoResponder>("127.0.0.2", "A");
    second = std::make_unique<XinfoResponder>("127.0.0.5", "B", first->port());
  }
  ASSERT_TRUE(second && second->ok());
  XinfoResponder outside("127.0.0.9", "Outside", first->port());

  auto range = target_of("127.0.0.0/29");
  range.port = first->port();  // a range's text has no port: consoles listen on 10023
  auto result = discovered({range}, 300ms);
  ASSERT_EQ(result.consoles.size(), 2u);
  EXPECT_EQ(result.consoles[0].info.name, "A");
  EXPECT_EQ(result.consoles[1].info.name, "B");
  EXPECT_TRUE(outside.arrivals().empty());
}

TEST_F(Discovery, AnswersThatAreNoConsolesReplyAreIgnored) {
  XinfoResponder good("127.0.0.2", "Good");
  struct Case {
    std::string what;
    XinfoResponder::Replies replies;
  };
  auto reply_with = [](std::vector<OscArg> args, std::string address = "/xinfo") {
    // Captures by copy because the handler runs long after reply_with has returned and its
    // parameters are gone.
    return [args, address](const OscMessage&) { return std::vector<OscBytes>{encode_osc(address, args)}; };
  };
  // Each reply but the last departs from a proper "/xinfo" answer in a single respect, so a case
  // fails for the check it names.
  const Case cases[] = {
      {"another address", reply_with({std::string("127.0.0.3"), std::string("N"), std::string("X32"), std::string("4")}, "/status")},
      {"three arguments", reply_with({std::string("127.0.0.3"), std::string("N"), std::string("X32")})},
      {"a number for the name", reply_with({std::string("127.0.0.3"), 7, std::string("X32"), std::string("4")})},
      {"cut short",
       [](const OscMessage&) {
         const OscArg args[] = {std::string("127.0.0.3"), std::string("N"), std::string("X32"), std::string("4.06")};
         auto bytes = encode_osc("/xinfo", args);
         // The full message takes 44 bytes: 8 for the address, 8 for the type tags and 12 + 4 + 4
         // + 8 for the padded strings. Cut to 22, it still has a valid address and tags but ends
         // inside the first string.
         bytes.resize(bytes.size() / 2);
         return std::vector<OscBytes>{bytes};
       }},
      {"not OSC", [](const OscMessage&) { return std::vector<OscBytes>{OscBytes{'h', 'i'}}; }},
  };
  for (const auto& c : cases) {
    XinfoResponder odd("127.0.0.3", "Odd");
    odd.set_replies(c.replies);
    // Good is asked along with the odd console every time. Finding exactly one console shows that
    // the bad answer was dropped without ending the gathering or spoiling the sound answer.
    auto result = discovered(targets_of({&good, &odd}), 250ms);
    ASSERT_EQ(result.consoles.size(), 1u) << c.what;
    EXPECT_EQ(result.consoles[0].info.name, "Good") << c.what;
  }

  XinfoResponder elsewhere("127.0.0.3", "Elsewhere");
  // The content of this answer is left as it is; only the port it comes from differs from the one
  // asked.
  elsewhere.answer_from_other_port();
  auto result = discovered(targets_of({&good, &elsewhere}), 250ms);
  ASSERT_EQ(result.consoles.size(), 1u) << "an answer from a port not asked";
  EXPECT_EQ(result.consoles[0].info.name, "Good");
}

TEST_F(Discovery, AFloodOfAnswersStopsTheGathering) {
  XinfoResponder flood("127.0.0.2", "Flood");
  XinfoResponder late("127.0.0.3", "Late");
  // All the copies come from one console, so the limit has to count answers as they arrive and not
  // distinct consoles. UDP may drop some of a burst this size; a third of them getting through is
  // still enough to reach the limit.
  flood.set_replies([&](const OscMessage&) { return std::vector<OscBytes>(3 * kMaxDiscoveryAnswers, flood.xinfo_reply()); });
  // The second console answers only after the flood.
  late.set_replies([&](const OscMessage&) {
    // 1.5 s lies well inside the 3 s wait below. A discovery that kept gathering after the flood
    // would still pick up Late and list two consoles, so the single entry shows that it stopped
    // early.
    std::this_thread::sleep_for(1500ms);
    return std::vector<OscBytes>{late.xinfo_reply()};
  });
  auto result = discovered(targets_of({&flood, &late}), 3000ms);
  EXPECT_TRUE(result.flooded);
  ASSERT_EQ(result.consoles.size(), 1u);
  EXPECT_EQ(result.consoles[0].info.name, "Flood");
}

}  // namespace
}  // namespace veldrin
