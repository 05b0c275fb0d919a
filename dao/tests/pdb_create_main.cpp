// dao_create_pdb <path> <password> [<group>/<description>/<login>/<url> ...]:
// makes a password database file with the sample groups, and the accounts
// given in them, through the program's build of the wrappers.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "CvDAO35.h"
#include "pdb_schema.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: dao_create_pdb <path> <password> [<group>/<description>/<login>/<url> ...]\n", stderr);
    return 2;
  }
  std::vector<daotest::SampleAccount> accounts;
  for (int i = 3; i < argc; ++i) {
    std::vector<std::string> parts(1);
    for (const char* c = argv[i]; *c; ++c) {
      if (*c == '/' && parts.size() < 4)
        parts.emplace_back();
      else
        parts.back() += *c;
    }
    if (parts.size() != 4) {
      std::fprintf(stderr, "dao_create_pdb: an account is <group>/<description>/<login>/<url>: %s\n", argv[i]);
      return 2;
    }
    accounts.push_back({parts[0], parts[1], parts[2], parts[3]});
  }
  try {
    daotest::createPasswordDatabase(argv[1], argv[2], true, accounts);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  if (DAOLiveObjects() != 0) {
    std::fprintf(stderr, "%d wrappers left alive\n", static_cast<int>(DAOLiveObjects()));
    return 1;
  }
  return 0;
}
