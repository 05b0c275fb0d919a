// How strong a password is, in bits, and the word the windows show for it.
//
// A typed password is rated the way a cracker would attack it: the zxcvbn
// estimator (Debian's libzxcvbn, with its dictionaries built in) looks for
// common passwords, names and words with their usual substitutions, keyboard
// walks, repeats, sequences, years and dates, and answers log2 of the guesses
// needed. A generated password keeps the exact entropy of how it was made
// (see PasswordGenerator.h); only the word is taken from here.
#pragma once

#include <QString>
#include <QStringList>

namespace Strength {

struct TRating {
  double bits = 0;
  // "weak", "fair", "strong"; empty for an empty password.
  QString word;
  // "Strength: <whole bits> bits (<word>)", or "Strength: -" when empty.
  QString Text() const;
};

// "weak" below 40 bits, "fair" below 64, "strong" from 64; empty for 0 bits.
QString Word(double bits);
TRating FromBits(double bits);

// Rates a typed password. `userWords` are words that belong to its context
// (the account's description, login or web address, the file's name): a
// password built from them counts as guessable. The password's bytes are
// wiped once rated. Costs well under a millisecond for 100 characters.
TRating Rate(const QString& password, const QStringList& userWords = {});

}  // namespace Strength
