#include "tools/calculator/calculator_window.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QWindow>

#include "ui/modvista.h"
#include "tools/calculator/virtual_keys.h"
#include "ui/dialog_keys.h"
#include "ui/look.h"

namespace marvesk::tools::calculator {
namespace {

constexpr int kClientWidth = ui::Twips(5415) - ui::kFrameWidth;
constexpr int kNarrow = ui::Twips(675);  // columns 1 to 3
constexpr int kWide = ui::Twips(1035);   // columns 4 and 5
constexpr int kRowHeight = ui::Twips(375);
constexpr int kTopRowHeight = ui::Twips(495);
constexpr int kGapX = 10;
constexpr int kGapY = 3;
constexpr int kPadding = 4;  // between an outline and the buttons inside it
constexpr int kKeypadWidth = 3 * kNarrow + 2 * kWide + 4 * kGapX;
constexpr int kKeypadLeft = (kClientWidth - kKeypadWidth) / 2;
constexpr int kBandLeft = kKeypadLeft - kPadding - 2;  // display, outlines and Close
constexpr int kBandWidth = kClientWidth - 2 * kBandLeft;

// From the top: the display, Shape1 around row 1, Shape2 around rows 2 to 5, Close.
constexpr int kBandGap = 4;
constexpr int kDisplayTop = 6;
constexpr int kDisplayHeight = 28;
constexpr int kTopRowY = kDisplayTop + kDisplayHeight + kBandGap + 2 + kPadding;
constexpr int kRowsY = kTopRowY + kTopRowHeight + kPadding + kBandGap + kPadding;
constexpr int kRowsHeight = 4 * kRowHeight + 3 * kGapY;
constexpr int kCloseTop = kRowsY + kRowsHeight + kPadding + kBandGap;
constexpr int kCloseHeight = 23;

int ColumnX(int column) {
  if (column <= 4) return kKeypadLeft + (column - 1) * (kNarrow + kGapX);
  return ColumnX(4) + kWide + kGapX;
}

QRect PlaceOf(const KeypadButton& button) {
  if (button.row == 1) {
    const int leftSpan = 3 * kNarrow + 2 * kGapX;  // CE and C share columns 1 to 3
    const int half = (leftSpan - kGapX) / 2;
    if (button.column == 1) return {kKeypadLeft, kTopRowY, half, kTopRowHeight};
    if (button.column == 2) return {kKeypadLeft + half + kGapX, kTopRowY, leftSpan - half - kGapX, kTopRowHeight};
    return {ColumnX(4), kTopRowY, 2 * kWide + kGapX, kTopRowHeight};
  }
  const int y = kRowsY + (button.row - 2) * (kRowHeight + kGapY);
  return {ColumnX(button.column), y, button.column <= 3 ? kNarrow : kWide, kRowHeight};
}

// A number wider than the display shows its end, where typing goes on, with its start elided,
// and stays inside the border.
class DisplayLabel final : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    drawFrame(&painter);
    const QRect inside = contentsRect().adjusted(indent(), 0, -indent(), 0);
    painter.setClipRect(contentsRect());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(inside, static_cast<int>(alignment()), fontMetrics().elidedText(text(), Qt::ElideLeft, inside.width()));
  }
};

QString FromView(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

frmCalculator::frmCalculator(const ui::Services& services, QWidget* parent) : QDialog(parent), services_(services) {
  modvista::InitCommonControlsLib(services_.commonControls);
  BuildControls();
}

void frmCalculator::BuildControls() {
  setObjectName(QStringLiteral("frmCalculator"));
  setWindowTitle(QStringLiteral("Calculator"));
  ui::MakeFixedWindow(this, 5415, 3960, ui::TitleButtons::CloseOnly);
  ui::KeepOpenOnEscape(this);  // Escape is the C key here

  lblDisplay = new DisplayLabel(QStringLiteral("0."), this);
  lblDisplay->setObjectName(QStringLiteral("lblDisplay"));
  lblDisplay->setTextFormat(Qt::PlainText);
  lblDisplay->setFont(ui::Arial(14.25, true));
  lblDisplay->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lblDisplay->setFrameStyle(QFrame::Box | QFrame::Plain);
  lblDisplay->setLineWidth(1);
  lblDisplay->setIndent(4);
  QPalette display = lblDisplay->palette();
  display.setColor(QPalette::Window, Qt::black);
  display.setColor(QPalette::WindowText, QColor(128, 128, 255));
  lblDisplay->setPalette(display);
  lblDisplay->setAutoFillBackground(true);
  lblDisplay->setGeometry(kBandLeft, kDisplayTop, kBandWidth, kDisplayHeight);

  for (int index = 0; index < kKeypadButtons; ++index) {
    const KeypadButton& key = kKeypad[static_cast<std::size_t>(index)];
    auto* button = new QPushButton(FromView(key.caption), this);
    button->setObjectName(QStringLiteral("cmdCalc"));
    button->setProperty("index", index);
    button->setFont(ui::Arial(key.points, true));
    button->setGeometry(PlaceOf(key));
    connect(button, &QPushButton::clicked, this, [this, index] { cmdCalc_Click(index); });
    cmdCalc[static_cast<std::size_t>(index)] = button;
  }

  Shape1 = ui::MakeOutline(this, "Shape1",
                           QRect(kBandLeft, kTopRowY - kPadding, kBandWidth, kTopRowHeight + 2 * kPadding));
  Shape2 = ui::MakeOutline(this, "Shape2", QRect(kBandLeft, kRowsY - kPadding, kBandWidth, kRowsHeight + 2 * kPadding));

  cs = new QPushButton(QStringLiteral("&Close"), this);
  cs->setObjectName(QStringLiteral("cs"));
  cs->setToolTip(QStringLiteral("Close"));
  cs->setFont(ui::MsSansSerif(9.75, true));
  cs->setGeometry(kBandLeft, kCloseTop, kBandWidth, kCloseHeight);
  connect(cs, &QPushButton::clicked, this, &frmCalculator::cs_Click);

  ui::UseHandCursor(this);
}

void frmCalculator::ShowModal() {
  Load();
  exec();
}

// Each opening starts from the design-time display and focus; the engine goes on as it was.
void frmCalculator::Load() {
  lblDisplay->setText(QStringLiteral("0."));
  cmdCalc[0]->setFocus();
}

void frmCalculator::cmdCalc_Click(int Index) {
  const std::string caption = cmdCalc[static_cast<std::size_t>(Index)]->text().toStdString();
  if (engine_.Press(caption)) services_.messageBoxes.Beep();
  lblDisplay->setText(QString::fromStdString(engine_.DisplayText()));
}

void frmCalculator::Form_KeyDown(int KeyCode) {
  if (const auto index = KeyDownButton(KeyCode)) PressFromKeyboard(*index);
}

void frmCalculator::Form_KeyPress(char32_t KeyAscii) {
  if (const auto index = KeyPressButton(KeyAscii)) PressFromKeyboard(*index);
}

void frmCalculator::PressFromKeyboard(int Index) {
  QPushButton* button = cmdCalc[static_cast<std::size_t>(Index)];
  button->setFocus(Qt::ShortcutFocusReason);
  button->click();
}

void frmCalculator::cs_Click() { close(); }

void frmCalculator::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Key preview: every key reaches the platform window before the focused control, exactly once.
  if (QWindow* window = windowHandle()) window->installEventFilter(this);
}

bool frmCalculator::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched == windowHandle()) {
    const auto& key = *static_cast<const QKeyEvent*>(event);
    Form_KeyDown(VirtualKeyOf(key));
    // Alt with a key is an access-key stroke, which types no character (Ctrl+Alt is AltGr).
    const Qt::KeyboardModifiers modifiers = key.modifiers();
    if (!modifiers.testFlag(Qt::AltModifier) || modifiers.testFlag(Qt::ControlModifier)) {
      for (const char32_t character : key.text().toUcs4()) Form_KeyPress(character);
    }
  }
  return QDialog::eventFilter(watched, event);  // the key is not consumed
}

}  // namespace marvesk::tools::calculator
