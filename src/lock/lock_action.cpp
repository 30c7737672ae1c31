#include "lock/lock_action.h"

#include "lock/usb_lock.h"
#include "registry/mod_reg.h"

namespace marvesk::lock {

platform::Status WriteLockValue(platform::Registry& registry, LockAction action) {
  // Both drivers are written even when the first refuses: whatever can follow the user's choice does.
  platform::Status first = platform::kErrorSuccess;
  for (const std::string_view keyPath : {kLockKeyPath, kUasLockKeyPath}) {
    modReg::RegValue value = std::to_string(action == LockAction::Lock ? kLockedStart : kUnlockedStart);
    const platform::Status written =
        modReg::SetRegValueStatus(registry, kLockRoot, keyPath, kLockValueName, value, modReg::kTypeDword);
    if (first == platform::kErrorSuccess) first = written;
  }
  return first;
}

std::string ReadLockValueText(platform::Registry& registry) {
  return LockValueText(modReg::GetRegValueReadOnly(registry, kLockRoot, kLockKeyPath, kLockValueName));
}

LockReport ReportOf(LockAction action, platform::Status written) {
  const bool locking = action == LockAction::Lock;
  if (written == platform::kErrorSuccess) {
    return {locking ? " USB Port has been locked by Marvesk" : " USB Port has been unlocked by Marvesk",
            locking ? "Locked" : "Unlocked", platform::MessageIcon::Warning};
  }
  std::string text = locking ? "USB Port could not be locked." : "USB Port could not be unlocked.";
  text += "\r\n\r\n" + ReasonOf(written);
  return {text, "Attention", platform::MessageIcon::Stop};
}

std::string ReasonOf(platform::Status written) {
  if (written == platform::kErrorAccessDenied) return "Marvesk needs administrator rights to change it.";
  return "The system refused the change (error " + std::to_string(written) + ").";
}

}  // namespace marvesk::lock
