// The program's Windows resources (src/resources/marvesk.rc), compiled into this test as into
// the program, read back from the running executable and, where the programs are built beside it
// (MARVESK_PROGRAM, MARVESK_CONSOLE_PROGRAM), from marvesk.exe and marvesk-cli.exe themselves.

#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include "about/maker_details.h"

namespace {

std::string OwnPath() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  return path;
}

// An executable whose resources are read: this test's own, or the program's loaded as data.
struct Executable {
  std::string path;
  HMODULE module = nullptr;
};

std::vector<std::string> ExecutableNames() {
  std::vector<std::string> names = {"ThisTest"};
#ifdef MARVESK_PROGRAM
  names.push_back("Program");
#endif
#ifdef MARVESK_CONSOLE_PROGRAM
  names.push_back("ConsoleTwin");
#endif
  return names;
}

Executable Open(const std::string& name) {
  if (name == "ThisTest") return {OwnPath(), GetModuleHandleA(nullptr)};
  std::string path;
#ifdef MARVESK_PROGRAM
  if (name == "Program") path = MARVESK_PROGRAM;
#endif
#ifdef MARVESK_CONSOLE_PROGRAM
  if (name == "ConsoleTwin") path = MARVESK_CONSOLE_PROGRAM;
#endif
  if (path.empty()) return {};
  return {path, LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)};
}

// The subsystem an executable file is marked for in its PE header (0 when it cannot be read).
WORD Subsystem(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  IMAGE_DOS_HEADER dos{};
  file.read(reinterpret_cast<char*>(&dos), sizeof dos);
  if (!file || dos.e_magic != IMAGE_DOS_SIGNATURE) return 0;
  IMAGE_NT_HEADERS64 nt{};
  file.seekg(dos.e_lfanew);
  file.read(reinterpret_cast<char*>(&nt), sizeof nt);
  if (!file || nt.Signature != IMAGE_NT_SIGNATURE) return 0;
  return nt.OptionalHeader.Subsystem;
}

std::string Manifest(HMODULE module) {
  const HRSRC found = FindResourceA(module, CREATEPROCESS_MANIFEST_RESOURCE_ID, RT_MANIFEST);
  if (found == nullptr) return {};
  const HGLOBAL loaded = LoadResource(module, found);
  return {static_cast<const char*>(LockResource(loaded)), SizeofResource(module, found)};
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
  explicit VersionInformation(const std::string& path) {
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

class ProgramResources : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    executable_ = Open(GetParam());
    ASSERT_NE(executable_.module, nullptr) << executable_.path;
  }
  Executable executable_;
};

INSTANTIATE_TEST_SUITE_P(Executables, ProgramResources, ::testing::ValuesIn(ExecutableNames()),
                         [](const auto& instance) { return instance.param; });

TEST_P(ProgramResources, ManifestBindsCommonControlsSixAndAsksForNoExecutionLevel) {
  const std::string manifest = Manifest(executable_.module);
  ASSERT_FALSE(manifest.empty()) << "no RT_MANIFEST resource 1";
  const std::string dependency = DependentAssembly(manifest);
  EXPECT_NE(dependency.find("name=\"Microsoft.Windows.Common-Controls\""), std::string::npos) << manifest;
  EXPECT_NE(dependency.find("version=\"6.0.0.0\""), std::string::npos) << manifest;
  EXPECT_NE(dependency.find("publicKeyToken=\"6595b64144ccf1df\""), std::string::npos) << manifest;
  EXPECT_EQ(manifest.find("requestedExecutionLevel"), std::string::npos) << manifest;
}

TEST_P(ProgramResources, ManifestNamesWindowsSevenToEleven) {
  const std::string manifest = Manifest(executable_.module);
  for (const char* id : {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
                         "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {
    EXPECT_NE(manifest.find(std::string("<supportedOS Id=\"") + id + "\"/>"), std::string::npos) << id << manifest;
  }
  const auto compatibility = manifest.find("<compatibility xmlns=\"urn:schemas-microsoft-com:compatibility.v1\">");
  EXPECT_NE(compatibility, std::string::npos) << manifest;
  EXPECT_LT(compatibility, manifest.find("<supportedOS")) << "the list lies in the compatibility section";
}

// Version 6 lives in the side-by-side store, not beside the system's version 5.
TEST(RunningProgramResources, ManifestLoadsVersionSixOfTheCommonControls) {
  const HMODULE library = LoadLibraryA("comctl32.dll");
  ASSERT_NE(library, nullptr);
  char path[MAX_PATH] = {};
  GetModuleFileNameA(library, path, MAX_PATH);
  std::string loaded = path;
  for (char& c : loaded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_NE(loaded.find("microsoft.windows.common-controls_6595b64144ccf1df_6.0."), std::string::npos) << path;
}

TEST_P(ProgramResources, VersionInformationNamesMarveskSix) {
  const VersionInformation info(executable_.path);
  ASSERT_TRUE(info.Present());
  EXPECT_EQ(info.Text("ProductName"), "Marvesk");
  EXPECT_EQ(info.Text("ProductVersion"), "6.0");
  EXPECT_EQ(info.Text("FileVersion"), "6.0");
  // The maker as the About window shows them, with the year of the release.
  const std::string maker(marvesk::about::kProgrammer);
  const std::string_view released = marvesk::about::kReleaseDate;
  EXPECT_EQ(info.Text("CompanyName"), maker);
  EXPECT_EQ(info.Text("LegalCopyright"), "Copyright (C) " + std::string(released.substr(released.size() - 4)) + " " + maker);
  const bool twin = GetParam() == "ConsoleTwin";
  EXPECT_EQ(info.Text("OriginalFilename"), twin ? "marvesk-cli.exe" : "marvesk.exe");
  EXPECT_EQ(info.Text("FileDescription"), twin ? "Marvesk command line" : "Marvesk");
  const VS_FIXEDFILEINFO fixed = info.Fixed();
  EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed.dwProductVersionMS, 0x00060000u);
  EXPECT_EQ(fixed.dwFileVersionMS, 0x00060000u);
  EXPECT_EQ(fixed.dwFileType, static_cast<DWORD>(VFT_APP));
}

// cmd waits for a console program and takes its exit status; the program itself opens no console.
TEST(ProgramSubsystems, TheTwinIsAConsoleProgramAndTheProgramAWindowedOne) {
#if defined(MARVESK_PROGRAM) && defined(MARVESK_CONSOLE_PROGRAM)
  EXPECT_EQ(Subsystem(MARVESK_PROGRAM), IMAGE_SUBSYSTEM_WINDOWS_GUI);
  EXPECT_EQ(Subsystem(MARVESK_CONSOLE_PROGRAM), IMAGE_SUBSYSTEM_WINDOWS_CUI);
#else
  GTEST_SKIP() << "the programs are not built beside this test";
#endif
}

TEST_P(ProgramResources, IconComesInEverySizeTheShellShows) {
  for (int size : {16, 24, 32, 48, 64, 256}) {
    const HANDLE icon = LoadImageA(executable_.module, MAKEINTRESOURCEA(1), IMAGE_ICON, size, size, 0);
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
