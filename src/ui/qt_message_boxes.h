#pragma once
// The standard message box, shown with Qt over the active window.

#include "platform/message_boxes.h"

namespace marvesk::ui {

class QtMessageBoxes final : public platform::MessageBoxes {
 public:
  platform::MessageAnswer Show(std::string_view text, std::string_view title, platform::MessageIcon icon,
                               platform::MessageButtons buttons) override;
  void Beep() override;
};

}  // namespace marvesk::ui
