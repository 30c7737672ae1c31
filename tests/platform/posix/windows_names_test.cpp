#include "platform/posix/windows_names.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace marvesk::platform::posix {
namespace {

struct NameCase {
  const char* linuxName;
  const char* windowsName;
};

// U+F05C is EF 81 9C in UTF-8, U+F03A EF 80 BA, and so on.
const NameCase kNames[] = {
    {"plain.txt", "plain.txt"},
    {"x\\y.txt", "x\xEF\x81\x9Cy.txt"},
    {"bs\\dir", "bs\xEF\x81\x9C" "dir"},
    {"a:b", "a\xEF\x80\xBA" "b"},
    {"*?\"<>|", "\xEF\x80\xAA\xEF\x80\xBF\xEF\x80\xA2\xEF\x80\xBC\xEF\x80\xBE\xEF\x81\xBC"},
    {"tab\there", "tab\xEF\x80\x89here"},
    {"\x01\x1F", "\xEF\x80\x81\xEF\x80\x9F"},
    {"caf\xC3\xA9 \xE2\x82\xAC.txt", "caf\xC3\xA9 \xE2\x82\xAC.txt"},
    {"", ""},
    // A name that already holds a character of U+F000-U+F0FF shows it after U+F000.
    {"x\xEF\x81\x9Cy.txt", "x\xEF\x80\x80\xEF\x81\x9Cy.txt"},
    {"\xEF\x80\x80", "\xEF\x80\x80\xEF\x80\x80"},
    {"\xEF\x80\x80:", "\xEF\x80\x80\xEF\x80\x80\xEF\x80\xBA"},
    {"\xEF\x80\xB0\xEF\x83\xBF", "\xEF\x80\x80\xEF\x80\xB0\xEF\x80\x80\xEF\x83\xBF"},
    {"\xEF\x84\x80", "\xEF\x84\x80"},  // U+F100: beyond the range
    // Broken sequences next to mapped characters stay bytes of their own.
    {"\xEF\x80\\", "\xEF\x80\xEF\x81\x9C"},
    {"\xEF\x80\x01", "\xEF\x80\xEF\x80\x81"},
    {"\xEF\xEF\x80\x80", "\xEF\xEF\x80\x80\xEF\x80\x80"},
};

TEST(WindowsNames, MapsWhatWindowsCannotHoldBothWays) {
  for (const auto& c : kNames) {
    EXPECT_EQ(ToWindowsName(c.linuxName), c.windowsName) << c.linuxName;
    EXPECT_EQ(ToLinuxName(c.windowsName), c.linuxName) << c.linuxName;
  }
}

// A name holding \ and one holding the character that stands for it are two names: each comes
// back as itself.
TEST(WindowsNames, ANameAndTheNameItsMappedFormSpellsStayApart) {
  const std::string mapped = ToWindowsName("x\\y");
  const std::string own = ToWindowsName("x\xEF\x81\x9Cy");
  EXPECT_NE(mapped, own);
  EXPECT_EQ(ToLinuxName(mapped), "x\\y");
  EXPECT_EQ(ToLinuxName(own), "x\xEF\x81\x9Cy");
}

// Typed rather than listed: a private-use character that stands for nothing, or U+F000 with
// nothing of the range after it, is the name's own; broken sequences stay bytes.
TEST(WindowsNames, OtherPrivateUseCharactersAndBrokenSequencesComeBackAsTheyAre) {
  for (const char* name : {"\xEF\x80\xB0",       // U+F030: "0" needs no mapping
                           "\xEF\x82\x9C",       // U+F09C: beyond the mapped characters
                           "\xEF\x80\x80", "a\xEF\x80\x80" "b", "\xEF\x80\x80\xEF\x81",
                           "\xEF\x81", "\xEF"}) {  // cut short
    EXPECT_EQ(ToLinuxName(name), name);
  }
  for (const char* name : {"\xEF\x81", "\xEF", "\xEF\x84\x80"}) EXPECT_EQ(ToWindowsName(name), name);
}

// Every name of a few bytes that matter, mapped out and back: nothing is lost or merged.
TEST(WindowsNames, EveryShortNameComesBackAsItself) {
  const std::string pieces[] = {"a", "\\", ":", "\x01", "\xEF", "\x80", "\x81", "\x83", "\x9C", "\xBA", "\xEF\x80\x80",
                                "\xEF\x81\x9C"};
  std::vector<std::string> names{""};
  for (int length = 0; length < 3; ++length) {
    std::vector<std::string> longer;
    for (const auto& name : names) {
      for (const auto& piece : pieces) longer.push_back(name + piece);
    }
    names.insert(names.end(), longer.begin(), longer.end());
  }
  std::set<std::string> shown;
  for (const auto& name : names) {
    const std::string windowsName = ToWindowsName(name);
    ASSERT_EQ(ToLinuxName(windowsName), name);
    shown.insert(windowsName);
  }
  std::set<std::string> distinct(names.begin(), names.end());
  EXPECT_EQ(shown.size(), distinct.size()) << "two names shown alike";
}

}  // namespace
}  // namespace marvesk::platform::posix
