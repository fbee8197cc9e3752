/*
 * Checks the hashing behind stored passwords and recovery codes, from the scrypt primitive up to
 * the comparison. A secret is hashed with a new salt, salt and hash are kept as hex text, and
 * matching derives the key again and compares it with the decoded hash. The known vectors guard
 * against a change that would still agree with itself but no longer with saved files.
 */
#include "auth/secret_hash.h"

#include <gtest/gtest.h>

#include <cctype>

#include "core/hex.h"
#include "store/random.h"

namespace veldrin {
namespace {

TEST(SecretHash, ScryptMatchesRfc7914Vectors) {
  // Empty braces for params take the defaults, so the last vector pins those too. Stored records
  // hold only salt and hash, so a changed default would make them all stop matching.
  struct Vector {
    const char* password;
    const char* salt;
    ScryptParams params;
    const char* key_hex;
  };
  const Vector vectors[] = {
      {"", "", {16, 1, 1, 64},
       "77d6576238657b203b19ca42c18a0497f16b4844e3074ae8dfdffa3fede21442"
       "fcd0069ded0948f8326a753a0fc81f17e8d3e0fb2e0d3628cf35e20c38d18906"},
      {"password", "NaCl", {1024, 8, 16, 64},
       "fdbabe1c9d3472007856e7190d01e9fe7c6ad7cbc8237830e77376634b373162"
       "2eaf30d92e22a3886ff109279d9830dac727afb94a83ee6d8360cbdfa2cc0640"},
      // The parameters every stored password and code uses.
      {"pleaseletmein", "SodiumChloride", {},
       "7023bdcb3afd7348461c06cd81fd38ebfda8fbba904f8e3ea9b543f6545da1f2"
       "d5432955613f0fcf62d49705242a9af9e61e85dc0d651e40dfcf017b45575887"},
  };
  for (const auto& v : vectors) {
    auto key = scrypt_derive(v.password, v.salt, v.params);
    ASSERT_TRUE(key) << v.password;
    EXPECT_EQ(hex(*key), v.key_hex) << v.password;
  }
}

TEST(SecretHash, HexDecodingAndConstantTimeEquality) {
  // The explicit length 4 is needed because the text starts with a zero byte, where a plain
  // literal would end.
  EXPECT_EQ(decode_hex("00ffA0b1"), std::string("\x00\xff\xa0\xb1", 4));
  EXPECT_EQ(decode_hex(""), "");
  // An odd number of digits has no byte form and gives nullopt, unlike empty text, which is valid.
  EXPECT_EQ(decode_hex("abc"), std::nullopt);
  EXPECT_EQ(decode_hex("0g"), std::nullopt);
  EXPECT_EQ(decode_hex("0 "), std::nullopt);

  EXPECT_TRUE(constant_time_equal("abc", "abc"));
  EXPECT_TRUE(constant_time_equal("", ""));
  EXPECT_FALSE(constant_time_equal("abc", "abd"));
  EXPECT_FALSE(constant_time_equal("abc", "abcd"));
  EXPECT_FALSE(constant_time_equal("", "a"));
}

TEST(SecretHash, SaltedHashUsesTheSaltText) {
  auto stored = hash_secret("correct horse");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->salt.size(), 32u);
  // Two digits a byte: a 64-byte key gives 128 digits, and the 32 above stand for 16 bytes.
  EXPECT_EQ(stored->hash.size(), 128u);
  EXPECT_EQ(stored->salt.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(stored->hash.find_first_not_of("0123456789abcdef"), std::string::npos);
  // The 32 characters of the salt text are the scrypt salt, not the bytes they encode.
  EXPECT_EQ(hex(*scrypt_derive("correct horse", stored->salt)), stored->hash);

  EXPECT_TRUE(secret_matches("correct horse", stored->salt, stored->hash));
  std::string upper = stored->hash;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The stored hash is decoded before comparing, so upper-case digits match too.
  EXPECT_TRUE(secret_matches("correct horse", stored->salt, upper));
  EXPECT_FALSE(secret_matches("correct horsE", stored->salt, stored->hash));
  // Dropping one digit leaves an odd length that cannot be decoded; dropping two leaves valid hex
  // that is a byte short.
  EXPECT_FALSE(secret_matches("correct horse", stored->salt, stored->hash.substr(1)));
  EXPECT_FALSE(secret_matches("correct horse", stored->salt, stored->hash.substr(2)));
  EXPECT_NE(hash_secret("correct horse")->salt, stored->salt);
}

}  // namespace
}  // namespace veldrin
