// keyhaven-cli on a file of 10,000 accounts (100 groups of 100): the whole
// run of `show` and of `search`, each a process started as a script starts
// it with the master password piped in, against the bare key derivation the
// open cannot do without (the store's Argon2id over the file's salt), side by
// side in several rounds. What a command costs beyond the derivation is its
// overhead; the target is at most 50 ms. Prints each round, the medians and,
// last, the overheads.
//
//   cli_bench [rounds]   (default 5)
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "data/DatabaseFiles.h"
#include "filekey.h"
#include "passwords_table.h"

// posix_spawn is handed the environment explicitly. Passing environ lets each child inherit the
// KBE_ROOT and KEYHAVEN_HOME values that main sets with setenv before any child is started.
extern char** environ;

namespace {

// The same text creates the database, opens it in fill, is derived into the key in main, and is
// piped to every child process.
constexpr const char* kPassword = "bench-password";
// 100 groups of 100 accounts, numbered 0 to 9999 in order, so account n sits in group n / 100. The
// paths "Group 57/Account 5737" and "Group 99/Account 9999" in main depend on these values.
constexpr int kGroups = 100;
constexpr int kPerGroup = 100;

// The accounts, written through the store in one transaction.
void fill(const std::string& file) {
  using namespace kh::dao;
  using kh::Variant;
  // Wraps an int as a 32-bit Variant, the form in which the recordset type is passed below.
  auto V = [](int n) { return Variant(static_cast<std::int32_t>(n)); };
  kh::ComPtr<Workspace> ws = benchWorkspace();
  kh::ComPtr<Database> db;
  benchCheck(ws->OpenDatabase(file, Variant::fromBool(true), Variant::missing(), Variant(std::string(";PWD=") + kPassword),
                              db.put()),
             "open");
  benchCheck(db->BeginTrans(), "begin");
  kh::ComPtr<Recordset> groups, accounts;
  benchCheck(db->OpenRecordset("Groups", V(dbOpenTable), Variant::missing(), Variant::missing(), groups.put()), "groups");
  benchCheck(db->OpenRecordset("Passwords", V(dbOpenTable), Variant::missing(), Variant::missing(), accounts.put()),
             "accounts");
  // serial runs across all groups, so every account gets a distinct number. It advances together
  // with a in the inner loop.
  for (int g = 0, serial = 0; g < kGroups; ++g) {
    benchCheck(groups->AddNew(), "addnew");
    groups->put_Collect(Variant("Name"), Variant("Group " + std::to_string(g)));
    benchCheck(groups->_30_Update(), "update");
    Variant last, id;
    // This code never sets the new group's GroupID, so the saved row is read back: move to the
    // last-modified bookmark, then fetch the id that each account below is tied to.
    groups->get_LastModified(&last);
    groups->put_Bookmark(last);
    groups->get_Collect(Variant("GroupID"), &id);
    for (int a = 0; a < kPerGroup; ++a, ++serial) {
      benchCheck(accounts->AddNew(), "addnew");
      accounts->put_Collect(Variant("GroupID"), id);
      accounts->put_Collect(Variant("Description"), Variant("Account " + std::to_string(serial)));
      accounts->put_Collect(Variant("ID"), Variant("user" + std::to_string(serial)));
      // The stored password is "pw-" plus serial × 7919. main checks show's output against this,
      // and 9999 × 7919 = 79,182,081 still fits in an int.
      accounts->put_Collect(Variant("Password"), Variant("pw-" + std::to_string(serial * 7919)));
      accounts->put_Collect(Variant("URL"), Variant("https://example.com/" + std::to_string(serial)));
      accounts->put_Collect(Variant("Notes"), Variant("Notes for account " + std::to_string(serial)));
      benchCheck(accounts->_30_Update(), "update");
    }
  }
  // All 10,100 rows are committed at once, at the end.
  benchCheck(db->CommitTrans(1), "commit");
}

// Sums the user and system time of the children that have already been waited for. Seconds and
// microseconds are added separately, then combined. Only reaped children count, so runCli must
// read this before the spawn and again after waitpid.
double childCpu() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// Seconds of wall-clock time, seconds of the child's processor time, and everything the child
// wrote to standard output.
struct Run {
  double wall = 0, cpu = 0;
  std::string out;
};

// One keyhaven-cli process with the master password on its standard input.
Run runCli(const std::string& cli, const std::vector<std::string>& arguments) {
  // in feeds the child's standard input and out carries its standard output.
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) std::exit(1);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  // After the dup2 actions, the child closes all four original descriptors. If it kept the write
  // end of in, its own standard input could never reach end of file.
  for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
  // posix_spawn takes non-const pointers. The strings belong to cli and arguments, which outlive
  // the call, and the list ends with the null pointer that exec requires.
  std::vector<char*> argv{const_cast<char*>(cli.c_str())};
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const double cpuBefore = childCpu();
  Stopwatch watch;
  pid_t pid = 0;
  if (posix_spawn(&pid, cli.c_str(), &actions, nullptr, argv.data(), environ) != 0) std::exit(1);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops the child's ends. Without closing out[1] here, the read loop below would
  // never see end of file.
  close(in[0]);
  close(out[1]);
  const std::string line = std::string(kPassword) + "\n";
  if (write(in[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::exit(1);
  // The child receives exactly one line and then end of input.
  close(in[1]);
  Run r;
  char buffer[4096];
  // Reads until end of file (0) or an error (-1).
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) r.out.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  // waitpid must come before childCpu, because getrusage counts a child only once it has been
  // reaped. The wall time therefore covers the spawn, the whole run and the reading of its output.
  waitpid(pid, &status, 0);
  r.wall = watch.wall();
  r.cpu = childCpu() - cpuBefore;
  // A non-zero exit code or death by a signal ends the benchmark. The raw wait status is printed.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "keyhaven-cli %s failed (status %d)\n", arguments.front().c_str(), status);
    std::exit(1);
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int rounds = argc > 1 ? countArgument(argv[1], "cli_bench [rounds]") : 5;
  // The command-line program is expected in the same directory as this benchmark's executable,
  // which is why the QCoreApplication above is needed.
  const std::string cli = QCoreApplication::applicationDirPath().toStdString() + "/keyhaven-cli";
  QTemporaryDir root;
  // Both variables point at the temporary directory and are set before any child starts.
  setenv("KBE_ROOT", root.path().toUtf8().constData(), 1);
  setenv("KEYHAVEN_HOME", root.path().toUtf8().constData(), 1);
  const std::string file = root.filePath("bench.pdb").toStdString();
  CreateDatabaseFile(QString::fromStdString(file), kPassword, false);
  fill(file);
  // The salt is read once. Each round then times only rawKey over it, the derivation every open of
  // the file has to do.
  kh::store::FileSalt salt{};
  kh::store::readFileSalt(file, salt);

  // Expects the password of account 5737, which lies in group 57 (5737 / 100), so the output must
  // be "pw-45431303" (5737 × 7919).
  const std::vector<std::string> show{"show", "-s", "-a", "password", file, "Group 57/Account 5737"};
  // Serials stop at 9999, so only one description contains "Account 9999" and the expected output
  // is a single line.
  const std::vector<std::string> search{"search", file, "Account 9999"};
  std::vector<double> kdfWall, kdfCpu, showWall, showCpu, searchWall, searchCpu;
  for (int round = 1; round <= rounds; ++round) {
    Stopwatch watch;
    kh::store::KeyText key = kh::store::rawKey(kPassword, salt);
    kdfWall.push_back(watch.wall());
    kdfCpu.push_back(watch.cpu());
    // The key is only needed for its timing and is cleared right away.
    key.clear();
    const Run s = runCli(cli, show);
    const Run f = runCli(cli, search);
    if (s.out != "pw-" + std::to_string(5737 * 7919) + "\n" || f.out != "Group 99/Account 9999\n") {
      std::fprintf(stderr, "unexpected output: %s / %s\n", s.out.c_str(), f.out.c_str());
      return 1;
    }
    showWall.push_back(s.wall);
    showCpu.push_back(s.cpu);
    searchWall.push_back(f.wall);
    searchCpu.push_back(f.cpu);
    std::printf("round %d: key derivation %.0f ms (cpu %.0f); show %.0f ms (cpu %.0f); search %.0f ms (cpu %.0f)\n",
                round, kdfWall.back() * 1e3, kdfCpu.back() * 1e3, s.wall * 1e3, s.cpu * 1e3, f.wall * 1e3,
                f.cpu * 1e3);
  }
  const double kdf = median(kdfWall), kdfC = median(kdfCpu);
  std::printf("%d accounts, medians of %d rounds: key derivation %.0f ms (cpu %.0f), show %.0f ms (cpu %.0f), "
              "search %.0f ms (cpu %.0f)\n",
              kGroups * kPerGroup, rounds, kdf * 1e3, kdfC * 1e3, median(showWall) * 1e3, median(showCpu) * 1e3,
              median(searchWall) * 1e3, median(searchCpu) * 1e3);
  // Overhead is a command's median minus the median derivation. For example, show at 380 ms with
  // the derivation at 350 ms gives +30 ms, within the 50 ms target.
  std::printf("overhead beyond the key derivation (target 50 ms): show %+.0f ms wall, %+.0f ms cpu; search %+.0f ms "
              "wall, %+.0f ms cpu\n",
              (median(showWall) - kdf) * 1e3, (median(showCpu) - kdfC) * 1e3, (median(searchWall) - kdf) * 1e3,
              (median(searchCpu) - kdfC) * 1e3);
  return 0;
}
