/*
 * Generates passwords and rates them from how they are made. Random turns a 32-bit value into a
 * bounded draw, and TSystemRandom supplies those values from getrandom in blocks of 64. Both Make
 * functions take any TRandomSource. The Bits functions follow the same rules as the Make
 * functions: nine digits from Random(9) and the accept filter.
 */
#include "PasswordGenerator.h"

#include <sys/random.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace Generator {

int TRandomSource::Random(int n) {
  if (n < 1) return 0;
  // Multiplies and shifts instead of taking a remainder. For n = 94, the value 0x80000000 gives
  // (2^31 × 94) >> 32 = 47.
  return static_cast<int>((static_cast<std::uint64_t>(Next32()) * static_cast<std::uint32_t>(n)) >> 32);
}

TSystemRandom::~TSystemRandom() {
  // The writes go through a volatile pointer so the wiping is not dropped as dead stores.
  volatile std::uint32_t* p = block_.data();
  for (std::size_t i = 0; i < block_.size(); ++i) p[i] = 0;
}

std::uint32_t TSystemRandom::Next32() {
  // next_ starts at the block size, so the first call fills the block. A refill happens after
  // every 64 values.
  if (next_ >= block_.size()) {
    auto* bytes = reinterpret_cast<unsigned char*>(block_.data());
    std::size_t filled = 0;
    const std::size_t size = sizeof block_;
    // Loops because getrandom may return fewer bytes than asked for. A call interrupted by a
    // signal (EINTR) is retried.
    while (filled < size) {
      const ssize_t got = getrandom(bytes + filled, size - filled, 0);
      if (got < 0) {
        if (errno == EINTR) continue;
        throw std::runtime_error(std::string("The system's random source failed: ") + std::strerror(errno));
      }
      filled += static_cast<std::size_t>(got);
    }
    next_ = 0;
  }
  const std::uint32_t value = block_[next_];
  // Clears the handed-out slot through volatile so the value does not stay in the block.
  volatile std::uint32_t* slot = &block_[next_];
  *slot = 0;
  ++next_;
  return value;
}

QString MakeWordPassword(const QStringList& words, int pattern, TRandomSource& random) {
  const int n = static_cast<int>(words.size());
  if (n == 0) return {};
  // Draws the first word before the digit and the second word. An unknown pattern yields a single
  // word.
  QString password = words.at(random.Random(n));
  if (pattern == wpWordDigit || pattern == wpWordDigitWord) password += QString::number(random.Random(9));
  if (pattern == wpWordDigitWord) password += words.at(random.Random(n));
  return password;
}

namespace {

bool isLetter(int code) { return (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z'); }
bool isDigit(int code) { return code >= '0' && code <= '9'; }

// The character a drawn code gives, or 0 when it is drawn again.
char accept(int code, const TCharClasses& classes, int letterCase) {
  // In lower case, 'G' becomes 'g', so each letter is reached by two codes. Mixed case keeps the
  // code as drawn.
  if (classes.letters && isLetter(code)) {
    if (letterCase == lcLower && code <= 'Z') return static_cast<char>(code + ('a' - 'A'));
    if (letterCase == lcUpper && code >= 'a') return static_cast<char>(code - ('a' - 'A'));
    return static_cast<char>(code);
  }
  // A letter that is not allowed returns 0, which means draw again. It must never fall through to
  // the special class.
  if (isLetter(code)) return 0;
  if (classes.numbers && isDigit(code)) return static_cast<char>(code);
  if (isDigit(code)) return 0;
  return classes.special ? static_cast<char>(code) : 0;
}

}  // namespace

QString MakeRandomPassword(const TCharClasses& classes, int letterCase, int length, TRandomSource& random,
                           const std::function<void()>& eachDraw) {
  if (!classes.any() || length < 1) return {};
  QString password;
  password.reserve(length);
  for (int i = 0; i < length; ++i) {
    char c = 0;
    while (c == 0) {
      if (eachDraw) eachDraw();
      // The code is 33 + (0..93), which covers 33 to 126.
      c = accept(33 + random.Random(94), classes, letterCase);
    }
    password += QLatin1Char(c);
  }
  return password;
}

double WordPasswordBits(int wordCount, int pattern) {
  if (wordCount < 1) return 0;
  // A list of 7776 words gives about 12.92 bits per word. Word + digit then gives about 16.09
  // bits.
  const double word = std::log2(static_cast<double>(wordCount));
  const double digit = std::log2(9.0);
  switch (pattern) {
    case wpWordDigit: return word + digit;
    case wpWordDigitWord: return 2 * word + digit;
    // wpWordOnly and any other pattern count as one word.
    default: return word;
  }
}

double RandomPasswordBits(const TCharClasses& classes, int letterCase, int length) {
  if (!classes.any() || length < 1) return 0;
  // Each accepted code is equally likely; count how many codes give each
  // character and take the Shannon entropy of one position.
  int counts[128] = {};
  int accepted = 0;
  for (int code = 33; code <= 126; ++code) {
    const char c = accept(code, classes, letterCase);
    if (c == 0) continue;
    // Counts how many drawn codes give each character. The index is a printable ASCII byte below
    // 128.
    ++counts[static_cast<unsigned char>(c)];
    ++accepted;
  }
  double perChar = 0;
  for (int count : counts)
    if (count > 0) {
      // Lower-case letters and digits give 62 accepted codes. Each letter has p = 2/62 and each
      // digit p = 1/62, for about 5.11 bits per character.
      const double p = static_cast<double>(count) / accepted;
      perChar -= p * std::log2(p);
    }
  // Positions are drawn independently, so the entropy grows linearly with length.
  return perChar * length;
}

}  // namespace Generator
