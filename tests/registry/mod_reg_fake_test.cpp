// Cases that Windows' registry never produces, on the in-memory fake.

#include <gtest/gtest.h>

#include <functional>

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

TEST(ModRegOnFake, ReadOnlyReadNeedsNoWriteAccess) {
  testing::FakeRegistry registry;
  registry.PutDword(kHkeyLocalMachine, kPath, "Start", 4);
  registry.PutText(kHkeyLocalMachine, kPath, "Blank", " ");
  registry.DenyWrites(true);
  EXPECT_EQ(GetRegValueReadOnly(registry, kHkeyLocalMachine, kPath, "Start"), RegValue(std::int32_t{4}));
  EXPECT_EQ(GetRegValueReadOnly(registry, kHkeyLocalMachine, kPath, "Blank"), RegValue(std::string()));
  EXPECT_EQ(GetRegValueReadOnly(registry, kHkeyLocalMachine, kPath, "Missing"), RegValue());
  EXPECT_EQ(GetRegValueReadOnly(registry, kHkeyLocalMachine, "SOFTWARE\\Missing", "Start"), RegValue());
  EXPECT_EQ(GetRegValue(registry, kHkeyLocalMachine, kPath, "Start"), RegValue()) << "the other keeps its mask";
  EXPECT_EQ(registry.OpenHandles(), 0);
}

TEST(ModRegOnFake, SetRegValueStatusNamesTheFailingStep) {
  using Call = testing::FakeRegistry::Call;
  struct Case {
    const char* name;
    std::function<void(testing::FakeRegistry&)> setUp;
    std::int32_t typeCode;
    RegValue value;
    platform::Status status;
  } const cases[] = {
      {"written", [](auto&) {}, kTypeDword, std::string("4"), 0},
      {"no write rights", [](auto& r) { r.DenyWrites(true); }, kTypeDword, std::string("4"), 5},
      {"create and open fail", [](auto& r) { r.FailWith(Call::Create, 1015); r.FailWith(Call::Open, 2); },
       kTypeDword, std::string("4"), 1015},
      {"open fails", [](auto& r) { r.FailWith(Call::Open, 1016); }, kTypeDword, std::string("4"), 1016},
      {"write fails", [](auto& r) { r.FailWith(Call::Set, 1016); }, kTypeDword, std::string("4"), 1016},
      {"type not written", [](auto&) {}, 3, std::string("4"), 87},
      {"no number", [](auto&) {}, kTypeDword, std::string("four"), 87},
  };
  for (const auto& c : cases) {
    testing::FakeRegistry registry;
    registry.PutDword(kHkeyLocalMachine, kPath, "Start", 3);
    c.setUp(registry);
    RegValue value = c.value;
    EXPECT_EQ(SetRegValueStatus(registry, kHkeyLocalMachine, kPath, "Start", value, c.typeCode), c.status) << c.name;
    value = c.value;
    EXPECT_EQ(SetRegValue(registry, kHkeyLocalMachine, kPath, "Start", value, c.typeCode), c.status == 0) << c.name;
    EXPECT_EQ(registry.OpenHandles(), 0) << c.name;
  }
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
