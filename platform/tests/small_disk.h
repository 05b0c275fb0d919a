// A small file system for tests that run out of room: a tmpfs of a chosen
// size mounted on a directory, unmounted again when the object goes. Mounting
// needs root; where it is not allowed, mount() answers false and the caller
// skips its test.
#pragma once

#include <sys/mount.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace kh::testsupport {

class SmallDisk {
 public:
  explicit SmallDisk(std::string directory) : dir_(std::move(directory)) {}
  ~SmallDisk() { unmount(); }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  // Mounts `bytes` of room (rounded up to whole pages), replacing an earlier mount.
  bool mount(std::uintmax_t bytes) {
    unmount();
    std::filesystem::create_directories(dir_);
    const std::string options = "size=" + std::to_string((bytes + 4095) / 4096 * 4096) + ",mode=0700";
    mounted_ = ::mount("tmpfs", dir_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    return mounted_;
  }
  void unmount() {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    mounted_ = false;
  }
  // Takes up the room that is left with a file named `name`.
  void fill(const std::string& name = "filler") const {
    std::ofstream filler(dir_ + "/" + name, std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
    }
  }
  const std::string& directory() const { return dir_; }

 private:
  std::string dir_;
  bool mounted_ = false;
};

}  // namespace kh::testsupport
