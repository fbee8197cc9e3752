// No test server, in process or started as a program, sends a discovery to
// the machine's interfaces: their default targets are none unless a test
// names loopback targets itself.
#include <cstdlib>

namespace {
const int no_broadcast = setenv("VELDRIN_DISCOVERY_TARGETS", "none", 1);
}
