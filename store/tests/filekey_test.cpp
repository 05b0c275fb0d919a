// The file key: libsodium's Argon2id gives the key every existing file was
// made with (the reference Argon2id library's, and a fixed vector).
#include <argon2.h>
#include <gtest/gtest.h>

#include <string>

#include "../src/filekey.h"

namespace kh::store {
namespace {

FileSalt countingSalt(unsigned step) {
  FileSalt salt{};
  for (std::size_t i = 0; i < salt.size(); ++i) salt[i] = static_cast<unsigned char>(i * step + 3);
  return salt;
}

std::string hex(const unsigned char* bytes, std::size_t n) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

TEST(FileKey, DerivesTheReferenceArgon2idKey) {
  // A key written down when the files were first made with the reference library.
  EXPECT_EQ(rawKey("correct horse", countingSalt(17)).text(),
            "x'B14C5826A506FA0CFE335BFC90CF7EE1D60A7247F33C07138D603957A74754DB'");

  struct KeyCase {
    std::string password;
    unsigned saltStep;
  } const cases[] = {
      {"Bench#Key1", 1},
      {"pässwörd ✓ 密码", 29},
      {std::string(300, 'x'), 0},
      {std::string("nul\0inside", 10), 251},
  };
  for (const KeyCase& c : cases) {
    const FileSalt salt = countingSalt(c.saltStep);
    unsigned char key[KeyDerivation::keyBytes];
    ASSERT_EQ(argon2id_hash_raw(KeyDerivation::passes, KeyDerivation::memoryKiB, KeyDerivation::lanes,
                                c.password.data(), c.password.size(), salt.data(), salt.size(), key, sizeof key),
              ARGON2_OK);
    EXPECT_EQ(rawKey(c.password, salt).text(), "x'" + hex(key, sizeof key) + "'") << c.password;
    // A new file's key carries the salt SQLCipher writes as the file's first bytes.
    EXPECT_EQ(rawKeyWithSalt(c.password, salt).text(), "x'" + hex(key, sizeof key) + hex(salt.data(), salt.size()) + "'");
  }
}

}  // namespace
}  // namespace kh::store
