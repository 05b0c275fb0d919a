// generate: a password from the generator, with its strength.
#include <QJsonObject>

#include "CommandSupport.h"
#include "Commands.h"
#include "../Output.h"
#include "../SecretInput.h"
#include "data/PasswordStrength.h"

namespace {

int run(const TArguments& a) {
  double bits = 0;
  // GeneratePassword fills `bits`, so FromBits can rate the password without reading it again.
  QString password = GeneratePassword(a, &bits);
  const Strength::TRating rating = Strength::FromBits(bits);
  if (a.Has("json")) {
    Output::Json(QJsonDocument(QJsonObject{{QStringLiteral("password"), password},
                                           {QStringLiteral("bits"), static_cast<int>(bits)},
                                           {QStringLiteral("strength"), rating.word}}));
  } else {
    // Only the password goes to standard output; the rating goes through Note, so a pipe captures
    // the password alone.
    Output::Line(password);
    Output::Note(rating.Text());
  }
  // Wiped after both kinds of output have been written.
  SecretInput::Wipe(password);
  return 0;
}

}  // namespace

const TCommand kGenerateCommand{
    "generate", "[OPTIONS]",
    "Generate a password (the generator's settings in kh.ini fill in what the options leave open); its strength "
    "goes to standard error.",
    Join(GeneratorOptions(), {{0, "json", nullptr, "print the password, its bits and strength as JSON"}}), 0, 0, run};
