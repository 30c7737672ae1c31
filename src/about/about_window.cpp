#include "about/about_window.h"

#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <functional>

#include "about/about_flows.h"
#include "about/maker_details.h"
#include "ui/app_icon.h"
#include "ui/dialog_keys.h"
#include "ui/look.h"

namespace marvesk::about {
namespace {

// A label that acts on a click, as a web link does.
class LinkLabel final : public QLabel {
 public:
  using QLabel::QLabel;
  std::function<void()> onClick;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick) onClick();
  }
};

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

void Name(QWidget* control, const char* name, int index = -1) {
  control->setObjectName(QString::fromLatin1(name));
  if (index >= 0) control->setProperty("index", index);
}

QLabel* MakeLabel(QWidget* parent, const char* name, int index, std::string_view text, const QFont& font,
                  QPoint place) {
  auto* label = new QLabel(Text(text), parent);
  Name(label, name, index);
  label->setFont(font);
  label->adjustSize();
  label->move(place);
  return label;
}

// The window in twips, and where its parts sit in pixels.
constexpr int kWidthTwips = 6300;
constexpr int kHeightTwips = 4830;
constexpr int kMargin = 10;
constexpr int kBannerTop = 8;
constexpr int kBannerHeight = 74;
constexpr QRect kFramePlace(kMargin, 90, 394, 150);
constexpr int kButtonTop = 250;
constexpr int kButtonWidth = 91;
constexpr int kButtonHeight = 32;

}  // namespace

Form2::Form2(const ui::Services& services, QWidget* parent) : QDialog(parent), services_(services) {
  setObjectName(QStringLiteral("Form2"));
  setWindowTitle(QStringLiteral("About Marvesk"));
  setModal(true);
  ui::MakeFixedWindow(this, kWidthTwips, kHeightTwips, ui::TitleButtons::CloseOnly);
  ui::KeepOpenOnEscape(this);
  BuildBanner();
  BuildCredits();
  BuildButtons();
  ui::UseHandCursor(this);
  link->setCursor(ui::HandCursor());
}

void Form2::BuildBanner() {
  // "Mar", the closed padlock, "ve", the open padlock, "sk": the name reads across the locks.
  static constexpr std::string_view kPieces[3] = {"Mar", "ve", "sk"};
  const QFont font = ui::MsSansSerif(18, true);
  for (int index = 0; index < 3; ++index) Label5[index] = MakeLabel(this, "Label5", index, kPieces[index], font, {});
  Image2 = new QLabel(this);
  Name(Image2, "Image2");
  Image2->setPixmap(ui::ClosedPadlock());
  Image2->resize(52, 72);
  Image1 = new QLabel(this);
  Name(Image1, "Image1");
  Image1->setPixmap(ui::OpenPadlock());
  Image1->resize(50, 73);

  constexpr int kGap = 4;
  QWidget* const row[] = {Label5[0], Image2, Label5[1], Image1, Label5[2]};
  int width = -kGap;
  for (const QWidget* part : row) width += part->width() + kGap;
  int x = (this->width() - width) / 2;
  for (QWidget* part : row) {
    part->move(x, kBannerTop + (kBannerHeight - part->height()) / 2);
    x += part->width() + kGap;
  }
}

void Form2::BuildCredits() {
  Frame1 = new QGroupBox(QStringLiteral("About"), this);
  Name(Frame1, "Frame1");
  Frame1->setFont(ui::MsSansSerif(9.75, true));
  Frame1->setGeometry(kFramePlace);

  const QFont font = ui::MsSansSerif(8.25, true);
  constexpr int kCaptionX = 16, kColonX = 120, kValueX = 134, kFirstRow = 28, kRowStep = 23;
  const auto row = [](int number) { return kFirstRow + number * kRowStep; };

  Label1[0] = MakeLabel(Frame1, "Label1", 0, "Programmer", font, {kCaptionX, row(0)});
  Label2[0] = MakeLabel(Frame1, "Label2", 0, ":", font, {kColonX, row(0)});
  Label3 = MakeLabel(Frame1, "Label3", -1, kProgrammer, font, {kValueX, row(0)});

  Label1[1] = MakeLabel(Frame1, "Label1", 1, "Tester", font, {kCaptionX, row(1)});
  Label4 = MakeLabel(Frame1, "Label4", -1, ":", font, {kColonX, row(1)});
  Label1[2] = MakeLabel(Frame1, "Label1", 2, kTester, font, {kValueX, row(1)});

  Label1[3] = MakeLabel(Frame1, "Label1", 3, "Version", font, {kCaptionX, row(2)});
  Label2[1] = MakeLabel(Frame1, "Label2", 1, ":", font, {kColonX, row(2)});
  Label1[4] = MakeLabel(Frame1, "Label1", 4, kVersion, font, {kValueX, row(2)});

  Label1[5] = MakeLabel(Frame1, "Label1", 5, "Official Web", font, {kCaptionX, row(3)});
  Label2[2] = MakeLabel(Frame1, "Label2", 2, ":", font, {kColonX, row(3)});
  auto* webLink = new LinkLabel(Text(kWebSite), Frame1);
  Name(webLink, "link", 6);
  webLink->setFont(font);
  QPalette blue = webLink->palette();
  blue.setColor(QPalette::WindowText, Qt::blue);
  webLink->setPalette(blue);
  webLink->setToolTip(QStringLiteral("Visit Me"));
  webLink->adjustSize();
  webLink->move(kValueX, row(3));
  webLink->onClick = [this] { link_Click(6); };
  link = webLink;

  Label1[7] = MakeLabel(Frame1, "Label1", 7, "Release", font, {kCaptionX, row(4)});
  Label2[3] = MakeLabel(Frame1, "Label2", 3, ":", font, {kColonX, row(4)});
  Label1[8] = MakeLabel(Frame1, "Label1", 8, kReleaseDate, font, {kValueX, row(4)});
}

void Form2::BuildButtons() {
  const auto place = [](int column) {
    return QRect(kMargin + column * (kButtonWidth + kMargin), kButtonTop, kButtonWidth, kButtonHeight);
  };
  Command2 = ui::MakePushButton(this, "Command2", "&Contact Me", "Contact Developer", place(0));
  cmdVisitMe = ui::MakePushButton(this, "cmdVisitMe", "&Visit Me", "Visit Our Site", place(1));
  Command3 = ui::MakePushButton(this, "Command3", "&F.A.Q", "Read F.A.Q", place(2));
  Command1 = ui::MakePushButton(this, "Command1", "&Close", "Close", place(3));

  setTabOrder(Command2, Command1);
  setTabOrder(Command1, cmdVisitMe);
  setTabOrder(cmdVisitMe, Command3);
  Command2->setFocus();

  connect(Command2, &QPushButton::clicked, this, &Form2::Command2_Click);
  connect(cmdVisitMe, &QPushButton::clicked, this, &Form2::cmdVisitMe_Click);
  connect(Command3, &QPushButton::clicked, this, &Form2::Command3_Click);
  connect(Command1, &QPushButton::clicked, this, &Form2::Command1_Click);
}

platform::WindowHandle Form2::Handle() { return static_cast<platform::WindowHandle>(winId()); }

void Form2::Command2_Click() { ContactMe(services_.messageBoxes); }

void Form2::cmdVisitMe_Click() { VisitMe(services_.messageBoxes, services_.shell, Handle()); }

void Form2::link_Click(int) { VisitMe(services_.messageBoxes, services_.shell, Handle()); }

void Form2::Command3_Click() { ReadFaq(services_.files, services_.shell, services_.messageBoxes, Handle()); }

void Form2::Command1_Click() { close(); }

}  // namespace marvesk::about
