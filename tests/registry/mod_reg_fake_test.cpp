// Cases that Windows' registry never produces, on the in-memory fake.

#include <gtest/gtest.h>

#include "registry/mod_reg.h"
#include "support/fake_registry.h"

namespace marvesk::modReg {
namespace {

using platform::kHkeyLocalMachine;
constexpr const char* kPath = "SYSTEM\\CurrentControlSet\\Services\\USBSTOR";

TEST(ModRegOnFake, TextStoredWithoutItsNullLosesItsLastCharacter) {
  testing::FakeRegistry registry;
  registry.Put(kHkeyLocalMachine, kPath, "Start", platform::kRegSz, {'4', '2'});
  EXPECT_EQ(GetRegValue(registry, kHkeyLocalMachine, kPath, "Start"), RegValue(std::string("4")));
  registry.Put(kHkeyLocalMachine, kPath, "Start", platform::kRegSz, {'4'});
  EXPECT_EQ(GetRegValue(registry, kHkeyLocalMachine, kPath, "Start"), RegValue(std::string()));
}

TEST(ModRegOnFake, WithoutWriteAccessNothingIsReadOrWritten) {
  testing::FakeRegistry registry;
  registry.PutDword(kHkeyLocalMachine, kPath, "Start", 4);
  registry.DenyWrites(true);
  EXPECT_EQ(GetRegValue(registry, kHkeyLocalMachine, kPath, "Start"), RegValue());
  RegValue value = std::string("3");
  EXPECT_FALSE(SetRegValue(registry, kHkeyLocalMachine, kPath, "Start", value, kTypeDword));
  EXPECT_FALSE(CreateRegKey(registry, kHkeyLocalMachine, "SOFTWARE\\New"));
  EXPECT_EQ(registry.Get(kHkeyLocalMachine, kPath, "Start")->bytes, (std::vector<std::uint8_t>{4, 0, 0, 0}));
}

TEST(ModRegOnFake, NoKeyHandleOutlivesACall) {
  testing::FakeRegistry registry;
  RegValue value = std::string("4");
  SetRegValue(registry, kHkeyLocalMachine, kPath, "Start", value, kTypeDword);
  GetRegValue(registry, kHkeyLocalMachine, kPath, "Start");
  GetRegValue(registry, kHkeyLocalMachine, "SOFTWARE\\Missing", "Start");
  CreateRegKey(registry, kHkeyLocalMachine, "SOFTWARE\\Other");
  EXPECT_EQ(registry.OpenHandles(), 0);
}

}  // namespace
}  // namespace marvesk::modReg
