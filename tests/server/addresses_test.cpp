/*
 * Checks how a listening address is turned into URLs that can be opened: one for this machine, and
 * a sorted list for the local network.
 */
#include "server/addresses.h"

#include <gtest/gtest.h>

namespace veldrin {
namespace {

// A wildcard address is replaced by 127.0.0.1. An IPv6 address needs brackets, or its colons would
// run into the port.
TEST(Addresses, LocalUrl) {
  EXPECT_EQ(local_url({"0.0.0.0", 8032, false}), "http://127.0.0.1:8032");
  EXPECT_EQ(local_url({"::", 8032, true}), "http://127.0.0.1:8032");
  EXPECT_EQ(local_url({"192.168.1.20", 9000, false}), "http://192.168.1.20:9000");
  EXPECT_EQ(local_url({"::1", 80, true}), "http://[::1]:80");
}

TEST(Addresses, LanUrlsKeepRoutableIpv4InNumericOrder) {
  std::vector<platform::InterfaceAddress> listing = {
      {"192.168.1.20", false}, {"10.0.0.5", false}, {"127.0.0.1", false}, {"169.254.3.4", false},
      {"fe80::1", true},       {"10.0.0.5", false}, {"9.1.1.1", false},   {"192.168.1.3", false},
  };
  EXPECT_EQ(lan_urls_from({"0.0.0.0", 8032, false}, listing),
            (std::vector<std::string>{"http://9.1.1.1:8032", "http://10.0.0.5:8032", "http://192.168.1.3:8032",
                                      "http://192.168.1.20:8032"}));
  // A server bound to one address is reachable there alone, whatever the interfaces list.
  EXPECT_EQ(lan_urls_from({"192.168.1.20", 8032, false}, listing),
            (std::vector<std::string>{"http://192.168.1.20:8032"}));
  EXPECT_TRUE(lan_urls_from({"0.0.0.0", 8032, false}, std::nullopt).empty());
}

}  // namespace
}  // namespace veldrin
