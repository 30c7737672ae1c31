#include "platform/win32/win32_console.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace marvesk::platform::win32 {
namespace {

// A pipe standing in for one of the standard handles for the length of a test.
class StandardPipe {
 public:
  explicit StandardPipe(DWORD which) : which_(which), saved_(GetStdHandle(which)) {
    CreatePipe(&read_, &write_, nullptr, 0);
    SetStdHandle(which_, which_ == STD_INPUT_HANDLE ? read_ : write_);
  }
  ~StandardPipe() {
    SetStdHandle(which_, saved_);
    CloseWriter();
    CloseHandle(read_);
  }
  StandardPipe(const StandardPipe&) = delete;
  StandardPipe& operator=(const StandardPipe&) = delete;

  void Write(const std::string& text) {
    DWORD written = 0;
    WriteFile(write_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  }
  void CloseWriter() {
    if (write_ != nullptr) CloseHandle(write_);
    write_ = nullptr;
  }
  // What has been written so far.
  std::string Written() {
    DWORD available = 0;
    PeekNamedPipe(read_, nullptr, 0, nullptr, &available, nullptr);
    std::string text(available, '\0');
    DWORD read = 0;
    if (available > 0) ReadFile(read_, text.data(), available, &read, nullptr);
    return text;
  }

 private:
  DWORD which_;
  HANDLE saved_;
  HANDLE read_ = nullptr;
  HANDLE write_ = nullptr;
};

TEST(Win32Console, SecretFromAPipeIsOneLineAtATimeWithoutAPrompt) {
  StandardPipe input(STD_INPUT_HANDLE);
  StandardPipe error(STD_ERROR_HANDLE);
  input.Write("s3cret \r\nnext\nlast");
  input.CloseWriter();
  Win32Console console;
  std::string secret = "held before";
  for (const char* line : {"s3cret ", "next", "last"}) {
    EXPECT_TRUE(console.ReadSecret("Password: ", secret));
    EXPECT_EQ(secret, line);
  }
  EXPECT_FALSE(console.ReadSecret("Password: ", secret)) << "input has ended";
  EXPECT_EQ(secret, "");
  EXPECT_EQ(error.Written(), "") << "no prompt where nobody types";
}

TEST(Win32Console, SayAndComplainWriteLinesToTheirOwnStreams) {
  StandardPipe output(STD_OUTPUT_HANDLE);
  StandardPipe error(STD_ERROR_HANDLE);
  Win32Console console;
  console.Say("Password changed.");
  console.Complain("The passwords differ.");
  EXPECT_EQ(output.Written(), "Password changed.\r\n");
  EXPECT_EQ(error.Written(), "The passwords differ.\r\n");
}

}  // namespace
}  // namespace marvesk::platform::win32
