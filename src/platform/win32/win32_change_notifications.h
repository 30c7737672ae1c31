#pragma once
// Change notifications on Windows: RegNotifyChangeKeyValue on the keys that hold the state, all
// signalling one event. Each key is watched for its values, and its parent (or, while the key's
// path does not exist yet, its nearest existing ancestor) for the coming and going of keys, so
// that a key created or deleted after the start is seen too.

#include <string>
#include <string_view>
#include <vector>

#include "platform/change_notifications.h"
#include "platform/registry.h"

namespace marvesk::platform::win32 {

class Win32ChangeNotifications final : public ChangeNotifications {
 public:
  Win32ChangeNotifications(RegKey root, std::vector<std::string_view> keyPaths);
  ~Win32ChangeNotifications() override;
  Win32ChangeNotifications(const Win32ChangeNotifications&) = delete;
  Win32ChangeNotifications& operator=(const Win32ChangeNotifications&) = delete;

  WaitHandle Handle() const override;
  bool TakeChanges() override;
  int SafetyTickMs() const override { return blind_ ? kSafetyTickMs : 0; }

 private:
  void Rewatch();
  void CloseWatched();

  RegKey root_;
  std::vector<std::string> keyPaths_;
  void* event_ = nullptr;          // HANDLE
  std::vector<void*> watched_;     // HKEYs with a notification asked for
  bool blind_ = false;             // a key could not be watched: the safety tick covers it
};

}  // namespace marvesk::platform::win32
