// KeePass 2 XML: what KeePass 2 writes as "KeePass XML (2.x)" and
// `keepassxc-cli export -f xml` prints, read with Qt's stream reader, and
// Keyhaven's export in the form `keepassxc-cli import` reads.
#pragma once

#include <QByteArray>
#include <QString>

#include "ImportData.h"
#include "StoredAccount.h"

namespace interop {

// Elements may nest at most this deep (a database of groups 190 levels deep
// still reads); deeper files are refused.
constexpr int kMaxXmlDepth = 200;

// The entries of every group (not their history), with their group paths
// below the root group (entries of the root group itself get the root's
// name). Dates are read as ISO-8601 or as KeePassXC's base64 seconds since
// 0001-01-01; the expiry counts only when Expires is True. The String
// "Keyhaven.DateAssigned", when present, is the date assigned; otherwise the
// last modification is. Entries in the recycle bin named by the Meta element
// RecycleBinUUID are marked recycled.
// Refuses (EImportError) anything that is not such a file: malformed XML, a
// document type declaration (so no entity is ever expanded), entity
// references, and nesting deeper than kMaxXmlDepth.
ImportSource ReadKeePassXml(const QString& text);

// The export: one root group named "Keyhaven" holding a group per Keyhaven
// group, entries with Title, UserName, Password, URL, Notes, the expiry (as
// ExpiryTime with Expires True) and the String "Keyhaven.DateAssigned"
// ("yyyy-MM-dd", empty when there is none). UTF-8.
QByteArray WriteKeePassXml(const ExportData& data);

}  // namespace interop
