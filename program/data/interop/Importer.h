// Puts the accounts of an import file into the open database through the
// data module's connection, in one transaction: an import that fails or is
// cancelled part-way leaves the database exactly as it was.
#pragma once

#include <functional>

#include "AccountFit.h"
#include "ImportData.h"
#include "ImportSummary.h"

class TDM;

namespace interop {

struct ImportOptions {
  GroupChoice groups;
  bool includeRecycled = false;
};

// Called as accounts are written (done of total); answering false cancels
// the import.
using ImportProgress = std::function<bool(qsizetype done, qsizetype total)>;

// The import was cancelled; nothing was written.
class EImportCancelled : public EImportError {
 public:
  EImportCancelled() : EImportError(QStringLiteral("The import was cancelled; nothing was imported.")) {}
};

// Imports `source` into the database open on `dm`. Groups are found by name
// (without regard to case, as the store compares names) or created; an
// account identical to one already in its group (same description, ID,
// password and web address) is skipped and counted. Pending changes of the
// module's data sets are posted first; afterwards its groups and accounts
// are read again. Raises EImportCancelled when `progress` cancels, and the
// engine's error when a write fails; in both cases the transaction is rolled
// back.
ImportSummary ImportAccounts(TDM& dm, const ImportSource& source, const ImportOptions& options,
                             const ImportProgress& progress = {});

}  // namespace interop
