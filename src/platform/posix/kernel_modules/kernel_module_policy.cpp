#include "platform/posix/kernel_modules/kernel_module_policy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>

#include "platform/posix/folder_walk.h"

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

std::string DropInText(const BlockedModules& ours) {
  std::string text = kOwnHeader;
  for (std::size_t index = 0; index < ours.size(); ++index) {
    if (!ours[index]) continue;
    const std::string name(ModuleName(kKernelModules[index]));
    text += "blacklist " + name + "\ninstall " + name + " /bin/false\n";
  }
  return text;
}

std::string UdevRuleText(const BlockedModules& ours) {
  // Unloading the blocked drivers when a mass-storage interface (class 8) goes away: the next
  // stick then finds them refused, even after one was in use. uas first, as it uses usb_storage.
  std::string modules;
  for (const KernelModule module : {KernelModule::Uas, KernelModule::UsbStorage}) {
    if (ours[IndexOf(module)]) modules += " " + std::string(ModuleName(module));
  }
  return std::string(kOwnHeader) +
         "ACTION==\"remove\", SUBSYSTEM==\"usb\", ENV{DEVTYPE}==\"usb_interface\", ENV{INTERFACE}==\"8/*\", "
         "RUN+=\"/sbin/rmmod" + modules + "\"\n";
}

// The modules our own drop-in blocks, from the lines we write.
BlockedModules OwnBlocks(const std::string& path) {
  BlockedModules ours{};
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    for (std::size_t index = 0; index < ours.size(); ++index) {
      if (line == "install " + std::string(ModuleName(kKernelModules[index])) + " /bin/false") ours[index] = true;
    }
  }
  return ours;
}

// The folder, walked to without following a link; as root, every folder on the way must be
// root's and closed to others, or nothing is written there. Missing ones are made when asked.
class Folder {
 public:
  Folder(const std::string& path, FolderWalk::Missing missing) : walk_(path, ::geteuid() == 0, missing) {
    if (!walk_.Fault().empty()) {
      std::cerr << "marvesk: nothing is written below " << path << ": " << walk_.Fault()
                << ", and root writes the system's files only where no other user can change them.\n";
    }
  }
  int Fd() const { return walk_.Fd(); }
  Status Failure() const {
    if (!walk_.Fault().empty()) return kErrorRegistryIoFailed;
    return walk_.Error() == ENOENT ? kErrorSuccess : StatusOfErrno(walk_.Error());
  }

 private:
  FolderWalk walk_;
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
  const Folder folder(folderPath, FolderWalk::Missing::Create);
  if (folder.Fd() < 0) return folder.Failure() == kErrorSuccess ? kErrorRegistryIoFailed : folder.Failure();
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
  const Folder folder(folderPath, FolderWalk::Missing::Fail);
  if (folder.Fd() < 0) return folder.Failure();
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
      watch_(folders_) {}

Status KernelModulePolicy::ReadStart(KernelModule module, std::uint32_t& start) {
  const std::lock_guard<std::mutex> guard(mutex_);
  if (watch_.Changed() || !blocked_) blocked_ = ReadBlockedModules(folders_);
  if (!blocked_) {
    watch_.Forget();
    return kErrorRegistryIoFailed;
  }
  start = (*blocked_)[IndexOf(module)] ? kBlockedStart : kLoadableStart;
  return kErrorSuccess;
}

Status KernelModulePolicy::WriteStart(KernelModule module, std::uint32_t start) {
  if (start != kBlockedStart && start != kLoadableStart) return kErrorInvalidParameter;
  if (!setup_.administrator) return kErrorAccessDenied;
  const std::lock_guard<std::mutex> guard(mutex_);
  BlockedModules ours = OwnBlocks(dropInPath_);
  ours[IndexOf(module)] = start == kBlockedStart;
  const Status written = WriteOwnFiles(ours);
  watch_.Forget();
  blocked_.reset();
  if (written != kErrorSuccess) return written;

  if (start == kBlockedStart && setup_.unloader != nullptr) {
    // uas first: it holds usb_storage.
    for (const KernelModule each : {KernelModule::Uas, KernelModule::UsbStorage}) {
      if (ours[IndexOf(each)]) setup_.unloader->Unload(ModuleName(each));
    }
  }

  blocked_ = ReadBlockedModules(folders_);
  if (!blocked_) return kErrorRegistryIoFailed;
  const bool blocked = (*blocked_)[IndexOf(module)];
  if (blocked == (start == kBlockedStart)) return kErrorSuccess;
  return blocked ? kErrorBlockedElsewhere : kErrorRegistryIoFailed;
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

}  // namespace marvesk::platform::posix
