#pragma once
// Form2, the About window: credits, version and release, the maker's address and web site, and
// the FAQ document beside the program.

#include <QDialog>

#include "ui/services.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace marvesk::about {

class Form2 final : public QDialog {
  Q_OBJECT

 public:
  explicit Form2(const ui::Services& services, QWidget* parent = nullptr);

 private:
  void BuildBanner();
  void BuildCredits();
  void BuildButtons();
  platform::WindowHandle Handle();

  void Command2_Click();
  void cmdVisitMe_Click();
  void link_Click(int index);
  void Command3_Click();
  void Command1_Click();

  ui::Services services_;

  QLabel* Label5[3] = {};
  QLabel* Image2 = nullptr;
  QLabel* Image1 = nullptr;
  QGroupBox* Frame1 = nullptr;
  QLabel* Label1[9] = {};  // indices 0 to 5, 7 and 8; 6 is the link
  QLabel* Label2[4] = {};
  QLabel* Label3 = nullptr;
  QLabel* Label4 = nullptr;
  QLabel* link = nullptr;
  QPushButton* Command2 = nullptr;
  QPushButton* cmdVisitMe = nullptr;
  QPushButton* Command3 = nullptr;
  QPushButton* Command1 = nullptr;
};

}  // namespace marvesk::about
