// Keeping the program's secrets inside its own process: no core dumps, no
// reading of its memory by other programs of the same user, the memory of
// the master password kept out of swap, and the stack overwritten after a
// lock.
#pragma once

#include <QString>

namespace ProcessProtection {

// What Protect achieved, for the options dialog and the tests.
struct State {
  bool notDumpable = false;  // PR_SET_DUMPABLE 0: no ptrace attach, no core, /proc/<pid>/mem closed to others
  bool noCoreFiles = false;  // RLIMIT_CORE 0
};

// Turns core dumps off and makes the process not dumpable. Called once at
// start; failures are recorded in the answer, never raised.
State Protect();

// Locks the pages holding `text`'s characters against swapping, where the
// system allows it (RLIMIT_MEMLOCK). False when it could not.
bool KeepOutOfSwap(const QString& text);

// Overwrites `bytes` of the unused stack below the caller, where earlier,
// deeper calls may have left copies of secrets.
void WipeStack(std::size_t bytes = 256 * 1024);

}  // namespace ProcessProtection
