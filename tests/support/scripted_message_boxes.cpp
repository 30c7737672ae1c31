#include "support/scripted_message_boxes.h"

#include <gtest/gtest.h>

namespace marvesk::testing {

ScriptedMessageBoxes::~ScriptedMessageBoxes() {
  EXPECT_TRUE(answers_.empty()) << answers_.size() << " scripted answer(s) never asked for";
}

const ShownMessage& ScriptedMessageBoxes::Last() const {
  static const ShownMessage none{"<no message box was shown>", "", {}, {}};
  return shown_.empty() ? none : shown_.back();
}

platform::MessageAnswer ScriptedMessageBoxes::Show(std::string_view text, std::string_view title,
                                                   platform::MessageIcon icon, platform::MessageButtons buttons) {
  shown_.push_back({std::string(text), std::string(title), icon, buttons});
  if (answers_.empty()) {
    ADD_FAILURE() << "unscripted message box: \"" << text << "\" titled \"" << title << "\"";
    return platform::MessageAnswer::Cancel;
  }
  const auto answer = answers_.front();
  answers_.pop_front();
  return answer;
}

}  // namespace marvesk::testing
