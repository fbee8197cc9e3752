#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schema/schema_document.h"

namespace veldrin {
namespace {

std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

class SchemaDocumentTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { document_ = new Json(schema_document()); }
  static void TearDownTestSuite() {
    delete document_;
    document_ = nullptr;
  }
  static const Json& doc() { return *document_; }

 private:
  static inline Json* document_ = nullptr;
};

TEST_F(SchemaDocumentTest, TopLevelKeysAndCounts) {
  EXPECT_EQ(keys_of(doc()), (std::vector<std::string>{"enums", "families", "params", "sections", "tokens"}));
  EXPECT_EQ(keys_of(doc()["tokens"]), keys_of(doc()["enums"]));
  EXPECT_EQ(doc()["tokens"]["OUT_BLOCK8"][22], "P161-8");
  EXPECT_EQ(doc()["tokens"]["USER_IN"][33], "33");
  const std::vector<std::string> list_names = {
      "IN_BLOCK", "IN_AUX",   "OUT_BLOCK8", "OUT_BLOCK4A", "OUT_BLOCK4B", "OUT_SIGNAL", "CH_SOURCE", "ROUTSWITCH",
      "USER_IN",  "USER_OUT", "OUT_POS",    "ONOFF",       "CLOCKRATE",   "CLOCKSRC",   "SHOWCTL",   "PANMODE"};
  EXPECT_EQ(keys_of(doc()["enums"]), list_names);
  EXPECT_EQ(keys_of(doc()["families"]), list_names);
  ASSERT_TRUE(doc()["params"].is_array());
  EXPECT_EQ(doc()["params"].size(), 323u);
  EXPECT_EQ(doc()["params"][0]["path"], "/config/routing/routswitch");
  EXPECT_EQ(doc()["params"][322]["path"], "/-stat/xcardtype");
}

TEST_F(SchemaDocumentTest, SectionsAreTheSixDisplaySections) {
  EXPECT_EQ(doc()["sections"].dump(),
            R"j({"inputs":"Wejścia konsoli","outblocks":"Wyjścia fizyczne (bloki)","outputs":"Sygnały wyjść",)j"
            R"j("channels":"Źródła kanałów","user":"User In / User Out","config":"Konfiguracja miksera"})j");
}

TEST_F(SchemaDocumentTest, FamiliesParallelTheEnums) {
  for (const auto& item : doc()["enums"].items())
    EXPECT_EQ(doc()["families"][item.key()].size(), item.value().size()) << item.key();
  EXPECT_EQ(doc()["enums"]["ROUTSWITCH"].dump(), R"j(["REC","PLAY"])j");
  EXPECT_EQ(doc()["families"]["IN_BLOCK"][2], "local");
  EXPECT_EQ(doc()["families"]["IN_BLOCK"][6], "aes50a");
  EXPECT_EQ(doc()["families"]["IN_BLOCK"][10], "aes50b");
  EXPECT_EQ(doc()["families"]["IN_BLOCK"][16], "card");
  EXPECT_EQ(doc()["families"]["IN_BLOCK"][20], "user");
  EXPECT_EQ(doc()["families"]["OUT_BLOCK8"][24], "aux");
  EXPECT_EQ(doc()["families"]["OUT_BLOCK8"][26], "user");
  EXPECT_EQ(doc()["families"]["OUT_SIGNAL"].dump().substr(0, 40), R"j(["off","main","main","main","bus","bus",)j");
  EXPECT_EQ(doc()["families"]["OUT_SIGNAL"][76], "monitor");
  EXPECT_EQ(doc()["families"]["CH_SOURCE"][39], "fx");
  EXPECT_EQ(doc()["families"]["USER_IN"][167], "monitor");
  EXPECT_EQ(doc()["families"]["ONOFF"].dump(), R"j(["off","other"])j");
}

TEST_F(SchemaDocumentTest, ParamObjectsCarryOnlyPresentFieldsInOrder) {
  const Json& params = doc()["params"];
  EXPECT_EQ(params[235].dump(), R"j({"path":"/ch/01/config/name","section":"names","type":"string"})j");
  EXPECT_EQ(params[73].dump(),
            R"j({"path":"/outputs/main/01/pos","section":"outputs","group":"Out 1-16","groupId":"outputs.main","label":"Out 1 – tap",)j"
            R"j("enum":"OUT_POS","tapOf":"/outputs/main/01/src"})j");
  EXPECT_TRUE(params[1]["size"].is_number_unsigned());
  EXPECT_TRUE(params[297]["radio"].is_boolean());
  EXPECT_TRUE(params[297]["risky"].is_boolean());
  EXPECT_TRUE(params[320]["bits"].is_array());
  EXPECT_EQ(params[320]["bits"].size(), 16u);
}

}  // namespace
}  // namespace veldrin
