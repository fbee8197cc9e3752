// Loading the server's certificate and key, and the self-signed pair the
// server makes for itself in the data directory.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/stat.h>

#include <openssl/x509v3.h>

#include "support/temp_dir.h"
#include "tls/pem_files.h"
#include "tls/server_context.h"

namespace veldrin {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

unsigned mode_of(const fs::path& path) {
  struct stat st{};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

TEST(ServerContext, AGoodPairLoadsWithItsFingerprint) {
  test::TempDir dir;
  auto files = test::write_pair(dir.path(), "good");
  auto context = tls::load_server_context(files.cert, files.key);
  ASSERT_TRUE(context.has_value()) << context.error().code;
  EXPECT_EQ((*context)->fingerprint(), test::der_fingerprint(files.cert));
  EXPECT_EQ((*context)->fingerprint().size(), 32u * 3 - 1);
}

TEST(ServerContext, EachBadPairIsRefusedNamingItsFile) {
  test::TempDir dir;
  auto now = std::chrono::system_clock::now();
  auto good = test::write_pair(dir.path(), "good");
  auto other = test::write_pair(dir.path(), "other");
  auto expired = test::write_pair(dir.path(), "expired", now - 30 * 24h, 24h);
  auto early = test::write_pair(dir.path(), "early", now + 72h, 24h);
  test::write_text(dir.path() / "junk.pem", "not a certificate\n");
  auto expired_date = [&] {
    std::time_t end = std::chrono::system_clock::to_time_t(now - 29 * 24h);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", std::gmtime(&end));
    return std::string(text);
  }();

  struct Case {
    fs::path cert, key;
    std::string code;
    fs::path named;
    std::string t;
  };
  const Case cases[] = {
      {dir.path() / "missing.crt", good.key, "tls_unreadable", dir.path() / "missing.crt", ""},
      {good.cert, dir.path() / "missing.key", "tls_unreadable", dir.path() / "missing.key", ""},
      {dir.path(), good.key, "tls_unreadable", dir.path(), ""},
      {dir.path() / "junk.pem", good.key, "tls_bad_cert", dir.path() / "junk.pem", ""},
      {good.cert, good.cert, "tls_bad_key", good.cert, ""},
      {good.cert, other.key, "tls_key_mismatch", other.key, ""},
      {expired.cert, expired.key, "tls_expired", expired.cert, expired_date},
      {early.cert, early.key, "tls_not_yet_valid", early.cert, ""},
  };
  for (const auto& c : cases) {
    auto r = tls::load_server_context(c.cert, c.key);
    ASSERT_FALSE(r.has_value()) << c.code;
    EXPECT_EQ(r.error().code, c.code);
    EXPECT_EQ(r.error().params["path"], c.named.string()) << c.code;
    if (c.code == "tls_unreadable") {
      EXPECT_FALSE(r.error().params["e"].get<std::string>().empty());
    }
    if (!c.t.empty()) {
      EXPECT_EQ(r.error().params["t"], c.t);
    }
    if (c.code == "tls_not_yet_valid") {
      EXPECT_EQ(r.error().params["t"].get<std::string>().size(), 10u);
    }
  }
}

// The names in a certificate's subjectAltName, as "DNS:x" and "IP:y".
std::vector<std::string> alt_names(const fs::path& cert_file) {
  std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_file(cert_file.c_str(), "rb"), BIO_free);
  std::unique_ptr<X509, decltype(&X509_free)> cert(PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr), X509_free);
  std::vector<std::string> out;
  if (!cert) return out;
  auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert.get(), NID_subject_alt_name, nullptr, nullptr));
  for (int i = 0; names && i < sk_GENERAL_NAME_num(names); ++i) {
    const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
    if (name->type == GEN_DNS) {
      out.push_back("DNS:" + std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(name->d.dNSName)),
                                         static_cast<std::size_t>(ASN1_STRING_length(name->d.dNSName))));
    } else if (name->type == GEN_IPADD) {
      char text[INET6_ADDRSTRLEN] = {};
      int length = ASN1_STRING_length(name->d.iPAddress);
      inet_ntop(length == 4 ? AF_INET : AF_INET6, ASN1_STRING_get0_data(name->d.iPAddress), text, sizeof text);
      out.push_back("IP:" + std::string(text));
    }
  }
  GENERAL_NAMES_free(names);
  return out;
}

TEST(SelfSigned, MadeOnceForItsNamesAndKeptPrivate) {
  test::TempDir dir;
  tls::CertificateNames names{{"localhost", "stage-pc", "bad name,DNS:evil"}, {"127.0.0.1", "::1", "10.1.2.3"}};
  auto first = tls::ensure_self_signed(dir.path(), names);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->cert, dir.path() / "tls" / "cert.pem");
  EXPECT_EQ(first->key, dir.path() / "tls" / "key.pem");
  EXPECT_EQ(mode_of(dir.path() / "tls"), 0700u);
  EXPECT_EQ(mode_of(first->key), 0600u);
  EXPECT_EQ(alt_names(first->cert),
            (std::vector<std::string>{"DNS:localhost", "DNS:stage-pc", "IP:127.0.0.1", "IP:::1", "IP:10.1.2.3"}));
  ASSERT_TRUE(tls::load_server_context(first->cert, first->key).has_value());

  // Later starts use the same pair, whatever names they ask for.
  std::string cert = slurp(first->cert), key = slurp(first->key);
  auto again = tls::ensure_self_signed(dir.path(), {{"other"}, {"10.9.9.9"}});
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(slurp(again->cert), cert);
  EXPECT_EQ(slurp(again->key), key);

  // A pair whose certificate has run out, or whose certificate is gone, is made anew.
  auto stale = tls::make_self_signed(names, std::chrono::system_clock::now() - 900 * 24h, 825 * 24h);
  ASSERT_TRUE(stale.has_value());
  test::write_text(first->cert, stale->cert);
  auto renewed = tls::ensure_self_signed(dir.path(), names);
  ASSERT_TRUE(renewed.has_value());
  EXPECT_NE(slurp(renewed->cert), stale->cert);
  EXPECT_NE(slurp(renewed->key), key);
  EXPECT_TRUE(tls::load_server_context(renewed->cert, renewed->key).has_value());
  fs::remove(renewed->cert);
  ASSERT_TRUE(tls::ensure_self_signed(dir.path(), names).has_value());
  EXPECT_TRUE(tls::load_server_context(renewed->cert, renewed->key).has_value());
}

TEST(SelfSigned, AFolderThatCannotBeMadeIsAnError) {
  test::TempDir dir;
  test::write_text(dir.path() / "tls", "a file where the folder goes");
  auto r = tls::ensure_self_signed(dir.path(), {{"localhost"}, {}});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().code, "tls_create_failed");
  EXPECT_EQ(r.error().params["path"], (dir.path() / "tls").string());
}

}  // namespace
}  // namespace veldrin
