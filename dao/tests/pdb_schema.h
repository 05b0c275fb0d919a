// A new password database file, made with the program's calls.
#pragma once

#include <string>
#include <vector>

namespace daotest {

// An account added to one of the sample groups, named by the group's name.
struct SampleAccount {
  std::string group, description, login, url;
};

// Creates the file at `path` (replacing any file there) protected by
// `password`: the tables Options, Groups and Passwords, the relation
// GroupsPassword, the options row and, with `samples`, the four sample groups
// and then `accounts` in them.
void createPasswordDatabase(const std::string& path, const std::string& password, bool samples,
                            const std::vector<SampleAccount>& accounts = {});

}  // namespace daotest
