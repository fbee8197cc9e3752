// The executable itself: exit codes, streams and the headless start-up lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <thread>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/tcp.h"
#include "support/read_only_dir.h"
#include "support/temp_dir.h"
#include "support/veldrin_process.h"
#include "tls/pem_files.h"

namespace veldrin {
namespace {

const std::vector<std::string> kEnglish = {"VELDRIN_LANG=en"};

TEST(Executable, HelpAndOptionErrors) {
  test::ProcessResult help = test::run_veldrin({"--help", "--nonsense"}, "", kEnglish);
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out, "");
  EXPECT_TRUE(help.err.starts_with("Veldrin – routing panel for Behringer X32 mixers\n\n  veldrin   "));
  EXPECT_TRUE(help.err.ends_with("selects the language of the terminal and the menu.\n"));

  test::ProcessResult unknown = test::run_veldrin({"--port=9000"}, "", kEnglish);
  EXPECT_EQ(unknown.code, 2);
  EXPECT_EQ(unknown.err, "Unknown option: --port=9000\n\n" + help.err);

  test::ProcessResult polish = test::run_veldrin({"--data-dir"}, "", {"VELDRIN_LANG=pl"});
  EXPECT_EQ(polish.code, 2);
  EXPECT_EQ(polish.err, "Brak wartości dla --data-dir\n");

  test::ProcessResult version = test::run_veldrin({"--version"}, "", kEnglish);
  EXPECT_EQ(version.code, 0);
  EXPECT_TRUE(version.out.starts_with("veldrin ")) << version.out;
  EXPECT_TRUE(version.out.ends_with("\n"));
  EXPECT_EQ(version.err, "");
}

TEST(Executable, DataDirectoryThatCannotBeCreated) {
  test::TempDir dir;
  std::FILE* f = std::fopen((dir.path() / "file").c_str(), "w");
  std::fclose(f);
  std::string blocked = (dir.path() / "file" / "sub").string();
  test::ProcessResult r = test::run_veldrin({"--headless", "--data-dir", blocked}, "", kEnglish);
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.err.starts_with("Cannot create the data directory " + blocked + ": ")) << r.err;
}

TEST(Executable, DataDirectoryThatCannotBeWrittenIsFoundBeforeThePort) {
  test::ReadOnlyDir dir;
  // The port is taken as well: the data directory's error comes first.
  auto taken = platform::listen_tcp("127.0.0.1", 0, 1);
  ASSERT_TRUE(taken);
  const std::pair<std::string, std::string> cases[] = {{"en", "Cannot write to the data directory "},
                                                       {"pl", "Nie można zapisywać w katalogu danych "}};
  for (const auto& [lang, text] : cases) {
    auto argv = dir.wrap({VELDRIN_BINARY, "--headless", "--host", "127.0.0.1", "--port",
                          std::to_string(taken->bound.port), "--data-dir", dir.path().string()});
    test::ProcessResult r = test::run_executable(argv[0].c_str(), {argv.begin() + 1, argv.end()}, "",
                                                 {"VELDRIN_LANG=" + lang});
    EXPECT_EQ(r.code, 1) << lang;
    EXPECT_EQ(r.out, "") << lang;
    EXPECT_TRUE(r.err.starts_with(text + dir.path().string() + ": ")) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  platform::close_socket(taken->handle);
}

TEST(Executable, HeadlessPrintsItsAddressesAndASecondInstanceFails) {
  test::TempDir dir;
  auto probe = platform::listen_tcp("127.0.0.1", 0, 1);  // find a free port
  ASSERT_TRUE(probe);
  std::string port = std::to_string(probe->bound.port);
  platform::close_socket(probe->handle);

  std::vector<std::string> env = {"VELDRIN_LANG=en", "HOST=127.0.0.1", "PORT=" + port,
                                  "DATA_DIR=" + dir.path().string()};
  pid_t first = fork();
  if (first == 0) {
    // The first instance keeps the port while the second one tries.
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execl(VELDRIN_BINARY, VELDRIN_BINARY, "--headless", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Wait until it serves.
  bool up = false;
  for (int i = 0; i < 100 && !up; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto again = platform::listen_tcp("127.0.0.1", probe->bound.port, 1);
    if (!again) up = true;
    else platform::close_socket(again->handle);
  }
  ASSERT_TRUE(up);
  test::ProcessResult second = test::run_veldrin({"--headless"}, "", env);
  kill(first, SIGKILL);
  waitpid(first, nullptr, 0);
  EXPECT_EQ(second.code, 1);
  EXPECT_EQ(second.err, "Port " + port + " is in use (is Veldrin or another program already running?).\n");

  test::ProcessResult alone = test::run_veldrin({"--headless"}, "", env, "Data: ");
  std::string url = "http://127.0.0.1:" + port;
  EXPECT_TRUE(alone.out.starts_with("Veldrin is running: " + url + "\n  on the network: " + url + "\nData: " +
                                    dir.path().string() + "\n"))
      << alone.out;
}

TEST(Executable, TlsStartPrintsTheFingerprintOfACertificateMadeOnce) {
  test::TempDir dir;
  std::vector<std::string> env = {"VELDRIN_LANG=en", "HOST=127.0.0.1", "PORT=0", "DATA_DIR=" + dir.path().string(),
                                  "TLS=1"};
  std::string fingerprints[2];
  for (auto& fingerprint : fingerprints) {
    test::ProcessResult run = test::run_veldrin({"--headless"}, "", env, "(SHA-256)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(run.out, m,
                                  std::regex("Veldrin is running: (https://127\\.0\\.0\\.1:[0-9]+)\n"
                                             "  on the network: (.*)\nData: .*\n"
                                             "Certificate fingerprint \\(SHA-256\\): ([0-9A-F:]{95})\n"),
                                  std::regex_constants::match_continuous))
        << run.out;
    EXPECT_EQ(m[1], m[2]);
    fingerprint = m[3];
  }
  EXPECT_EQ(fingerprints[0], test::der_fingerprint(dir.path() / "tls" / "cert.pem"));
  EXPECT_EQ(fingerprints[1], fingerprints[0]);
}

TEST(Executable, TlsStartWithABadCertificateEndsWithItsMessage) {
  test::TempDir dir;
  auto now = std::chrono::system_clock::now();
  auto good = test::write_pair(dir.path(), "good");
  auto other = test::write_pair(dir.path(), "other");
  auto expired = test::write_pair(dir.path(), "expired", now - std::chrono::hours(24 * 10), std::chrono::hours(24));
  std::time_t end = std::chrono::system_clock::to_time_t(now - std::chrono::hours(24 * 9));
  char date[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", std::gmtime(&end));
  test::write_text(dir.path() / "junk.pem", "junk\n");
  struct Case {
    std::string lang;
    tls::CertificateFiles files;
    std::string message;
  };
  const Case cases[] = {
      {"en", {dir.path() / "junk.pem", good.key}, (dir.path() / "junk.pem").string() + " does not hold a PEM certificate."},
      {"pl", {good.cert, other.key}, "Klucz w " + other.key.string() + " nie pasuje do certyfikatu."},
      {"en", {expired.cert, expired.key}, "The certificate in " + expired.cert.string() + " expired on " + date + "."},
      {"pl", {dir.path() / "none.crt", good.key}, "Nie można odczytać " + (dir.path() / "none.crt").string() + ": "},
  };
  for (const auto& c : cases) {
    std::vector<std::string> env = {"VELDRIN_LANG=" + c.lang, "HOST=127.0.0.1", "PORT=0",
                                    "DATA_DIR=" + (dir.path() / "data").string()};
    test::ProcessResult run =
        test::run_veldrin({"--headless", "--tls-cert", c.files.cert.string(), "--tls-key", c.files.key.string()}, "", env);
    EXPECT_EQ(run.code, 1) << c.message;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with(c.message) && run.err.ends_with("\n")) << run.err;
  }
}

}  // namespace
}  // namespace veldrin
