#pragma once
// Shared by the window benchmarks: the moment the status label paints a new text, and the
// figures printed.

#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

// Notes when the status label paints a text, and ends a wait for it.
class PaintWatch final : public QObject {
 public:
  explicit PaintWatch(QLabel* label) : label_(label) { label->installEventFilter(this); }

  // Runs the event loop until the label has painted text; the time it did.
  Clock::time_point WaitFor(const QString& text) {
    wanted_ = text;
    painted_ = false;
    QEventLoop loop;
    loop_ = &loop;
    QTimer giveUp;  // only so that a lost change cannot hang the run
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, &loop, &QEventLoop::quit);
    giveUp.start(10000);
    if (!painted_) loop.exec();
    loop_ = nullptr;
    if (!painted_) {
      std::fprintf(stderr, "the status never showed %s\n", qPrintable(text));
      std::exit(1);
    }
    return paintedAt_;
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !painted_ && label_->text() == wanted_) {
      paintedAt_ = Clock::now();
      painted_ = true;
      if (loop_ != nullptr) loop_->quit();
    }
    return false;
  }

 private:
  QLabel* label_;
  QString wanted_;
  bool painted_ = false;
  Clock::time_point paintedAt_;
  QEventLoop* loop_ = nullptr;
};

// Delays in milliseconds, printed as median and worst.
struct Figures {
  std::vector<double> ms;
  void Print(const char* what) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-58s median %5.2f ms, worst %5.2f ms (%zu)\n", what, ms[ms.size() / 2], ms.back(), ms.size());
    std::fflush(stdout);
  }
};

inline double Milliseconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace bench
