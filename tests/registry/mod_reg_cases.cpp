// The registry routines' cases, over every registry the build has.

#include <gtest/gtest.h>

#include "registry/mod_reg.h"
#include "registry/registry_cases.h"

namespace marvesk::modReg {
namespace {

using platform::kHkeyLocalMachine;
using testing::RegistryBackend;

class ModRegOn : public ::testing::TestWithParam<testing::NamedBackend> {
 protected:
  void SetUp() override {
    backend_ = GetParam().make();
    path_ = backend_->FreshKeyPath();
  }
  platform::Registry& Reg() { return backend_->Registry(); }

  // Writes raw bytes of a type, as another program could.
  void Store(const char* name, platform::RegType type, std::vector<std::uint8_t> bytes) {
    platform::RegKey key = 0;
    ASSERT_EQ(Reg().CreateKey(kHkeyLocalMachine, path_, kAccessMask, key), 0);
    ASSERT_EQ(Reg().SetValue(key, name, type, bytes), 0);
    Reg().CloseKey(key);
  }

  // The type and bytes the registry holds.
  std::pair<platform::RegType, std::vector<std::uint8_t>> Stored(const char* name) {
    platform::RegKey key = 0;
    EXPECT_EQ(Reg().OpenKey(kHkeyLocalMachine, path_, platform::kKeyQueryValue, key), 0);
    platform::RegType type = 0;
    std::uint32_t size = 0;
    EXPECT_EQ(Reg().QueryValue(key, name, &type, nullptr, &size), 0);
    std::vector<std::uint8_t> bytes(size);
    EXPECT_EQ(Reg().QueryValue(key, name, &type, bytes.data(), &size), 0);
    Reg().CloseKey(key);
    return {type, bytes};
  }

  std::unique_ptr<RegistryBackend> backend_;
  std::string path_;
};

TEST_P(ModRegOn, EmptyTextIsStoredAsOneSpaceAndReadBackEmpty) {
  for (RegValue value : {RegValue(std::string()), RegValue()}) {
    EXPECT_TRUE(SetRegValue(Reg(), kHkeyLocalMachine, path_, "Note", value, kTypeText));
    EXPECT_EQ(value, RegValue(std::string(" "))) << "the caller's variable holds the placeholder";
    EXPECT_EQ(Stored("Note"), std::make_pair(platform::kRegSz, std::vector<std::uint8_t>{' ', 0}));
    EXPECT_EQ(GetRegValue(Reg(), kHkeyLocalMachine, path_, "Note"), RegValue(std::string()));
  }
}

TEST_P(ModRegOn, NumberTextWrittenAsDwordReadsBackAsInteger) {
  RegValue value = std::string("4");
  EXPECT_TRUE(SetRegValue(Reg(), kHkeyLocalMachine, path_, "Start", value, kTypeDword));
  EXPECT_EQ(Stored("Start"), std::make_pair(platform::kRegDword, std::vector<std::uint8_t>{4, 0, 0, 0}));
  EXPECT_EQ(GetRegValue(Reg(), kHkeyLocalMachine, path_, "Start"), RegValue(std::int32_t{4}));

  value = std::int32_t{-2};
  EXPECT_TRUE(SetRegValue(Reg(), kHkeyLocalMachine, path_, "Start", value, kTypeDword));
  EXPECT_EQ(Stored("Start").second, (std::vector<std::uint8_t>{0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(GetRegValue(Reg(), kHkeyLocalMachine, path_, "start"), RegValue(std::int32_t{-2}));
}

TEST_P(ModRegOn, TextIsWrittenWithoutCountingItsNullAndReadsBackWhole) {
  RegValue value = std::string("locked");
  EXPECT_TRUE(SetRegValue(Reg(), kHkeyLocalMachine, path_, "Text", value, kTypeText));
  EXPECT_EQ(GetRegValue(Reg(), kHkeyLocalMachine, path_, "Text"), RegValue(std::string("locked")));
  value = std::int32_t{42};
  EXPECT_TRUE(SetRegValue(Reg(), kHkeyLocalMachine, path_, "Text", value, kTypeText));
  EXPECT_EQ(GetRegValue(Reg(), kHkeyLocalMachine, path_, "Text"), RegValue(std::string("42")));
}

TEST_P(ModRegOn, TextValueWithItsNullReadsBackAsText) {
  Store("Start", platform::kRegSz, {'4', 0});
  EXPECT_EQ(GetRegValue(Reg(), kHkeyLocalMachine, path_, "Start"), RegValue(std::string("4")));
}

TEST_P(ModRegOn, ValuesOfOtherTypesReadBackEmpty) {
  const std::pair<platform::RegType, std::vector<std::uint8_t>> others[] = {
      {platform::kRegBinary, {1, 2, 3}},
      {platform::kRegExpandSz, {'%', 'x', '%', 0}},
      {platform::kRegMultiSz, {'a', 0, 'b', 0, 0}},
      {platform::kRegQword, {4, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& [type, bytes] : others) {
    Store("Other", type, bytes);
    EXPECT_EQ(GetRegValue(Reg(), kHkeyLocalMachine, path_, "Other"), RegValue()) << "type " << type;
    platform::RegKey key = 0;
    ASSERT_EQ(Reg().OpenKey(kHkeyLocalMachine, path_, kAccessMask, key), 0);
    RegValue untouched = std::string("as it was");
    EXPECT_EQ(ReadTypedValue(Reg(), key, "Other", untouched), kUnsupportedType);
    EXPECT_EQ(untouched, RegValue(std::string("as it was")));
    Reg().CloseKey(key);
  }
}

TEST_P(ModRegOn, DwordLongerThanFourBytesReadsBackEmpty) {
  Store("Start", platform::kRegDword, {4, 0, 0, 0, 9, 9, 9, 9});
  EXPECT_EQ(GetRegValue(Reg(), kHkeyLocalMachine, path_, "Start"), RegValue());
}

TEST_P(ModRegOn, ShortDwordReadsItsBytes) {
  Store("Start", platform::kRegDword, {3, 1});
  EXPECT_EQ(GetRegValue(Reg(), kHkeyLocalMachine, path_, "Start"), RegValue(std::int32_t{0x103}));
}

TEST_P(ModRegOn, ZeroByteTextProducesNoValue) {
  Store("Empty", platform::kRegSz, {});
  EXPECT_EQ(GetRegValue(Reg(), kHkeyLocalMachine, path_, "Empty"), RegValue());
  platform::RegKey key = 0;
  ASSERT_EQ(Reg().OpenKey(kHkeyLocalMachine, path_, kAccessMask, key), 0);
  RegValue untouched = std::int32_t{7};
  EXPECT_EQ(ReadTypedValue(Reg(), key, "Empty", untouched), 0);
  EXPECT_EQ(untouched, RegValue(std::int32_t{7}));
  Reg().CloseKey(key);
}

TEST_P(ModRegOn, MissingKeyIsCreatedByTheWrite) {
  const std::string deeper = path_ + "\\Services\\USBSTOR";
  EXPECT_EQ(GetRegValue(Reg(), kHkeyLocalMachine, deeper, "Start"), RegValue());
  EXPECT_TRUE(CreateRegKey(Reg(), kHkeyLocalMachine, path_));
  RegValue value = std::int32_t{3};
  EXPECT_TRUE(SetRegValue(Reg(), kHkeyLocalMachine, deeper, "Start", value, kTypeDword));
  EXPECT_EQ(GetRegValue(Reg(), kHkeyLocalMachine, deeper, "Start"), RegValue(std::int32_t{3}));
}

TEST_P(ModRegOn, MissingValueReadsEmpty) {
  EXPECT_TRUE(CreateRegKey(Reg(), kHkeyLocalMachine, path_));
  EXPECT_EQ(GetRegValue(Reg(), kHkeyLocalMachine, path_, "Start"), RegValue());
}

TEST_P(ModRegOn, UnsupportedTypeCodeWritesNothingAndFails) {
  RegValue value = std::string("4");
  EXPECT_FALSE(SetRegValue(Reg(), kHkeyLocalMachine, path_, "Start", value, 3));
  EXPECT_EQ(GetRegValue(Reg(), kHkeyLocalMachine, path_, "Start"), RegValue());
}

TEST_P(ModRegOn, DwordFromTextThatIsNoWholeNumberWritesNothing) {
  for (const char* text : {"abc", "4.5", "4294967296", " "}) {
    RegValue value = std::string(text);
    EXPECT_FALSE(SetRegValue(Reg(), kHkeyLocalMachine, path_, "Start", value, kTypeDword)) << text;
    EXPECT_EQ(GetRegValue(Reg(), kHkeyLocalMachine, path_, "Start"), RegValue()) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Registries, ModRegOn, ::testing::ValuesIn(testing::RegistriesOfThisBuild()),
                         [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace marvesk::modReg
