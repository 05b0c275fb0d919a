// The cost of rating a typed password, which the windows do on every
// keystroke: per-call processor time for passwords of typical lengths, random
// and word-based, against the time of one frame at 60 Hz (16.7 ms); and the
// health check of a thousand accounts in memory.
//
//   strength_bench [rounds]
#include <QStringList>
#include <cstdio>

#include "bench_support.h"
#include "data/PasswordGenerator.h"
#include "data/PasswordHealth.h"
#include "data/PasswordStrength.h"

namespace {

constexpr double kFrameMs = 1000.0 / 60.0;
constexpr int kPasswords = 200;

// Word-based text of `length` characters, as people type them: words,
// capitals, digits and a symbol.
QString typedText(int length, int seed) {
  static const char* const words[] = {"summer", "dragon", "Monkey", "p@ssw0rd", "london", "2024", "!", "Shadow", "7"};
  QString s;
  for (int i = seed; s.size() < length; ++i) s += QString::fromLatin1(words[i % 9]);
  return s.left(length);
}

// Median processor milliseconds per call of Rate over `passwords`.
double perCallMs(const QStringList& passwords, int rounds) {
  std::vector<double> times;
  double sink = 0;
  for (int r = 0; r < rounds; ++r) {
    Stopwatch watch;
    for (const QString& p : passwords) sink += Strength::Rate(p, {"Credit Card", "jsmith"}).bits;
    times.push_back(watch.cpu() * 1000.0 / passwords.size());
  }
  if (sink < 0) std::printf("?");
  return median(times);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? countArgument(argv[1], "strength_bench [rounds]") : 5;
  Generator::TSystemRandom random;
  double worst = 0;
  std::printf("%-8s %14s %14s\n", "length", "random (ms)", "typed (ms)");
  for (int length : {8, 12, 16, 20, 32, 64, 100}) {
    QStringList randomOnes, typedOnes;
    for (int i = 0; i < kPasswords; ++i) {
      randomOnes << Generator::MakeRandomPassword({true, true, true}, Generator::lcMixed, length, random);
      typedOnes << typedText(length, i);
    }
    const double a = perCallMs(randomOnes, rounds);
    const double b = perCallMs(typedOnes, rounds);
    worst = std::max({worst, a, b});
    std::printf("%-8d %14.4f %14.4f\n", length, a, b);
  }

  // The health check: 1,000 accounts, 100 of them sharing passwords.
  std::vector<double> checks;
  for (int r = 0; r < rounds; ++r) {
    std::vector<Health::TAccount> accounts(1000);
    for (int i = 0; i < 1000; ++i) {
      Health::TAccount& a = accounts[static_cast<std::size_t>(i)];
      a.group = QStringLiteral("Group %1").arg(i % 10);
      a.description = QStringLiteral("Account %1").arg(i);
      a.password = i < 100 ? typedText(12, i % 10)
                           : Generator::MakeRandomPassword({true, true, false}, Generator::lcMixed, 14, random);
    }
    Stopwatch watch;
    const Health::TReport report = Health::Check(accounts, QDate::currentDate(), 14);
    checks.push_back(watch.cpu() * 1000.0);
    if (report.counts.accounts != 1000) return 1;
  }
  std::printf("health check of 1,000 accounts: median %.1f ms\n", median(checks));
  std::printf("rating a typed password: at most %.4f ms per keystroke, %.2f%% of a 60 Hz frame (%.1f ms)\n", worst,
              100.0 * worst / kFrameMs, kFrameMs);
  return 0;
}
