#include "tools/launcher/tools_window.h"

#include <QGroupBox>
#include <QPushButton>

#include "tools/launcher/about_tools_window.h"
#include "tools/launcher/tool_windows.h"
#include "ui/dialog_keys.h"
#include "ui/look.h"

namespace marvesk::tools::launcher {
namespace {

// Pixels inside the 4215 x 2400 twips window (a client area of 275 x 129).
constexpr QRect kGroupPlace(4, 0, 267, 86);
constexpr int kButtonWidth = 123, kButtonHeight = 28;
constexpr int kLeft = 8, kRight = 136, kTopRow = 20, kBottomRow = 52;
constexpr int kLowerTop = 92, kLowerHeight = 32;

}  // namespace

Form3::Form3(ToolWindows& tools, QWidget* parent) : QDialog(parent), tools_(tools) {
  setObjectName(QStringLiteral("Form3"));
  setWindowTitle(QStringLiteral("Tools"));
  setModal(true);
  ui::MakeFixedWindow(this, 4215, 2400, ui::TitleButtons::CloseOnly);
  ui::KeepOpenOnEscape(this);

  Frame1 = new QGroupBox(QStringLiteral("Tools"), this);
  Frame1->setObjectName(QStringLiteral("Frame1"));
  Frame1->setFont(ui::MsSansSerif(9.75, true));
  Frame1->setGeometry(kGroupPlace);

  Command2 = ui::MakePushButton(Frame1, "Command2", "&Autorun Killer", "Delete Autorun.inf Folder",
                        QRect(kLeft, kTopRow, kButtonWidth, kButtonHeight));
  Command3 = ui::MakePushButton(Frame1, "Command3", "&Task Manager", "Task Manager",
                        QRect(kRight, kTopRow, kButtonWidth, kButtonHeight));
  Command5 = ui::MakePushButton(Frame1, "Command5", "&Calculator", "Classic Calculator",
                        QRect(kLeft, kBottomRow, kButtonWidth, kButtonHeight));
  Command1 = ui::MakePushButton(Frame1, "Command1", "&File Explorer", "File Explorer",
                        QRect(kRight, kBottomRow, kButtonWidth, kButtonHeight));
  Command4 = ui::MakePushButton(this, "Command4", "&About", "About",
                        QRect(kGroupPlace.left(), kLowerTop, kButtonWidth + 4, kLowerHeight));
  Command9 = ui::MakePushButton(this, "Command9", "&Close", "Close",
                        QRect(kGroupPlace.right() - kButtonWidth - 3, kLowerTop, kButtonWidth + 4, kLowerHeight));

  setTabOrder(Command2, Command3);
  setTabOrder(Command3, Command5);
  setTabOrder(Command5, Command1);
  setTabOrder(Command1, Command4);
  setTabOrder(Command4, Command9);
  ui::UseHandCursor(this);

  connect(Command2, &QPushButton::clicked, this, &Form3::Command2_Click);
  connect(Command3, &QPushButton::clicked, this, &Form3::Command3_Click);
  connect(Command5, &QPushButton::clicked, this, &Form3::Command5_Click);
  connect(Command1, &QPushButton::clicked, this, &Form3::Command1_Click);
  connect(Command4, &QPushButton::clicked, this, &Form3::Command4_Click);
  connect(Command9, &QPushButton::clicked, this, &Form3::Command9_Click);
}

void Form3::Command2_Click() { tools_.OpenAutorunKiller(); }

void Form3::Command3_Click() { tools_.OpenTaskManager(); }

void Form3::Command5_Click() { tools_.OpenCalculator(); }

void Form3::Command1_Click() { tools_.OpenFileExplorer(); }

void Form3::Command4_Click() {
  // A fresh page at every opening.
  Form4 aboutTools;
  aboutTools.exec();
}

void Form3::Command9_Click() { close(); }

}  // namespace marvesk::tools::launcher
