#include "lock/lock_action.h"

#include "lock/usb_lock.h"
#include "registry/mod_reg.h"

namespace marvesk::lock {

namespace {

std::string CouldNot(LockAction action) {
  return action == LockAction::Lock ? "USB Port could not be locked." : "USB Port could not be unlocked.";
}

LockReport Refused(LockAction action, std::string_view reason) {
  return {CouldNot(action) + "\r\n\r\n" + std::string(reason), "Attention", platform::MessageIcon::Stop};
}

// The administrator's run tells its reasons one a line, after the same first line as ours.
std::string ReasonsSaid(LockAction action, std::string_view said) {
  std::string reasons;
  while (!said.empty()) {
    const auto end = said.find('\n');
    std::string_view line = said.substr(0, end);
    said = end == std::string_view::npos ? std::string_view{} : said.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line == CouldNot(action)) continue;
    if (!reasons.empty()) reasons += "\r\n";
    reasons += line;
  }
  return reasons;
}

}  // namespace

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
  return Refused(action, ReasonOf(written));
}

LockReport ReportOf(LockAction action, const platform::ElevatedRun& run) {
  using Outcome = platform::ElevatedRun::Outcome;
  switch (run.outcome) {
    case Outcome::NotOffered: return ReportOf(action, platform::kErrorAccessDenied);
    case Outcome::NotAvailable: return Refused(action, ReasonOf(platform::kErrorAccessDenied) + " " + run.reason);
    case Outcome::ConsentRefused: return Refused(action, kConsentNotGiven);
    case Outcome::Ran: break;
  }
  if (run.exitStatus == 0) return ReportOf(action, platform::kErrorSuccess);
  const std::string said = ReasonsSaid(action, run.reason);
  if (!said.empty()) return Refused(action, said);
  return Refused(action, "The change made with the administrator's rights failed (exit status " +
                             std::to_string(run.exitStatus) + ").");
}

LockOutcome SwitchLock(platform::Registry& registry, platform::Elevation& elevation, platform::WindowHandle owner,
                       LockAction action, const RunLockStep& runStep) {
  platform::Status written = platform::kErrorSuccess;
  runStep(LockStep::Write, [&] { written = WriteLockValue(registry, action); });
  if (written != platform::kErrorAccessDenied) return {written == platform::kErrorSuccess, ReportOf(action, written)};

  platform::ElevatedRun run;
  runStep(LockStep::ElevatedRun,
          [&] { run = elevation.RunOwnCommand(owner, action == LockAction::Lock ? "--lock" : "--unlock"); });
  const bool done = run.outcome == platform::ElevatedRun::Outcome::Ran && run.exitStatus == 0;
  return {done, ReportOf(action, run)};
}

std::string ReasonOf(platform::Status written) {
  if (written == platform::kErrorAccessDenied) return "Marvesk needs administrator rights to change it.";
  return "The system refused the change (error " + std::to_string(written) + ").";
}

}  // namespace marvesk::lock
