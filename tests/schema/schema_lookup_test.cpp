#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "schema/schema.h"

namespace veldrin {
namespace {

TEST(SchemaLookup, ParamByPathMatchesExactBytesOnly) {
  const SchemaParam* p = param_by_path("/config/routing/IN/1-8");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->section, "inputs");
  EXPECT_EQ(p->enum_name, "IN_BLOCK");
  EXPECT_EQ(p->size, 8u);
  EXPECT_FALSE(p->is_string());

  EXPECT_EQ(param_by_path("/config/routing/IN/1-8/"), nullptr);
  EXPECT_EQ(param_by_path("/CONFIG/routing/IN/1-8"), nullptr);
  EXPECT_EQ(param_by_path("config/routing/IN/1-8"), nullptr);
  EXPECT_EQ(param_by_path(""), nullptr);

  const SchemaParam* name = param_by_path("/ch/05/config/name");
  ASSERT_NE(name, nullptr);
  EXPECT_TRUE(name->is_string());
}

TEST(SchemaLookup, ValueListByName) {
  const auto* options = value_list("ONOFF");
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(*options, (std::vector<std::string>{"OFF", "ON"}));
  EXPECT_EQ(value_list("onoff"), nullptr);
  EXPECT_EQ(value_list("NO_SUCH_LIST"), nullptr);
}

TEST(SchemaLookup, SchemaOrderPutsUnknownPathsFirstAndKeepsTheirOrder) {
  std::vector<std::string> paths = {"/x", "/ch/02/config/source", "/y", "/config/routing/IN/1-8"};
  std::stable_sort(paths.begin(), paths.end(),
                   [](const std::string& a, const std::string& b) { return schema_order_less(a, b); });
  EXPECT_EQ(paths, (std::vector<std::string>{"/x", "/y", "/config/routing/IN/1-8", "/ch/02/config/source"}));

  EXPECT_FALSE(schema_order_less("/x", "/y"));
  EXPECT_FALSE(schema_order_less("/y", "/x"));
  EXPECT_FALSE(schema_order_less("/-stat/xcardtype", "/-stat/xcardtype"));
  EXPECT_TRUE(schema_order_less("/outputs/rec/02/src", "/outputs/main/01/pos"));
  EXPECT_FALSE(schema_order_less("/-stat/xcardtype", "/x"));
}

TEST(SchemaLookup, ConcurrentFirstCallsShareOneSchema) {
  std::vector<const RoutingSchema*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] { seen[i] = &routing_schema(); });
  for (auto& t : threads) t.join();
  for (const RoutingSchema* s : seen) EXPECT_EQ(s, &routing_schema());
  EXPECT_EQ(&schema_params(), &routing_schema().params);
}

}  // namespace
}  // namespace veldrin
