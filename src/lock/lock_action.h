#pragma once
// Locking and unlocking: the write of the lock value, what its outcome tells the user, and the
// read-back of the value as every user may do it.

#include <functional>
#include <string>
#include <string_view>

#include "platform/elevation.h"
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

// The reason shown when the administrator's prompt was refused or dismissed.
inline constexpr std::string_view kConsentNotGiven = "The administrator's consent was not given.";

// What the user is told after the same change was asked of the administrator's run of this
// program (--lock, --unlock): its success, or why it did not happen.
LockReport ReportOf(LockAction action, const platform::ElevatedRun& run);

// The two steps a lock or unlock from the window may take. Each runs through the window's
// runner (beside its thread, under a busy cursor): the write, and the administrator's run.
enum class LockStep { Write, ElevatedRun };
using RunLockStep = std::function<void(LockStep step, const std::function<void()>& work)>;

struct LockOutcome {
  bool done = false;  // the state asked for is stored
  LockReport report;
};

// Writes the lock values; when that is refused for want of rights, asks the administrator's
// consent and has the same change made by the administrator's run of this program.
LockOutcome SwitchLock(platform::Registry& registry, platform::Elevation& elevation, platform::WindowHandle owner,
                       LockAction action, const RunLockStep& runStep);

}  // namespace marvesk::lock
