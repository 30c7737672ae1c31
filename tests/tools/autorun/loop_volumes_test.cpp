// The Autorun Killer on real volumes: ext4 images on loop devices, mounted under /media in a
// private mount namespace of a child process, so that nothing of it is seen outside the test.
// It needs the administrator's rights and a kernel that lets it make the namespace.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/posix/drive_table.h"
#include "platform/posix/posix_commands.h"
#include "platform/posix/posix_drives.h"
#include "platform/posix/posix_files.h"
#include "support/scripted_message_boxes.h"
#include "support/temp_folder.h"
#include "tools/autorun/delete_autorun_folder.h"

namespace marvesk::tools::autorun {
namespace {

namespace fs = std::filesystem;
using platform::MessageAnswer;

constexpr int kCannot = 77;  // the child could not set the stage

bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Loop devices over image files of the test's own, let go of at the end.
class LoopDevices {
 public:
  explicit LoopDevices(const testing::TempFolder& folder) : folder_(folder) {}
  ~LoopDevices() {
    for (const auto& device : devices_) Run("losetup -d " + device);
  }
  // A fresh ext4 volume with that label, on a loop device: its path, or "" when none can be made.
  std::string Make(const std::string& label) {
    const std::string image = folder_ / (label + ".img");
    const std::string listed = folder_ / (label + ".dev");
    if (!Run("truncate -s 8M '" + image + "'") || !Run("mkfs.ext4 -q -F -L " + label + " '" + image + "'") ||
        std::system(("losetup -f --show '" + image + "' > '" + listed + "' 2>/dev/null").c_str()) != 0) {
      return {};
    }
    std::string device;
    std::ifstream(listed) >> device;
    if (!device.empty()) devices_.push_back(device);
    return device;
  }

 private:
  const testing::TempFolder& folder_;
  std::vector<std::string> devices_;
};

struct Flow {
  platform::posix::SystemDriveTable table;
  platform::posix::PosixDrives drives{table};
  platform::posix::PosixFiles files{table};
  platform::posix::PosixCommands commands{table};

  // The entry whose text ends with the label; the machine may have drives of its own before it.
  platform::DriveEntry Entry(const std::string& label) {
    const std::string end = " [" + label + "]";
    for (const auto& entry : drives.List()) {
      if (entry.text.size() > end.size() && entry.text.substr(entry.text.size() - end.size()) == end) return entry;
    }
    return {};
  }
  DeleteOutcome Delete(const platform::DriveEntry& picked, testing::ScriptedMessageBoxes& boxes) {
    NoWaitFeedback feedback;
    return DeleteAutorunFolder({drives, files, commands, boxes}, std::string{picked.letter, ':'}, picked.identity,
                               feedback);
  }
};

void Mount(const std::string& device, const std::string& where) {
  fs::create_directories(where);
  ASSERT_EQ(::mount(device.c_str(), where.c_str(), "ext4", 0, nullptr), 0) << device << " on " << where;
}

void Write(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "x";
}

// In the child: the whole story, told with the test's own checks.
void OnRealVolumes(const std::string& stick1, const std::string& first, const std::string& stick2) {
  Mount(stick1, "/media/ann/STICK1");
  Write("/media/ann/STICK1/AUTORUN.INF/con/x.exe");
  Flow flow;
  const auto picked = flow.Entry("STICK1");
  ASSERT_NE(picked.letter, 'c') << "no drive for the stick";

  // Another volume arrives whose mount point sorts first: the stick keeps its letter.
  Mount(first, "/media/0first");
  Write("/media/0first/autorun.inf/nul/y.exe");
  EXPECT_EQ(flow.Entry("STICK1").letter, picked.letter);
  EXPECT_GT(flow.Entry("0first").letter, picked.letter);
  testing::ScriptedMessageBoxes boxes;
  boxes.Answer(MessageAnswer::Ok);
  boxes.Answer(MessageAnswer::Ok);
  EXPECT_EQ(flow.Delete(picked, boxes), DeleteOutcome::Deleted);
  EXPECT_FALSE(fs::exists("/media/ann/STICK1/AUTORUN.INF"));
  EXPECT_TRUE(fs::exists("/media/0first/autorun.inf/nul/y.exe"));

  // STICK1 is pulled and another stick is mounted at the very same place: it takes the freed
  // letter, and the entry picked before reaches neither.
  Write("/media/ann/STICK1/autorun.inf/aux/z.exe");
  ASSERT_EQ(::umount("/media/ann/STICK1"), 0);
  Mount(stick2, "/media/ann/STICK1");
  Write("/media/ann/STICK1/Autorun.inf/con/w.exe");
  EXPECT_EQ(flow.Entry("STICK1").letter, picked.letter);
  EXPECT_NE(flow.Entry("STICK1").identity, picked.identity);
  boxes.Forget();
  boxes.Answer(MessageAnswer::Ok);
  EXPECT_EQ(flow.Delete(picked, boxes), DeleteOutcome::NotFound);
  EXPECT_EQ(boxes.Last().text, kNotFoundText);
  EXPECT_TRUE(fs::exists("/media/ann/STICK1/Autorun.inf/con/w.exe"));
  EXPECT_EQ(flow.drives.CheckVolume(picked.letter, picked.identity), platform::kErrorNotReady);
  const auto other = flow.Entry("0first");
  EXPECT_EQ(flow.drives.CheckVolume(other.letter, other.identity), platform::kErrorSuccess);
  ::umount("/media/ann/STICK1");
  ::umount("/media/0first");
}

TEST(LoopVolumes, TheKillerActsOnThePickedVolumeOnlyWhateverIsMountedMeanwhile) {
  if (::geteuid() != 0) GTEST_SKIP() << "loop devices and mounts need the administrator";
  if (!fs::is_directory("/media")) GTEST_SKIP() << "no /media to mount a private file system on";
  testing::TempFolder folder;
  LoopDevices loops(folder);
  const std::string stick1 = loops.Make("STICK1");
  const std::string first = loops.Make("FIRST");
  const std::string stick2 = loops.Make("STICK2");
  if (stick1.empty() || first.empty() || stick2.empty()) GTEST_SKIP() << "no loop device or no mkfs.ext4 here";

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Private mounts, and an empty /media of the child's own over the real one.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("marvesk-test", "/media", "tmpfs", 0, "mode=0755") != 0) {
      ::_exit(kCannot);
    }
    OnRealVolumes(stick1, first, stick2);
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == kCannot) GTEST_SKIP() << "no private mount namespace may be made here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's checks failed (see above)";
}

}  // namespace
}  // namespace marvesk::tools::autorun
