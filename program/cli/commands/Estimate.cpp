// estimate: the strength of each password piped in, one per line, as the
// program rates a typed password: "BITS RATING" per line (an empty line
// rates "0 weak"). Reads to the end of standard input; nothing is stored.
#include <algorithm>
#include <iostream>
#include <string>

#include "Commands.h"
#include "../Output.h"
#include "../SecretInput.h"
#include "data/PasswordStrength.h"

namespace {

int run(const TArguments&) {
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    QString password = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
    std::fill(line.begin(), line.end(), '\0');
    const Strength::TRating rating = Strength::Rate(password);
    SecretInput::Wipe(password);
    Output::Line(QStringLiteral("%1 %2")
                     .arg(static_cast<int>(rating.bits))
                     .arg(rating.word.isEmpty() ? QStringLiteral("weak") : rating.word));
  }
  return 0;
}

}  // namespace

const TCommand kEstimateCommand{
    "estimate", "",
    "Rate the passwords read from standard input, one per line: BITS RATING for each (weak below 40 bits, fair "
    "below 64, strong from 64).",
    {}, 0, 0, run};
