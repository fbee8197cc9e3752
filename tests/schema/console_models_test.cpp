// The console model table and the sockets a console's model gives it.
#include "schema/console_models.h"

#include <gtest/gtest.h>

namespace veldrin {
namespace {

TEST(ConsoleModels, EveryModelHasItsSockets) {
  const ConsoleModel expected[] = {
      {"X32", "X32", 32, 16, 6, 6, true, true},
      {"X32C", "X32 Compact", 16, 8, 6, 6, true, true},
      {"X32P", "X32 Producer", 16, 8, 6, 6, true, true},
      {"X32RACK", "X32 Rack", 16, 8, 6, 6, true, true},
      {"X32CORE", "X32 Core", 0, 0, 6, 6, true, true},
      {"M32", "M32", 32, 16, 6, 6, true, true},
      {"M32C", "M32C", 0, 0, 6, 6, true, true},
      {"M32R", "M32R", 16, 8, 6, 6, true, true},
  };
  ASSERT_EQ(console_models().size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const ConsoleModel& want = expected[i];
    SCOPED_TRACE(want.model);
    const ConsoleModel* found = find_console_model(want.model);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, &console_models()[i]);  // the list keeps this order, the full-size desk first
    EXPECT_EQ(found->name, want.name);
    EXPECT_EQ(found->local_in, want.local_in);
    EXPECT_EQ(found->local_out, want.local_out);
    EXPECT_EQ(found->aux_in, want.aux_in);
    EXPECT_EQ(found->aux_out, want.aux_out);
    EXPECT_EQ(found->p16, want.p16);
    EXPECT_EQ(found->aes, want.aes);
    Json io = {{"localIn", want.local_in}, {"localOut", want.local_out}, {"auxIn", want.aux_in},
               {"auxOut", want.aux_out},   {"p16", want.p16},             {"aes", want.aes},
               {"known", true}};
    EXPECT_EQ(console_io_json(want.model), io);
  }
  EXPECT_EQ(console_models()[0].model, kFullSizeModel);
}

TEST(ConsoleModels, AnUnknownOrMissingModelCountsAsTheFullSizeDesk) {
  const Json full_size_unknown =
      Json::parse(R"({"localIn":32,"localOut":16,"auxIn":6,"auxOut":6,"p16":true,"aes":true,"known":false})");
  for (const char* model : {"", "X99", "x32rack", "X32RACK ", "XR18"}) {
    SCOPED_TRACE(model);
    EXPECT_EQ(find_console_model(model), nullptr);
    EXPECT_EQ(console_io_json(model), full_size_unknown);
  }
}

}  // namespace
}  // namespace veldrin
