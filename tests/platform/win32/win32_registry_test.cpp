// What only Windows' own registry shows: where the interface's roots lead, and that text is
// stored in the system's code page.

#include "platform/win32/win32_registry.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/ansi_text.h"

namespace marvesk::platform::win32 {
namespace {

std::string UniquePath(const char* under) {
  static int counter = 0;
  return std::string(under) + "MarveskRoot-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
}

TEST(Win32Registry, RootsAreWindowsOwnPredefinedKeys) {
  Win32Registry registry;
  const struct {
    RegKey root;
    HKEY windows;
    const char* under;
  } roots[] = {
      {kHkeyClassesRoot, HKEY_CLASSES_ROOT, ""},
      {kHkeyCurrentUser, HKEY_CURRENT_USER, "Software\\"},
      {kHkeyLocalMachine, HKEY_LOCAL_MACHINE, "Software\\"},
      {kHkeyUsers, HKEY_USERS, ".DEFAULT\\Software\\"},
  };
  std::string refused;
  for (const auto& [root, windows, under] : roots) {
    const std::string path = UniquePath(under);
    HKEY written = nullptr;
    const LONG made = RegCreateKeyExA(windows, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &written, nullptr);
    if (made == ERROR_ACCESS_DENIED) {  // a standard user on Windows (Wine runs every program elevated)
      refused += " " + path;
      continue;
    }
    ASSERT_EQ(made, ERROR_SUCCESS) << path;
    const DWORD number = 0x0A0B0C0D;
    RegSetValueExA(written, "Start", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    RegCloseKey(written);

    RegKey key = 0;
    ASSERT_EQ(registry.OpenKey(root, path, kKeyRead, key), kErrorSuccess) << path;
    DWORD read = 0;
    std::uint32_t size = sizeof read;
    EXPECT_EQ(registry.QueryValue(key, "Start", nullptr, reinterpret_cast<std::uint8_t*>(&read), &size), 0);
    EXPECT_EQ(read, number) << path;
    registry.CloseKey(key);
    RegDeleteKeyA(windows, path.c_str());
  }
  if (!refused.empty()) GTEST_SKIP() << "only an administrator may write" << refused;
}

TEST(Win32Registry, RootOpenedWithAnEmptyPathIsTheRootItself) {
  Win32Registry registry;
  RegKey key = 0;
  ASSERT_EQ(registry.OpenKey(kHkeyCurrentUser, "", kKeyRead, key), kErrorSuccess);
  EXPECT_EQ(key, kHkeyCurrentUser);
  EXPECT_EQ(registry.CloseKey(key), kErrorSuccess);
}

TEST(Win32Registry, TextIsStoredInTheSystemCodePage) {
  if (FromAnsi(ToAnsi("Größe Zürich")) != "Größe Zürich") GTEST_SKIP() << "the code page lacks these letters";
  Win32Registry registry;
  const std::string path = UniquePath("Software\\");
  RegKey key = 0;
  ASSERT_EQ(registry.CreateKey(kHkeyCurrentUser, path, 0x3F, key), kErrorSuccess);
  const std::string text = "Größe";
  ASSERT_EQ(registry.SetValue(key, "Zürich", kRegSz, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}),
            kErrorSuccess);

  // Read back through the wide entry point, which knows nothing of our conversion.
  wchar_t wide[16] = {};
  DWORD size = sizeof wide;
  DWORD type = 0;
  ASSERT_EQ(RegQueryValueExW(reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(key)), L"Z\u00FCrich", nullptr, &type,
                             reinterpret_cast<BYTE*>(wide), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(wide), L"Gr\u00F6\u00DFe");
  EXPECT_EQ(size, 6 * sizeof(wchar_t));

  // And the other way: a wide write reads back as UTF-8.
  const wchar_t written[] = L"\u00E9t\u00E9";
  ASSERT_EQ(RegSetValueExW(reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(key)), L"Saison", 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(written), sizeof written),
            ERROR_SUCCESS);
  std::uint8_t utf8[16] = {};
  std::uint32_t count = sizeof utf8;
  ASSERT_EQ(registry.QueryValue(key, "Saison", nullptr, utf8, &count), kErrorSuccess);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(utf8), count), std::string("été") + '\0');
  registry.CloseKey(key);
  RegDeleteTreeA(HKEY_CURRENT_USER, path.c_str());
  RegDeleteKeyA(HKEY_CURRENT_USER, path.c_str());
}

}  // namespace
}  // namespace marvesk::platform::win32
