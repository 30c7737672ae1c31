#pragma once
// Form3, the Tools window: opens each companion tool and the About Tools page, each modally.

#include <QDialog>

class QGroupBox;
class QPushButton;

namespace marvesk::tools::launcher {

class ToolWindows;

class Form3 final : public QDialog {
  Q_OBJECT

 public:
  explicit Form3(ToolWindows& tools, QWidget* parent = nullptr);

 private:
  void Command2_Click();
  void Command3_Click();
  void Command5_Click();
  void Command1_Click();
  void Command4_Click();
  void Command9_Click();

  ToolWindows& tools_;

  QGroupBox* Frame1 = nullptr;
  QPushButton* Command2 = nullptr;
  QPushButton* Command3 = nullptr;
  QPushButton* Command5 = nullptr;
  QPushButton* Command1 = nullptr;
  QPushButton* Command4 = nullptr;
  QPushButton* Command9 = nullptr;
};

}  // namespace marvesk::tools::launcher
