// The folders root writes the lock's files through, walked without links: in a sandbox,
// <hive folder>/root, root/etc and root/etc/modprobe.d (and udev/rules.d) must each be root's and
// closed to others, or the lock writes and removes nothing there.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/posix/folder_walk.h"
#include "platform/posix/kernel_modules/kernel_module_policy.h"
#include "support/temp_folder.h"

namespace marvesk::platform::posix {
namespace {

using testing::TempFolder;

constexpr uid_t kNobody = 65534;
constexpr const char* kDropIn = "marvesk-usb-storage.conf";

std::string Contents(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(SandboxFolders, RootWritesTheLockOnlyThroughFoldersNoOtherUserCanChange) {
  if (::geteuid() != 0) GTEST_SKIP() << "the rule is root's";
  struct Row {
    const char* name;
    // Prepares the sandbox below hive (its root folder is hive/root) and another folder.
    std::function<void(const std::string& hive, const std::string& elsewhere)> make;
    bool written;
  };
  const auto ownedBy = [](const std::string& path, uid_t owner, mode_t mode) {
    std::filesystem::create_directories(path);
    ::chown(path.c_str(), owner, owner);
    ::chmod(path.c_str(), mode);
  };
  const Row rows[] = {
      {"nothing there yet: made, then written", [](const std::string&, const std::string&) {}, true},
      {"root's folders", [&](const std::string& hive, const std::string&) { ownedBy(hive + "/root/etc/modprobe.d", 0, 0755); },
       true},
      {"root is a link", [](const std::string& hive, const std::string& elsewhere) {
         ::symlink(elsewhere.c_str(), (hive + "/root").c_str());
       }, false},
      {"etc is a link", [&](const std::string& hive, const std::string& elsewhere) {
         ownedBy(hive + "/root", 0, 0755);
         ::symlink(elsewhere.c_str(), (hive + "/root/etc").c_str());
       }, false},
      {"modprobe.d is a link", [&](const std::string& hive, const std::string& elsewhere) {
         ownedBy(hive + "/root/etc", 0, 0755);
         ::symlink(elsewhere.c_str(), (hive + "/root/etc/modprobe.d").c_str());
       }, false},
      {"root/etc another user's", [&](const std::string& hive, const std::string&) {
         ownedBy(hive + "/root/etc", kNobody, 0755);
       }, false},
      {"modprobe.d writable by others", [&](const std::string& hive, const std::string&) {
         ownedBy(hive + "/root/etc/modprobe.d", 0, 0777);
       }, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TempFolder temp;
    ::chmod(temp.Path().c_str(), 0755);
    const std::string hive = temp.MakeFolder("hive");
    const std::string elsewhere = temp.MakeFolder("elsewhere");
    // What a link would lead to: a drop-in of its own, which an unlock must not remove either.
    const std::string victim = temp.Write(std::string("elsewhere/") + kDropIn, "left alone");
    row.make(hive, elsewhere);

    KernelModulePolicy policy({hive + "/root", true, nullptr});
    const Status locked = policy.WriteStart(KernelModule::UsbStorage, KernelModulePolicy::kBlockedStart);
    const Status unlocked = policy.WriteStart(KernelModule::UsbStorage, KernelModulePolicy::kLoadableStart);
    EXPECT_EQ(Contents(victim), "left alone");
    EXPECT_TRUE(std::filesystem::exists(victim));
    EXPECT_FALSE(std::filesystem::exists(elsewhere + "/modprobe.d")) << "nothing made through a link";
    if (row.written) {
      EXPECT_EQ(locked, kErrorSuccess);
      EXPECT_EQ(unlocked, kErrorSuccess);
    } else {
      EXPECT_NE(locked, kErrorSuccess);
      const bool throughALink = std::filesystem::is_symlink(hive + "/root") ||
                                std::filesystem::is_symlink(hive + "/root/etc") ||
                                std::filesystem::is_symlink(hive + "/root/etc/modprobe.d");
      if (!throughALink) {
        EXPECT_FALSE(std::filesystem::exists(hive + "/root/etc/modprobe.d/" + kDropIn));
      }
    }
  }
}

// The walk itself names the folder at fault and why, and makes nothing below a refused folder.
TEST(SandboxFolders, TheWalkSaysWhichFolderAndWhy) {
  if (::geteuid() != 0) GTEST_SKIP() << "the rule is root's";
  TempFolder temp;
  ::chmod(temp.Path().c_str(), 0755);
  const std::string theirs = temp.MakeFolder("theirs");
  ::chown(theirs.c_str(), kNobody, kNobody);
  const std::string open = temp.MakeFolder("open");
  ::chmod(open.c_str(), 0777);
  ::symlink(open.c_str(), (temp / "link").c_str());
  const std::string file = temp.Write("file");
  const struct {
    std::string path;
    std::string fault;
  } rows[] = {
      {theirs + "/a/b", theirs + " belongs to user nobody"},
      {open + "/a", open + " may be changed by others"},
      {temp / "link/a", temp / "link" + " is a link"},
      {file + "/a", file + " is not a folder"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    const FolderWalk walk(row.path, true, FolderWalk::Missing::Create);
    EXPECT_FALSE(walk.Opened());
    EXPECT_EQ(walk.Fault(), row.fault);
  }
  EXPECT_FALSE(std::filesystem::exists(theirs + "/a"));
  EXPECT_FALSE(std::filesystem::exists(open + "/a"));
  const FolderWalk made(temp / "new/folder", true, FolderWalk::Missing::Create);
  EXPECT_TRUE(made.Opened()) << made.Fault();
  struct stat info {};
  ASSERT_EQ(::stat((temp / "new/folder").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u);
}

}  // namespace
}  // namespace marvesk::platform::posix
