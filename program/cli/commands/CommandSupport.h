// What several commands share: an account's whole record, dates as the
// command line writes them, the generator's options and the new password
// an add or edit asks for.
#pragma once

#include <QDate>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

#include "../Command.h"
#include "../Vault.h"

// The fields of one account, read without making it current.
struct TAccountRecord {
  QString group, description, id, password, url, notes;
  QDate expires, assigned;  // invalid when empty
};
TAccountRecord ReadAccount(TVault& vault, const TAccountRef& account);

// Dates: written yyyy-mm-dd; read as yyyy-mm-dd or mm/dd/yyyy (the
// program's own form). An empty text, or "never", is no date. Raises
// ECliError (usage) for anything else.
QString DateText(const QDate& date);
std::optional<QDate> ParseDate(const QString& text, const char* option);

// The fields a show or a listing prints, by the names -a accepts.
QJsonObject AccountJson(const TAccountRecord& record, bool withPassword);

// The generator's options (for generate, and -g on add and edit).
const std::vector<TOption>& GeneratorOptions();
// The password the options ask for, with kh.ini's generator settings for
// whatever they leave open, and its strength in bits.
QString GeneratePassword(const TArguments& arguments, double* bits);

// The options add and edit share, and the new password they ask for: -p
// reads it (the line after the master password when piped; asked twice on
// a terminal), -g generates it. None when neither is given.
const std::vector<TOption>& AccountFieldOptions();
std::optional<QString> NewAccountPassword(const TArguments& arguments);
// Writes the fields the options give into the current record of
// qryPasswords (in edit or insert state).
void WriteAccountFields(TVault& vault, const TArguments& arguments, const std::optional<QString>& password);

// Both lists joined (a command's own options first).
std::vector<TOption> Join(std::vector<TOption> first, const std::vector<TOption>& second);
