// The lock against a driver that is already loaded: the kernel's USB interface authorization on
// sysfs fixture trees below a sandbox root, as the kernel lays them out (root hubs usbN with
// interface_authorized_default, interfaces B-P:C.I with bInterfaceClass, authorized, a driver
// link when bound), and the state read back from them.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/posix/kernel_modules/kernel_module_policy.h"
#include "support/temp_folder.h"

namespace marvesk::platform::posix {
namespace {

using testing::TempFolder;
using Module = KernelModule;

constexpr std::uint32_t kLocked = 4, kUnlocked = 3;

// Answers for udev, and remembers whether our rule was still there each time it was asked.
class ScriptedUdev final : public UdevRules {
 public:
  explicit ScriptedUdev(std::string rulePath, bool running = true) : rulePath_(std::move(rulePath)), running_(running) {}
  bool Reload(std::string& why) override {
    ruleThere.push_back(std::filesystem::exists(rulePath_));
    if (!running_) why = "udev does not run here";
    return running_;
  }
  std::vector<bool> ruleThere;

 private:
  std::string rulePath_;
  bool running_;
};

// Answers for the kernel's module loading: remembers each modalias, and binds the interface
// whose modalias names a driver that loading brings in (as uas takes a UAS stick).
class ScriptedLoader final : public DriverLoader {
 public:
  explicit ScriptedLoader(const TempFolder& folder) : folder_(folder) {}
  void LoadFor(std::string_view modalias) override {
    asked.emplace_back(modalias);
    if (const auto found = binds.find(std::string(modalias)); found != binds.end()) {
      folder_.MakeFolder("root/sys/bus/usb/devices/" + found->second + "/driver");
    }
  }
  std::vector<std::string> asked;
  std::map<std::string, std::string> binds;  // modalias -> the interface it takes

 private:
  const TempFolder& folder_;
};

// The USB part of sysfs, below root/sys of a sandbox.
class UsbBus {
 public:
  explicit UsbBus(const TempFolder& folder) : folder_(folder) { folder_.Write("root/sys/bus/usb/drivers_probe"); }
  // A root hub; no default for a kernel without interface authorization.
  void RootHub(const std::string& name, std::optional<std::string> interfaceDefault) const {
    folder_.MakeFolder(Device(name));
    if (interfaceDefault) folder_.Write(Device(name) + "/interface_authorized_default", *interfaceDefault + "\n");
  }
  void Interface(const std::string& name, const std::string& interfaceClass, bool authorized, bool bound) const {
    folder_.Write(Device(name) + "/bInterfaceClass", interfaceClass + "\n");
    folder_.Write(Device(name) + "/authorized", authorized ? "1\n" : "0\n");
    folder_.Write(Device(name) + "/modalias", "usb:v46F4p0001ic" + interfaceClass + "-" + name + "\n");
    if (bound) folder_.MakeFolder(Device(name) + "/driver");
  }
  void Driver(const std::string& name) const { folder_.MakeFolder("root/sys/bus/usb/drivers/" + name); }
  std::string Read(const std::string& device, const std::string& attribute) const {
    std::ifstream file(folder_ / (Device(device) + "/" + attribute));
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  std::string Probed() const {
    std::ifstream file(folder_ / "root/sys/bus/usb/drivers_probe");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

 private:
  static std::string Device(const std::string& name) { return "root/sys/bus/usb/devices/" + name; }
  const TempFolder& folder_;
};

struct Machine {
  explicit Machine(bool udevRunning = true)
      : udev(folder.Path().string() + "/root/etc/udev/rules.d/70-marvesk-usb-storage.rules", udevRunning) {}
  std::uint32_t Start(Module module) {
    std::uint32_t start = 0;
    EXPECT_EQ(policy.ReadStart(module, start), kErrorSuccess);
    return start;
  }
  Status Write(std::uint32_t start) {
    const Status usbStorage = policy.WriteStart(Module::UsbStorage, start);
    const Status uas = policy.WriteStart(Module::Uas, start);
    return usbStorage != kErrorSuccess ? usbStorage : uas;
  }
  TempFolder folder;
  UsbBus bus{folder};
  ScriptedUdev udev;
  ScriptedLoader loader{folder};
  KernelModulePolicy policy{{folder.Path().string() + "/root", true, nullptr, &udev, &loader}};
};

TEST(UsbAuthorization, LockKeepsNewSticksFromALoadedDriverWhileTheStickInUseWorksOn) {
  Machine machine;
  machine.bus.RootHub("usb1", "1");
  machine.bus.RootHub("usb2", "1");
  machine.bus.Driver("usb-storage");
  machine.bus.Driver("uas");
  machine.bus.Interface("1-1:1.0", "08", true, true);   // a stick in use
  machine.bus.Interface("1-2:1.0", "08", true, false);  // a stick no driver holds
  machine.bus.Interface("2-1:1.0", "03", true, true);   // a keyboard
  machine.bus.Interface("2-1:1.1", "08", true, true);   // the card reader of a composite device
  // The drivers are loaded: a block in modprobe's configuration alone refuses nothing new.
  machine.folder.Write("root/etc/modprobe.d/hardening.conf", "blacklist usb-storage\nblacklist uas\n");
  EXPECT_EQ(machine.Start(Module::UsbStorage), kUnlocked);
  EXPECT_EQ(machine.Start(Module::Uas), kUnlocked);
  std::filesystem::remove(machine.folder / "root/etc/modprobe.d/hardening.conf");

  ASSERT_EQ(machine.Write(kLocked), kErrorSuccess);
  EXPECT_EQ(machine.Start(Module::UsbStorage), kLocked);
  EXPECT_EQ(machine.Start(Module::Uas), kLocked);
  EXPECT_EQ(machine.bus.Read("usb1", "interface_authorized_default"), "0");
  EXPECT_EQ(machine.bus.Read("usb2", "interface_authorized_default"), "0");
  EXPECT_EQ(machine.bus.Read("1-1:1.0", "authorized"), "1\n");
  EXPECT_EQ(machine.bus.Read("1-2:1.0", "authorized"), "0");
  EXPECT_EQ(machine.bus.Read("2-1:1.0", "authorized"), "1\n");
  EXPECT_EQ(machine.bus.Read("2-1:1.1", "authorized"), "1\n");
  // udev was told of the rule before the root hubs held new interfaces back.
  EXPECT_EQ(machine.udev.ruleThere, (std::vector<bool>{true, true}));
  EXPECT_TRUE(machine.bus.Probed().empty());
}

TEST(UsbAuthorization, UnlockGivesPresentSticksBackOnceUdevForgotTheRule) {
  Machine machine;
  machine.bus.RootHub("usb1", "1");
  machine.bus.Driver("usb-storage");
  machine.bus.Interface("1-1:1.0", "08", true, true);
  ASSERT_EQ(machine.Write(kLocked), kErrorSuccess);
  // Plugged while locked: the kernel made their interfaces unauthorized.
  machine.bus.Interface("1-2:1.0", "08", false, false);
  machine.bus.Interface("1-3:1.0", "08", false, false);
  machine.bus.Interface("1-4:1.0", "03", true, true);
  machine.bus.Interface("1-5:1.0", "08", false, false);  // a UAS stick: loading uas takes it
  machine.loader.binds["usb:v46F4p0001ic08-1-5:1.0"] = "1-5:1.0";
  machine.udev.ruleThere.clear();

  ASSERT_EQ(machine.policy.WriteStart(Module::UsbStorage, kUnlocked), kErrorSuccess);
  // uas is still locked: the class stays refused, nothing is given back yet.
  EXPECT_EQ(machine.bus.Read("usb1", "interface_authorized_default"), "0");
  EXPECT_EQ(machine.bus.Read("1-2:1.0", "authorized"), "0\n");
  ASSERT_EQ(machine.policy.WriteStart(Module::Uas, kUnlocked), kErrorSuccess);

  EXPECT_EQ(machine.Start(Module::UsbStorage), kUnlocked);
  EXPECT_EQ(machine.Start(Module::Uas), kUnlocked);
  EXPECT_EQ(machine.bus.Read("usb1", "interface_authorized_default"), "1");
  for (const char* given : {"1-2:1.0", "1-3:1.0", "1-5:1.0"}) EXPECT_EQ(machine.bus.Read(given, "authorized"), "1") << given;
  // Their drivers loaded, then a driver already loaded asked to take each that is still free;
  // the stick in use and the keyboard are left alone.
  EXPECT_EQ(machine.loader.asked, (std::vector<std::string>{"usb:v46F4p0001ic08-1-2:1.0", "usb:v46F4p0001ic08-1-3:1.0",
                                                            "usb:v46F4p0001ic08-1-5:1.0"}));
  EXPECT_EQ(machine.bus.Probed(), "1-2:1.0\n1-3:1.0\n");
  EXPECT_EQ(machine.udev.ruleThere, std::vector<bool>{false});
}

// The state read back from the configuration and the kernel, as a table.
TEST(UsbAuthorization, LockedIsReadOnlyWhenANewStickWouldReallyBeRefused) {
  const struct {
    const char* name;
    bool configured;                                  // modprobe's configuration blocks both
    bool loaded;                                      // their drivers are registered
    std::vector<std::optional<std::string>> hubs;     // each root hub's interface default
    std::uint32_t start;
  } cases[] = {
      {"blocked, not loaded", true, false, {"1"}, kLocked},
      {"blocked, loaded, every hub refuses", true, true, {"0", "0"}, kLocked},
      {"blocked, loaded, one hub lets in", true, true, {"0", "1"}, kUnlocked},
      {"blocked, loaded, kernel without authorization", true, true, {std::nullopt}, kUnlocked},
      {"blocked, loaded, no USB controller", true, true, {}, kLocked},
      {"not blocked, hubs refuse", false, true, {"0"}, kUnlocked},
      {"not blocked, nothing loaded", false, false, {"0"}, kUnlocked},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Machine machine;
    for (std::size_t index = 0; index < c.hubs.size(); ++index) {
      machine.bus.RootHub("usb" + std::to_string(index + 1), c.hubs[index]);
    }
    if (c.loaded) {
      machine.bus.Driver("usb-storage");
      machine.bus.Driver("uas");
    }
    if (c.configured) machine.folder.Write("root/etc/modprobe.d/cis.conf", "install usb-storage /bin/true\nblacklist uas\n");
    EXPECT_EQ(machine.Start(Module::UsbStorage), c.start);
    EXPECT_EQ(machine.Start(Module::Uas), c.start);
  }
}

TEST(UsbAuthorization, LockThatCannotKeepALoadedDriverOutFailsWithItsReason) {
  const struct {
    const char* name;
    bool udevRunning;
    std::optional<std::string> hubDefault;
    Status status;
    const char* reason;  // found among the lines that explain it
  } cases[] = {
      {"udev does not run", false, "1", kErrorServiceNotActive, "udev does not run here"},
      {"kernel without authorization", true, std::nullopt, kErrorNotSupported,
       "interface_authorized_default cannot be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Machine machine(c.udevRunning);
    machine.bus.RootHub("usb1", c.hubDefault);
    machine.bus.Driver("usb-storage");
    EXPECT_EQ(machine.policy.WriteStart(Module::UsbStorage, kLocked), c.status);
    EXPECT_EQ(machine.Start(Module::UsbStorage), kUnlocked);
    // Nobody would let a keyboard in: the root hub is left as it was.
    if (c.hubDefault) {
      EXPECT_EQ(machine.bus.Read("usb1", "interface_authorized_default"), *c.hubDefault + "\n");
    }
    const auto gaps = machine.policy.DescribeGaps(Module::UsbStorage);
    ASSERT_FALSE(gaps.empty());
    EXPECT_NE(gaps[0].find("usb_storage is loaded"), std::string::npos) << gaps[0];
    std::string all;
    for (const auto& gap : gaps) all += gap + "\n";
    EXPECT_NE(all.find(c.reason), std::string::npos) << all;
    // The module policy is in place all the same, and holds once the driver is gone.
    EXPECT_TRUE(std::filesystem::exists(machine.policy.DropInPath()));
    std::filesystem::remove(machine.folder / "root/sys/bus/usb/drivers/usb-storage");
    EXPECT_EQ(machine.Start(Module::UsbStorage), kLocked);
    EXPECT_TRUE(machine.policy.DescribeGaps(Module::UsbStorage).empty());
  }
}

TEST(UsbAuthorization, WithoutUdevTheModulePolicyAloneLocksADriverThatIsNotLoaded) {
  Machine machine(false);
  machine.bus.RootHub("usb1", "1");
  machine.bus.Interface("1-1:1.0", "08", true, false);
  ASSERT_EQ(machine.Write(kLocked), kErrorSuccess);
  EXPECT_EQ(machine.Start(Module::UsbStorage), kLocked);
  EXPECT_EQ(machine.bus.Read("usb1", "interface_authorized_default"), "1\n");
  EXPECT_EQ(machine.bus.Read("1-1:1.0", "authorized"), "1\n");
}

// The shell command of our udev rule that lets a device's other interfaces in, run as udev runs
// it (its %S, %p and $$ replaced) on a composite device: a driver of one interface (CDC, audio)
// may claim its siblings, so all are authorized before any is probed; mass storage stays out.
TEST(UsbAuthorization, RuleLetsEveryOtherInterfaceOfADeviceInBeforeProbingThem) {
  Machine machine;
  ASSERT_EQ(machine.policy.WriteStart(Module::UsbStorage, kLocked), kErrorSuccess);
  std::ifstream rules(machine.policy.UdevRulePath());
  std::string command;
  for (std::string line; std::getline(rules, line);) {
    const auto at = line.find("RUN+=\"/bin/sh -c '");
    if (at != std::string::npos && line.find("drivers_probe") != std::string::npos) {
      command = line.substr(at + 18, line.size() - at - 18 - 2);
    }
  }
  ASSERT_FALSE(command.empty());
  const std::string device = "root/sys/devices/pci0000:00/usb1/1-1";
  const auto replace = [&](const std::string& what, const std::string& with) {
    for (auto at = command.find(what); at != std::string::npos; at = command.find(what, at + with.size())) {
      command.replace(at, what.size(), with);
    }
  };
  replace("%S%p", (machine.folder / device) + "/1-1:1.0");
  replace("$$", "$");
  replace("> /sys/bus/usb/drivers_probe", ">> " + (machine.folder / "probed"));
  const struct {
    const char* name;
    const char* interfaceClass;
    bool authorized, bound;
  } interfaces[] = {{"1-1:1.0", "02", false, false},  // the event's own, CDC control
                    {"1-1:1.1", "0a", false, false},  // CDC data
                    {"1-1:1.2", "03", true, true},    // already bound
                    {"1-1:1.3", "08", false, false}}; // mass storage
  for (const auto& each : interfaces) {
    const std::string path = device + "/" + each.name;
    machine.folder.Write(path + "/bInterfaceClass", std::string(each.interfaceClass) + "\n");
    machine.folder.Write(path + "/authorized", each.authorized ? "1\n" : "0\n");
    if (each.bound) machine.folder.MakeFolder(path + "/driver");
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  const auto read = [&](const std::string& name) {
    std::ifstream file(machine.folder / name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  };
  EXPECT_EQ(read(device + "/1-1:1.0/authorized"), "1\n");
  EXPECT_EQ(read(device + "/1-1:1.1/authorized"), "1\n");
  EXPECT_EQ(read(device + "/1-1:1.3/authorized"), "0\n");
  EXPECT_EQ(read("probed"), "1-1:1.0\n1-1:1.1\n");
}

// udev that takes its time: the lock waits for it, the status poll must not.
class SlowUdev final : public UdevRules {
 public:
  bool Reload(std::string&) override {
    std::unique_lock<std::mutex> hold(mutex);
    entered = true;
    changed.notify_all();
    changed.wait(hold, [this] { return released; });
    return true;
  }
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false, released = false;
};

TEST(UsbAuthorization, TheStatusIsReadWhileALockWaitsForUdev) {
  TempFolder folder;
  SlowUdev udev;
  KernelModulePolicy policy({folder.Path().string() + "/root", true, nullptr, &udev, nullptr});
  std::thread writer([&] { EXPECT_EQ(policy.WriteStart(Module::UsbStorage, kLocked), kErrorSuccess); });
  {
    std::unique_lock<std::mutex> hold(udev.mutex);
    udev.changed.wait(hold, [&] { return udev.entered; });
  }
  // The files are written; udev has not answered yet.
  std::uint32_t start = 0;
  EXPECT_EQ(policy.ReadStart(Module::UsbStorage, start), kErrorSuccess);
  EXPECT_EQ(start, kLocked);
  {
    const std::lock_guard<std::mutex> hold(udev.mutex);
    udev.released = true;
  }
  udev.changed.notify_all();
  writer.join();
}

TEST(UsbAuthorization, ASandboxWithoutSysfsIsTheModulePolicyAlone) {
  TempFolder folder;
  KernelModulePolicy policy({folder.Path().string() + "/root", true, nullptr, nullptr});
  ASSERT_EQ(policy.WriteStart(Module::UsbStorage, kLocked), kErrorSuccess);
  ASSERT_EQ(policy.WriteStart(Module::UsbStorage, kUnlocked), kErrorSuccess);
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "root/sys"));
}

}  // namespace
}  // namespace marvesk::platform::posix
