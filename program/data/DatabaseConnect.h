// Opening and closing a database as every opener does it. Opening: an
// attempt without a password first (its outcome is ignored), then the
// connection with "CONNECT=;PWD=" + password and any further parameters.
// Closing counts down the Options row's maintenance counter.
#pragma once

#include <QString>
#include <QStringList>

class TDatabase;
class TQuery;

// Connects `db`. `extra` parameters ("PATH=...", "EXCLUSIVE=True") join the
// password's on both attempts. The parameters that held the password are
// wiped on every path; a failure leaves `db` disconnected and raises the
// engine's error (EDBEngineError) or the data layer's (EDatabaseError).
void ConnectDatabase(TDatabase& db, const QString& password, const QStringList& extra = {});

// The maintenance step of a close, on the open Options row: when
// DBMaintCount is 0 it starts again at DBMaintFreq and the answer is true
// (the file is to be compacted once closed); otherwise it counts down by one.
// Posts the row. Nothing happens (false) when the row is closed or missing.
bool CountCloseForMaintenance(TQuery& options);

// The native (store) error numbers of a failed connection that the callers
// tell apart.
namespace ConnectFailure {
constexpr unsigned kBadPassword = 3031;      // not a valid password
constexpr unsigned kFileInUse = 3045;        // another opener holds the file
constexpr unsigned kExclusiveLocked = 3006;  // the file is exclusively locked
}  // namespace ConnectFailure
