#include "tools/explorer/explorer_rules.h"

#include <charconv>
#include <cmath>

namespace marvesk::tools::explorer {
namespace {

constexpr float kKByte = 1024.0f;
constexpr float kMByte = 1048576.0f;

// |quotient| in units of 1/scale, rounded half away from zero on its exact binary value (so that
// 1.125 gives 113 hundredths, where printf would give 112). Only for |quotient| < 2^24, where the
// arithmetic below stays inside 64 bits.
std::uint64_t RoundedUnits(float quotient, std::uint64_t scale) {
  int exponent = 0;
  const float fraction = std::frexp(std::fabs(quotient), &exponent);
  const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 24));  // |q| = mantissa * 2^(exponent-24)
  const std::uint64_t scaled = mantissa * scale;
  const int shift = 24 - exponent;
  if (shift <= 0) return scaled << -shift;
  if (shift >= 63) return 0;
  return (scaled + (std::uint64_t{1} << (shift - 1))) >> shift;
}

// A whole number without leading zeros: empty for 0, as a "###" picture writes it.
std::string Digits(std::uint64_t value) { return value == 0 ? std::string() : std::to_string(value); }

// A float that is a whole number too large for RoundedUnits, in full.
std::string WholeDigits(float quotient) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(std::fabs(quotient)),
                                    std::chars_format::fixed, 0);
  return std::string(buffer, result.ptr);
}

}  // namespace

std::string ShortDecimal(float quotient, std::string_view decimalSeparator) {
  if (!std::isfinite(quotient)) return {};
  const std::string sign = quotient < 0 && std::fabs(quotient) >= 0.005f ? "-" : "";
  if (std::fabs(quotient) >= 16777216.0f) return sign + WholeDigits(quotient);  // whole already

  const std::uint64_t hundredths = RoundedUnits(quotient, 100);
  const std::uint64_t whole = RoundedUnits(quotient, 1);
  std::string twoDecimals = Digits(hundredths / 100);
  twoDecimals += decimalSeparator;
  if (const auto decimals = hundredths % 100; decimals != 0) {
    twoDecimals += static_cast<char>('0' + decimals / 10);
    if (decimals % 10 != 0) twoDecimals += static_cast<char>('0' + decimals % 10);
  }
  const std::string wholeWithSeparator = Digits(whole) + std::string(decimalSeparator);
  return sign + (twoDecimals == wholeWithSeparator ? Digits(whole) : twoDecimals);
}

std::string SizeText(std::uint64_t length, std::string_view decimalSeparator) {
  if (length < kFirstKBytesLength) return std::to_string(length) + " Bytes";
  const auto quotient = static_cast<float>(static_cast<double>(length) / (length < kFirstMBytesLength ? kKByte : kMByte));
  return ShortDecimal(quotient, decimalSeparator) + (length < kFirstMBytesLength ? " KBytes" : " MBytes");
}

std::string ExtensionOf(std::string_view name) {
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
}

std::string CapsOff(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out += c;
    }
  }
  return out;
}

std::string CapsOn(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string TypeText(std::string_view extText) {
  return extText.empty() ? std::string("File") : std::string(extText) + " File";
}

void SortsTally::Add(std::string_view name) {
  std::string sort = CapsOff(ExtensionOf(name));
  if (count_++ == 0) {
    firstSort_ = std::move(sort);
  } else if (oneSort_ && sort != firstSort_) {
    oneSort_ = false;
  }
}

std::string SortsTally::Caption() const {
  if (count_ == 0) return std::string(kNoFilesCaption);
  if (!oneSort_) return " Mulitple sort of files.";
  return " All of ''" + CapsOn(firstSort_) + "'' sort.";
}

std::string CountCaption(std::size_t count) { return " " + std::to_string(count) + " item(s) in directory."; }

std::string DirSizeCaption(double total, std::string_view decimalSeparator) {
  if (!(total >= static_cast<double>(kFirstKBytesLength))) {
    const auto bytes = total > 0 ? static_cast<std::uint64_t>(total) : 0;
    return " " + std::to_string(bytes) + " Bytes in directory";
  }
  const bool inKBytes = total < static_cast<double>(kFirstMBytesLength);
  const auto quotient = static_cast<float>(total / (inKBytes ? kKByte : kMByte));
  return " " + ShortDecimal(quotient, decimalSeparator) + (inKBytes ? " KBytes in directory" : " MBytes in directory");
}

}  // namespace marvesk::tools::explorer
