#pragma once
// Form4, the About Tools page: the version and one line on each tool.

#include <QDialog>

class QGroupBox;
class QLabel;
class QPushButton;

namespace marvesk::tools::launcher {

class Form4 final : public QDialog {
  Q_OBJECT

 public:
  explicit Form4(QWidget* parent = nullptr);

 private:
  void Command1_Click();

  QGroupBox* Frame1 = nullptr;
  QLabel* Label1 = nullptr;
  QPushButton* Command1 = nullptr;
};

}  // namespace marvesk::tools::launcher
