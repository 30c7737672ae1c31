#pragma once
// The kernel's module configuration, read as modprobe reads it (through libkmod), for the two
// USB storage drivers.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marvesk::platform::posix {

enum class KernelModule { UsbStorage, Uas };
inline constexpr std::array<KernelModule, 2> kKernelModules = {KernelModule::UsbStorage, KernelModule::Uas};

// The name modprobe's configuration uses: "usb_storage", "uas".
std::string_view ModuleName(KernelModule module);

// Which of kKernelModules the configuration keeps from loading, in that order.
using BlockedModules = std::array<bool, kKernelModules.size()>;

// The folders modprobe reads, in its order of precedence, below root ("" for the running system).
std::vector<std::string> ModprobeConfigFolders(const std::string& root);

// The configuration files that count: *.conf in those folders, a name in an earlier folder
// hiding the same name in a later one.
std::vector<std::string> EffectiveConfigFiles(const std::vector<std::string>& folders);

// An install command that never loads the module, as modprobe runs it in place of loading: only
// programs that load nothing (false, true, echo, printf, logger, exit, ":"). Anything else might.
bool IsRefusingInstallCommand(std::string_view command);

// What the configuration in these folders or files (and the kernel's command line, which
// modprobe reads too) blocks; empty when libkmod cannot start.
std::optional<BlockedModules> ReadBlockedModules(const std::vector<std::string>& configPaths);

// Each thing that keeps the module from loading, as "FILE: LINE" or "the kernel command line: ...".
std::vector<std::string> DescribeBlocks(const std::vector<std::string>& folders, KernelModule module);

}  // namespace marvesk::platform::posix
