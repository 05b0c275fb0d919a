/*
 * Tests the Windows-style module layer against a helper library built for the tests and against
 * the system math library. It covers loading by path, by .DLL name and by bare name, reference
 * counting, exports by name and by ordinal, and versioned file names. It also covers the Windows
 * error number of each load failure, file search, the program and configuration directories, and
 * the per-thread last error. Each fixture test gets a fresh temporary directory, pointed to by
 * KBE_ROOT and removed again afterwards.
 */
#include "platform/module.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "platform/dirs.h"

using namespace kh::win;

namespace {

class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kh_module_XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so tmpl then holds the name of the directory it
    // created.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    // KBE_ROOT makes windowsDirectory return this directory, as DirectoriesFollowTheEnvironment
    // checks.
    setenv("KBE_ROOT", root_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("KBE_ROOT");
    std::filesystem::remove_all(root_);
  }
  // Casts the looked-up FARPROC to the function type the test calls it with.
  template <class F>
  static F proc(HMODULE h, LPCSTR name) {
    return reinterpret_cast<F>(GetProcAddress(h, name));
  }

  std::string root_;
};

// The directory of the built test module, which the tests also reach through its .DLL name.
const std::string kModuleDir = KH_TESTMODULE_DIR;

TEST_F(ModuleTest, LoadsByPathAndFindsExportsByNameAndOrdinal) {
  HMODULE h = LoadLibraryA(KH_TESTMODULE_PATH);
  ASSERT_NE(h, nullptr) << GetLastError();
  char real[PATH_MAX];
  ASSERT_NE(realpath(KH_TESTMODULE_PATH, real), nullptr);
  // LoadLibraryA records the resolved path, so it must equal realpath of the file that was loaded.
  EXPECT_EQ(moduleFileName(h), real);

  auto add = proc<int (*)(int, int)>(h, "khTestAdd");
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 3), 5);

  auto one = proc<int (*)()>(h, ordinalName(1));
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one(), 1);
  // Ordinal 1 and the name khTestSlotOne must lead to one and the same address.
  EXPECT_EQ(one, proc<int (*)()>(h, "khTestSlotOne"));
  auto seven = proc<int (*)()>(h, ordinalName(7));
  ASSERT_NE(seven, nullptr);
  EXPECT_EQ(seven(), 7);

  // Empty ordinal slots, unknown names and symbols that only a library the
  // module uses defines are not exports of the module.
  for (LPCSTR missing : {ordinalName(2), ordinalName(0), static_cast<LPCSTR>("noSuchExport"),
                         static_cast<LPCSTR>("malloc")}) {
    // The error is cleared first, so the expected code can only have been set by this call.
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(h, missing), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  }
  EXPECT_TRUE(FreeLibrary(h));
}

TEST_F(ModuleTest, DllNamesMapToSharedLibrariesAndShareOneReferenceCountedModule) {
  // hostFileName turns a .DLL name into libNAME.so and keeps any directory part; other names pass
  // through unchanged.
  EXPECT_EQ(hostFileName("KBE3235.DLL"), "libKBE3235.so");
  EXPECT_EQ(hostFileName("/opt/kh/KBE3235.dll"), "/opt/kh/libKBE3235.so");
  EXPECT_EQ(hostFileName("notes.txt"), "notes.txt");

  SetLastError(0);
  // Before any load, no module carries the name.
  EXPECT_EQ(GetModuleHandleA("kh_testmodule.DLL"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);

  HMODULE byDllPath = LoadLibraryA((kModuleDir + "/kh_testmodule.DLL").c_str());
  ASSERT_NE(byDllPath, nullptr) << GetLastError();
  HMODULE bySoPath = LoadLibraryA(KH_TESTMODULE_PATH);
  HMODULE byBareName = LoadLibraryA("kh_testmodule.dll");  // found beside the program
  EXPECT_EQ(bySoPath, byDllPath);
  EXPECT_EQ(byBareName, byDllPath);
  // A different case, the lib…so spelling and another directory all reduce to the same key.
  for (const char* name : {"kh_testmodule.DLL", "KH_TESTMODULE.dll", "libkh_testmodule.so", "/elsewhere/kh_testmodule.DLL"})
    EXPECT_EQ(GetModuleHandleA(name), byDllPath) << name;

  // Three references; GetModuleHandleA took none.
  EXPECT_TRUE(FreeLibrary(byDllPath));
  // After two of the three frees the module is still known and its exports still resolve.
  EXPECT_TRUE(FreeLibrary(byDllPath));
  EXPECT_EQ(GetModuleHandleA("kh_testmodule.DLL"), byDllPath);
  ASSERT_NE(GetProcAddress(byDllPath, "khTestAdd"), nullptr);
  EXPECT_TRUE(FreeLibrary(byDllPath));
  // The third free removes the module, so lookup by name fails again.
  EXPECT_EQ(GetModuleHandleA("kh_testmodule.DLL"), nullptr);

  SetLastError(0);
  // A freed handle is unknown to every call: they answer INVALID_HANDLE or an empty path.
  EXPECT_FALSE(FreeLibrary(byDllPath));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GetProcAddress(byDllPath, "khTestAdd"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(moduleFileName(byDllPath), "");

  // Loading again gives a new handle: handles are never reused.
  HMODULE again = LoadLibraryA(KH_TESTMODULE_PATH);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, byDllPath);
  EXPECT_TRUE(FreeLibrary(again));
}

// An installed library is a versioned file reached through links; the module
// keeps the name it is known by, whichever of them names it.
TEST_F(ModuleTest, VersionedLibraryFilesKeepTheirModuleName) {
  namespace fs = std::filesystem;
  // The chain libkh_versioned.so, then .so.1, then .so.1.2 mirrors an installed library, with the
  // copy as the real file.
  const fs::path file = fs::path(root_) / "libkh_versioned.so.1.2";
  fs::copy_file(KH_TESTMODULE_PATH, file);
  fs::create_symlink("libkh_versioned.so.1.2", fs::path(root_) / "libkh_versioned.so.1");
  fs::create_symlink("libkh_versioned.so.1", fs::path(root_) / "libkh_versioned.so");

  // The .DLL name maps to libkh_versioned.so, and the loader follows its links to the versioned
  // file.
  HMODULE h = LoadLibraryA((root_ + "/kh_versioned.DLL").c_str());
  ASSERT_NE(h, nullptr) << GetLastError();
  // canonical follows the links just as realpath does in LoadLibraryA.
  EXPECT_EQ(moduleFileName(h), fs::canonical(file).string());
  for (const char* name : {"kh_versioned.DLL", "libkh_versioned.so", "libkh_versioned.so.1", "libkh_versioned.so.1.2"})
    EXPECT_EQ(GetModuleHandleA(name), h) << name;
  // Only digits and dots make a version.
  for (const char* name : {"libkh_versioned.so.1a", "libkh_versioned.so.x", "libkh_versioned.sox"})
    EXPECT_EQ(GetModuleHandleA(name), nullptr) << name;
  EXPECT_TRUE(FreeLibrary(h));
}

TEST_F(ModuleTest, ModulesWithoutAnOrdinalTableHaveNoOrdinalExports) {
  // libm.so.6 is a bare name found by the system search. It has no KBEProcByOrdinal export, so
  // named lookups work while ordinal lookups fail.
  HMODULE h = LoadLibraryA("libm.so.6");
  ASSERT_NE(h, nullptr) << GetLastError();
  EXPECT_NE(GetProcAddress(h, "cos"), nullptr);
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(h, ordinalName(1)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_TRUE(FreeLibrary(h));
}

TEST_F(ModuleTest, EachLoadFailureHasItsWindowsErrorNumber) {
  // A text file and a directory with library names provide the BAD_EXE_FORMAT and ACCESS_DENIED
  // cases.
  std::ofstream(root_ + "/libnotes.so") << "just some text, not a library\n";
  std::filesystem::create_directory(root_ + "/libfolder.so");
  struct Case {
    std::string name;
    DWORD error;
  };
  // Some traces: missing.DLL becomes libmissing.so in an existing directory, giving
  // FILE_NOT_FOUND. libnotes.so/KBE3235.DLL fails stat with ENOTDIR, giving PATH_NOT_FOUND.
  // notes.DLL reaches dlopen, which rejects the text file. A bare unknown name gets the loader's
  // "cannot open" message, giving MOD_NOT_FOUND.
  const Case cases[] = {
      {root_ + "/missing.DLL", ERROR_FILE_NOT_FOUND},
      {root_ + "/libmissing.so", ERROR_FILE_NOT_FOUND},
      {root_ + "/no/such/dir/KBE3235.DLL", ERROR_PATH_NOT_FOUND},
      {root_ + "/libnotes.so/KBE3235.DLL", ERROR_PATH_NOT_FOUND},
      {"kh_no_such_module.DLL", ERROR_MOD_NOT_FOUND},
      {root_ + "/notes.DLL", ERROR_BAD_EXE_FORMAT},
      {root_ + "/folder.DLL", ERROR_ACCESS_DENIED},
      {"", ERROR_BAD_PATHNAME},
      {root_ + "/", ERROR_BAD_PATHNAME},
      {".DLL", ERROR_BAD_PATHNAME},
      {root_ + "/..", ERROR_BAD_PATHNAME},
      {std::string(PATH_MAX + 10, 'x') + ".DLL", ERROR_BAD_PATHNAME},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA(c.name.c_str()), nullptr) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
  SetLastError(0);
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(ModuleTest, FileLookupsFindModulesByTheirWindowsNames) {
  // fileExists also maps .DLL names, so the .DLL spelling is found where only libkh_testmodule.so
  // exists; a directory counts as existing too.
  EXPECT_TRUE(fileExists(kModuleDir + "/kh_testmodule.DLL"));
  EXPECT_TRUE(fileExists(KH_TESTMODULE_PATH));
  EXPECT_TRUE(fileExists(root_));
  EXPECT_FALSE(fileExists(root_ + "/kh_testmodule.DLL"));
  EXPECT_FALSE(fileExists(""));

  char buf[MAX_PATH];
  char* part = nullptr;
  // The list mixes ';' and ':' separators and starts with a missing directory. The search passes
  // that entry and root_ and finds the library in kModuleDir.
  const std::string path = "/no/such/dir;" + root_ + ":" + kModuleDir;
  const std::string expected = kModuleDir + "/libkh_testmodule.so";
  DWORD n = SearchPathA(path.c_str(), "kh_testmodule.DLL", nullptr, MAX_PATH, buf, &part);
  ASSERT_EQ(n, expected.size());
  EXPECT_STREQ(buf, expected.c_str());
  // part points at the file name inside buf.
  EXPECT_STREQ(part, "libkh_testmodule.so");
  // The extension is added only to a name without one.
  EXPECT_EQ(SearchPathA(path.c_str(), "kh_testmodule", ".DLL", MAX_PATH, buf, nullptr), expected.size());
  SetLastError(0);
  // The name already has an extension, so no .DLL is added, and no file of that name exists.
  EXPECT_EQ(SearchPathA(path.c_str(), "kh_testmodule.so", ".DLL", MAX_PATH, buf, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  // Too small a buffer: the size needed, with the zero, and the buffer untouched.
  std::strcpy(buf, "untouched");
  EXPECT_EQ(SearchPathA(path.c_str(), "kh_testmodule.DLL", nullptr, 5, buf, &part), expected.size() + 1);
  EXPECT_STREQ(buf, "untouched");

  SetLastError(0);
  // root_ holds no engine library, and an empty path list finds nothing either.
  EXPECT_EQ(SearchPathA(root_.c_str(), "KBE3235.DLL", nullptr, MAX_PATH, buf, &part), 0u);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(SearchPathA("", "KBE3235.DLL", nullptr, MAX_PATH, buf, &part), 0u);
  SetLastError(0);
  // An empty file name is an invalid parameter rather than a file that was not found.
  EXPECT_EQ(SearchPathA(path.c_str(), "", nullptr, MAX_PATH, buf, &part), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(ModuleTest, DirectoriesFollowTheEnvironment) {
  EXPECT_EQ(windowsDirectory(), root_);
  // A trailing slash in KBE_ROOT is dropped.
  setenv("KBE_ROOT", (root_ + "/").c_str(), 1);
  EXPECT_EQ(windowsDirectory(), root_);
  unsetenv("KBE_ROOT");
  const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
  const std::string savedXdg = oldXdg ? oldXdg : "";
  // Without KBE_ROOT, an absolute XDG_CONFIG_HOME decides, with keelbase below it. A relative
  // value is ignored in favour of HOME/.config.
  setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
  EXPECT_EQ(windowsDirectory(), root_ + "/config/keelbase");
  EXPECT_EQ(createWindowsDirectory(), ERROR_SUCCESS);
  EXPECT_TRUE(std::filesystem::is_directory(root_ + "/config/keelbase"));
  setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  const char* home = std::getenv("HOME");
  if (home) {
    EXPECT_EQ(windowsDirectory(), std::string(home) + "/.config/keelbase");
  }
  // The caller's XDG_CONFIG_HOME and the fixture's KBE_ROOT are restored for the checks that
  // follow.
  if (oldXdg)
    setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
  setenv("KBE_ROOT", root_.c_str(), 1);

  // The program directory is the test program's, unless KEYHAVEN_HOME says otherwise.
  EXPECT_EQ(programDirectory(), std::filesystem::canonical("/proc/self/exe").parent_path().string());
  setenv("KEYHAVEN_HOME", root_.c_str(), 1);
  EXPECT_EQ(programDirectory(), root_);
  unsetenv("KEYHAVEN_HOME");

  // GetCurrentDirectoryA: length without the zero, or the size needed with it.
  const std::string cwd = std::filesystem::current_path().string();
  char buf[MAX_PATH * 4];
  EXPECT_EQ(GetCurrentDirectoryA(sizeof buf, buf), cwd.size());
  EXPECT_EQ(buf, cwd);
  std::strcpy(buf, "untouched");
  // A size of exactly cwd.size() leaves no room for the zero, so the call answers the size it
  // needs and leaves buf untouched. A null buffer of size 0 simply asks for that size.
  EXPECT_EQ(GetCurrentDirectoryA(static_cast<DWORD>(cwd.size()), buf), cwd.size() + 1);
  EXPECT_STREQ(buf, "untouched");
  EXPECT_EQ(GetCurrentDirectoryA(0, nullptr), cwd.size() + 1);
}

// A new thread starts with ERROR_SUCCESS, and reading it there leaves this thread's value alone.
// SetErrorMode returns the mode it replaces, so setting the old mode back returns the one just
// set.
TEST(ErrorState, LastErrorIsPerThreadAndErrorModeReturnsThePreviousMode) {
  SetLastError(ERROR_MORE_DATA);
  DWORD other = 1;
  std::thread([&] { other = GetLastError(); }).join();
  EXPECT_EQ(other, ERROR_SUCCESS);
  EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);

  const UINT before = SetErrorMode(SEM_NOOPENFILEERRORBOX);
  EXPECT_EQ(SetErrorMode(before), SEM_NOOPENFILEERRORBOX);
  EXPECT_EQ(GetErrorMode(), before);
}

}  // namespace
