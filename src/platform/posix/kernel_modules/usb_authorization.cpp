#include "platform/posix/kernel_modules/usb_authorization.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace marvesk::platform::posix {
namespace {

constexpr std::string_view kMassStorageClass = "08";

Status StatusOfSysfsErrno(int error) {
  switch (error) {
    case EACCES:
    case EPERM: return kErrorAccessDenied;
    case EROFS: return kErrorSysfsWriteProtect;
    case ENOENT: return kErrorNotSupported;
    default: return kErrorRegistryIoFailed;
  }
}

// A sysfs attribute's text without its line end; nothing when it cannot be read.
std::optional<std::string> ReadAttribute(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  char buffer[64];
  ssize_t got;
  do {
    got = ::read(fd, buffer, sizeof buffer);
  } while (got < 0 && errno == EINTR);
  ::close(fd);
  if (got < 0) return std::nullopt;
  std::string text(buffer, static_cast<std::size_t>(got));
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// 0 when written, else the errno. drivers_probe takes one name per write: appended, so that a
// fixture file keeps every name (sysfs ignores the position).
int WriteAttribute(const std::string& path, std::string_view text, bool append = false) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | (append ? O_APPEND : O_TRUNC));
  if (fd < 0) return errno;
  ssize_t wrote;
  do {
    wrote = ::write(fd, text.data(), text.size());
  } while (wrote < 0 && errno == EINTR);
  int error = wrote == static_cast<ssize_t>(text.size()) ? 0 : (wrote < 0 ? errno : EIO);
  if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  return error;
}

bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// The folder's entries that pass the test, in name order.
template <typename Test>
std::vector<std::string> Names(const std::string& folder, Test wanted) {
  std::vector<std::string> names;
  DIR* directory = ::opendir(folder.c_str());
  if (directory == nullptr) return names;
  while (const dirent* entry = ::readdir(directory)) {
    if (entry->d_name[0] != '.' && wanted(std::string_view(entry->d_name))) names.emplace_back(entry->d_name);
  }
  ::closedir(directory);
  std::sort(names.begin(), names.end());
  return names;
}

std::string NoAuthorization(const std::string& path) {
  return path + " cannot be read: this kernel offers no USB interface authorization";
}

bool IsRootHubName(std::string_view name) {
  if (!name.starts_with("usb") || name.size() == 3) return false;
  return std::all_of(name.begin() + 3, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string_view UsbDriverName(KernelModule module) {
  return module == KernelModule::UsbStorage ? "usb-storage" : "uas";
}

UsbStorageAuthorization::UsbStorageAuthorization(std::string sysRoot)
    : sysRoot_(std::move(sysRoot)), devices_(sysRoot_ + "/bus/usb/devices") {}

std::string UsbStorageAuthorization::DevicePath(std::string_view name) const {
  return devices_ + "/" + std::string(name);
}

bool UsbStorageAuthorization::DriverRegistered(KernelModule module) const {
  return Exists(sysRoot_ + "/bus/usb/drivers/" + std::string(UsbDriverName(module)));
}

std::vector<std::string> UsbStorageAuthorization::RootHubs() const {
  return Names(devices_, IsRootHubName);
}

std::vector<UsbStorageAuthorization::Interface> UsbStorageAuthorization::StorageInterfaces() const {
  std::vector<Interface> interfaces;
  for (const auto& name : Names(devices_, [](std::string_view each) { return each.find(':') != each.npos; })) {
    const std::string path = DevicePath(name);
    if (ReadAttribute(path + "/bInterfaceClass") != kMassStorageClass) continue;
    interfaces.push_back({name, ReadAttribute(path + "/authorized") == "1", Exists(path + "/driver")});
  }
  return interfaces;
}

bool UsbStorageAuthorization::NewInterfacesRefused() const {
  for (const auto& hub : RootHubs()) {
    if (ReadAttribute(DevicePath(hub) + "/interface_authorized_default") != "0") return false;
  }
  return true;
}

std::vector<std::string> UsbStorageAuthorization::Gaps() const {
  std::vector<std::string> gaps;
  for (const auto& hub : RootHubs()) {
    const std::string path = DevicePath(hub) + "/interface_authorized_default";
    const auto value = ReadAttribute(path);
    if (!value) {
      gaps.push_back(NoAuthorization(path));
    } else if (*value != "0") {
      gaps.push_back(path + " is " + *value + ": new USB interfaces are let in");
    }
  }
  return gaps;
}

UsbStorageAuthorization::Outcome UsbStorageAuthorization::SetDefaults(char value) {
  Outcome outcome;
  const std::string wanted(1, value);
  for (const auto& hub : RootHubs()) {
    const std::string path = DevicePath(hub) + "/interface_authorized_default";
    const auto now = ReadAttribute(path);
    // A kernel without the attribute lets every interface in, which is what 1 asks for.
    if (now == wanted || (!now && value == '1')) continue;
    if (!now) {
      if (outcome.status == kErrorSuccess) outcome = {kErrorNotSupported, NoAuthorization(path)};
      continue;
    }
    const int error = WriteAttribute(path, wanted);
    if (error != 0 && outcome.status == kErrorSuccess) {
      outcome = {StatusOfSysfsErrno(error), path + ": " + std::strerror(error)};
    }
  }
  return outcome;
}

UsbStorageAuthorization::Outcome UsbStorageAuthorization::RefuseNew() {
  Outcome outcome = SetDefaults('0');
  for (const auto& each : StorageInterfaces()) {
    if (each.bound || !each.authorized) continue;
    const std::string path = DevicePath(each.name) + "/authorized";
    const int error = WriteAttribute(path, "0");
    if (error != 0 && outcome.status == kErrorSuccess) {
      outcome = {StatusOfSysfsErrno(error), path + ": " + std::strerror(error)};
    }
  }
  return outcome;
}

UsbStorageAuthorization::Outcome UsbStorageAuthorization::AdmitNew() { return SetDefaults('1'); }

void UsbStorageAuthorization::GiveBackPresent(DriverLoader* loader) {
  // Best effort: a stick pulled out meanwhile simply is not there to give back.
  const std::vector<Interface> interfaces = StorageInterfaces();
  for (const auto& each : interfaces) {
    if (!each.authorized) WriteAttribute(DevicePath(each.name) + "/authorized", "1");
  }
  for (const auto& each : interfaces) {
    if (each.bound) continue;
    if (loader != nullptr) {
      if (const auto modalias = ReadAttribute(DevicePath(each.name) + "/modalias")) loader->LoadFor(*modalias);
    }
    // A driver loaded just now has taken it already; one loaded before has not looked again.
    if (!Exists(DevicePath(each.name) + "/driver")) {
      WriteAttribute(sysRoot_ + "/bus/usb/drivers_probe", each.name + "\n", true);
    }
  }
}

bool UdevadmRules::Reload(std::string& why) {
  const char* program = nullptr;
  for (const char* candidate : {"/usr/bin/udevadm", "/bin/udevadm", "/usr/sbin/udevadm", "/sbin/udevadm"}) {
    if (::access(candidate, X_OK) == 0) {
      program = candidate;
      break;
    }
  }
  if (program == nullptr) {
    why = "udevadm is not installed";
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (const int fd : {0, 1, 2}) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  char* const arguments[] = {const_cast<char*>("udevadm"), const_cast<char*>("control"),
                             const_cast<char*>("--reload"), const_cast<char*>("--timeout=10"), nullptr};
  char* const environment[] = {const_cast<char*>("PATH=/usr/sbin:/usr/bin:/sbin:/bin"), nullptr};
  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, program, &actions, nullptr, arguments, environment);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    why = std::string(program) + " could not be started: " + std::strerror(spawned);
    return false;
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      why = "udevadm could not be waited for";
      return false;
    }
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  why = "udev did not take the new rules (udevadm control --reload failed: is systemd-udevd running?)";
  return false;
}

}  // namespace marvesk::platform::posix
