// The registry values that stand for the kernel's module policy: recognised by key path and
// value name however they are spelled and reached, refused when they are not 3 or 4, and every
// other value left to the store.

#include "platform/posix/kernel_modules/system_values_registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/posix/registry_hive.h"
#include "registry/mod_reg.h"
#include "support/fake_registry.h"
#include "support/temp_folder.h"

namespace marvesk::platform::posix {
namespace {

using testing::FakeRegistry;
using testing::TempFolder;

constexpr const char* kUsbstor = "SYSTEM\\CurrentControlSet\\Services\\USBSTOR";
constexpr const char* kUaspstor = "SYSTEM\\CurrentControlSet\\Services\\UASPStor";

struct Machine {
  explicit Machine(bool administrator = true) : policy({folder.Path().string() + "/root", administrator, nullptr}),
                                                registry(store, policy, administrator) {
    store.DenyWrites(!administrator);
  }
  std::uint32_t Kernel(KernelModule module) {
    std::uint32_t start = 0;
    EXPECT_EQ(policy.ReadStart(module, start), kErrorSuccess);
    return start;
  }
  Status Write(RegKey root, const std::string& path, std::string_view name, RegType type,
               std::span<const std::uint8_t> data, RegSam access = 0x3F) {
    RegKey key = 0;
    const Status opened = registry.CreateKey(root, path, access, key);
    if (opened != kErrorSuccess) return opened;
    const Status written = registry.SetValue(key, name, type, data);
    EXPECT_EQ(registry.CloseKey(key), kErrorSuccess);
    return written;
  }
  // The DWORD read through the registry, or the status when it fails.
  std::int64_t Read(const std::string& path, std::string_view name, RegSam access = kKeyQueryValue) {
    RegKey key = 0;
    const Status opened = registry.OpenKey(kHkeyLocalMachine, path, access, key);
    if (opened != kErrorSuccess) return -opened;
    std::uint8_t bytes[4] = {};
    std::uint32_t size = sizeof bytes;
    RegType type = kRegNone;
    const Status read = registry.QueryValue(key, name, &type, bytes, &size);
    registry.CloseKey(key);
    if (read != kErrorSuccess) return -read;
    EXPECT_EQ(type, kRegDword);
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24;
  }

  TempFolder folder;
  FakeRegistry store;
  KernelModulePolicy policy;
  SystemValuesRegistry registry;
};

TEST(SystemValuesRegistry, StartOfBothDriverKeysIsTheKernelsPolicyHoweverSpelled) {
  struct Case {
    const char* path;
    const char* name;
    KernelModule module;
  };
  const Case cases[] = {
      {kUsbstor, "Start", KernelModule::UsbStorage},
      {"system\\currentcontrolset\\services\\usbstor", "START", KernelModule::UsbStorage},
      {"SYSTEM\\\\CurrentControlSet\\Services\\USBSTOR\\", "start", KernelModule::UsbStorage},
      {kUaspstor, "Start", KernelModule::Uas},
      {"SYSTEM\\CURRENTCONTROLSET\\SERVICES\\UASPSTOR", "sTaRt", KernelModule::Uas},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.name);
    Machine machine;
    EXPECT_EQ(machine.Write(kHkeyLocalMachine, c.path, c.name, kRegDword, DwordBytes(4)), kErrorSuccess);
    EXPECT_EQ(machine.Kernel(c.module), 4u);
    EXPECT_EQ(machine.Read(c.path, c.name), 4);
    EXPECT_FALSE(machine.store.Get(kHkeyLocalMachine, c.path, c.name));
    EXPECT_EQ(machine.Write(kHkeyLocalMachine, c.path, c.name, kRegDword, DwordBytes(3)), kErrorSuccess);
    EXPECT_EQ(machine.Kernel(c.module), 3u);
    EXPECT_EQ(machine.Read(c.path, c.name), 3);
  }
}

TEST(SystemValuesRegistry, KeyReachedOneStepAtATimeIsRecognised) {
  Machine machine;
  RegKey system = 0, services = 0, usbstor = 0;
  ASSERT_EQ(machine.registry.CreateKey(kHkeyLocalMachine, "System", 0x3F, system), kErrorSuccess);
  ASSERT_EQ(machine.registry.CreateKey(system, "CurrentControlSet\\Services", 0x3F, services), kErrorSuccess);
  ASSERT_EQ(machine.registry.OpenKey(services, "usbStor", 0x3F, usbstor), kErrorSuccess);
  EXPECT_EQ(machine.registry.SetValue(usbstor, "Start", kRegDword, DwordBytes(4)), kErrorSuccess);
  EXPECT_EQ(machine.Kernel(KernelModule::UsbStorage), 4u);
  for (const RegKey key : {usbstor, services, system}) EXPECT_EQ(machine.registry.CloseKey(key), kErrorSuccess);
  EXPECT_EQ(machine.store.OpenHandles(), 0);
}

TEST(SystemValuesRegistry, EveryOtherValueStaysInTheStore) {
  struct Case {
    RegKey root;
    const char* path;
    const char* name;
  };
  const Case cases[] = {
      {kHkeyLocalMachine, kUsbstor, "Type"},
      {kHkeyLocalMachine, kUsbstor, "Starter"},
      {kHkeyLocalMachine, "SYSTEM\\CurrentControlSet\\Services\\USBSTOR\\Enum", "Start"},
      {kHkeyLocalMachine, "SYSTEM\\CurrentControlSet\\Services\\usbhub", "Start"},
      {kHkeyLocalMachine, "SYSTEM\\ControlSet001\\Services\\USBSTOR", "Start"},
      {kHkeyCurrentUser, kUsbstor, "Start"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + c.name);
    Machine machine;
    EXPECT_EQ(machine.Write(c.root, c.path, c.name, kRegDword, DwordBytes(7)), kErrorSuccess);
    const auto stored = machine.store.Get(c.root, c.path, c.name);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->bytes, std::vector<std::uint8_t>({7, 0, 0, 0}));
    EXPECT_EQ(machine.Kernel(KernelModule::UsbStorage), 3u);
    EXPECT_FALSE(std::filesystem::exists(machine.policy.DropInPath()));
  }
}

TEST(SystemValuesRegistry, RefusesAnythingButTheDwords3And4) {
  struct Case {
    RegType type;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {kRegDword, {2, 0, 0, 0}}, {kRegDword, {5, 0, 0, 0}}, {kRegDword, {4, 0, 0, 1}}, {kRegDword, {4, 0, 0}},
      {kRegDword, {4, 0, 0, 0, 0}}, {kRegSz, {'4', 0}}, {kRegBinary, {4, 0, 0, 0}}, {kRegQword, {4, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    Machine machine;
    EXPECT_EQ(machine.Write(kHkeyLocalMachine, kUsbstor, "Start", c.type, c.bytes), kErrorInvalidParameter);
    EXPECT_EQ(machine.Read(kUsbstor, "Start"), 3);
    EXPECT_FALSE(machine.store.Get(kHkeyLocalMachine, kUsbstor, "Start"));
  }
}

TEST(SystemValuesRegistry, QueryAnswersAsWindowsDoes) {
  Machine machine;
  RegKey key = 0;
  ASSERT_EQ(machine.registry.OpenKey(kHkeyLocalMachine, kUsbstor, kKeyQueryValue, key), kErrorSuccess);
  RegType type = kRegNone;
  std::uint32_t size = 0;
  EXPECT_EQ(machine.registry.QueryValue(key, "Start", &type, nullptr, &size), kErrorSuccess);
  EXPECT_EQ(type, kRegDword);
  EXPECT_EQ(size, 4u);
  std::uint8_t small[2] = {};
  size = sizeof small;
  EXPECT_EQ(machine.registry.QueryValue(key, "Start", nullptr, small, &size), kErrorMoreData);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(machine.registry.QueryValue(key, "Start", nullptr, small, nullptr), kErrorInvalidParameter);
  EXPECT_EQ(machine.registry.QueryValue(key, "ImagePath", nullptr, nullptr, &size), kErrorFileNotFound);
  // Opened read-only, the value cannot be written.
  EXPECT_EQ(machine.registry.SetValue(key, "Start", kRegDword, DwordBytes(4)), kErrorAccessDenied);
  EXPECT_EQ(machine.registry.CloseKey(key), kErrorSuccess);
  EXPECT_EQ(machine.registry.CloseKey(key), kErrorInvalidHandle);
  EXPECT_EQ(machine.registry.QueryValue(key, "Start", nullptr, nullptr, &size), kErrorInvalidHandle);
}

TEST(SystemValuesRegistry, UserReadsTheStateButMayNotChangeIt) {
  Machine machine(false);
  EXPECT_EQ(machine.Read(kUsbstor, "Start"), 3);
  EXPECT_EQ(machine.Read(kUsbstor, "Start", 0x3F), -kErrorAccessDenied);
  EXPECT_EQ(machine.Write(kHkeyLocalMachine, kUsbstor, "Start", kRegDword, DwordBytes(4)), kErrorAccessDenied);
  RegKey key = 0;
  EXPECT_EQ(machine.registry.CreateKey(kHkeyLocalMachine, kUaspstor, kKeyQueryValue, key), kErrorSuccess);
  EXPECT_EQ(machine.registry.SetValue(key, "Start", kRegDword, DwordBytes(4)), kErrorAccessDenied);
  machine.registry.CloseKey(key);
  EXPECT_EQ(machine.Kernel(KernelModule::UsbStorage), 3u);
  EXPECT_EQ(machine.Kernel(KernelModule::Uas), 3u);
}

TEST(SystemValuesRegistry, StoreThatCannotBeReadHidesNotTheKernelsPolicy) {
  Machine machine;
  ASSERT_EQ(machine.policy.WriteStart(KernelModule::Uas, 4), kErrorSuccess);
  machine.store.FailWith(FakeRegistry::Call::Open, 1015);
  machine.store.FailWith(FakeRegistry::Call::Create, 1015);
  EXPECT_EQ(machine.Read(kUaspstor, "Start"), 4);
  EXPECT_EQ(machine.Read(kUaspstor, "Type"), -1015);
  // A writer is told of the damaged store.
  EXPECT_EQ(machine.Read(kUaspstor, "Start", 0x3F), -1015);
  EXPECT_EQ(machine.Read("SYSTEM\\Other", "Start"), -1015);
}

TEST(SystemValuesRegistry, DriverKeyOpenedToReadStillLeadsToTheStore) {
  Machine machine;
  machine.store.PutDword(kHkeyLocalMachine, kUsbstor, "Type", 1);
  machine.store.PutDword(kHkeyLocalMachine, std::string(kUsbstor) + "\\Enum", "Count", 2);
  EXPECT_EQ(machine.Read(kUsbstor, "Type"), 1);
  EXPECT_EQ(machine.Read(kUsbstor, "Count"), -kErrorFileNotFound);
  RegKey usbstor = 0, devices = 0;
  ASSERT_EQ(machine.registry.OpenKey(kHkeyLocalMachine, kUsbstor, kKeyRead, usbstor), kErrorSuccess);
  ASSERT_EQ(machine.registry.OpenKey(usbstor, "Enum", kKeyRead, devices), kErrorSuccess);
  std::uint32_t count = 0, size = sizeof count;
  EXPECT_EQ(machine.registry.QueryValue(devices, "Count", nullptr, reinterpret_cast<std::uint8_t*>(&count), &size),
            kErrorSuccess);
  EXPECT_EQ(count, 2u);
  RegKey missing = 0;
  EXPECT_EQ(machine.registry.OpenKey(usbstor, "Nothing", kKeyRead, missing), kErrorFileNotFound);
  EXPECT_EQ(machine.registry.OpenKey(kHkeyLocalMachine, "\\SYSTEM\\CurrentControlSet\\Services\\USBSTOR", kKeyRead,
                                     missing),
            kErrorBadPathname);
  machine.registry.CloseKey(devices);
  machine.registry.CloseKey(usbstor);
  EXPECT_EQ(machine.store.OpenHandles(), 0);
}

TEST(SystemValuesRegistry, DriverKeyMissingFromTheStoreTakesItsOtherValuesWhenWritten) {
  Machine machine;
  RegKey key = 0;
  ASSERT_EQ(machine.registry.OpenKey(kHkeyLocalMachine, kUaspstor, 0x3F, key), kErrorSuccess);
  EXPECT_FALSE(machine.store.HasKey(kHkeyLocalMachine, kUaspstor));
  const std::uint8_t text[] = {'u', 'a', 's', 0};
  EXPECT_EQ(machine.registry.SetValue(key, "DisplayName", kRegSz, text), kErrorSuccess);
  machine.registry.CloseKey(key);
  EXPECT_TRUE(machine.store.Get(kHkeyLocalMachine, kUaspstor, "DisplayName"));
}

TEST(SystemValuesRegistry, RegistryRoutinesLockThroughTheHive) {
  TempFolder folder;
  RegistryHive hive((folder.Path() / "hive").string());
  KernelModulePolicy policy({folder.Path().string() + "/root", true, nullptr});
  SystemValuesRegistry registry(hive, policy, hive.IsAdministrator());
  modReg::RegValue value = std::string("4");
  ASSERT_TRUE(modReg::SetRegValue(registry, kHkeyLocalMachine, kUsbstor, "Start", value, modReg::kTypeDword));
  EXPECT_EQ(modReg::GetRegValue(registry, kHkeyLocalMachine, kUsbstor, "Start"), modReg::RegValue(4));
  EXPECT_TRUE(std::filesystem::exists(policy.DropInPath()));
  // The value the hive would have held is not there: the kernel's policy is the only truth.
  RegKey key = 0;
  ASSERT_EQ(hive.OpenKey(kHkeyLocalMachine, kUsbstor, kKeyQueryValue, key), kErrorSuccess);
  EXPECT_EQ(hive.QueryValue(key, "Start", nullptr, nullptr, nullptr), kErrorFileNotFound);
  hive.CloseKey(key);
  modReg::RegValue text = std::string("4");
  EXPECT_FALSE(modReg::SetRegValue(registry, kHkeyLocalMachine, kUsbstor, "Start", text, modReg::kTypeText));
}

}  // namespace
}  // namespace marvesk::platform::posix
