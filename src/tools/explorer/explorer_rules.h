#pragma once
// The File Explorer's texts: a file's size and type, and the captions of the three status labels.
// Plain functions of names, lengths and the locale's decimal separator.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace marvesk::tools::explorer {

// Lengths from here on show in KBytes, and from kFirstMBytesLength on in MBytes, a little before
// the unit is reached so that ".98 KBytes" comes before "1004 Bytes" could.
inline constexpr std::uint64_t kFirstKBytesLength = 1004;
inline constexpr std::uint64_t kFirstMBytesLength = 1027604;

// Captions of a folder without files.
inline constexpr std::string_view kEmptyCountCaption = " 0 item(s) in directory.";
inline constexpr std::string_view kNoFilesCaption = " No files were found.";
inline constexpr std::string_view kEmptyDirSizeCaption = " 0 Bytes in directory.";

// Captions while a folder is being read.
inline constexpr std::string_view kCountingCaption = " Counting items...";
inline constexpr std::string_view kSortingCaption = " Determing sorts of files...";
inline constexpr std::string_view kSizingCaption = " Calculating directory size...";

// A quotient in its short decimal form: rounded to two decimals (halves away from zero, on the
// quotient's exact value), no leading zero, no grouping, no trailing zeros, and no separator
// when nothing follows it: 1.5, .98, 9.77, 100. Not finite: empty.
std::string ShortDecimal(float quotient, std::string_view decimalSeparator);

// "0 Bytes", "1003 Bytes", ".98 KBytes", "1003.52 KBytes", ".98 MBytes", "700 MBytes"...
// MBytes stay the largest unit.
std::string SizeText(std::uint64_t length, std::string_view decimalSeparator);

// What follows the last "." of a name, as written; empty without one.
std::string ExtensionOf(std::string_view name);

// Capitals A to Z made small, small letters and digits kept, anything else left out.
std::string CapsOff(std::string_view text);

// Small letters a to z made capitals, anything else kept.
std::string CapsOn(std::string_view text);

// The type column: "jpg File", or "File" without an extension.
std::string TypeText(std::string_view extText);

// Whether the files are all of one sort (one extension, without regard to the case of A to Z),
// fed one name at a time in list order.
class SortsTally {
 public:
  void Add(std::string_view name);
  // " All of ''TXT'' sort.", " Mulitple sort of files.", or, for no names, kNoFilesCaption.
  std::string Caption() const;

 private:
  std::size_t count_ = 0;
  std::string firstSort_;
  bool oneSort_ = true;
};

// The sorts caption of a list of names (anything whose elements read as a std::string_view).
template <typename Names>
std::string SortsCaption(const Names& names) {
  SortsTally tally;
  for (const auto& name : names) tally.Add(std::string_view(name));
  return tally.Caption();
}

// " 12 item(s) in directory."
std::string CountCaption(std::size_t count);

// The directory-size caption from the total of the lengths: " 500 Bytes in directory",
// " 1.5 KBytes in directory", " 3.2 MBytes in directory" (no final period).
std::string DirSizeCaption(double total, std::string_view decimalSeparator);

}  // namespace marvesk::tools::explorer
