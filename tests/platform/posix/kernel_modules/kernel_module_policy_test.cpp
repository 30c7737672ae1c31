// The kernel's module policy over sandbox roots: modprobe's own reading of what we write, foreign
// files that block, atomic replacement, the cache, and the unload seam.

#include "platform/posix/kernel_modules/kernel_module_policy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace marvesk::platform::posix {
namespace {

using testing::TempFolder;
using Module = KernelModule;

constexpr std::uint32_t kLocked = 4, kUnlocked = 3;

// Answers for the kernel and remembers what it was asked to unload.
class ScriptedUnloader final : public ModuleUnloader {
 public:
  explicit ScriptedUnloader(UnloadOutcome answer = UnloadOutcome::Unloaded) : answer_(answer) {}
  UnloadOutcome Unload(std::string_view module) override {
    asked.emplace_back(module);
    return answer_;
  }
  std::vector<std::string> asked;

 private:
  UnloadOutcome answer_;
};

std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::uint32_t Start(KernelModulePolicy& policy, Module module) {
  std::uint32_t start = 0;
  EXPECT_EQ(policy.ReadStart(module, start), kErrorSuccess);
  return start;
}

// What modprobe itself would do to load the module with the sandbox's configuration.
std::string ModprobeDryRun(const std::string& root, const char* module) {
  const std::string command = "PATH=/usr/sbin:/sbin:$PATH modprobe -C '" + root + "/etc/modprobe.d' -n -v " + module + " 2>&1";
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    ::pclose(pipe);
  }
  return output;
}

// What a command prints, standard error included.
std::string Output(const std::string& command) {
  std::string output;
  if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    ::pclose(pipe);
  }
  return output;
}

bool HaveModprobe() { return ::system("PATH=/usr/sbin:/sbin:$PATH command -v modprobe >/dev/null 2>&1") == 0; }

struct Sandbox {
  TempFolder folder;
  std::string root = folder.Path().string() + "/root";
  ScriptedUnloader unloader;
  KernelModulePolicy policy{{root, true, &unloader}};
};

TEST(KernelModulePolicy, LockIsWhatModprobeReadsAndUnlockTakesItBack) {
  if (!HaveModprobe()) GTEST_SKIP() << "modprobe (kmod) is not installed";
  Sandbox box;
  ASSERT_EQ(box.policy.WriteStart(Module::UsbStorage, kLocked), kErrorSuccess);
  ASSERT_EQ(box.policy.WriteStart(Module::Uas, kLocked), kErrorSuccess);
  EXPECT_NE(ModprobeDryRun(box.root, "usb-storage").find("install /bin/false"), std::string::npos);
  EXPECT_NE(ModprobeDryRun(box.root, "uas").find("install /bin/false"), std::string::npos);
  EXPECT_EQ(Start(box.policy, Module::UsbStorage), kLocked);
  EXPECT_EQ(Start(box.policy, Module::Uas), kLocked);

  ASSERT_EQ(box.policy.WriteStart(Module::UsbStorage, kUnlocked), kErrorSuccess);
  ASSERT_EQ(box.policy.WriteStart(Module::Uas, kUnlocked), kErrorSuccess);
  EXPECT_EQ(ModprobeDryRun(box.root, "usb-storage").find("install /bin/false"), std::string::npos);
  EXPECT_EQ(ModprobeDryRun(box.root, "uas").find("install /bin/false"), std::string::npos);
  EXPECT_EQ(Start(box.policy, Module::UsbStorage), kUnlocked);
  EXPECT_FALSE(std::filesystem::exists(box.policy.DropInPath()));
  EXPECT_FALSE(std::filesystem::exists(box.policy.UdevRulePath()));
}

// The public hardening checks as auditors run them: OpenSCAP evaluates the SCAP Security Guide's
// definition against the sandbox's root, and CIS reads modprobe --showconfig.
TEST(KernelModulePolicy, HardeningAuditsSeeTheLockAndItsEnd) {
  std::string content;
  for (const char* name : {"ssg-ubuntu2204-oval.xml", "ssg-ubuntu2004-oval.xml"}) {
    const std::string path = std::string("/usr/share/xml/scap/ssg/content/") + name;
    if (content.empty() && std::filesystem::exists(path)) content = path;
  }
  if (content.empty() || !std::filesystem::exists("/usr/bin/oscap")) {
    GTEST_SKIP() << "OpenSCAP (openscap-scanner, ssg-debderived) is not installed";
  }
  Sandbox box;
  box.folder.MakeFolder("root/etc/modprobe.d");
  const auto verdict = [&] {
    const std::string output = Output("OSCAP_PROBE_ROOT='" + box.root +
                                      "' /usr/bin/oscap oval eval --id oval:ssg-kernel_module_usb-storage_disabled:def:1 '" +
                                      content + "'");
    for (const char* answer : {": true\n", ": false\n"}) {
      if (output.find(answer) != std::string::npos) return std::string(answer).substr(2, std::strlen(answer) - 3);
    }
    return output;
  };
  const auto showConfig = [&] { return Output("PATH=/usr/sbin:/sbin:$PATH modprobe -C '" + box.root + "/etc/modprobe.d' --showconfig"); };
  EXPECT_EQ(verdict(), "false");

  ASSERT_EQ(box.policy.WriteStart(Module::UsbStorage, kLocked), kErrorSuccess);
  ASSERT_EQ(box.policy.WriteStart(Module::Uas, kLocked), kErrorSuccess);
  EXPECT_EQ(verdict(), "true");
  if (HaveModprobe()) {
    const std::string config = showConfig();
    for (const char* line : {"blacklist usb_storage\n", "install usb_storage /bin/false\n", "blacklist uas\n",
                             "install uas /bin/false\n"}) {
      EXPECT_NE(config.find(line), std::string::npos) << line << config;
    }
  }

  ASSERT_EQ(box.policy.WriteStart(Module::UsbStorage, kUnlocked), kErrorSuccess);
  ASSERT_EQ(box.policy.WriteStart(Module::Uas, kUnlocked), kErrorSuccess);
  EXPECT_EQ(verdict(), "false");
  if (HaveModprobe()) {
    EXPECT_EQ(showConfig().find("usb_storage"), std::string::npos);
  }
}

TEST(KernelModulePolicy, ALockWrittenByAnEarlierVersionIsOursToTakeBack) {
  Sandbox box;
  box.folder.Write("root/etc/modprobe.d/marvesk-usb-storage.conf",
                   "blacklist usb_storage\ninstall usb_storage /bin/false\nblacklist uas\ninstall uas /bin/false\n");
  EXPECT_EQ(Start(box.policy, Module::UsbStorage), kLocked);
  ASSERT_EQ(box.policy.WriteStart(Module::Uas, kUnlocked), kErrorSuccess);
  EXPECT_EQ(Start(box.policy, Module::UsbStorage), kLocked);
  ASSERT_EQ(box.policy.WriteStart(Module::UsbStorage, kUnlocked), kErrorSuccess);
  EXPECT_FALSE(std::filesystem::exists(box.policy.DropInPath()));
}

TEST(KernelModulePolicy, OwnFilesHoldEachLockedModuleOnly) {
  Sandbox box;
  ASSERT_EQ(box.policy.WriteStart(Module::UsbStorage, kLocked), kErrorSuccess);
  EXPECT_EQ(box.policy.DropInPath(), box.root + "/etc/modprobe.d/marvesk-usb-storage.conf");
  EXPECT_EQ(box.policy.UdevRulePath(), box.root + "/etc/udev/rules.d/70-marvesk-usb-storage.rules");
  const std::string dropIn = ReadFile(box.policy.DropInPath());
  EXPECT_NE(dropIn.find("blacklist usb-storage\ninstall usb-storage /bin/false\n"), std::string::npos);
  EXPECT_EQ(dropIn.find("uas"), std::string::npos);
  EXPECT_NE(ReadFile(box.policy.UdevRulePath()).find("ENV{INTERFACE}==\"8/*\", RUN+=\"/sbin/rmmod usb_storage\""),
            std::string::npos);
  EXPECT_EQ(Start(box.policy, Module::Uas), kUnlocked);

  ASSERT_EQ(box.policy.WriteStart(Module::Uas, kLocked), kErrorSuccess);
  EXPECT_NE(ReadFile(box.policy.DropInPath()).find("blacklist uas\ninstall uas /bin/false\n"), std::string::npos);
  EXPECT_NE(ReadFile(box.policy.UdevRulePath()).find("RUN+=\"/sbin/rmmod uas usb_storage\""), std::string::npos);

  // Unlocking one keeps the other.
  ASSERT_EQ(box.policy.WriteStart(Module::UsbStorage, kUnlocked), kErrorSuccess);
  EXPECT_EQ(Start(box.policy, Module::UsbStorage), kUnlocked);
  EXPECT_EQ(Start(box.policy, Module::Uas), kLocked);
  EXPECT_EQ(ReadFile(box.policy.DropInPath()).find("usb-storage"), std::string::npos);
  struct stat info {};
  ASSERT_EQ(::stat(box.policy.DropInPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
}

// Configuration that someone else wrote, as modprobe reads it.
struct ForeignCase {
  const char* file;  // below the root
  const char* text;
  std::uint32_t usbStorage, uas;
};

TEST(KernelModulePolicy, ReadsWhateverConfigurationBlocksTheModules) {
  const ForeignCase cases[] = {
      {"etc/modprobe.d/empty.conf", "", kUnlocked, kUnlocked},
      {"etc/modprobe.d/cis.conf", "blacklist usb_storage\n", kLocked, kUnlocked},
      {"etc/modprobe.d/cis.conf", "blacklist usb-storage\n", kLocked, kUnlocked},
      {"etc/modprobe.d/cis.conf", "install usb-storage /bin/true\n", kLocked, kUnlocked},
      {"etc/modprobe.d/cis.conf", "install uas /bin/false\n", kUnlocked, kLocked},
      {"etc/modprobe.d/cis.conf", "install usb_storage /usr/bin/false\n", kLocked, kUnlocked},
      {"etc/modprobe.d/opts.conf", "install usb_storage /sbin/modprobe --ignore-install usb_storage\n", kUnlocked,
       kUnlocked},
      // modprobe runs an install command in place of loading: one that loads nothing blocks.
      {"etc/modprobe.d/cis.conf", "install usb-storage /bin/echo \"USB storage is disabled\"\n", kLocked, kUnlocked},
      {"etc/modprobe.d/cis.conf", "install uas exit 1\n", kUnlocked, kLocked},
      {"etc/modprobe.d/opts.conf",
       "install usb_storage logger -t usb loading; /sbin/modprobe --ignore-install usb_storage\n", kUnlocked,
       kUnlocked},
      {"etc/modprobe.d/cis.conf", "# blacklist usb_storage\noptions usb_storage quirks=1\n", kUnlocked, kUnlocked},
      {"etc/modprobe.d/cis.conf.bak", "blacklist usb_storage\n", kUnlocked, kUnlocked},
      {"etc/modprobe.d/.hidden.conf", "blacklist usb_storage\n", kUnlocked, kUnlocked},
      {"lib/modprobe.d/vendor.conf", "blacklist uas\n", kUnlocked, kLocked},
      {"usr/lib/modprobe.d/vendor.conf", "blacklist uas\n", kUnlocked, kLocked},
      {"run/modprobe.d/now.conf", "blacklist usb_storage\nblacklist uas\n", kLocked, kLocked},
      {"usr/local/lib/modprobe.d/site.conf", "install uas true\n", kUnlocked, kLocked},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.text);
    Sandbox box;
    box.folder.Write(std::string("root/") + c.file, c.text);
    EXPECT_EQ(Start(box.policy, Module::UsbStorage), c.usbStorage);
    EXPECT_EQ(Start(box.policy, Module::Uas), c.uas);
  }
}

TEST(IsRefusingInstallCommand, CountsOnlyCommandsThatCannotLoadTheModule) {
  const struct {
    const char* command;
    bool refusing;
  } cases[] = {
      {"/bin/false", true},
      {"/bin/true ", true},
      {"/usr/bin/false;", true},
      {"exit 1", true},
      {":", true},
      {"/bin/echo 'usb-storage is disabled; ask IT' >&2", true},
      {"logger -t usb blocked && /bin/false", true},
      {"printf \"%s\\n\" blocked | logger", true},
      {"/sbin/modprobe --ignore-install usb_storage $CMDLINE_OPTS", false},
      {"/bin/echo loading; /sbin/modprobe --ignore-install usb_storage", false},
      {"echo $(/sbin/modprobe --ignore-install usb_storage)", false},
      {"echo `insmod usb-storage.ko`", false},
      {"/usr/local/sbin/false", false},
      {"/bin/sh -c 'exit 1'", false},
      {"FOO=1 /bin/false", false},
      {"echo 'unterminated", false},
      {"", false},
      {"  ", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsRefusingInstallCommand(c.command), c.refusing) << c.command;
}

TEST(KernelModulePolicy, FileInEtcHidesTheSameNameInLib) {
  Sandbox box;
  box.folder.Write("root/lib/modprobe.d/vendor.conf", "blacklist usb_storage\n");
  EXPECT_EQ(Start(box.policy, Module::UsbStorage), kLocked);
  box.folder.Write("root/etc/modprobe.d/vendor.conf", "# allowed here\n");
  EXPECT_EQ(Start(box.policy, Module::UsbStorage), kUnlocked);
}

TEST(KernelModulePolicy, ForeignBlockMakesUnlockFailAndIsNamed) {
  Sandbox box;
  const std::string foreign = box.folder.Write("root/etc/modprobe.d/hardening.conf", "blacklist usb-storage\n");
  ASSERT_EQ(box.policy.WriteStart(Module::UsbStorage, kLocked), kErrorSuccess);
  ASSERT_EQ(box.policy.WriteStart(Module::Uas, kLocked), kErrorSuccess);

  EXPECT_EQ(box.policy.WriteStart(Module::UsbStorage, kUnlocked), KernelModulePolicy::kErrorBlockedElsewhere);
  EXPECT_EQ(Start(box.policy, Module::UsbStorage), kLocked);
  const auto blocks = box.policy.DescribeBlocks(Module::UsbStorage);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0], foreign + ": blacklist usb_storage");
  // Ours are gone all the same; the other module is free.
  EXPECT_EQ(box.policy.WriteStart(Module::Uas, kUnlocked), kErrorSuccess);
  EXPECT_FALSE(std::filesystem::exists(box.policy.DropInPath()));
  EXPECT_TRUE(box.policy.DescribeBlocks(Module::Uas).empty());
}

TEST(KernelModulePolicy, RefusesOtherValuesAndWritersWithoutTheRight) {
  TempFolder folder;
  const std::string root = folder.Path().string() + "/root";
  KernelModulePolicy user({root, false, nullptr});
  EXPECT_EQ(user.WriteStart(Module::UsbStorage, kLocked), kErrorAccessDenied);
  KernelModulePolicy administrator({root, true, nullptr});
  for (const std::uint32_t value : {0u, 1u, 2u, 5u, 0xFFFFFFFFu}) {
    EXPECT_EQ(administrator.WriteStart(Module::UsbStorage, value), kErrorInvalidParameter) << value;
  }
  EXPECT_FALSE(std::filesystem::exists(root));
  EXPECT_EQ(Start(user, Module::UsbStorage), kUnlocked);
}

TEST(KernelModulePolicy, ReadOnlyConfigurationFolderIsReported) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes through any mode";
  Sandbox box;
  const std::string etc = box.folder.MakeFolder("root/etc/modprobe.d");
  ::chmod(etc.c_str(), 0555);
  EXPECT_EQ(box.policy.WriteStart(Module::UsbStorage, kLocked), kErrorAccessDenied);
  EXPECT_EQ(Start(box.policy, Module::UsbStorage), kUnlocked);
}

TEST(KernelModulePolicy, FileLeftHalfWrittenIsNeverRead) {
  Sandbox box;
  // What a writer that died before its rename leaves behind.
  box.folder.Write("root/etc/modprobe.d/.marvesk-usb-storage.conf.5f3a", "blacklist usb_storage\ninstall usb_st");
  EXPECT_EQ(Start(box.policy, Module::UsbStorage), kUnlocked);
  ASSERT_EQ(box.policy.WriteStart(Module::UsbStorage, kLocked), kErrorSuccess);
  ASSERT_EQ(box.policy.WriteStart(Module::UsbStorage, kUnlocked), kErrorSuccess);
  // Only the dead writer's file is left; ours leaves nothing.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(box.root + "/etc/modprobe.d")) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{".marvesk-usb-storage.conf.5f3a"});
}

TEST(KernelModulePolicy, ReaderSeesTheWholeOldFileOrTheWholeNewOne) {
  Sandbox box;
  ASSERT_EQ(box.policy.WriteStart(Module::UsbStorage, kLocked), kErrorSuccess);
  const std::string one = ReadFile(box.policy.DropInPath());
  ASSERT_EQ(box.policy.WriteStart(Module::Uas, kLocked), kErrorSuccess);
  const std::string both = ReadFile(box.policy.DropInPath());

  const pid_t writer = ::fork();
  if (writer == 0) {
    KernelModulePolicy policy({box.root, true, nullptr});
    bool ok = true;
    for (int round = 0; round < 40; ++round) ok = ok && policy.WriteStart(Module::Uas, round % 2 ? kLocked : kUnlocked) == 0;
    ::_exit(ok ? 0 : 1);
  }
  int seen = 0, torn = 0;
  KernelModulePolicy reader({box.root, true, nullptr});
  for (int status = 0; ::waitpid(writer, &status, WNOHANG) == 0;) {
    const std::string now = ReadFile(box.policy.DropInPath());
    if (now != one && now != both) ++torn;
    std::uint32_t start = 0;
    if (reader.ReadStart(Module::UsbStorage, start) != kErrorSuccess || start != kLocked) ++torn;
    ++seen;
  }
  EXPECT_GT(seen, 0);
  EXPECT_EQ(torn, 0);
}

TEST(KernelModulePolicy, OutsideChangesAreSeenAtTheNextRead) {
  Sandbox box;
  EXPECT_EQ(Start(box.policy, Module::Uas), kUnlocked);
  // A folder that did not exist yet, on a root that had none of its parents.
  const std::string file = box.folder.Write("root/run/modprobe.d/now.conf", "blacklist uas\n");
  EXPECT_EQ(Start(box.policy, Module::Uas), kLocked);
  // Rewritten in place at once, the same size: the times may not move, the watch does.
  { std::ofstream(file, std::ios::trunc) << "blacklist xyz\n"; }
  EXPECT_EQ(Start(box.policy, Module::Uas), kUnlocked);
  std::filesystem::remove(file);
  EXPECT_EQ(Start(box.policy, Module::Uas), kUnlocked);
  box.folder.Write("root/etc/modprobe.d/late.conf", "install uas /bin/true\n");
  EXPECT_EQ(Start(box.policy, Module::Uas), kLocked);
}

TEST(KernelModulePolicy, FileThatLinksElsewhereIsFollowedWhenItsTargetChanges) {
  Sandbox box;
  const std::string target = box.folder.Write("shared/usb.conf", "# nothing\n");
  box.folder.MakeFolder("root/etc/modprobe.d");
  std::filesystem::create_symlink(target, box.root + "/etc/modprobe.d/usb.conf");
  EXPECT_EQ(Start(box.policy, Module::UsbStorage), kUnlocked);
  { std::ofstream(target, std::ios::trunc) << "blacklist usb_storage\n"; }
  EXPECT_EQ(Start(box.policy, Module::UsbStorage), kLocked);
}

TEST(KernelModulePolicy, LockUnloadsEveryLockedModuleUasFirstWhateverTheKernelAnswers) {
  for (const auto answer : {UnloadOutcome::NotLoaded, UnloadOutcome::InUse, UnloadOutcome::Unloaded}) {
    SCOPED_TRACE(static_cast<int>(answer));
    TempFolder folder;
    ScriptedUnloader unloader(answer);
    KernelModulePolicy policy({folder.Path().string() + "/root", true, &unloader});
    ASSERT_EQ(policy.WriteStart(Module::UsbStorage, kLocked), kErrorSuccess);
    EXPECT_EQ(unloader.asked, std::vector<std::string>{"usb_storage"});
    ASSERT_EQ(policy.WriteStart(Module::Uas, kLocked), kErrorSuccess);
    EXPECT_EQ(unloader.asked, (std::vector<std::string>{"usb_storage", "uas", "usb_storage"}));
    // A module left loaded by a device in use is still locked for the next one.
    EXPECT_EQ(Start(policy, Module::UsbStorage), kLocked);
    ASSERT_EQ(policy.WriteStart(Module::UsbStorage, kUnlocked), kErrorSuccess);
    EXPECT_EQ(unloader.asked.size(), 3u);
  }
}

TEST(KmodModuleUnloader, LeavesAModuleThatIsNotLoadedAlone) {
  EXPECT_EQ(KmodModuleUnloader::UseOf("marvesk_no_such_module"), ModuleUse::NotLoaded);
  EXPECT_EQ(KmodModuleUnloader().Unload("marvesk_no_such_module"), UnloadOutcome::NotLoaded);
}

TEST(KmodModuleUnloader, CountsABuiltInDriverAsNeverToBeRemoved) {
  // A driver built into this kernel has a /sys/module folder without an initstate.
  std::string builtIn;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/sys/module", error)) {
    if (!std::filesystem::exists(entry.path() / "initstate")) {
      builtIn = entry.path().filename().string();
      break;
    }
  }
  if (builtIn.empty()) GTEST_SKIP() << "no built-in driver listed in /sys/module";
  // Without the kernel's module index libkmod cannot tell built-in from still loading; either
  // way Unload leaves it alone. Only looked at: no test asks this kernel to unload anything real.
  const ModuleUse use = KmodModuleUnloader::UseOf(builtIn);
  EXPECT_TRUE(use == ModuleUse::BuiltIn || use == ModuleUse::InUse) << builtIn;
}

TEST(KmodModuleUnloader, CallsALoadedModuleWithUsersInUse) {
  // A module that the kernel counts users of, from /proc/modules ("name size users ...").
  std::ifstream modules("/proc/modules");
  std::string name;
  long size = 0, users = 0;
  std::string rest;
  std::string used;
  while (modules >> name >> size >> users && std::getline(modules, rest)) {
    if (users > 0) {
      used = name;
      break;
    }
  }
  if (used.empty()) GTEST_SKIP() << "no loaded module with users on this machine";
  EXPECT_EQ(KmodModuleUnloader::UseOf(used), ModuleUse::InUse) << used;
}

}  // namespace
}  // namespace marvesk::platform::posix
