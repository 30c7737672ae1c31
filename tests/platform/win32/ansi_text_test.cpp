#include "platform/win32/ansi_text.h"

#include <gtest/gtest.h>

#include <string>

namespace marvesk::platform::win32 {
namespace {

constexpr unsigned kWestern = 1252;
constexpr unsigned kJapanese = 932;
constexpr unsigned kUtf8 = 65001;

TEST(AnsiText, WesternLettersTakeOneByteEachAndComeBackWhole) {
  const std::string text = "Größe é";
  const std::string ansi = ToAnsi(text, kWestern);
  EXPECT_EQ(ansi, "Gr\xF6\xDF" "e \xE9");
  EXPECT_EQ(FromAnsi(ansi, kWestern), text);
}

TEST(AnsiText, DoubleByteCodePageComesBackWhole) {
  const std::string text = "日本 ok";
  const std::string ansi = ToAnsi(text, kJapanese);
  EXPECT_EQ(ansi.size(), 7u);
  EXPECT_EQ(FromAnsi(ansi, kJapanese), text);
}

TEST(AnsiText, EmbeddedNullsAreKept) {
  const std::string text("a\0é\0\0", 6);
  const std::string ansi = ToAnsi(text, kWestern);
  EXPECT_EQ(ansi, std::string("a\0\xE9\0\0", 5));
  EXPECT_EQ(FromAnsi(ansi, kWestern), text);
}

TEST(AnsiText, LetterTheCodePageLacksBecomesAQuestionMarkNotALookAlike) {
  EXPECT_EQ(ToAnsi("ā", kWestern), "?");  // best fit would give "a"
  EXPECT_EQ(ToAnsi("x日y", kWestern), "x?y");
}

TEST(AnsiText, Utf8AsTheSystemCodePageIsPassedThrough) {
  EXPECT_EQ(ToAnsi("Größe 日本", kUtf8), "Größe 日本");
  EXPECT_EQ(FromAnsi("Größe 日本", kUtf8), "Größe 日本");
}

TEST(AnsiText, EmptyStaysEmpty) {
  EXPECT_EQ(ToAnsi(""), "");
  EXPECT_EQ(FromAnsi(""), "");
  EXPECT_EQ(ToUtf16(""), L"");
  EXPECT_EQ(FromUtf16(L""), "");
}

TEST(AnsiText, Utf16ForTheWideCalls) {
  EXPECT_EQ(ToUtf16("Größe 日本"), L"Gr\u00F6\u00DFe \u65E5\u672C");
  EXPECT_EQ(FromUtf16(L"Gr\u00F6\u00DFe \u65E5\u672C"), "Größe 日本");
}

}  // namespace
}  // namespace marvesk::platform::win32
