#include "ui/look.h"

#include <QAbstractButton>
#include <QBitmap>
#include <QCursor>
#include <QEvent>
#include <QFontInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QWidget>
#include <initializer_list>

#include "ui/app_icon.h"

namespace marvesk::ui {
namespace {

// Centres its window each time the window is shown.
class CentreOnShow final : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) CenterOnScreen(static_cast<QWidget*>(watched));
    return false;
  }
};

Qt::WindowFlags FlagsOf(QWidget* window, TitleButtons buttons) {
  Qt::WindowFlags flags = (window->windowFlags() & Qt::WindowType_Mask) | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint;
  if (buttons == TitleButtons::MinimizeAndClose) flags |= Qt::WindowMinimizeButtonHint;
  return flags;
}

// GDI hints a bold face that is not the one asked for (Liberation Sans where Wine has none of
// Microsoft's fonts) down to the regular face's one-pixel stems at dialog sizes, so that bold
// reads as regular. Hinted on the vertical only, Qt draws it through DirectWrite, which keeps the
// weight. Microsoft's own faces keep GDI's look.
void KeepBoldStems(QFont& font, std::initializer_list<QLatin1StringView> ownFaces) {
#ifdef Q_OS_WIN
  if (!font.bold()) return;
  const QString face = QFontInfo(font).family();
  for (const QLatin1StringView own : ownFaces) {
    if (face.compare(own, Qt::CaseInsensitive) == 0) return;
  }
  font.setHintingPreference(QFont::PreferVerticalHinting);
#else
  (void)font;
  (void)ownFaces;
#endif
}

}  // namespace

void InstallFontSubstitutes() {
  QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                             {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Liberation Sans"),
                              QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
  QFont::insertSubstitutions(QStringLiteral("Arial"),
                             {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
}

QFont MsSansSerif(double points, bool bold) {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPointSizeF(points);
  font.setBold(bold);
  KeepBoldStems(font, {QLatin1StringView("MS Sans Serif"), QLatin1StringView("Microsoft Sans Serif")});
  return font;
}

QFont Arial(double points, bool bold) {
  QFont font(QStringLiteral("Arial"));
  font.setPointSizeF(points);
  font.setBold(bold);
  KeepBoldStems(font, {QLatin1StringView("Arial")});
  return font;
}

void MakeFixedClientWindow(QWidget* window, QSize client, TitleButtons buttons, bool white) {
  window->setWindowFlags(FlagsOf(window, buttons));
  window->setFixedSize(client);
  window->setWindowIcon(ApplicationIcon());
  if (white) {
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, Qt::white);
    window->setPalette(palette);
    window->setAutoFillBackground(true);
  }
  CentreWhenShown(window);
}

void CentreWhenShown(QWidget* window) { window->installEventFilter(new CentreOnShow(window)); }

void MakeFixedWindow(QWidget* window, int outerWidthTwips, int outerHeightTwips, TitleButtons buttons, bool white) {
  MakeFixedClientWindow(window, QSize(Twips(outerWidthTwips) - kFrameWidth, Twips(outerHeightTwips) - kFrameHeight),
                        buttons, white);
}

void CenterOnScreen(QWidget* window) {
  const QScreen* screen = window->screen() != nullptr ? window->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect available = screen->geometry();
  const QSize outer = window->frameGeometry().size().expandedTo(window->size());
  window->move(available.center() - QPoint(outer.width() / 2, outer.height() / 2));
}

const QCursor& HandCursor() {
  static const QCursor hand(QBitmap(QStringLiteral(":/marvesk/hand.xbm")),
                            QBitmap(QStringLiteral(":/marvesk/hand_mask.xbm")), 5, 0);
  return hand;
}

void UseHandCursor(QWidget* widget) {
  for (auto* button : widget->findChildren<QAbstractButton*>()) button->setCursor(HandCursor());
}

QPushButton* MakePushButton(QWidget* parent, const char* name, const char* caption, const char* tooltip, QRect place,
                            const QFont& font) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setToolTip(QString::fromUtf8(tooltip));
  button->setFont(font);
  button->setGeometry(place);
  return button;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, const QFont& font, QColor color) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setFont(font);
  if (color.isValid()) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
  }
  return label;
}

QWidget* MakeOutline(QWidget* parent, const char* name, QRect rect) {
  auto* outline = new QFrame(parent);
  outline->setObjectName(QString::fromLatin1(name));
  outline->setFrameStyle(QFrame::Box | QFrame::Plain);
  outline->setLineWidth(1);
  outline->setGeometry(rect);
  outline->setAttribute(Qt::WA_TransparentForMouseEvents);
  outline->lower();
  return outline;
}

}  // namespace marvesk::ui
