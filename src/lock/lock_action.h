#pragma once
// Locking and unlocking: the write of the lock value, what its outcome tells the user, and the
// read-back of the value as every user may do it.

#include <string>

#include "platform/message_boxes.h"
#include "platform/registry.h"
#include "platform/status.h"

namespace marvesk::lock {

enum class LockAction { Lock, Unlock };

// Writes Start = 4 (Lock) or 3 (Unlock) as a REG_DWORD under USBSTOR and under UASPStor,
// creating a key when it is missing. The registry's status: 0 only when both values are stored,
// else the first failure.
platform::Status WriteLockValue(platform::Registry& registry, LockAction action);

// The value as the status poll keeps it (LockValueText), read with a read-only mask.
std::string ReadLockValueText(platform::Registry& registry);

// What the user is told after a write: the message box's text, title and icon.
struct LockReport {
  std::string text;
  std::string title;
  platform::MessageIcon icon = platform::MessageIcon::None;
};

LockReport ReportOf(LockAction action, platform::Status written);

// Why a write failed, in one sentence: the missing rights, or the system's error code.
std::string ReasonOf(platform::Status written);

}  // namespace marvesk::lock
