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
  // The command's simple commands (split at ; & | and line ends outside quotes), each judged by
  // its first word. Anything that could run more than it shows ($(...), `...`) might load.
  std::vector<std::string> firstWords;
  std::string word;
  bool atStart = true, inWord = false;
  char quote = 0;
  const auto endWord = [&] {
    if (inWord && atStart) {
      firstWords.push_back(word);
      atStart = false;
    }
    word.clear();
    inWord = false;
  };
  for (std::size_t at = 0; at < command.size(); ++at) {
    const char c = command[at];
    if (c == '`' && quote != '\'') return false;
    if (c == '$' && at + 1 < command.size() && command[at + 1] == '(' && quote != '\'') return false;
    if (quote != 0) {
      if (c == quote) {
        quote = 0;
      } else if (c == '\\' && quote == '"' && at + 1 < command.size()) {
        word += command[++at];
      } else {
        word += c;
      }
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      inWord = true;
    } else if (c == '\\' && at + 1 < command.size()) {
      word += command[++at];
      inWord = true;
    } else if (c == '&' && !word.empty() && (word.back() == '>' || word.back() == '<')) {
      word += c;  // a redirection such as >&2
    } else if (c == ';' || c == '&' || c == '|' || c == '\n') {
      endWord();
      atStart = true;
    } else if (c == ' ' || c == '\t') {
      endWord();
    } else {
      word += c;
      inWord = true;
    }
  }
  if (quote != 0) return false;
  endWord();
  if (firstWords.empty()) return false;
  for (const auto& first : firstWords) {
    const std::string_view program = std::string_view(first).substr(first.rfind('/') + 1);
    bool harmless = false;
    for (const std::string_view known : {"false", "true", "echo", "printf", "logger", "exit", ":"}) {
      harmless = harmless || program == known;
    }
    // Only the programs themselves, where a path is given.
    if (!harmless || (first.find('/') != std::string::npos && !first.starts_with("/bin/") &&
                      !first.starts_with("/usr/bin/"))) {
      return false;
    }
  }
  return true;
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
