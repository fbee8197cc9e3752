// Every test runs with English terminal texts, whatever the machine's locale.
#include <cstdlib>

namespace {
const int english = setenv("VELDRIN_LANG", "en", 1);
}
