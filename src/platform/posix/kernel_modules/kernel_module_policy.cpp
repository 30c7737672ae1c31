#include "platform/posix/kernel_modules/kernel_module_policy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <random>
#include <sstream>

namespace marvesk::platform::posix {
namespace {

constexpr const char* kDropInName = "marvesk-usb-storage.conf";
constexpr const char* kUdevRuleName = "70-marvesk-usb-storage.rules";
constexpr const char* kOwnHeader = "# Written by Marvesk while USB storage is locked; removed when it is unlocked.\n";

std::size_t IndexOf(KernelModule module) { return module == KernelModule::UsbStorage ? 0 : 1; }

Status StatusOfErrno(int error) {
  switch (error) {
    case EACCES:
    case EPERM: return kErrorAccessDenied;
    case EROFS: return KernelModulePolicy::kErrorWriteProtect;
    case ENOSPC:
    case EDQUOT: return KernelModulePolicy::kErrorDiskFull;
    default: return kErrorRegistryIoFailed;
  }
}

// The spelling our files use: the hardening audits (SCAP Security Guide, DISA STIG) look for
// "usb-storage"; modprobe takes "-" and "_" alike.
std::string ConfigName(KernelModule module) {
  return module == KernelModule::UsbStorage ? "usb-storage" : std::string(ModuleName(module));
}

std::string DropInText(const BlockedModules& ours) {
  std::string text = kOwnHeader;
  for (std::size_t index = 0; index < ours.size(); ++index) {
    if (!ours[index]) continue;
    const std::string name = ConfigName(kKernelModules[index]);
    text += "blacklist " + name + "\ninstall " + name + " /bin/false\n";
  }
  return text;
}

std::string UdevRuleText(const BlockedModules& ours) {
  // uas first when unloading, as it uses usb_storage.
  std::string modules;
  for (const KernelModule module : {KernelModule::Uas, KernelModule::UsbStorage}) {
    if (ours[IndexOf(module)]) modules += " " + std::string(ModuleName(module));
  }
  const std::string interface = R"(ACTION=="add", SUBSYSTEM=="usb", ENV{DEVTYPE}=="usb_interface", )";
  return std::string(kOwnHeader) +
         "# Root hubs (those added later, and all of them at boot) create new interfaces unauthorized:\n"
         "# no driver may take one until it is authorized.\n"
         R"(ACTION=="add", SUBSYSTEM=="usb", ENV{DEVTYPE}=="usb_device", ATTR{interface_authorized_default}=="?*", )"
         R"(ATTR{interface_authorized_default}="0")" "\n"
         "# Every interface that is not mass storage (class 08) is authorized at once. Authorizing\n"
         "# does not probe: each of the device's interfaces that is not mass storage is authorized and\n"
         "# then probed together, as a driver of one (CDC, audio) may claim its siblings.\n" +
         interface + R"(ATTR{bInterfaceClass}!="08", ATTR{authorized}=="0", ATTR{authorized}="1", )"
         R"(RUN+="/bin/sh -c 'cd %S%p/.. || exit 0; )"
         R"(for i in *:*; do [ $$(cat $$i/bInterfaceClass) = 08 ] || [ $$(cat $$i/authorized) = 1 ] || echo 1 > $$i/authorized; done; )"
         R"(for i in *:*; do [ $$(cat $$i/bInterfaceClass) = 08 ] || [ -e $$i/driver ] || echo $$i > /sys/bus/usb/drivers_probe; done'")"
         "\n"
         "# A mass-storage interface that came in authorized (its root hub was not set yet) is taken\n"
         "# out; when an event is replayed (boot, udevadm trigger), only one that no driver holds.\n" +
         interface + R"(ENV{SYNTH_UUID}!="?*", ATTR{bInterfaceClass}=="08", ATTR{authorized}=="1", ATTR{authorized}="0")"
         "\n" +
         interface + R"(ENV{SYNTH_UUID}=="?*", DRIVER=="", ATTR{bInterfaceClass}=="08", ATTR{authorized}=="1", )"
         R"(ATTR{authorized}="0")" "\n"
         "# The locked drivers leave the kernel when the last stick that used them goes.\n"
         R"(ACTION=="remove", SUBSYSTEM=="usb", ENV{DEVTYPE}=="usb_interface", ENV{INTERFACE}=="8/*", )"
         "RUN+=\"/sbin/rmmod" + modules + "\"\n";
}

// The modules our own drop-in blocks, from the lines we write (either spelling: earlier versions
// wrote "usb_storage").
BlockedModules OwnBlocks(const std::string& path) {
  BlockedModules ours{};
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    for (std::size_t index = 0; index < ours.size(); ++index) {
      for (const std::string& name : {ConfigName(kKernelModules[index]), std::string(ModuleName(kKernelModules[index]))}) {
        if (line == "install " + name + " /bin/false") ours[index] = true;
      }
    }
  }
  return ours;
}

// Each missing folder on the way, readable by everyone.
bool MakeFolders(const std::string& folder) {
  for (std::size_t cut = 1; cut != std::string::npos;) {
    cut = folder.find('/', cut + 1);
    const std::string part = folder.substr(0, cut);
    if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

class Folder {
 public:
  explicit Folder(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~Folder() {
    if (fd_ >= 0) ::close(fd_);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  int Fd() const { return fd_; }

 private:
  int fd_;
};

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

// Readers see the old file or the new one, never a part: the text goes to a hidden temporary
// name (which neither modprobe nor udev reads) that is renamed over the file once it is on disk.
Status ReplaceFile(const std::string& folderPath, const std::string& name, const std::string& text) {
  // The same text again changes nothing, and wakes no one who watches the folder (udev, modprobe's readers).
  {
    std::ifstream now(folderPath + "/" + name, std::ios::binary);
    std::ostringstream held;
    held << now.rdbuf();
    if (now && held.str() == text) return kErrorSuccess;
  }
  if (!MakeFolders(folderPath)) return StatusOfErrno(errno);
  const Folder folder(folderPath);
  if (folder.Fd() < 0) return StatusOfErrno(errno);
  std::random_device random;
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    std::ostringstream unique;
    unique << '.' << name << '.' << std::hex << random();
    temporary = unique.str();
    fd = ::openat(folder.Fd(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno != EEXIST) return StatusOfErrno(errno);
  }
  if (fd < 0) return kErrorRegistryIoFailed;
  int error = 0;
  if (::fchmod(fd, 0644) != 0 || !WriteAll(fd, text) || ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::renameat(folder.Fd(), temporary.c_str(), folder.Fd(), name.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlinkat(folder.Fd(), temporary.c_str(), 0);
    return StatusOfErrno(error);
  }
  ::fsync(folder.Fd());
  return kErrorSuccess;
}

Status RemoveFile(const std::string& folderPath, const std::string& name) {
  const Folder folder(folderPath);
  if (folder.Fd() < 0) return errno == ENOENT ? kErrorSuccess : StatusOfErrno(errno);
  if (::unlinkat(folder.Fd(), name.c_str(), 0) != 0) return errno == ENOENT ? kErrorSuccess : StatusOfErrno(errno);
  ::fsync(folder.Fd());
  return kErrorSuccess;
}

}  // namespace

KernelModulePolicy::KernelModulePolicy(Setup setup)
    : setup_(std::move(setup)),
      folders_(ModprobeConfigFolders(setup_.root)),
      dropInFolder_(setup_.root + "/etc/modprobe.d"),
      udevFolder_(setup_.root + "/etc/udev/rules.d"),
      dropInPath_(dropInFolder_ + "/" + kDropInName),
      udevRulePath_(udevFolder_ + "/" + kUdevRuleName),
      watch_(folders_),
      authorization_(setup_.root + "/sys") {}

// A new stick is refused when the configuration blocks the module and either the module is not
// there to take it or the kernel keeps new mass-storage interfaces from every driver.
std::uint32_t KernelModulePolicy::StartOf(KernelModule module) const {
  if (!(*blocked_)[IndexOf(module)]) return kLoadableStart;
  if (!authorization_.DriverRegistered(module) || authorization_.NewInterfacesRefused()) return kBlockedStart;
  return kLoadableStart;
}

Status KernelModulePolicy::ReadStart(KernelModule module, std::uint32_t& start) {
  const std::lock_guard<std::mutex> guard(mutex_);
  if (watch_.Changed() || !blocked_) blocked_ = ReadBlockedModules(folders_);
  if (!blocked_) {
    watch_.Forget();
    return kErrorRegistryIoFailed;
  }
  start = StartOf(module);
  return kErrorSuccess;
}

void KernelModulePolicy::RefuseNewSticks() {
  // Without udev taking our rule nobody would authorize a keyboard plugged in next: then the
  // module policy alone has to do.
  std::string why;
  if (setup_.udev != nullptr && !setup_.udev->Reload(why)) {
    refusal_ = {kErrorServiceNotActive, why};
    return;
  }
  refusal_ = authorization_.RefuseNew();
}

void KernelModulePolicy::GiveBackSticks() {
  // The sticks are given back without udev, which may not have dropped our rule yet; it is told
  // so that the next stick finds the rule gone.
  std::string why;
  if (setup_.udev != nullptr) setup_.udev->Reload(why);
  authorization_.GiveBackPresent(setup_.loader);
}

Status KernelModulePolicy::WriteStart(KernelModule module, std::uint32_t start) {
  if (start != kBlockedStart && start != kLoadableStart) return kErrorInvalidParameter;
  if (!setup_.administrator) return kErrorAccessDenied;
  // One writer at a time; readers (the status poll) wait only for the cache, never for udev.
  const std::lock_guard<std::mutex> writing(writeMutex_);
  BlockedModules ours = OwnBlocks(dropInPath_);
  ours[IndexOf(module)] = start == kBlockedStart;
  const bool locking = start == kBlockedStart;
  const bool any = ours[0] || ours[1];
  refusal_ = {};
  if (!any) {
    // New interfaces are let in while our rule still authorizes keyboards; only then does it go.
    const UsbStorageAuthorization::Outcome admitted = authorization_.AdmitNew();
    if (admitted.status != kErrorSuccess) return admitted.status;
  }
  const Status written = WriteOwnFiles(ours);
  {
    const std::lock_guard<std::mutex> guard(mutex_);
    watch_.Forget();
    blocked_.reset();
  }
  if (written != kErrorSuccess) return written;

  if (locking) {
    RefuseNewSticks();
    if (setup_.unloader != nullptr) {
      // uas first: it holds usb_storage.
      for (const KernelModule each : {KernelModule::Uas, KernelModule::UsbStorage}) {
        if (ours[IndexOf(each)]) setup_.unloader->Unload(ModuleName(each));
      }
    }
  } else if (!any) {
    GiveBackSticks();
  }

  const std::lock_guard<std::mutex> guard(mutex_);
  blocked_ = ReadBlockedModules(folders_);
  if (!blocked_) return kErrorRegistryIoFailed;
  const bool blocked = StartOf(module) == kBlockedStart;
  if (blocked == locking) return kErrorSuccess;
  if (!locking) return kErrorBlockedElsewhere;
  if (!(*blocked_)[IndexOf(module)]) return kErrorRegistryIoFailed;
  return refusal_.status != kErrorSuccess ? refusal_.status : kErrorNotSupported;
}

Status KernelModulePolicy::WriteOwnFiles(const BlockedModules& ours) {
  const bool any = ours[0] || ours[1];
  if (!any) {
    // The rule goes first: it must never outlive the lock it serves.
    const Status rule = RemoveFile(udevFolder_, kUdevRuleName);
    const Status dropIn = RemoveFile(dropInFolder_, kDropInName);
    return dropIn != kErrorSuccess ? dropIn : rule;
  }
  const Status dropIn = ReplaceFile(dropInFolder_, kDropInName, DropInText(ours));
  if (dropIn != kErrorSuccess) return dropIn;
  return ReplaceFile(udevFolder_, kUdevRuleName, UdevRuleText(ours));
}

std::vector<std::string> KernelModulePolicy::DescribeBlocks(KernelModule module) const {
  return ::marvesk::platform::posix::DescribeBlocks(folders_, module);
}

std::vector<std::string> KernelModulePolicy::DescribeGaps(KernelModule module) {
  const std::lock_guard<std::mutex> writing(writeMutex_);
  const std::lock_guard<std::mutex> guard(mutex_);
  if (watch_.Changed() || !blocked_) blocked_ = ReadBlockedModules(folders_);
  if (!blocked_ || StartOf(module) == kBlockedStart) return {};
  const std::string name(ModuleName(module));
  if (!(*blocked_)[IndexOf(module)]) return {"nothing in modprobe's configuration keeps " + name + " from loading"};
  std::vector<std::string> gaps = {name + " is loaded (or built into the kernel) and the kernel lets new USB storage "
                                          "interfaces reach it"};
  if (!refusal_.reason.empty()) gaps.push_back(refusal_.reason);
  for (auto& gap : authorization_.Gaps()) {
    if (gap != refusal_.reason) gaps.push_back(std::move(gap));
  }
  return gaps;
}

}  // namespace marvesk::platform::posix
