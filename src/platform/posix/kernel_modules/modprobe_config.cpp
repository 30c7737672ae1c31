#include "platform/posix/kernel_modules/modprobe_config.h"

#include <dirent.h>
#include <libkmod.h>

#include <algorithm>
#include <memory>
#include <set>

namespace marvesk::platform::posix {
namespace {

struct ContextRelease {
  void operator()(kmod_ctx* context) const { kmod_unref(context); }
};
using Context = std::unique_ptr<kmod_ctx, ContextRelease>;

Context OpenContext(const std::vector<std::string>& configPaths) {
  std::vector<const char*> paths;
  paths.reserve(configPaths.size() + 1);
  for (const auto& path : configPaths) paths.push_back(path.c_str());
  paths.push_back(nullptr);
  // The module folder is never read: only the configuration is asked for.
  return Context(kmod_new("/nonexistent", paths.data()));
}

bool Blacklisted(kmod_ctx* context, std::string_view name) {
  bool found = false;
  kmod_config_iter* blacklists = kmod_config_get_blacklists(context);
  while (blacklists != nullptr && kmod_config_iter_next(blacklists)) {
    if (name == kmod_config_iter_get_key(blacklists)) found = true;
  }
  kmod_config_iter_free_iter(blacklists);
  return found;
}

// The module's install command, or empty.
std::string InstallCommand(kmod_ctx* context, std::string_view name) {
  kmod_module* module = nullptr;
  if (kmod_module_new_from_name(context, std::string(name).c_str(), &module) < 0) return {};
  const char* command = kmod_module_get_install_commands(module);
  std::string text = command != nullptr ? command : "";
  kmod_module_unref(module);
  return text;
}

bool Blocks(kmod_ctx* context, std::string_view name) {
  return Blacklisted(context, name) || IsRefusingInstallCommand(InstallCommand(context, name));
}

// The lines of one context that block the module.
std::vector<std::string> BlockingLines(kmod_ctx* context, std::string_view name) {
  std::vector<std::string> lines;
  if (Blacklisted(context, name)) lines.push_back("blacklist " + std::string(name));
  const std::string install = InstallCommand(context, name);
  if (IsRefusingInstallCommand(install)) lines.push_back("install " + std::string(name) + " " + install);
  return lines;
}

}  // namespace

std::string_view ModuleName(KernelModule module) {
  return module == KernelModule::UsbStorage ? "usb_storage" : "uas";
}

std::vector<std::string> ModprobeConfigFolders(const std::string& root) {
  // libkmod's own list, with /usr/lib where /lib is not merged into it.
  return {root + "/etc/modprobe.d", root + "/run/modprobe.d", root + "/usr/local/lib/modprobe.d",
          root + "/lib/modprobe.d", root + "/usr/lib/modprobe.d"};
}

std::vector<std::string> EffectiveConfigFiles(const std::vector<std::string>& folders) {
  std::vector<std::string> files;
  std::set<std::string> seen;
  for (const auto& folder : folders) {
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) continue;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(directory)) {
      const std::string_view name = entry->d_name;
      if (name.empty() || name.front() == '.' || name.size() <= 5 || !name.ends_with(".conf")) continue;
      names.emplace_back(name);
    }
    ::closedir(directory);
    std::sort(names.begin(), names.end());
    for (auto& name : names) {
      if (seen.insert(name).second) files.push_back(folder + "/" + name);
    }
  }
  return files;
}

bool IsRefusingInstallCommand(std::string_view command) {
  const auto first = command.find_first_not_of(" \t");
  if (first == std::string_view::npos) return false;
  command.remove_prefix(first);
  const auto last = command.find_last_not_of(" \t;");
  command = command.substr(0, last + 1);
  for (std::string_view refusing : {"/bin/false", "/bin/true", "/usr/bin/false", "/usr/bin/true", "false", "true"}) {
    if (command == refusing) return true;
  }
  return false;
}

std::optional<BlockedModules> ReadBlockedModules(const std::vector<std::string>& configPaths) {
  const Context context = OpenContext(configPaths);
  if (!context) return std::nullopt;
  BlockedModules blocked{};
  for (std::size_t index = 0; index < kKernelModules.size(); ++index) {
    blocked[index] = Blocks(context.get(), ModuleName(kKernelModules[index]));
  }
  return blocked;
}

std::vector<std::string> DescribeBlocks(const std::vector<std::string>& folders, KernelModule module) {
  const std::string_view name = ModuleName(module);
  std::vector<std::string> described;
  // The command line is read into every context, so it is asked about alone first.
  if (const Context commandLine = OpenContext({})) {
    for (const auto& line : BlockingLines(commandLine.get(), name)) {
      described.push_back("the kernel command line: " + line);
    }
    if (!described.empty()) return described;
  }
  for (const auto& file : EffectiveConfigFiles(folders)) {
    const Context context = OpenContext({file});
    if (!context) continue;
    for (const auto& line : BlockingLines(context.get(), name)) described.push_back(file + ": " + line);
  }
  return described;
}

}  // namespace marvesk::platform::posix
