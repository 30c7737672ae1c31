// The registry conformance table. Each row is what Windows' registry does through its
// single-byte entry points, as Wine's advapi32 conformance tests (which pass on Windows too) and
// runs under Wine show it; every registry backend must answer the same.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iomanip>
#include <ostream>
#include <string>
#include <vector>

#include "platform/registry_conformance.h"

namespace marvesk::testing {
namespace {

using namespace platform;
using namespace std::string_view_literals;
using Bytes = std::vector<std::uint8_t>;

constexpr RegSam kFullMask = 0x3F;          // what the registry routines ask for
constexpr RegSam kAllAccess = 0xF003F;      // KEY_ALL_ACCESS
constexpr RegSam kGenericRead = 0x80000000u;
constexpr RegSam kGenericWrite = 0x40000000u;
constexpr RegSam kGenericAll = 0x10000000u;

Bytes B(std::string_view text) { return Bytes(text.begin(), text.end()); }
const Bytes kFour = {4, 0, 0, 0};

// What a query gave: its status, the type and the bytes.
struct Read {
  Status status = -1;
  RegType type = 0xDEAD;
  Bytes bytes;
  bool operator==(const Read&) const = default;
};

void PrintTo(const Read& read, std::ostream* out) {
  *out << "{status " << read.status << ", type " << read.type << ", bytes";
  for (const auto byte : read.bytes) *out << ' ' << std::hex << std::setw(2) << std::setfill('0') << int{byte};
  *out << std::dec << '}';
}

class RegistryConformance;
struct ConformanceCase {
  const char* name;
  void (*run)(RegistryConformance&);
};

void PrintTo(const ConformanceCase& row, std::ostream* out) { *out << row.name; }

class RegistryConformance : public ::testing::TestWithParam<ConformanceCase> {
 public:
  void SetUp() override {
    subject_ = MakeRegistryUnderTest();
    path_ = subject_->FreshKeyPath();
    ASSERT_EQ(Reg().CreateKey(kHkeyCurrentUser, path_, kAllAccess, base_), kErrorSuccess);
  }
  void TearDown() override {
    if (base_ != 0) Reg().CloseKey(base_);
  }

  RegistryUnderTest& Subject() { return *subject_; }
  Registry& Reg() { return subject_->Registry(); }
  // A fresh key under HKEY_CURRENT_USER, open with every right, and its path.
  RegKey Base() const { return base_; }
  const std::string& Path() const { return path_; }

  Status Set(RegKey key, std::string_view name, RegType type, const Bytes& bytes) {
    return Reg().SetValue(key, name, type, bytes);
  }

  // Reads a value as callers do: the count with no buffer, then the data into that many bytes.
  Read Get(RegKey key, std::string_view name) {
    Read read;
    std::uint32_t size = 0;
    read.status = Reg().QueryValue(key, name, &read.type, nullptr, &size);
    if (read.status != kErrorSuccess) return read;
    Bytes buffer(size + 1, 0xBD);
    std::uint32_t got = size;
    read.status = Reg().QueryValue(key, name, &read.type, buffer.data(), &got);
    EXPECT_EQ(got, size) << "the count with a buffer differs from the count without one";
    EXPECT_EQ(buffer[size], 0xBD) << "written past the count";
    buffer.resize(std::min(got, size));
    read.bytes = buffer;
    return read;
  }

  Status OpenAndClose(RegKey parent, const std::string& subKey, RegSam access) {
    RegKey key = 0;
    const Status status = Reg().OpenKey(parent, subKey, access, key);
    if (status == kErrorSuccess) Reg().CloseKey(key);
    return status;
  }

  std::vector<std::string> Names(const std::string& path, bool values) {
    auto names = subject_->StoredNames(kHkeyCurrentUser, path, values);
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::unique_ptr<RegistryUnderTest> subject_;
  std::string path_;
  RegKey base_ = 0;
};

void CreateMakesEveryKeyOnItsPath(RegistryConformance& t) {
  RegKey key = 0;
  ASSERT_EQ(t.Reg().CreateKey(t.Base(), "One\\Two\\Three", kFullMask, key), kErrorSuccess);
  t.Reg().CloseKey(key);
  for (const char* path : {"One", "One\\Two", "One\\Two\\Three"}) {
    EXPECT_EQ(t.OpenAndClose(kHkeyCurrentUser, t.Path() + "\\" + path, kFullMask), kErrorSuccess) << path;
  }
}

void CreateOpensAnExistingKeyWithTheRightsAskedFor(RegistryConformance& t) {
  RegKey writable = 0;
  RegKey readOnly = 0;
  ASSERT_EQ(t.Reg().CreateKey(t.Base(), "Existing", kFullMask, writable), kErrorSuccess);
  ASSERT_EQ(t.Set(writable, "Start", kRegDword, kFour), kErrorSuccess);
  ASSERT_EQ(t.Reg().CreateKey(t.Base(), "Existing", kKeyRead, readOnly), kErrorSuccess);
  EXPECT_EQ(t.Get(readOnly, "Start"), (Read{kErrorSuccess, kRegDword, kFour}));
  EXPECT_EQ(t.Set(readOnly, "Start", kRegDword, {3, 0, 0, 0}), kErrorAccessDenied);
  EXPECT_EQ(t.Get(writable, "Start").bytes, kFour);
  t.Reg().CloseKey(readOnly);
  t.Reg().CloseKey(writable);
}

void HandleHasTheRightsItsOpenAskedFor(RegistryConformance& t) {
  ASSERT_EQ(t.Set(t.Base(), "Start", kRegDword, kFour), kErrorSuccess);
  const struct {
    RegSam mask;
    Status read;
    Status write;
  } rows[] = {
      {kFullMask, kErrorSuccess, kErrorSuccess},
      {kKeyRead, kErrorSuccess, kErrorAccessDenied},
      {kKeyQueryValue, kErrorSuccess, kErrorAccessDenied},
      {kKeySetValue, kErrorAccessDenied, kErrorSuccess},
      {0, kErrorAccessDenied, kErrorAccessDenied},
      // Generic rights stand for the key's own: read, write (KEY_WRITE), all.
      {kGenericRead, kErrorSuccess, kErrorAccessDenied},
      {kGenericWrite, kErrorAccessDenied, kErrorSuccess},
      {kGenericAll, kErrorSuccess, kErrorSuccess},
  };
  for (const auto& row : rows) {
    RegKey key = 0;
    ASSERT_EQ(t.Reg().OpenKey(kHkeyCurrentUser, t.Path(), row.mask, key), kErrorSuccess) << std::hex << row.mask;
    std::uint32_t size = 0;
    EXPECT_EQ(t.Reg().QueryValue(key, "Start", nullptr, nullptr, &size), row.read) << std::hex << row.mask;
    EXPECT_EQ(t.Set(key, "Start", kRegDword, kFour), row.write) << std::hex << row.mask;
    t.Reg().CloseKey(key);

    // A key just made gives the same rights.
    ASSERT_EQ(t.Reg().CreateKey(t.Base(), "Made" + std::to_string(row.mask), row.mask, key), kErrorSuccess);
    EXPECT_EQ(t.Reg().QueryValue(key, "Start", nullptr, nullptr, &size),
              row.read == kErrorSuccess ? kErrorFileNotFound : kErrorAccessDenied)
        << std::hex << row.mask;
    EXPECT_EQ(t.Set(key, "Start", kRegDword, kFour), row.write) << std::hex << row.mask;
    t.Reg().CloseKey(key);
  }
}

void MissingKeyIsNotFoundAndNotCreated(RegistryConformance& t) {
  EXPECT_EQ(t.OpenAndClose(t.Base(), "Missing", kFullMask), kErrorFileNotFound);
  EXPECT_EQ(t.OpenAndClose(t.Base(), "Missing\\Deeper", kKeyRead), kErrorFileNotFound);
  EXPECT_EQ(t.OpenAndClose(t.Base(), "Missing", kKeyRead), kErrorFileNotFound);
  EXPECT_TRUE(t.Names(t.Path(), false).empty());
}

void LeadingBackslashIsABadPathTrailingOnesAreIgnored(RegistryConformance& t) {
  RegKey key = 0;
  EXPECT_EQ(t.Reg().CreateKey(t.Base(), "\\Lead", kFullMask, key), kErrorBadPathname);
  EXPECT_EQ(t.OpenAndClose(kHkeyCurrentUser, "\\" + t.Path(), kKeyRead), kErrorBadPathname);

  ASSERT_EQ(t.Reg().CreateKey(t.Base(), "Tail\\\\", kFullMask, key), kErrorSuccess);
  ASSERT_EQ(t.Set(key, "Start", kRegDword, kFour), kErrorSuccess);
  t.Reg().CloseKey(key);
  ASSERT_EQ(t.Reg().OpenKey(t.Base(), "Tail\\", kKeyRead, key), kErrorSuccess);
  EXPECT_EQ(t.Get(key, "Start").bytes, kFour);
  t.Reg().CloseKey(key);
  EXPECT_EQ(t.OpenAndClose(t.Base(), "Tail\\\\", kKeyRead), kErrorSuccess);
  // Doubled inside a path: Wine's answer; Windows' own tests are silent on it.
  ASSERT_EQ(t.Reg().CreateKey(t.Base(), "Mid\\\\Dle", kFullMask, key), kErrorSuccess);
  t.Reg().CloseKey(key);
  EXPECT_EQ(t.OpenAndClose(t.Base(), "Mid\\Dle", kKeyRead), kErrorSuccess);

  EXPECT_EQ(t.Names(t.Path(), false), (std::vector<std::string>{"Mid", "Tail"}));
}

void EmptySubKeyOpensTheKeyItself(RegistryConformance& t) {
  ASSERT_EQ(t.Set(t.Base(), "Start", kRegDword, kFour), kErrorSuccess);
  RegKey again = 0;
  ASSERT_EQ(t.Reg().OpenKey(t.Base(), "", kKeyRead, again), kErrorSuccess);
  EXPECT_EQ(t.Get(again, "Start"), (Read{kErrorSuccess, kRegDword, kFour}));
  EXPECT_EQ(t.Reg().CloseKey(again), kErrorSuccess);
  EXPECT_EQ(t.Get(t.Base(), "Start").status, kErrorSuccess) << "closing the second handle closed the first";
}

void TextIsStoredWithOneTerminatingNull(RegistryConformance& t) {
  const struct {
    RegType type;
    std::string_view written;
    std::string_view stored;
  } rows[] = {
      {kRegSz, "4\0"sv, "4\0"sv},
      {kRegSz, "4"sv, "4\0"sv},  // written without its null: one is added
      {kRegSz, "locked"sv, "locked\0"sv},
      {kRegSz, "a\0b"sv, "a\0b\0"sv},
      {kRegSz, "\0"sv, "\0"sv},
      {kRegExpandSz, "%x%"sv, "%x%\0"sv},
      {kRegMultiSz, "a\0b"sv, "a\0b\0"sv},  // one null, not the two a list ends with
      {kRegMultiSz, "a\0b\0"sv, "a\0b\0"sv},
      {kRegMultiSz, "a\0b\0\0"sv, "a\0b\0\0"sv},
  };
  for (const auto& row : rows) {
    ASSERT_EQ(t.Set(t.Base(), "Text", row.type, B(row.written)), kErrorSuccess);
    EXPECT_EQ(t.Get(t.Base(), "Text"), (Read{kErrorSuccess, row.type, B(row.stored)}))
        << "type " << row.type << ", " << row.written.size() << " bytes written";
  }
}

void ZeroByteTextStaysZeroBytes(RegistryConformance& t) {
  ASSERT_EQ(t.Set(t.Base(), "Empty", kRegSz, {}), kErrorSuccess);
  RegType type = 0;
  std::uint32_t size = 7;
  EXPECT_EQ(t.Reg().QueryValue(t.Base(), "Empty", &type, nullptr, &size), kErrorSuccess);
  EXPECT_EQ(type, kRegSz);
  EXPECT_EQ(size, 0u);
  Bytes buffer(4, 0xBD);
  size = 4;
  EXPECT_EQ(t.Reg().QueryValue(t.Base(), "Empty", &type, buffer.data(), &size), kErrorSuccess);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(buffer, Bytes(4, 0xBD)) << "the buffer is left as it was";
}

void OtherTypesKeepTheirBytes(RegistryConformance& t) {
  const struct {
    RegType type;
    Bytes bytes;
  } rows[] = {
      {kRegDword, kFour},
      {kRegDword, {3, 1}},
      {kRegDword, {4, 0, 0, 0, 9, 9, 9, 9}},
      {kRegBinary, {1, 0, 'x'}},
      {kRegBinary, {0xC3, 0xA9}},  // bytes, not text: never converted
      {kRegBinary, {}},
      {kRegQword, {4, 0, 0, 0, 0, 0, 0, 0}},
      {kRegNone, {}},
      {kRegNone, {'a'}},
  };
  for (const auto& row : rows) {
    ASSERT_EQ(t.Set(t.Base(), "Other", row.type, row.bytes), kErrorSuccess);
    EXPECT_EQ(t.Get(t.Base(), "Other"), (Read{kErrorSuccess, row.type, row.bytes})) << "type " << row.type;
  }
}

void MissingValueIsNotFound(RegistryConformance& t) {
  ASSERT_EQ(t.Set(t.Base(), "Other", kRegDword, kFour), kErrorSuccess);
  RegType type = 0;
  std::uint32_t size = 99;
  EXPECT_EQ(t.Reg().QueryValue(t.Base(), "Missing", &type, nullptr, &size), kErrorFileNotFound);
  EXPECT_EQ(size, 0u) << "asked for the count alone, Windows clears it";
  Bytes buffer(8);
  size = 8;
  EXPECT_EQ(t.Reg().QueryValue(t.Base(), "Missing", &type, buffer.data(), &size), kErrorFileNotFound);
  EXPECT_EQ(size, 8u) << "with a buffer, the count is left as it was";
  EXPECT_EQ(t.Reg().QueryValue(t.Base(), "", nullptr, nullptr, nullptr), kErrorFileNotFound) << "default value";
}

void DefaultValueHasTheEmptyName(RegistryConformance& t) {
  ASSERT_EQ(t.Set(t.Base(), "", kRegSz, B("d\0"sv)), kErrorSuccess);
  EXPECT_EQ(t.Get(t.Base(), ""), (Read{kErrorSuccess, kRegSz, B("d\0"sv)}));
}

void RewritingAValueReplacesItsTypeAndBytes(RegistryConformance& t) {
  ASSERT_EQ(t.Set(t.Base(), "Start", kRegSz, B("4\0"sv)), kErrorSuccess);
  ASSERT_EQ(t.Set(t.Base(), "Start", kRegDword, kFour), kErrorSuccess);
  EXPECT_EQ(t.Get(t.Base(), "Start"), (Read{kErrorSuccess, kRegDword, kFour}));
  ASSERT_EQ(t.Set(t.Base(), "Start", kRegBinary, {}), kErrorSuccess);
  EXPECT_EQ(t.Get(t.Base(), "Start"), (Read{kErrorSuccess, kRegBinary, {}}));
}

void NamesIgnoreCaseAndKeepTheirOwn(RegistryConformance& t) {
  RegKey key = 0;
  ASSERT_EQ(t.Reg().CreateKey(t.Base(), "MixedCase", kFullMask, key), kErrorSuccess);
  ASSERT_EQ(t.Set(key, "Start", kRegDword, {3, 0, 0, 0}), kErrorSuccess);
  t.Reg().CloseKey(key);
  ASSERT_EQ(t.Reg().CreateKey(t.Base(), "MIXEDCASE", kFullMask, key), kErrorSuccess);
  ASSERT_EQ(t.Set(key, "START", kRegDword, kFour), kErrorSuccess);
  t.Reg().CloseKey(key);

  ASSERT_EQ(t.Reg().OpenKey(kHkeyCurrentUser, t.Path() + "\\mixedcase", kKeyRead, key), kErrorSuccess);
  EXPECT_EQ(t.Get(key, "start"), (Read{kErrorSuccess, kRegDword, kFour}));
  t.Reg().CloseKey(key);
  EXPECT_EQ(t.Names(t.Path(), false), (std::vector<std::string>{"MixedCase"}));
  EXPECT_EQ(t.Names(t.Path() + "\\MixedCase", true), (std::vector<std::string>{"Start"}));
}

void QueryWithoutABufferGivesTypeAndCount(RegistryConformance& t) {
  ASSERT_EQ(t.Set(t.Base(), "Text", kRegSz, B("hello\0"sv)), kErrorSuccess);
  RegType type = 0;
  std::uint32_t size = 0;
  EXPECT_EQ(t.Reg().QueryValue(t.Base(), "Text", &type, nullptr, &size), kErrorSuccess);
  EXPECT_EQ(type, kRegSz);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(t.Reg().QueryValue(t.Base(), "Text", nullptr, nullptr, nullptr), kErrorSuccess);
  type = 0;
  EXPECT_EQ(t.Reg().QueryValue(t.Base(), "Text", &type, nullptr, nullptr), kErrorSuccess);
  EXPECT_EQ(type, kRegSz);
  size = 0;
  EXPECT_EQ(t.Reg().QueryValue(t.Base(), "Text", nullptr, nullptr, &size), kErrorSuccess);
  EXPECT_EQ(size, 6u);
}

void TooSmallBufferGivesMoreDataAndTheSizeNeeded(RegistryConformance& t) {
  ASSERT_EQ(t.Set(t.Base(), "Text", kRegSz, B("hello\0"sv)), kErrorSuccess);
  ASSERT_EQ(t.Set(t.Base(), "Blob", kRegBinary, {1, 2, 3, 4, 5, 6, 7, 8}), kErrorSuccess);
  for (const auto& [name, type, needed] : {std::tuple{"Text", kRegSz, 6u}, std::tuple{"Blob", kRegBinary, 8u}}) {
    for (std::uint32_t offered : {0u, needed - 1}) {
      Bytes buffer(needed + 4, 0xBD);
      std::uint32_t size = offered;
      RegType got = 0;
      EXPECT_EQ(t.Reg().QueryValue(t.Base(), name, &got, buffer.data(), &size), kErrorMoreData) << name << " offered " << offered;
      EXPECT_EQ(size, needed) << name << " offered " << offered;
      EXPECT_EQ(got, type) << name;
      EXPECT_EQ(buffer, Bytes(needed + 4, 0xBD)) << name << ": the buffer is left as it was";
    }
    for (std::uint32_t offered : {needed, needed + 4}) {
      Bytes buffer(needed + 4, 0xBD);
      std::uint32_t size = offered;
      EXPECT_EQ(t.Reg().QueryValue(t.Base(), name, nullptr, buffer.data(), &size), kErrorSuccess) << name << " offered " << offered;
      EXPECT_EQ(size, needed) << name << " offered " << offered;
    }
  }
}

void DataWithoutACountIsAnInvalidParameter(RegistryConformance& t) {
  ASSERT_EQ(t.Set(t.Base(), "Text", kRegSz, B("hello\0"sv)), kErrorSuccess);
  Bytes buffer(16);
  RegType type = 0;
  EXPECT_EQ(t.Reg().QueryValue(t.Base(), "Text", &type, buffer.data(), nullptr), kErrorInvalidParameter);
  EXPECT_EQ(t.Reg().QueryValue(t.Base(), "Missing", &type, buffer.data(), nullptr), kErrorInvalidParameter);
}

void ClosedHandleIsInvalid(RegistryConformance& t) {
  RegKey key = 0;
  ASSERT_EQ(t.Reg().CreateKey(t.Base(), "Closing", kFullMask, key), kErrorSuccess);
  ASSERT_EQ(t.Set(key, "Start", kRegDword, kFour), kErrorSuccess);
  EXPECT_EQ(t.Reg().CloseKey(key), kErrorSuccess);
  // Nothing is opened from here on, so the closed handle's number is not given out again.
  RegKey child = 0;
  std::uint32_t size = 0;
  EXPECT_EQ(t.Reg().CloseKey(key), kErrorInvalidHandle);
  EXPECT_EQ(t.Reg().QueryValue(key, "Start", nullptr, nullptr, &size), kErrorInvalidHandle);
  EXPECT_EQ(t.Set(key, "Start", kRegDword, kFour), kErrorInvalidHandle);
  EXPECT_EQ(t.Reg().OpenKey(key, "", kKeyRead, child), kErrorInvalidHandle);
  EXPECT_EQ(t.Reg().CreateKey(key, "Child", kFullMask, child), kErrorInvalidHandle);
  EXPECT_EQ(t.Reg().OpenKey(0, "Software", kKeyRead, child), kErrorInvalidHandle) << "no handle at all";
  EXPECT_EQ(t.Reg().QueryValue(0, "Start", nullptr, nullptr, &size), kErrorInvalidHandle);
  EXPECT_EQ(t.Reg().CloseKey(0), kErrorInvalidHandle);
}

void ClosingARootSucceedsAndLeavesItUsable(RegistryConformance& t) {
  EXPECT_EQ(t.Reg().CloseKey(kHkeyCurrentUser), kErrorSuccess);
  EXPECT_EQ(t.OpenAndClose(kHkeyCurrentUser, t.Path(), kKeyRead), kErrorSuccess);
}

void NamesAndTextBeyondAsciiCrossInUtf8(RegistryConformance& t) {
  if (!t.Subject().Holds("Größe Zürich é ä ö")) GTEST_SKIP() << "the system's code page cannot hold these letters";
  RegKey key = 0;
  ASSERT_EQ(t.Reg().CreateKey(t.Base(), "Größe", kFullMask, key), kErrorSuccess);
  ASSERT_EQ(t.Set(key, "Zürich", kRegSz, B("é")), kErrorSuccess);
  RegType type = 0;
  std::uint32_t size = 0;
  EXPECT_EQ(t.Reg().QueryValue(key, "Zürich", &type, nullptr, &size), kErrorSuccess);
  EXPECT_EQ(size, 3u) << "the count is that of the UTF-8 text with its null";
  Bytes buffer(2);
  size = 2;
  EXPECT_EQ(t.Reg().QueryValue(key, "Zürich", &type, buffer.data(), &size), kErrorMoreData);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(t.Get(key, "Zürich"), (Read{kErrorSuccess, kRegSz, B("é\0"sv)}));
  ASSERT_EQ(t.Set(key, "Liste", kRegMultiSz, B("ä\0ö\0\0"sv)), kErrorSuccess);
  EXPECT_EQ(t.Get(key, "Liste"), (Read{kErrorSuccess, kRegMultiSz, B("ä\0ö\0\0"sv)}));
  t.Reg().CloseKey(key);
  EXPECT_EQ(t.OpenAndClose(kHkeyCurrentUser, t.Path() + "\\Größe", kKeyRead), kErrorSuccess);
  EXPECT_EQ(t.Names(t.Path(), false), (std::vector<std::string>{"Größe"}));
  EXPECT_EQ(t.Names(t.Path() + "\\Größe", true), (std::vector<std::string>{"Liste", "Zürich"}));
}

// Windows refuses a standard user the write rights on the machine's keys. Wine runs every
// program elevated, so only the emulated hive shows this row.
void StandardUserReadsMachineKeysButCannotWriteThem(RegistryConformance& t) {
  if (const auto why = t.Subject().WhyNoStandardUser(); !why.empty()) GTEST_SKIP() << why;
  const std::string machine = t.Subject().FreshKeyPath();
  RegKey key = 0;
  ASSERT_EQ(t.Reg().CreateKey(kHkeyLocalMachine, machine, kFullMask, key), kErrorSuccess);
  ASSERT_EQ(t.Set(key, "Start", kRegDword, kFour), kErrorSuccess);
  t.Reg().CloseKey(key);

  t.Subject().AsStandardUser([&](Registry& user) {
    RegKey denied = 0;
    EXPECT_EQ(user.OpenKey(kHkeyLocalMachine, machine, kFullMask, denied), kErrorAccessDenied);
    EXPECT_EQ(user.CreateKey(kHkeyLocalMachine, machine + "\\New", kFullMask, denied), kErrorAccessDenied);
    RegKey readable = 0;
    ASSERT_EQ(user.CreateKey(kHkeyLocalMachine, machine, kKeyRead, readable), kErrorSuccess);
    Bytes number(4);
    std::uint32_t size = 4;
    EXPECT_EQ(user.QueryValue(readable, "Start", nullptr, number.data(), &size), kErrorSuccess);
    EXPECT_EQ(number, kFour);
    EXPECT_EQ(user.SetValue(readable, "Start", kRegDword, Bytes{3, 0, 0, 0}), kErrorAccessDenied);
    user.CloseKey(readable);
  });
}

const ConformanceCase kCases[] = {
    {"CreateMakesEveryKeyOnItsPath", CreateMakesEveryKeyOnItsPath},
    {"CreateOpensAnExistingKeyWithTheRightsAskedFor", CreateOpensAnExistingKeyWithTheRightsAskedFor},
    {"HandleHasTheRightsItsOpenAskedFor", HandleHasTheRightsItsOpenAskedFor},
    {"MissingKeyIsNotFoundAndNotCreated", MissingKeyIsNotFoundAndNotCreated},
    {"LeadingBackslashIsABadPathTrailingOnesAreIgnored", LeadingBackslashIsABadPathTrailingOnesAreIgnored},
    {"EmptySubKeyOpensTheKeyItself", EmptySubKeyOpensTheKeyItself},
    {"TextIsStoredWithOneTerminatingNull", TextIsStoredWithOneTerminatingNull},
    {"ZeroByteTextStaysZeroBytes", ZeroByteTextStaysZeroBytes},
    {"OtherTypesKeepTheirBytes", OtherTypesKeepTheirBytes},
    {"MissingValueIsNotFound", MissingValueIsNotFound},
    {"DefaultValueHasTheEmptyName", DefaultValueHasTheEmptyName},
    {"RewritingAValueReplacesItsTypeAndBytes", RewritingAValueReplacesItsTypeAndBytes},
    {"NamesIgnoreCaseAndKeepTheirOwn", NamesIgnoreCaseAndKeepTheirOwn},
    {"QueryWithoutABufferGivesTypeAndCount", QueryWithoutABufferGivesTypeAndCount},
    {"TooSmallBufferGivesMoreDataAndTheSizeNeeded", TooSmallBufferGivesMoreDataAndTheSizeNeeded},
    {"DataWithoutACountIsAnInvalidParameter", DataWithoutACountIsAnInvalidParameter},
    {"ClosedHandleIsInvalid", ClosedHandleIsInvalid},
    {"ClosingARootSucceedsAndLeavesItUsable", ClosingARootSucceedsAndLeavesItUsable},
    {"NamesAndTextBeyondAsciiCrossInUtf8", NamesAndTextBeyondAsciiCrossInUtf8},
    {"StandardUserReadsMachineKeysButCannotWriteThem", StandardUserReadsMachineKeysButCannotWriteThem},
};

TEST_P(RegistryConformance, AnswersAsWindowsDoes) { GetParam().run(*this); }

INSTANTIATE_TEST_SUITE_P(Cases, RegistryConformance, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace marvesk::testing
