#include "platform/win32/win32_change_notifications.h"

#include <windows.h>

#include <algorithm>
#include <cctype>

namespace marvesk::platform::win32 {
namespace {

HKEY RootHkey(RegKey root) {
  return reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(static_cast<ULONG>(root))));
}

std::string ParentPath(const std::string& path) {
  const auto cut = path.find_last_of('\\');
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

std::string Folded(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

Win32ChangeNotifications::Win32ChangeNotifications(RegKey root, std::vector<std::string_view> keyPaths)
    : root_(root) {
  for (const auto path : keyPaths) keyPaths_.emplace_back(path);
  // Manual reset: it stays signalled until the change has been taken.
  event_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (event_ == nullptr) {
    blind_ = true;
    return;
  }
  Rewatch();
}

Win32ChangeNotifications::~Win32ChangeNotifications() {
  CloseWatched();
  if (event_ != nullptr) CloseHandle(event_);
}

WaitHandle Win32ChangeNotifications::Handle() const {
  return event_ == nullptr ? kNoWaitHandle : reinterpret_cast<WaitHandle>(event_);
}

void Win32ChangeNotifications::CloseWatched() {
  for (void* key : watched_) RegCloseKey(static_cast<HKEY>(key));
  watched_.clear();
}

void Win32ChangeNotifications::Rewatch() {
  // A notification is good for one change. The keys are opened anew, which also ends what was
  // asked on the old handles (closing them signals the event, so it is reset after).
  CloseWatched();
  ResetEvent(event_);
  bool blind = false;
  const auto watch = [&](const std::string& path, DWORD filter) {
    HKEY key = nullptr;
    const LONG opened = RegOpenKeyExA(RootHkey(root_), path.c_str(), 0, KEY_NOTIFY, &key);
    if (opened != ERROR_SUCCESS) return opened;
    watched_.push_back(key);
    if (RegNotifyChangeKeyValue(key, FALSE, filter, static_cast<HANDLE>(event_), TRUE) != ERROR_SUCCESS) blind = true;
    return opened;
  };
  std::vector<std::string> ancestorsWatched;
  for (const auto& path : keyPaths_) {
    const LONG opened = watch(path, REG_NOTIFY_CHANGE_LAST_SET);
    if (opened != ERROR_SUCCESS && opened != ERROR_FILE_NOT_FOUND) blind = true;
    // The key's coming and going shows in its parent, or in the nearest ancestor that exists.
    for (std::string ancestor = ParentPath(path);; ancestor = ParentPath(ancestor)) {
      if (std::find(ancestorsWatched.begin(), ancestorsWatched.end(), Folded(ancestor)) != ancestorsWatched.end()) break;
      if (ancestor.empty()) {
        // The root itself: a predefined handle, never closed.
        if (RegNotifyChangeKeyValue(RootHkey(root_), FALSE, REG_NOTIFY_CHANGE_NAME, static_cast<HANDLE>(event_),
                                    TRUE) != ERROR_SUCCESS) {
          blind = true;
        }
        ancestorsWatched.push_back(ancestor);
        break;
      }
      const LONG found = watch(ancestor, REG_NOTIFY_CHANGE_NAME);
      if (found == ERROR_SUCCESS) {
        ancestorsWatched.push_back(Folded(ancestor));
        break;
      }
      if (found != ERROR_FILE_NOT_FOUND) {
        blind = true;
        break;
      }
    }
  }
  blind_ = blind;
}

bool Win32ChangeNotifications::TakeChanges() {
  if (event_ == nullptr) return true;  // nothing tells: every look may find a change
  const bool changed = WaitForSingleObject(static_cast<HANDLE>(event_), 0) == WAIT_OBJECT_0;
  if (changed || blind_) Rewatch();
  return changed;
}

}  // namespace marvesk::platform::win32
