#pragma once
// What the Task Manager shows and does, apart from its window: the rows of a process snapshot,
// the path rule of PathByPID, and ending the process a row was made for.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/processes.h"

namespace marvesk::tools::tasks {

// Shown in the "Path" column when no path can be had.
inline constexpr std::string_view kProtectedPath = "[Protected]";

// The path as shown: empty when it is in one of the native forms in which Windows reports some
// system processes' programs ("\??\..." and "\SystemRoot\...", with case).
std::string ShownPath(std::string modulePath);

// The full path of the process's program, or empty when it cannot be had or is not shown.
std::string PathByPID(platform::Processes& processes, std::int32_t processId);

// A row of the list: sub-items 1 to 3 (the row's main text is always empty), and the identity
// that, with the identifier, names the one process the row was made for.
struct ProcessRow {
  std::string name;
  std::string processId;  // decimal
  std::string path;       // or "[Protected]"
  std::optional<platform::ProcessIdentity> identity = std::nullopt;

  friend bool operator==(const ProcessRow&, const ProcessRow&) = default;
};

// One row per process of a fresh snapshot, in the order the snapshot delivers them; none when
// no snapshot can be taken.
std::vector<ProcessRow> LoadProcessRows(platform::Processes& processes);

// The identifier a row's "PID" text holds.
std::optional<std::uint32_t> ProcessIdOf(std::string_view text);

// End Task: ends the process the row was made for, with exit code 0, and no other: not one that
// has taken over its identifier since. False when the text holds no identifier, the row's
// process has gone (or its identity was never known) or it could not be ended; nothing is
// reported either way.
bool EndTask(platform::Processes& processes, std::string_view processIdText,
             const std::optional<platform::ProcessIdentity>& identity);

}  // namespace marvesk::tools::tasks
