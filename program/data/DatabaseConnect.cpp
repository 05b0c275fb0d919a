/*
 * Connects a TDatabase in two passes, a throwaway passwordless Open and then the real one with the
 * password, wiping the password parameters on every path, and advances the Options row's
 * maintenance countdown at each close.
 */
#include "DatabaseConnect.h"

#include "Database.h"
#include "Query.h"

void ConnectDatabase(TDatabase& db, const QString& password, const QStringList& extra) {
  db.Close();
  db.setParams(QStringList{QStringLiteral("CONNECT=;PWD=")} + extra);
  try {
    db.Open();
  } catch (...) {
  }
  db.Close();
  db.ClearParams();
  try {
    db.setParams(QStringList{QStringLiteral("CONNECT=;PWD=") + password} + extra);
    db.Open();
    // The connection no longer needs the parameter that holds the password.
    db.ClearParams();
  } catch (...) {
    db.ClearParams();
    db.Close();
    throw;
  }
}

bool CountCloseForMaintenance(TQuery& options) {
  if (!options.Active() || options.IsEmpty()) return false;
  bool compact = false;
  options.Edit();
  TField& count = options.FieldByName(QStringLiteral("dbmaintcount"));
  // With DBMaintFreq 100, a count of 0 restarts at 100 and answers true; a count of 5 becomes 4.
  if (count.AsInteger() == 0) {
    compact = true;
    count.setAsInteger(options.FieldByName(QStringLiteral("dbmaintfreq")).AsInteger());
  } else {
    count.setAsInteger(count.AsInteger() - 1);
  }
  options.Post();
  return compact;
}
