#pragma once
// The Autorun Killer's Delete: target, check, confirmation, start, wait, check, message. Plain
// C++ over the platform interfaces, so that it runs the same on fakes, on Linux and on Windows.

#include <string>
#include <string_view>

#include "platform/commands.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/message_boxes.h"

namespace marvesk::tools::autorun {

inline constexpr std::string_view kNotFoundText = "Autorun.inf folder not found";
inline constexpr std::string_view kAttentionTitle = "Attention";
inline constexpr std::string_view kConfirmText =
    "Are you sure you want to delete Autorun.inf folder?\r\n\r\n"
    "Attention : All Folders Autorun.inf and its contents will be deleted";
inline constexpr std::string_view kConfirmTitle = "Confirmation";
inline constexpr std::string_view kDeletedText = "Autorun.inf folder has been deleted";
inline constexpr std::string_view kDeletedTitle = "Information";
inline constexpr std::string_view kNotDeletedText = "Autorun.inf folder could not be deleted";

// How long one wait for the command lasts before the caller's window gets its turn again.
inline constexpr int kWaitSliceMs = 30;

// FolderExists: the path exists and is a folder.
bool FolderExists(platform::Files& files, std::string_view path);

// The folder to remove for the selected drive ("e:" -> "e:\autorun.inf"), and the command line
// that removes it ("cmd /c rd /s /q \\.\e:\autorun.inf"). Both are "" unless the selection is
// exactly a drive letter and its colon: nothing else may reach the command line.
std::string TargetOf(std::string_view selectedDrive);
std::string RemoveCommandOf(std::string_view selectedDrive);

// What the caller does while the flow waits for the command: keep its window painted and
// answering (with a busy cursor) between short waits, and end that once the wait is over.
class WaitFeedback {
 public:
  virtual ~WaitFeedback() = default;
  virtual void KeepResponsive() = 0;
  virtual void WaitOver() = 0;
};

class NoWaitFeedback final : public WaitFeedback {
 public:
  void KeepResponsive() override {}
  void WaitOver() override {}
};

struct DeleteServices {
  platform::Drives& drives;
  platform::Files& files;
  platform::Commands& commands;
  platform::MessageBoxes& messageBoxes;
};

enum class DeleteOutcome { NotFound, Cancelled, Deleted, NotDeleted };

// Delete, for the selected drive as the hidden label holds it, on the volume the drive list
// named when it was picked (volume: the entry's identity). No folder (or no drive, no medium, or
// another volume under the letter now) says "not found"; OK in the confirmation checks the
// volume again, starts the removal, waits for it to end, and says "deleted" only when the folder
// is gone, else "could not be deleted".
DeleteOutcome DeleteAutorunFolder(const DeleteServices& services, std::string_view selectedDrive,
                                  std::string_view volume, WaitFeedback& feedback);

}  // namespace marvesk::tools::autorun
