#include "ui/busy_work.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QThread>
#include <memory>

namespace marvesk::ui {
namespace {

// Drops keyboard and mouse input to every window for its lifetime. Input that only waited
// (QEventLoop::ExcludeUserInputEvents) would be acted on once the work is done: a click on Exit
// made while waiting would ask to quit after the lock's message.
class InputDropper final : public QObject {
 public:
  InputDropper() { QCoreApplication::instance()->installEventFilter(this); }
  ~InputDropper() override { QCoreApplication::instance()->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
        return true;
      default:
        return false;
    }
  }
};

}  // namespace

void RunWhileBusy(const std::function<void()>& work, WhileBusy input, int patienceMs) {
  std::unique_ptr<QThread> worker(QThread::create(work));
  QEventLoop loop;
  QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
  worker->start();
  if (patienceMs > 0 && worker->wait(QDeadlineTimer(patienceMs))) return;

  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::unique_ptr<InputDropper> dropper;
  if (input == WhileBusy::DropInput) dropper = std::make_unique<InputDropper>();
  // The end of the work is queued to this loop, so it ends the wait even when it came first.
  loop.exec();
  worker->wait();
  QApplication::restoreOverrideCursor();
}

}  // namespace marvesk::ui
