#include "desktop_model/error_page.h"

#include <gtest/gtest.h>

namespace veldrin {
namespace {

TEST(ErrorPage, ObjectCarriesTheErrorAndThePageTextsInOrder) {
  Json object = error_page_object("en", api_error(ErrorKind::internal, "port_busy", {{"port", 8032}}));
  EXPECT_EQ(object.dump(),
            R"({"lang":"en","error":"Port 8032 is in use (is Veldrin or another program already running?).",)"
            R"("title":"Could not start the server","hint":"Close the other program using this port or start )"
            R"(Veldrin with the <code>--port</code> option, then open the app again.","unknown":"Unknown error."})");
}

TEST(ErrorPage, PolishTexts) {
  Json object = error_page_object("pl", api_error(ErrorKind::internal, "port_busy", {{"port", 9100}}));
  EXPECT_EQ(object["lang"], "pl");
  EXPECT_NE(object["error"].get<std::string>().find("9100"), std::string::npos);
  EXPECT_EQ(object["title"], "Nie można uruchomić serwera");
  EXPECT_EQ(object["unknown"], "Nieznany błąd.");
  EXPECT_NE(object["hint"].get<std::string>().find("<code>--port</code>"), std::string::npos);
}

TEST(ErrorPage, AnUnwritableDataDirectoryPointsToAnotherFolder) {
  const ApiError error = api_error(ErrorKind::internal, "data_dir_not_writable", {{"dir", "/srv/v"}, {"e", "boom"}});
  Json en = error_page_object("en", error);
  EXPECT_EQ(en["error"], "Cannot write to the data directory /srv/v: boom");
  EXPECT_EQ(en["hint"], "Give this user write access to the folder or start Veldrin with the <code>--data-dir</code> "
                        "option and another folder, then open the app again.");
  Json pl = error_page_object("pl", error);
  EXPECT_EQ(pl["error"], "Nie można zapisywać w katalogu danych /srv/v: boom");
  EXPECT_NE(pl["hint"].get<std::string>().find("<code>--data-dir</code>"), std::string::npos);
}

TEST(ErrorPage, ListenFailureNamesTheAddress) {
  Json object = error_page_object(
      "en", api_error(ErrorKind::internal, "listen_failed", {{"addr", "10.9.9.9:8032"}, {"e", "boom"}}));
  EXPECT_EQ(object["error"], "Cannot listen on 10.9.9.9:8032: boom");
}

TEST(ErrorPage, ScriptDefinesTheGlobalObject) {
  Json object = Json::object();
  object["lang"] = "en";
  object["error"] = "a \"quoted\" </script> text";
  EXPECT_EQ(error_page_script(object),
            R"(window.__VELDRIN_ERROR = {"lang":"en","error":"a \"quoted\" </script> text"};)");
}

TEST(ErrorPage, ScriptSurvivesAnErrorTextThatIsNotUtf8) {
  Json object = Json::object();
  object["error"] = std::string("bad \xff byte");
  std::string script = error_page_script(object);
  EXPECT_TRUE(script.starts_with("window.__VELDRIN_ERROR = {\"error\":\"bad "));
  EXPECT_TRUE(script.ends_with(" byte\"};"));
}

}  // namespace
}  // namespace veldrin
