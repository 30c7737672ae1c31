#pragma once
// Fakes of the platform interfaces the windows use, bundled so that a window test can hand a
// window its services in one line and look at what the window asked of each.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_registry.h"
#include "support/scripted_message_boxes.h"
#include "ui/services.h"

namespace marvesk::testing {

class FakeCommonControls final : public platform::CommonControls {
 public:
  bool InitCommonControlsEx(const platform::InitCommonControlsRecord& record) override {
    records.push_back(record);
    return true;
  }
  std::vector<platform::InitCommonControlsRecord> records;
};

struct ShellCall {
  platform::WindowHandle owner = 0;
  std::string verb, file, parameters, directory;
  int showCommand = 0;
};

class FakeShell final : public platform::Shell {
 public:
  std::intptr_t Execute(platform::WindowHandle owner, std::string_view verb, std::string_view file,
                        std::string_view parameters, std::string_view directory, int showCommand) override {
    calls.push_back({owner, std::string(verb), std::string(file), std::string(parameters), std::string(directory),
                     showCommand});
    return 33;
  }
  std::vector<ShellCall> calls;
};

// Files by path: attributes and facts as a test sets them.
class FakeFiles final : public platform::Files {
 public:
  struct Entry {
    std::uint32_t attributes = platform::kFileAttributeArchive;
    platform::FileFacts facts;
  };
  std::uint32_t GetAttributes(std::string_view path) override;
  platform::Status GetFacts(std::string_view path, platform::FileFacts& facts) override;
  platform::Status ListFolder(std::string_view folder, std::vector<platform::FolderEntry>& entries) override;
  std::string FindNormalFile(std::string_view path) override;
  std::string ProgramFolder() override { return programFolder; }

  std::map<std::string, Entry> entries;  // full path in drive form
  std::string programFolder = "C:\\Program Files\\Marvesk";
};

class FakeDrives final : public platform::Drives {
 public:
  std::vector<platform::DriveEntry> List() override { return drives; }
  std::string ProcessCurrentFolder() override { return currentFolder; }
  std::string CurrentFolderOf(char letter) override;
  platform::Status CheckReady(char letter) override;
  // The letter must still name the volume the entry was listed with: a test that puts another
  // volume under a letter changes the identity in drives.
  platform::Status CheckVolume(char letter, std::string_view identity) override;

  std::vector<platform::DriveEntry> drives{{'c', "c:", "C"}};
  std::string currentFolder = "C:\\";
  std::string notReady;  // letters whose medium is missing
};

// A process table as a test sets it. A process with no path cannot be opened for query; one
// that is not endable refuses to end; one whose start time differs from the one asked for, or
// whose unique number differs where the row has one, is another process that has taken over the
// identifier, and is not touched. Ended processes leave the table.
class FakeProcesses final : public platform::Processes {
 public:
  static constexpr std::uint64_t kStarted = 1000;
  struct Process {
    std::uint32_t id = 0;
    std::string name;
    std::optional<std::string> path;
    bool endable = true;
    std::optional<std::uint64_t> startTime = kStarted;
    std::optional<std::uint64_t> uniqueNumber = std::nullopt;  // none: the system gives none
    std::optional<platform::ProcessIdentity> Identity() const {
      if (!startTime) return std::nullopt;
      return platform::ProcessIdentity{*startTime, uniqueNumber};
    }
  };
  bool Snapshot(std::vector<platform::ProcessEntry>& entries) override {
    ++snapshots;
    entries.clear();
    if (snapshotFails) return false;
    for (const auto& process : processes) entries.push_back({process.id, process.name, process.Identity()});
    return true;
  }
  bool MainModulePath(std::uint32_t id, std::string& path) override {
    const auto* process = Of(id);
    if (process == nullptr || !process->path) return false;
    path = *process->path;
    return true;
  }
  platform::Status Terminate(std::uint32_t id, const platform::ProcessIdentity& identity, std::uint32_t exitCode) override {
    terminated.push_back({id, exitCode});
    const auto* process = Of(id);
    if (process == nullptr || process->startTime != identity.startTime ||
        (identity.uniqueNumber && process->uniqueNumber != identity.uniqueNumber)) {
      return platform::kErrorInvalidParameter;
    }
    if (!process->endable) return platform::kErrorAccessDenied;
    processes.erase(processes.begin() + (process - processes.data()));
    return platform::kErrorSuccess;
  }

  std::vector<Process> processes;
  bool snapshotFails = false;
  int snapshots = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> terminated;  // asked to end: identifier, exit code

 private:
  const Process* Of(std::uint32_t id) const {
    for (const auto& process : processes) {
      if (process.id == id) return &process;
    }
    return nullptr;
  }
};

struct CommandCall {
  std::string commandLine;
  int showCommand = 0;
};

// Command lines as a test sets them: every start is recorded; a start may fail; a started one
// runs for waitsBeforeEnd waits, then does what onEnd does and has ended.
class FakeCommands final : public platform::Commands {
 public:
  platform::Status Start(std::string_view commandLine, int showCommand, platform::CommandHandle& started) override {
    calls.push_back({std::string(commandLine), showCommand});
    started = 0;
    if (startStatus != platform::kErrorSuccess) return startStatus;
    started = calls.size();
    waitsLeft_ = waitsBeforeEnd;
    return platform::kErrorSuccess;
  }
  bool WaitForEnd(platform::CommandHandle started, int) override {
    ++waits;
    if (started != calls.size() || ended_ == started) return true;
    if (waitsLeft_ > 0) {
      --waitsLeft_;
      return false;
    }
    ended_ = started;
    if (onEnd) onEnd(calls.back().commandLine);
    return true;
  }
  void Release(platform::CommandHandle started) override { released.push_back(started); }

  platform::Status startStatus = platform::kErrorSuccess;
  int waitsBeforeEnd = 0;
  std::function<void(const std::string& commandLine)> onEnd;
  std::vector<CommandCall> calls;
  int waits = 0;
  std::vector<platform::CommandHandle> released;

 private:
  int waitsLeft_ = 0;
  platform::CommandHandle ended_ = 0;
};

// The administrator's run as a test sets it: what it answers, and what it does meanwhile (on
// the thread that asked). Until told otherwise it is not offered, as for a sandbox.
class FakeElevation final : public platform::Elevation {
 public:
  platform::ElevatedRun RunOwnCommand(platform::WindowHandle, std::string_view option) override {
    options.emplace_back(option);
    if (meanwhile) meanwhile();
    return answer;
  }
  platform::ElevatedRun answer;
  std::function<void()> meanwhile;
  std::vector<std::string> options;  // each run's option
};

struct FakePlatform {
  FakeRegistry registry;
  ScriptedMessageBoxes messageBoxes;
  FakeCommonControls commonControls;
  FakeFiles files;
  FakeDrives drives;
  FakeShell shell;
  FakeProcesses processes;
  FakeCommands commands;
  FakeElevation elevation;

  ui::Services Services() {
    return {registry, messageBoxes, commonControls, files, drives, shell, processes, commands, elevation};
  }
};

}  // namespace marvesk::testing
