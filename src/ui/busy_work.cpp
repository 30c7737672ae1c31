#include "ui/busy_work.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <memory>

namespace marvesk::ui {

void RunWhileBusy(const std::function<void()>& work, WhileBusy input, int patienceMs) {
  std::unique_ptr<QThread> worker(QThread::create(work));
  QEventLoop loop;
  QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
  worker->start();
  if (patienceMs > 0 && worker->wait(QDeadlineTimer(patienceMs))) return;

  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The end of the work is queued to this loop, so it ends the wait even when it came first.
  loop.exec(input == WhileBusy::HoldInput ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
  worker->wait();
  QApplication::restoreOverrideCursor();
}

}  // namespace marvesk::ui
