#pragma once
// The platform's standard message box and the system beep.

#include <string_view>

namespace marvesk::platform {

enum class MessageIcon { None, Information, Warning, Stop, Question };
enum class MessageButtons { Ok, YesNo, OkCancel, RetryCancel };
enum class MessageAnswer { Ok, Cancel, Yes, No, Retry };

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;

  // Shows the box over the active window and waits for an answer. Line breaks in text are
  // carriage return and line feed.
  virtual MessageAnswer Show(std::string_view text, std::string_view title, MessageIcon icon,
                             MessageButtons buttons) = 0;

  virtual void Beep() = 0;
};

}  // namespace marvesk::platform
