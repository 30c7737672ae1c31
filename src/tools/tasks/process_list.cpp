#include "tools/tasks/process_list.h"

#include <charconv>

namespace marvesk::tools::tasks {
namespace {

bool BeginsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

std::string ShownPath(std::string modulePath) {
  if (BeginsWith(modulePath, "\\??\\") || BeginsWith(modulePath, "\\SystemRoot\\")) return {};
  return modulePath;
}

std::string PathByPID(platform::Processes& processes, std::int32_t processId) {
  std::string path;
  if (!processes.MainModulePath(static_cast<std::uint32_t>(processId), path)) return {};
  return ShownPath(std::move(path));
}

std::vector<ProcessRow> LoadProcessRows(platform::Processes& processes) {
  std::vector<platform::ProcessEntry> entries;
  std::vector<ProcessRow> rows;
  if (!processes.Snapshot(entries)) return rows;
  rows.reserve(entries.size());
  for (auto& entry : entries) {
    std::string path = PathByPID(processes, static_cast<std::int32_t>(entry.processId));
    rows.push_back({std::move(entry.exeFile), std::to_string(entry.processId),
                    path.empty() ? std::string(kProtectedPath) : std::move(path), entry.identity});
  }
  return rows;
}

std::optional<std::uint32_t> ProcessIdOf(std::string_view text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool EndTask(platform::Processes& processes, std::string_view processIdText,
             const std::optional<platform::ProcessIdentity>& identity) {
  const auto processId = ProcessIdOf(processIdText);
  return processId && identity && processes.Terminate(*processId, *identity, 0) == platform::kErrorSuccess;
}

}  // namespace marvesk::tools::tasks
