#include "platform/posix/posix_change_notifications.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "support/temp_folder.h"

namespace marvesk::platform::posix {
namespace {

namespace fs = std::filesystem;

// The kernel queues an event within the call that made the change, so a look without waiting
// tells whether one came.
bool Ready(const ChangeNotifications& changes) {
  pollfd descriptor{static_cast<int>(changes.Handle()), POLLIN, 0};
  return ::poll(&descriptor, 1, 0) == 1;
}

void Append(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::app) << text; }

// What a change did: whether the handle turned ready, and whether it concerned the state.
struct Seen {
  bool ready, changed;
  bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& seen, std::ostream* out) { *out << "ready " << seen.ready << ", changed " << seen.changed; }

class PosixChangeNotificationsTest : public ::testing::Test {
 protected:
  static Seen After(ChangeNotifications& changes, const std::function<void()>& change) {
    change();
    const bool ready = Ready(changes);
    const bool changed = changes.TakeChanges();
    EXPECT_FALSE(Ready(changes)) << "taken";
    return {ready, changed};
  }

  testing::TempFolder folder_;
};

TEST_F(PosixChangeNotificationsTest, TheHiveFolderCountsItsOwnNamesOnly) {
  const std::string hive = folder_ / "HKEY_LOCAL_MACHINE.sqlite";
  folder_.Write("HKEY_LOCAL_MACHINE.sqlite", "old");
  PosixChangeNotifications changes({{folder_.Path().string(), {"HKEY_LOCAL_MACHINE.sqlite", "HKEY_LOCAL_MACHINE.sqlite-wal"}}});
  EXPECT_EQ(changes.SafetyTickMs(), 0);
  EXPECT_FALSE(Ready(changes));
  const Seen counted{true, true}, ignored{true, false};
  const auto publish = [&] {
    // The new copy is written under a temporary name first; only the rename counts.
    folder_.Write(".HKEY_LOCAL_MACHINE.sqlite.new", "new");
    changes.TakeChanges();
  };
  struct Case {
    const char* name;
    std::function<void()> before, change;
    Seen seen;
  } const cases[] = {
      {"written in place", {}, [&] { Append(hive, "x"); }, counted},
      {"a commit to the log", {}, [&] { Append(hive + "-wal", "frame"); }, counted},
      {"a temporary file", {}, [&] { folder_.Write(".HKEY_LOCAL_MACHINE.sqlite.tmp", "x"); }, ignored},
      {"a new copy renamed into place", publish,
       [&] { fs::rename(folder_ / ".HKEY_LOCAL_MACHINE.sqlite.new", hive); }, counted},
      {"removed", {}, [&] { fs::remove(hive); }, counted},
      {"made anew", {}, [&] { folder_.Write("HKEY_LOCAL_MACHINE.sqlite", "again"); }, counted},
      {"another root's hive", {}, [&] { folder_.Write("HKEY_CURRENT_USER.sqlite", "x"); }, ignored},
      {"the shared-memory file", {}, [&] { folder_.Write("HKEY_LOCAL_MACHINE.sqlite-shm", "x"); }, ignored},
      {"read only", {}, [&] { std::ifstream(hive).get(); }, {false, false}},
  };
  for (const auto& c : cases) {
    if (c.before) c.before();
    EXPECT_EQ(After(changes, c.change), c.seen) << c.name;
  }
}

TEST_F(PosixChangeNotificationsTest, AFolderThatComesLaterIsWatchedFromItsAncestor) {
  const std::string modprobe = folder_ / "root/etc/modprobe.d";
  PosixChangeNotifications changes({{modprobe, {}}});
  EXPECT_EQ(changes.SafetyTickMs(), 0) << "a missing folder is no blind spot";
  EXPECT_EQ(After(changes, [&] { folder_.Write("unrelated.txt", "x"); }), (Seen{true, false}));
  EXPECT_EQ(After(changes, [&] { fs::create_directory(folder_ / "root"); }), (Seen{true, true}));
  EXPECT_EQ(After(changes, [&] { fs::create_directory(folder_ / "root/etc"); }), (Seen{true, true}));
  EXPECT_EQ(After(changes, [&] { folder_.Write("root/etc/hostname", "x"); }), (Seen{true, false}));
  EXPECT_EQ(After(changes, [&] { fs::create_directory(modprobe); }), (Seen{true, true}));
  EXPECT_EQ(After(changes, [&] { folder_.Write("root/etc/modprobe.d/hardening.conf", "blacklist usb-storage\n"); }),
            (Seen{true, true}));

  // Removed with what it holds, and made again in one go: still followed.
  EXPECT_EQ(After(changes, [&] { fs::remove_all(folder_ / "root/etc"); }), (Seen{true, true}));
  EXPECT_EQ(After(changes, [&] { folder_.Write("root/etc/modprobe.d/other.conf", "blacklist uas\n"); }),
            (Seen{true, true}));
  EXPECT_EQ(After(changes, [&] { Append(modprobe + "/other.conf", "blacklist usb_storage\n"); }), (Seen{true, true}));
}

TEST_F(PosixChangeNotificationsTest, ALinkedFileIsWatchedWhereItPoints) {
  const std::string target = folder_.Write("elsewhere/usb.conf", "blacklist usb-storage\n");
  folder_.MakeFolder("modprobe.d");
  fs::create_symlink(target, folder_ / "modprobe.d/usb.conf");
  PosixChangeNotifications changes({{folder_ / "modprobe.d", {}}});
  EXPECT_EQ(After(changes, [&] { Append(target, "blacklist uas\n"); }), (Seen{true, true}));
  // Replaced by rename, as an editor saves it: the new file is watched from then on.
  EXPECT_EQ(After(changes,
                  [&] {
                    folder_.Write("elsewhere/usb.conf.new", "\n");
                    fs::rename(folder_ / "elsewhere/usb.conf.new", target);
                  }),
            (Seen{true, true}));
  EXPECT_EQ(After(changes, [&] { Append(target, "blacklist usb_storage\n"); }), (Seen{true, true}));
  EXPECT_EQ(After(changes, [&] { folder_.Write("elsewhere/notes.txt", "x"); }), (Seen{false, false}));
}

TEST_F(PosixChangeNotificationsTest, WhatCannotBeWatchedGetsTheSafetyTick) {
  // A link that points nowhere yet: its target's coming is not notified.
  folder_.MakeFolder("modprobe.d");
  fs::create_symlink(folder_ / "later/usb.conf", folder_ / "modprobe.d/usb.conf");
  PosixChangeNotifications changes({{folder_ / "modprobe.d", {}}});
  EXPECT_EQ(changes.SafetyTickMs(), kSafetyTickMs);
  folder_.Write("later/usb.conf", "blacklist usb-storage\n");
  changes.TakeChanges();  // as the safety tick does, which watches anew
  EXPECT_EQ(changes.SafetyTickMs(), 0);
  EXPECT_EQ(After(changes, [&] { Append(folder_ / "later/usb.conf", "blacklist uas\n"); }), (Seen{true, true}));

  // State the kernel gives no notification of, such as a sysfs attribute.
  PosixChangeNotifications unwatched({{folder_ / "modprobe.d", {}}}, 500);
  EXPECT_EQ(unwatched.SafetyTickMs(), 500);
}

}  // namespace
}  // namespace marvesk::platform::posix
