// What overwriting freed memory costs, side by side in one run with the
// overwrite off and on (rounds alternate, so both see the same machine):
//   1. the program's own work: opening a file of 20 groups of 1,000 accounts
//      through the main window, switching groups with the list painted, and
//      closing it again;
//   2. the allocator alone: strings of typical lengths made and freed.
// Medians in ms; the ratio of the program's work (on / off) is printed last.
//
//   wipe_free_bench [rounds]   (default 7)
#include <stdlib.h>

#include <QApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "WipeOnFree.h"
#include "gui/AccountCommands.h"
#include "gui/Main.h"
#include "gui/controls/AccountList.h"
#include "keyhaven_file.h"

namespace {

const std::string kPassword = "bench-password";

double ms(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Open, twenty group switches with the first rows painted, close.
void programWork(const QString& file) {
  TDM dm;
  TfrmMain window(dm);
  window.show();
  TDM::StoreAliasPath(file);
  if (!window.OpenDatabase(QString::fromStdString(kPassword))) {
    std::fprintf(stderr, "%s does not open\n", qPrintable(file));
    std::exit(1);
  }
  const TAccountWidgets w = window.Accounts().Widgets();
  for (int i = 0; i < 20; ++i) {
    const int index = w.cboGroup->findText(QStringLiteral("Group %1").arg(1000 + (i * 7 + 1) % 20));
    w.cboGroup->setCurrentIndex(index);
    emit w.cboGroup->activated(index);
    (void)w.GridDescription->viewport()->grab();
  }
  window.CloseDatabase();
}

// 200,000 strings of 8 to 100 characters, made and dropped.
void allocatorWork() {
  std::vector<QString> strings;
  strings.reserve(1000);
  for (int i = 0; i < 200; ++i) {
    for (int j = 0; j < 1000; ++j) strings.emplace_back(8 + (i + j) % 93, QLatin1Char('x'));
    strings.clear();
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  QTemporaryDir root;
  setenv("KBE_ROOT", root.path().toUtf8().constData(), 1);
  setenv("KEYHAVEN_HOME", root.path().toUtf8().constData(), 1);
  const QString file = root.filePath("groups.pdb");
  makeKeyhavenFile(file, kPassword, 20, 1000);

  std::vector<double> programOff, programOn, allocOff, allocOn;
  for (int r = 0; r < rounds; ++r) {
    // Each round starts with the other setting, so neither gains from going second.
    for (bool on : {r % 2 == 1, r % 2 == 0}) {
      khWipeFreedMemory = on;
      (on ? programOn : programOff).push_back(ms([&] { programWork(file); }));
      (on ? allocOn : allocOff).push_back(ms(allocatorWork));
    }
  }
  khWipeFreedMemory = true;
  std::printf("strings made and freed (200,000): off %.2f ms, on %.2f ms (x%.2f)\n", median(allocOff),
              median(allocOn), median(allocOn) / median(allocOff));
  std::printf("open, 20 group switches of 1,000 accounts, close: off %.1f ms, on %.1f ms\n", median(programOff),
              median(programOn));
  std::printf("cost of overwriting freed memory in the program's work: x%.3f\n",
              median(programOn) / median(programOff));
  return 0;
}
