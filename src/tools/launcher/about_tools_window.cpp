#include "tools/launcher/about_tools_window.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "ui/dialog_keys.h"
#include "ui/look.h"

namespace marvesk::tools::launcher {
namespace {

struct ToolLine {
  const char* name;
  const char* description;
};

constexpr ToolLine kToolLines[] = {
    {"Autorun Killer", "For delete autorun folder"},
    {"Task Manager", "Views application running"},
    {"File Explorer", "Explore file"},
    {"Calculator", "Simple calculator"},
};

QLabel* MakeLabel(QWidget* parent, const char* name, int index, const char* text, QRect place) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(QString::fromLatin1(name));
  if (index >= 0) label->setProperty("index", index);
  label->setFont(ui::MsSansSerif(8.25));
  label->setGeometry(place);
  return label;
}

// Pixels inside the 4215 x 3120 twips window (a client area of 275 x 177).
constexpr QRect kGroupPlace(4, 0, 267, 134);
constexpr int kTextLeft = 10, kTextWidth = 247;
constexpr int kFirstRow = 56, kRowStep = 18, kRowHeight = 16;
constexpr int kNameWidth = 92, kColonWidth = 8;

}  // namespace

Form4::Form4(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Form4"));
  setWindowTitle(QStringLiteral("About Tools"));
  setModal(true);
  ui::MakeFixedWindow(this, 4215, 3120, ui::TitleButtons::CloseOnly);
  ui::KeepOpenOnEscape(this);

  Frame1 = new QGroupBox(QStringLiteral("Version 6.0"), this);
  Frame1->setObjectName(QStringLiteral("Frame1"));
  Frame1->setFont(ui::MsSansSerif(9.75, true));
  Frame1->setGeometry(kGroupPlace);

  Label1 = MakeLabel(Frame1, "Label1", -1, "&This tool is made to complement the features of Marvesk",
                     QRect(kTextLeft, 20, kTextWidth, 32));
  Label1->setWordWrap(true);

  for (int row = 0; row < 4; ++row) {
    const int top = kFirstRow + row * kRowStep;
    MakeLabel(Frame1, "toolName", row, kToolLines[row].name, QRect(kTextLeft, top, kNameWidth, kRowHeight));
    MakeLabel(Frame1, "toolSeparator", row, ":", QRect(kTextLeft + kNameWidth, top, kColonWidth, kRowHeight));
    const int descriptionLeft = kTextLeft + kNameWidth + kColonWidth + 4;
    MakeLabel(Frame1, "toolDescription", row, kToolLines[row].description,
              QRect(descriptionLeft, top, kTextLeft + kTextWidth - descriptionLeft, kRowHeight));
  }

  auto* button = new QPushButton(QStringLiteral("&Close"), this);
  button->setObjectName(QStringLiteral("Command1"));
  button->setToolTip(QStringLiteral("Close"));
  button->setFont(ui::MsSansSerif(8.25, true));
  button->setGeometry(kGroupPlace.left(), kGroupPlace.bottom() + 7, kGroupPlace.width(), 32);
  Command1 = button;
  // The label's access key moves the focus on, to the only control that takes it.
  Label1->setBuddy(Command1);
  ui::UseHandCursor(this);

  connect(Command1, &QPushButton::clicked, this, &Form4::Command1_Click);
}

void Form4::Command1_Click() { close(); }

}  // namespace marvesk::tools::launcher
