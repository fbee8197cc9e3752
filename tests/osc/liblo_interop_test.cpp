// Our codec against an independent OSC implementation (liblo): liblo's bytes
// decode to the same values, our bytes are liblo's bytes, and liblo reads what
// we write. liblo 0.31 cannot bind a UDP server to one address, so the
// simulator is queried with liblo's messages over a socket on 127.0.0.1.
#ifdef VELDRIN_HAVE_LIBLO

#include <gtest/gtest.h>
#include <lo/lo.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "osc/osc.h"
#include "osc/osc_printer.h"
#include "sim/simulator.h"
#include "support/udp_peer.h"

namespace veldrin {
namespace {

using namespace std::chrono_literals;

struct LoMessageDeleter {
  void operator()(lo_message m) const { lo_message_free(m); }
};
using LoMessage = std::unique_ptr<std::remove_pointer_t<lo_message>, LoMessageDeleter>;

// The same arguments as a liblo message.
LoMessage to_liblo(const std::vector<OscArg>& args) {
  LoMessage m(lo_message_new());
  for (const auto& arg : args) {
    if (const auto* i = std::get_if<std::int32_t>(&arg)) lo_message_add_int32(m.get(), *i);
    if (const auto* f = std::get_if<float>(&arg)) lo_message_add_float(m.get(), *f);
    if (const auto* s = std::get_if<std::string>(&arg)) lo_message_add_string(m.get(), s->c_str());
    if (const auto* b = std::get_if<OscBytes>(&arg)) {
      lo_blob blob = lo_blob_new(static_cast<std::int32_t>(b->size()), b->data());
      lo_message_add_blob(m.get(), blob);
      lo_blob_free(blob);
    }
  }
  return m;
}

OscBytes serialise(lo_message m, const std::string& address) {
  std::size_t size = 0;
  void* data = lo_message_serialise(m, address.c_str(), nullptr, &size);
  OscBytes out(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
  std::free(data);
  return out;
}

// liblo's reading of a datagram, as our argument kinds.
std::optional<std::vector<OscArg>> read_with_liblo(OscBytes bytes) {
  int result = 0;
  LoMessage m(lo_message_deserialise(bytes.data(), bytes.size(), &result));
  if (!m || result != 0) return std::nullopt;
  std::string types = lo_message_get_types(m.get());
  lo_arg** argv = lo_message_get_argv(m.get());
  std::vector<OscArg> out;
  // liblo's argument pointers are only 4-byte aligned, less than its lo_arg
  // union asks for, so values are copied out rather than read as members.
  auto copy_out = [&]<class T>(std::size_t i, T value) {
    std::memcpy(&value, argv[i], sizeof value);
    return value;
  };
  for (std::size_t i = 0; i < types.size(); ++i) {
    switch (types[i]) {
      case 'i': out.emplace_back(copy_out(i, std::int32_t{})); break;
      case 'f': out.emplace_back(copy_out(i, float{})); break;
      case 's': out.emplace_back(std::string(reinterpret_cast<const char*>(argv[i]))); break;
      case 'b': {
        auto blob = reinterpret_cast<lo_blob>(argv[i]);
        auto* data = static_cast<std::uint8_t*>(lo_blob_dataptr(blob));
        out.emplace_back(OscBytes(data, data + lo_blob_datasize(blob)));
        break;
      }
      default: return std::nullopt;
    }
  }
  return out;
}

const std::vector<std::vector<OscArg>>& argument_sets() {
  static const std::vector<std::vector<OscArg>> sets = {
      {},
      {std::int32_t{4}},
      {std::int32_t{-1}, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()},
      {1.5f, -0.0f, std::numeric_limits<float>::infinity(), 1e-40f},
      {std::string(), std::string("abc"), std::string("abcd"), std::string("Tłum. PL")},
      {OscBytes{1}, OscBytes{1, 2, 3, 4}, OscBytes{1, 2, 3, 4, 5}},
      {std::string("127.0.0.1"), std::int32_t{7}, 0.25f, OscBytes{0xff, 0}, std::string("X32")},
  };
  return sets;
}

TEST(LibloInterop, LibloBytesEqualOursAndDecodeToTheSameValues) {
  for (const std::string address : {"/xinfo", "/config/routing/IN/1-8", "/ch/01/config/name"}) {
    for (const auto& args : argument_sets()) {
      OscBytes theirs = serialise(to_liblo(args).get(), address);
      OscMessage expected{address, args};
      EXPECT_EQ(encode_osc(address, args), theirs) << testing::PrintToString(expected);
      EXPECT_EQ(decode_osc(theirs), expected);
    }
  }
}

TEST(LibloInterop, LibloReadsWhatWeWrite) {
  for (const auto& args : argument_sets()) {
    EXPECT_EQ(read_with_liblo(encode_osc("/a/b", args)), args) << testing::PrintToString(OscMessage{"/a/b", args});
  }
}

TEST(LibloInterop, KindsWeDoNotKnowEndTheArguments) {
  LoMessage m(lo_message_new());
  lo_message_add_int32(m.get(), 3);
  lo_message_add_int64(m.get(), 1);
  lo_message_add_double(m.get(), 2.0);
  lo_message_add_true(m.get());
  lo_message_add_int32(m.get(), 4);
  EXPECT_EQ(decode_osc(serialise(m.get(), "/x")), (OscMessage{"/x", {std::int32_t{3}}}));
}

TEST(LibloInterop, SimulatorAnswersLibloMessages) {
  SimulatorConfig config;
  config.console_activity = false;
  auto sim = start_simulator(config);
  ASSERT_TRUE(sim) << sim.error();
  test::UdpPeer client;
  const auto to = test::loopback(sim->port);
  std::vector<std::uint8_t> buffer(65536);

  // Sends liblo's bytes; returns the reply's bytes.
  auto exchange = [&](const std::string& address, const std::vector<OscArg>& args) -> OscBytes {
    client.send_raw(to, serialise(to_liblo(args).get(), address));
    platform::Received got;
    for (int i = 0; i < 50; ++i) {
      got = client.socket().receive(buffer);
      if (got.status == platform::ReceiveStatus::datagram) return OscBytes(buffer.begin(), buffer.begin() + got.size);
    }
    return {};
  };
  struct Case {
    std::string address;
    std::vector<OscArg> args;
    std::string reply_address;
    std::vector<OscArg> reply;
  };
  const Case cases[] = {
      {"/xinfo", {}, "/xinfo",
       {std::string("127.0.0.1"), std::string("X32-DEMO"), std::string("X32"), std::string("4.06")}},
      {"/config/routing/IN/17-24", {}, "/config/routing/IN/17-24", {std::int32_t{4}}},
      {"/ch/21/config/name", {}, "/ch/21/config/name", {std::string("Tłum. PL")}},
      {"/node", {std::string("ch/01/config")}, "node", {std::string("/ch/01/config \"Kick\" 1 OFF 1\n")}},
  };
  for (const auto& c : cases) {
    OscBytes reply = exchange(c.address, c.args);
    ASSERT_FALSE(reply.empty()) << c.address;
    EXPECT_EQ(reply, serialise(to_liblo(c.reply).get(), c.reply_address)) << c.address;
    EXPECT_EQ(read_with_liblo(reply), c.reply) << c.address;
  }
  // A write in liblo's bytes is taken.
  client.send_raw(to, serialise(to_liblo({std::int32_t{9}}).get(), "/config/routing/IN/1-8"));
  EXPECT_EQ(read_with_liblo(exchange("/config/routing/IN/1-8", {})), std::vector<OscArg>{std::int32_t{9}});
  stop_simulator(*sim);
}

}  // namespace
}  // namespace veldrin

#endif  // VELDRIN_HAVE_LIBLO
