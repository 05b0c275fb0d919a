/*
 * Turns a password and a per-file salt into SQL key text for the encrypted file, and reads or
 * makes that salt. keyText runs Argon2id through libsodium and writes the result as a blob
 * literal: x', then the key in hex, then optionally the salt in hex, then a closing quote. rawKey
 * and rawKeyWithSalt differ only in that salt suffix. The salt comes either from the first bytes
 * of an existing file or fresh from getrandom. Secrets are zeroed in place once they are no longer
 * needed.
 */
#include "filekey.h"

#include <sodium.h>
#include <sys/random.h>

#include <cerrno>
#include <fstream>

#include "object.h"

namespace kh::store {

const char* const KeyDerivation::description = "argon2id v=19 m=65536 t=3 p=1 len=32 salt=file";

// Writes the zeros through a volatile pointer so the compiler cannot drop them as dead stores,
// then clears the string.
void wipe(std::string& s) {
  if (!s.empty()) {
    volatile char* p = s.data();
    for (std::size_t i = 0; i < s.size(); ++i) p[i] = 0;
  }
  s.clear();
}

// Wipes this object's old key before taking the other's text, then wipes what is left in the
// source.
KeyText& KeyText::operator=(KeyText&& o) noexcept {
  if (this != &o) {
    clear();
    text_ = std::move(o.text_);
    o.clear();
  }
  return *this;
}

void KeyText::clear() { wipe(text_); }

// Returns false when the file cannot be opened or is shorter than a salt; the salt may then be
// partly overwritten.
bool readFileSalt(const std::string& path, FileSalt& salt) {
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(salt.data()), static_cast<std::streamsize>(salt.size()));
  return in.gcount() == static_cast<std::streamsize>(salt.size());
}

// getrandom may return fewer bytes than asked for, so it loops until the salt is full; EINTR
// retries, and any other error fails.
FileSalt freshSalt() {
  FileSalt salt{};
  std::size_t got = 0;
  while (got < salt.size()) {
    ssize_t n = getrandom(salt.data() + got, salt.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(3000, "No random numbers for a new file's salt.");
    }
    got += static_cast<std::size_t>(n);
  }
  return salt;
}

namespace {

// Upper-case hex, high nibble first: the byte 0x3A becomes "3A".
void appendHex(std::string& out, const unsigned char* bytes, std::size_t n) {
  static const char digits[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < n; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
}

// Argon2id v1.3 through libsodium, which picks the fastest block function the
// processor offers (AVX-512, AVX2, SSSE3) at run time; the output is Argon2id's
// own, byte for byte. libsodium always runs one lane, the lane count here.
static_assert(KeyDerivation::lanes == 1, "libsodium's Argon2id runs one lane");
static_assert(KeyDerivation::saltBytes == crypto_pwhash_argon2id_SALTBYTES, "the salt libsodium takes");

KeyText keyText(const std::string& password, const FileSalt& salt, bool withSalt) {
  // Chooses the block function for this processor; once per process, any thread.
  if (sodium_init() < 0) fail(3000, "Key derivation failed: the crypto library did not start.");
  unsigned char key[KeyDerivation::keyBytes];
  // Clears errno first so a stale ENOMEM is not taken for this call's failure.
  errno = 0;
  if (crypto_pwhash_argon2id(key, sizeof key, password.data(), password.size(), salt.data(), KeyDerivation::passes,
                             static_cast<std::size_t>(KeyDerivation::memoryKiB) * 1024,
                             crypto_pwhash_argon2id_ALG_ARGON2ID13) != 0) {
    if (errno == ENOMEM) fail(dao::err::OutOfMemory);
    fail(3000, "Key derivation failed.");
  }
  std::string text;
  // Reserves exactly x', two digits per key and salt byte, and the closing quote.
  text.reserve(3 + 2 * (sizeof key + salt.size()));
  text += "x'";
  appendHex(text, key, sizeof key);
  if (withSalt) appendHex(text, salt.data(), salt.size());
  text += '\'';
  // The raw key bytes are zeroed once the hex text holds them.
  volatile unsigned char* p = key;
  for (std::size_t i = 0; i < sizeof key; ++i) p[i] = 0;
  return KeyText(std::move(text));
}

}  // namespace

KeyText rawKey(const std::string& password, const FileSalt& salt) { return keyText(password, salt, false); }
KeyText rawKeyWithSalt(const std::string& password, const FileSalt& salt) { return keyText(password, salt, true); }

}  // namespace kh::store
