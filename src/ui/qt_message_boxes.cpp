#include "ui/qt_message_boxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QShortcut>

#include "ui/app_icon.h"

namespace marvesk::ui {
namespace {

using platform::MessageAnswer;
using platform::MessageButtons;
using platform::MessageIcon;

QMessageBox::Icon IconOf(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Stop: return QMessageBox::Critical;
    case MessageIcon::Question: return QMessageBox::Question;
    case MessageIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons ButtonsOf(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case MessageButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case MessageButtons::RetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
    case MessageButtons::Ok: break;
  }
  return QMessageBox::Ok;
}

MessageAnswer AnswerOf(int button, MessageButtons buttons) {
  switch (button) {
    case QMessageBox::Ok: return MessageAnswer::Ok;
    case QMessageBox::Yes: return MessageAnswer::Yes;
    case QMessageBox::No: return MessageAnswer::No;
    case QMessageBox::Retry: return MessageAnswer::Retry;
    case QMessageBox::Cancel: return MessageAnswer::Cancel;
    default: break;
  }
  // Closed without a button: what Escape would have pressed.
  if (buttons == MessageButtons::Ok) return MessageAnswer::Ok;
  return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Cancel;
}

// The whole box as Windows' own message box copies it on Ctrl+C: title, text and buttons.
QString WholeText(const QMessageBox& box) {
  const QString separator = QStringLiteral("---------------------------\n");
  QString text = separator + box.windowTitle() + u'\n' + separator + box.text() + u'\n' + separator;
  for (const QAbstractButton* button : box.buttons()) text += QString(button->text()).remove(u'&') + QStringLiteral("   ");
  return text + u'\n' + separator;
}

}  // namespace

MessageAnswer QtMessageBoxes::Show(std::string_view text, std::string_view title, MessageIcon icon,
                                   MessageButtons buttons) {
  QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QMessageBox box(IconOf(icon), QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())), shown,
                  ButtonsOf(buttons), QApplication::activeWindow());
  box.setWindowIcon(ApplicationIcon());
  box.setTextFormat(Qt::PlainText);
  // Qt copies a box with Ctrl+C on Windows only; a user elsewhere may want the reason too.
  const QShortcut copy(QKeySequence::Copy, &box, [&box] { QGuiApplication::clipboard()->setText(WholeText(box)); });
  return AnswerOf(box.exec(), buttons);
}

void QtMessageBoxes::Beep() { QApplication::beep(); }

}  // namespace marvesk::ui
