#include "platform/posix/windows_names.h"

#include <gtest/gtest.h>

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
};

TEST(WindowsNames, MapsWhatWindowsCannotHoldBothWays) {
  for (const auto& c : kNames) {
    EXPECT_EQ(ToWindowsName(c.linuxName), c.windowsName) << c.linuxName;
    EXPECT_EQ(ToLinuxName(c.windowsName), c.linuxName) << c.linuxName;
  }
}

TEST(WindowsNames, OtherPrivateUseCharactersAndBrokenSequencesStayAsTheyAre) {
  for (const char* name : {"\xEF\x80\xB0",       // U+F030: "0" needs no mapping
                           "\xEF\x82\x9C",       // U+F09C: beyond the mapped range
                           "\xEF\x81", "\xEF"}) {  // cut short
    EXPECT_EQ(ToLinuxName(name), name);
    EXPECT_EQ(ToWindowsName(name), name);
  }
}

}  // namespace
}  // namespace marvesk::platform::posix
