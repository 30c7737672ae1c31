#include "ui/dialog_keys.h"

#include <QDialog>
#include <QKeyEvent>

namespace marvesk::ui {
namespace {

// Sits on the dialog, where a key arrives once no control inside has taken it, just before the
// dialog's own handler would read Escape as reject().
class EscapeKeeper final : public QObject {
 public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel)) {
      event->accept();  // spent: it does nothing here
      return true;
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

void KeepOpenOnEscape(QDialog* dialog) { dialog->installEventFilter(new EscapeKeeper(dialog)); }

}  // namespace marvesk::ui
