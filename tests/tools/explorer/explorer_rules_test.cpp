#include "tools/explorer/explorer_rules.h"

#include <gtest/gtest.h>

#include <vector>

#include "tools/explorer/explorer_paths.h"

namespace marvesk::tools::explorer {
namespace {

TEST(ExplorerRulesTest, SizeTextByLength) {
  struct Case {
    std::uint64_t length;
    const char* text;
  } const cases[] = {
      {0, "0 Bytes"},
      {1, "1 Bytes"},
      {1003, "1003 Bytes"},
      {1004, ".98 KBytes"},
      {1023, "1 KBytes"},
      {1152, "1.13 KBytes"},  // 1.125: the half goes up
      {1408, "1.38 KBytes"},  // 1.375
      {1536, "1.5 KBytes"},
      {10000, "9.77 KBytes"},
      {100 * 1024, "100 KBytes"},
      {1027603, "1003.52 KBytes"},
      {1027604, ".98 MBytes"},
      {1048576, "1 MBytes"},
      {1179648, "1.13 MBytes"},
      {1572864, "1.5 MBytes"},
      {700ull * 1048576, "700 MBytes"},
      // Lengths past 32 bits keep their true size, still in MBytes.
      {2147483648ull, "2048 MBytes"},
      {3000000000ull, "2861.02 MBytes"},
      {5ull * 1073741824 + 1, "5120 MBytes"},
      {1099511627776ull, "1048576 MBytes"},
  };
  for (const auto& c : cases) EXPECT_EQ(SizeText(c.length, "."), c.text) << c.length;
}

TEST(ExplorerRulesTest, ShortDecimalDropsWhatAddsNothing) {
  struct Case {
    float quotient;
    const char* separator;
    const char* text;
  } const cases[] = {
      {1.5f, ".", "1.5"},          {0.98046875f, ".", ".98"}, {0.999f, ".", "1"},    {9.765625f, ".", "9.77"},
      {100.0f, ".", "100"},        {0.5f, ".", ".5"},         {1.05f, ".", "1.05"},  {2.625f, ".", "2.63"},
      {1.5f, ",", "1,5"},          {0.98046875f, ",", ",98"}, {100.0f, ",", "100"},  {3.0e7f, ".", "30000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(ShortDecimal(c.quotient, c.separator), c.text) << c.quotient;
}

TEST(ExplorerRulesTest, CommaSeparatorInSizesAndTotals) {
  EXPECT_EQ(SizeText(1536, ","), "1,5 KBytes");
  EXPECT_EQ(DirSizeCaption(1536, ","), " 1,5 KBytes in directory");
}

TEST(ExplorerRulesTest, ExtensionAndTypeOfNames) {
  struct Case {
    const char* name;
    const char* extension;  // as written
    const char* type;       // after CapsOff
  } const cases[] = {
      {"photo.JPG", "JPG", "jpg File"},       {"song.Mp3", "Mp3", "mp3 File"},
      {"clip.H264", "H264", "h264 File"},     {"archive.tar.gz", "gz", "gz File"},
      {"backup.b~k", "b~k", "bk File"},       {"README", "", "File"},
      {"ends with point.", "", "File"},       {".profile", "profile", "profile File"},
      {"odd.t x-t_", "t x-t_", "txt File"},   {"caf\xc3\xa9.\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9", "t File"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExtensionOf(c.name), c.extension) << c.name;
    EXPECT_EQ(TypeText(CapsOff(ExtensionOf(c.name))), c.type) << c.name;
  }
  EXPECT_EQ(CapsOn("mp3"), "MP3");
  EXPECT_EQ(CapsOn("h264"), "H264");
}

TEST(ExplorerRulesTest, SortsCaptionOfNames) {
  using Names = std::vector<std::string>;
  struct Case {
    Names names;
    const char* caption;
  } const cases[] = {
      {{"a.txt", "b.TXT", "c.Txt"}, " All of ''TXT'' sort."},
      {{"a.txt", "b.doc"}, " Mulitple sort of files."},
      {{"a.txt", "b.doc", "c.txt"}, " Mulitple sort of files."},
      {{"report.pdf"}, " All of ''PDF'' sort."},
      {{"README", "Makefile", "end."}, " All of '''' sort."},
      {{"a.mp3", "b.MP3"}, " All of ''MP3'' sort."},
      {{"a.txt", "b.t_xt"}, " All of ''TXT'' sort."},  // alike once the odd characters are gone
      {{}, " No files were found."},
  };
  for (const auto& c : cases) EXPECT_EQ(SortsCaption(c.names), c.caption) << ::testing::PrintToString(c.names);
}

TEST(ExplorerRulesTest, CountAndDirectoryCaptions) {
  EXPECT_EQ(CountCaption(1), " 1 item(s) in directory.");
  EXPECT_EQ(CountCaption(100000), " 100000 item(s) in directory.");
  EXPECT_EQ(CountCaption(0), kEmptyCountCaption);

  struct Case {
    double total;
    const char* caption;
  } const cases[] = {
      {0, " 0 Bytes in directory"},  // no final period, unlike the empty folder's caption
      {500, " 500 Bytes in directory"},
      {1003, " 1003 Bytes in directory"},
      {1536, " 1.5 KBytes in directory"},
      {1027604, " .98 MBytes in directory"},
      {3.0 * 1048576, " 3 MBytes in directory"},
      {5.0 * 1073741824, " 5120 MBytes in directory"},
  };
  for (const auto& c : cases) EXPECT_EQ(DirSizeCaption(c.total, "."), c.caption) << c.total;
  EXPECT_EQ(kEmptyDirSizeCaption, " 0 Bytes in directory.");
  EXPECT_EQ(kNoFilesCaption, " No files were found.");
}

TEST(ExplorerPathsTest, PrefixesChainsAndDriveLetters) {
  EXPECT_EQ(FolderPrefixOf("C:\\"), "C:\\");
  EXPECT_EQ(FolderPrefixOf("C:\\folder"), "C:\\folder\\");

  const auto chain = FolderChainOf("C:\\Users\\me");
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(chain[0].name, "C:\\");
  EXPECT_EQ(chain[0].path, "C:\\");
  EXPECT_EQ(chain[1].name, "Users");
  EXPECT_EQ(chain[1].path, "C:\\Users");
  EXPECT_EQ(chain[2].path, "C:\\Users\\me");
  EXPECT_EQ(FolderChainOf("D:\\").size(), 1u);

  EXPECT_EQ(DriveLetterOf("c:"), 'c');
  EXPECT_EQ(DriveLetterOf("e: [DVD]"), 'e');
  EXPECT_EQ(DriveLetterOf("F:\\x"), 'f');
  EXPECT_EQ(DriveLetterOf(""), 0);
  EXPECT_EQ(NotReadyText('e'), "E:\\ Is not accessible.\r\n\r\nThe device is not ready");
}

}  // namespace
}  // namespace marvesk::tools::explorer
