// The program's Windows resources (src/resources/marvesk.rc), compiled into this test as into
// the program, read back from the running executable.

#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

std::string OwnPath() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  return path;
}

std::string Manifest() {
  const HRSRC found = FindResourceA(nullptr, CREATEPROCESS_MANIFEST_RESOURCE_ID, RT_MANIFEST);
  if (found == nullptr) return {};
  const HGLOBAL loaded = LoadResource(nullptr, found);
  return {static_cast<const char*>(LockResource(loaded)), SizeofResource(nullptr, found)};
}

// The element of the manifest that names an assembly the program depends on.
std::string DependentAssembly(const std::string& manifest) {
  const auto start = manifest.find("<dependentAssembly>");
  const auto end = manifest.find("</dependentAssembly>");
  if (start == std::string::npos || end == std::string::npos) return {};
  return manifest.substr(start, end - start);
}

class VersionInformation {
 public:
  VersionInformation() {
    const std::string path = OwnPath();
    DWORD ignored = 0;
    data_.resize(GetFileVersionInfoSizeA(path.c_str(), &ignored));
    if (!data_.empty()) GetFileVersionInfoA(path.c_str(), 0, static_cast<DWORD>(data_.size()), data_.data());
  }
  bool Present() const { return !data_.empty(); }
  std::string Text(const char* name) const {
    void* value = nullptr;
    UINT length = 0;
    const std::string query = std::string("\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueA(data_.data(), query.c_str(), &value, &length) || length == 0) return {};
    return static_cast<const char*>(value);
  }
  VS_FIXEDFILEINFO Fixed() const {
    void* value = nullptr;
    UINT length = 0;
    VS_FIXEDFILEINFO fixed{};
    if (VerQueryValueA(data_.data(), "\\", &value, &length) && length >= sizeof fixed) fixed = *static_cast<VS_FIXEDFILEINFO*>(value);
    return fixed;
  }

 private:
  std::vector<char> data_;
};

TEST(ProgramResources, ManifestBindsCommonControlsSixAndAsksForNoExecutionLevel) {
  const std::string manifest = Manifest();
  ASSERT_FALSE(manifest.empty()) << "no RT_MANIFEST resource 1";
  const std::string dependency = DependentAssembly(manifest);
  EXPECT_NE(dependency.find("name=\"Microsoft.Windows.Common-Controls\""), std::string::npos) << manifest;
  EXPECT_NE(dependency.find("version=\"6.0.0.0\""), std::string::npos) << manifest;
  EXPECT_NE(dependency.find("publicKeyToken=\"6595b64144ccf1df\""), std::string::npos) << manifest;
  EXPECT_EQ(manifest.find("requestedExecutionLevel"), std::string::npos) << manifest;
}

// Version 6 lives in the side-by-side store, not beside the system's version 5.
TEST(ProgramResources, ManifestLoadsVersionSixOfTheCommonControls) {
  const HMODULE library = LoadLibraryA("comctl32.dll");
  ASSERT_NE(library, nullptr);
  char path[MAX_PATH] = {};
  GetModuleFileNameA(library, path, MAX_PATH);
  std::string loaded = path;
  for (char& c : loaded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_NE(loaded.find("microsoft.windows.common-controls_6595b64144ccf1df_6.0."), std::string::npos) << path;
}

TEST(ProgramResources, VersionInformationNamesMarveskSix) {
  const VersionInformation info;
  ASSERT_TRUE(info.Present());
  EXPECT_EQ(info.Text("ProductName"), "Marvesk");
  EXPECT_EQ(info.Text("ProductVersion"), "6.0");
  EXPECT_EQ(info.Text("FileVersion"), "6.0");
  const VS_FIXEDFILEINFO fixed = info.Fixed();
  EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed.dwProductVersionMS, 0x00060000u);
  EXPECT_EQ(fixed.dwFileVersionMS, 0x00060000u);
  EXPECT_EQ(fixed.dwFileType, static_cast<DWORD>(VFT_APP));
}

TEST(ProgramResources, IconComesInEverySizeTheShellShows) {
  for (int size : {16, 24, 32, 48, 64, 256}) {
    const HANDLE icon = LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(1), IMAGE_ICON, size, size, 0);
    ASSERT_NE(icon, nullptr) << size;
    ICONINFO parts{};
    ASSERT_TRUE(GetIconInfo(static_cast<HICON>(icon), &parts));
    BITMAP bitmap{};
    GetObjectA(parts.hbmColor, sizeof bitmap, &bitmap);
    EXPECT_EQ(bitmap.bmWidth, size);
    DeleteObject(parts.hbmColor);
    DeleteObject(parts.hbmMask);
    DestroyIcon(static_cast<HICON>(icon));
  }
}

}  // namespace
