// Bitwarden's unencrypted JSON export, read with QJsonDocument.
#pragma once

#include <QByteArray>

#include "ImportData.h"

namespace interop {

// Logins and secure notes, with their folders (or collections) as groups;
// cards, identities, SSH keys and other item types are counted as skipped.
// Extra URIs, custom fields and the TOTP secret become extra fields; the
// revision date is the date assigned.
// Refuses (EImportError) an encrypted export (it cannot be read without the
// account's key), malformed JSON (Qt's parser also bounds nesting depth) and
// JSON of another shape.
ImportSource ReadBitwardenJson(const QByteArray& bytes);

}  // namespace interop
