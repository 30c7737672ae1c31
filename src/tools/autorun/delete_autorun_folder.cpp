#include "tools/autorun/delete_autorun_folder.h"

#include "platform/shell.h"

namespace marvesk::tools::autorun {
namespace {

using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageIcon;

bool IsDriveSelection(std::string_view selection) {
  if (selection.size() != 2 || selection[1] != ':') return false;
  const char letter = selection[0];
  return (letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z');
}

char LowerLetter(char letter) { return letter >= 'A' && letter <= 'Z' ? static_cast<char>(letter - 'A' + 'a') : letter; }

// Waits for the command to end, letting the caller's window live between short waits.
void WaitForEnd(platform::Commands& commands, platform::CommandHandle command, WaitFeedback& feedback) {
  while (!commands.WaitForEnd(command, kWaitSliceMs)) feedback.KeepResponsive();
  commands.Release(command);
  feedback.WaitOver();
}

}  // namespace

bool FolderExists(platform::Files& files, std::string_view path) {
  const auto attributes = files.GetAttributes(path);
  if (attributes == platform::kInvalidFileAttributes) return false;
  return (attributes & platform::kFileAttributeDirectory) != 0;
}

std::string TargetOf(std::string_view selectedDrive) {
  if (!IsDriveSelection(selectedDrive)) return {};
  return std::string(selectedDrive) + "\\autorun.inf";
}

std::string RemoveCommandOf(std::string_view selectedDrive) {
  if (!IsDriveSelection(selectedDrive)) return {};
  return "cmd /c rd /s /q \\\\.\\" + TargetOf(selectedDrive);
}

DeleteOutcome DeleteAutorunFolder(const DeleteServices& services, std::string_view selectedDrive,
                                  std::string_view volume, WaitFeedback& feedback) {
  const std::string target = TargetOf(selectedDrive);
  const auto onVolume = [&] {
    return services.drives.CheckVolume(LowerLetter(selectedDrive[0]), volume) == platform::kErrorSuccess;
  };
  const auto notFound = [&] {
    services.messageBoxes.Show(kNotFoundText, kAttentionTitle, MessageIcon::Stop, MessageButtons::Ok);
    return DeleteOutcome::NotFound;
  };
  if (target.empty() || !onVolume() || !FolderExists(services.files, target)) return notFound();
  if (services.messageBoxes.Show(kConfirmText, kConfirmTitle, MessageIcon::Question, MessageButtons::OkCancel) !=
      MessageAnswer::Ok) {
    return DeleteOutcome::Cancelled;
  }
  // The confirmation may have stood open while the volume went and another took its letter.
  if (!onVolume()) return notFound();

  platform::CommandHandle command = 0;
  if (services.commands.Start(RemoveCommandOf(selectedDrive), platform::kSwShowMinimized, command) ==
      platform::kErrorSuccess) {
    WaitForEnd(services.commands, command, feedback);
  }
  // Only the folder's absence says it went: a command that could not start, or left something
  // behind (a file in use), must not be reported as a success, nor the absence of the folder on
  // a volume that has taken the letter since.
  if (!onVolume() || FolderExists(services.files, target)) {
    services.messageBoxes.Show(kNotDeletedText, kAttentionTitle, MessageIcon::Stop, MessageButtons::Ok);
    return DeleteOutcome::NotDeleted;
  }
  services.messageBoxes.Show(kDeletedText, kDeletedTitle, MessageIcon::Information, MessageButtons::Ok);
  return DeleteOutcome::Deleted;
}

}  // namespace marvesk::tools::autorun
