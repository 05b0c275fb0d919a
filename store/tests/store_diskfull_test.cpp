// A file system that runs out of room: a change of password, a compaction and
// a new file either complete or leave everything as it was, and say that the
// disk is full. The room is a small tmpfs mounted for the test, which needs
// root; elsewhere the tests are skipped.
#include "small_disk.h"
#include "store_fixture.h"

namespace kh::storetest {
namespace {

class DiskFullTest : public StoreTest {
 protected:
  void TearDown() override {
    disk_.reset();
    StoreTest::TearDown();
  }

  // Mounts a tmpfs of `bytes` at <dir>/small; false where mounting is not allowed.
  bool mountSmall(std::uintmax_t bytes) {
    if (!disk_) disk_ = std::make_unique<testsupport::SmallDisk>(path("small"));
    return disk_->mount(bytes);
  }
  std::string inSmall(const std::string& name) const { return "small/" + name; }

  // A password database of some 150 KiB.
  void makeVault(const std::string& file, const std::string& password) {
    auto db = createDb(file, password);
    buildSchema(db.get(), true);
    ComPtr<Recordset> pw;
    HR_OK(db->OpenRecordset("Passwords", V(dbOpenTable), M(), M(), pw.put()));
    for (int i = 0; i < 300; ++i) {
      HR_OK(pw->AddNew());
      HR_OK(pw->put_Collect(V("GroupID"), V(1)));
      HR_OK(pw->put_Collect(V("Description"), Variant("Account " + std::to_string(i))));
      HR_OK(pw->put_Collect(V("Password"), Variant("secret-" + std::to_string(i))));
      HR_OK(pw->put_Collect(V("Notes"), Variant(std::string(300, static_cast<char>('a' + i % 26)))));
      HR_OK(pw->_30_Update());
    }
  }

  // The number of accounts, read through a fresh open with `password`; -1
  // when the file does not open with it.
  int accountsWith(const std::string& file, const std::string& password) {
    ComPtr<Database> db;
    if (ws_->OpenDatabase(path(file), Variant::fromBool(false), Variant::fromBool(true), Variant(";PWD=" + password),
                          db.put()) != S_OK)
      return -1;
    ComPtr<Recordset> rs;
    if (db->OpenRecordset("SELECT count(*) FROM Passwords", V(dbOpenSnapshot), M(), M(), rs.put()) != S_OK) return -1;
    Variant v;
    if (rs->get_Collect(V(0), &v) != S_OK) return -1;
    return std::stoi(v.toString());
  }

  std::unique_ptr<testsupport::SmallDisk> disk_;
};

std::uintmax_t sizeOf(const std::string& file) { return std::filesystem::file_size(file); }

// Free room from far below the file's size to far above it: the change either
// happens completely or not at all, and a write afterwards (the maintenance
// counter at close) never damages the file.
TEST_F(DiskFullTest, PasswordChangeCompletesOrLeavesTheFileAsItWas) {
  makeVault("vault.pdb", "old-key");
  const std::uintmax_t size = sizeOf(path("vault.pdb"));
  const std::uintmax_t frees[] = {4096, 64 * 1024, size / 2, size - 4096, size, size + 32 * 1024,
                                  size + 128 * 1024, 3 * size};
  int changed = 0, refused = 0;
  for (std::uintmax_t room : frees) {
    SCOPED_TRACE("free room " + std::to_string(room));
    if (!mountSmall(size + room)) GTEST_SKIP() << "mounting a tmpfs needs root";
    std::filesystem::copy_file(path("vault.pdb"), path(inSmall("vault.pdb")));
    {
      auto db = openDb(inSmall("vault.pdb"), "old-key", true);
      ASSERT_TRUE(db);
      HRESULT hr = db->NewPassword("old-key", "new-key");
      if (hr == S_OK) {
        ++changed;
      } else {
        ++refused;
        EXPECT_EQ(lastError().first, 3026) << lastError().second;
        EXPECT_EQ(lastError().second, "Not enough space on disk.");
      }
      // The next write through the same connection.
      ComPtr<Recordset> opt;
      HR_OK(db->OpenRecordset("Options", V(dbOpenTable), M(), M(), opt.put()));
      if (opt->Edit() == S_OK) {
        opt->put_Collect(V("DBMaintCount"), V(99));
        opt->_30_Update();
      }
      const bool tookNew = hr == S_OK;
      opt.reset();
      db.reset();
      EXPECT_EQ(accountsWith(inSmall("vault.pdb"), tookNew ? "new-key" : "old-key"), 300);
      EXPECT_EQ(accountsWith(inSmall("vault.pdb"), tookNew ? "old-key" : "new-key"), -1);
    }
    for (const auto& e : std::filesystem::directory_iterator(disk_->directory()))
      EXPECT_EQ(e.path().filename(), "vault.pdb") << "left behind: " << e.path();
  }
  EXPECT_GT(changed, 0);
  EXPECT_GT(refused, 0);
}

// From a plain file to a protected one and back goes through a second file;
// without room for it nothing changes.
TEST_F(DiskFullTest, ProtectingAPlainFileWithoutRoomChangesNothing) {
  makeVault("plain.pdb", "");
  const std::uintmax_t size = sizeOf(path("plain.pdb"));
  if (!mountSmall(size + 16 * 1024)) GTEST_SKIP() << "mounting a tmpfs needs root";
  std::filesystem::copy_file(path("plain.pdb"), path(inSmall("plain.pdb")));
  const std::string before = fileBytes(path(inSmall("plain.pdb")));
  {
    auto db = openDb(inSmall("plain.pdb"), "", true);
    ASSERT_TRUE(db);
    EXPECT_DAO(db->NewPassword("", "fresh-key"), 3026);
  }
  EXPECT_EQ(fileBytes(path(inSmall("plain.pdb"))), before);
  EXPECT_EQ(accountsWith(inSmall("plain.pdb"), ""), 300);
}

// A compaction into a full file system fails as a full disk and leaves no
// partial copy; a new file that does not fit is removed.
TEST_F(DiskFullTest, CompactionAndCreationSayTheDiskIsFull) {
  makeVault("vault.pdb", "key");
  const std::uintmax_t size = sizeOf(path("vault.pdb"));
  if (!mountSmall(size + 32 * 1024)) GTEST_SKIP() << "mounting a tmpfs needs root";
  std::filesystem::copy_file(path("vault.pdb"), path(inSmall("vault.pdb")));
  EXPECT_DAO(engine_->CompactDatabase(path(inSmall("vault.pdb")), path(inSmall("copy.pdb")), M(), M(), V(";pwd=key")),
             3026);
  EXPECT_FALSE(std::filesystem::exists(path(inSmall("copy.pdb"))));
  EXPECT_EQ(accountsWith(inSmall("vault.pdb"), "key"), 300);

  // Fill what is left, then make a new file there.
  disk_->fill();
  ComPtr<Database> created;
  HRESULT hr = ws_->CreateDatabase(path(inSmall("new.pdb")), std::string(dbLangGeneral) + ";pwd=pw",
                                   Variant(std::int32_t{6}), created.put());
  EXPECT_NE(hr, S_OK);
  EXPECT_EQ(lastError().first, 3026) << lastError().second;
  EXPECT_FALSE(std::filesystem::exists(path(inSmall("new.pdb"))));
}

}  // namespace
}  // namespace kh::storetest
