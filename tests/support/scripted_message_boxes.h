#pragma once
// Message boxes answered from a script. A box that comes without a scripted answer, or an answer
// that is never asked for, fails the test.

#include <deque>
#include <string>
#include <vector>

#include "platform/message_boxes.h"

namespace marvesk::testing {

struct ShownMessage {
  std::string text;
  std::string title;
  platform::MessageIcon icon = platform::MessageIcon::None;
  platform::MessageButtons buttons = platform::MessageButtons::Ok;
};

class ScriptedMessageBoxes final : public platform::MessageBoxes {
 public:
  ~ScriptedMessageBoxes() override;

  // The answer to the next box.
  void Answer(platform::MessageAnswer answer) { answers_.push_back(answer); }

  const std::vector<ShownMessage>& Shown() const { return shown_; }
  const ShownMessage& Last() const;
  int Beeps() const { return beeps_; }
  void Forget() { shown_.clear(); }

  platform::MessageAnswer Show(std::string_view text, std::string_view title, platform::MessageIcon icon,
                               platform::MessageButtons buttons) override;
  void Beep() override { ++beeps_; }

 private:
  std::deque<platform::MessageAnswer> answers_;
  std::vector<ShownMessage> shown_;
  int beeps_ = 0;
};

}  // namespace marvesk::testing
