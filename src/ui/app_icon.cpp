#include "ui/app_icon.h"

namespace marvesk::ui {

namespace {

// The sizes the build renders the icon at (resources/CMakeLists.txt).
constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

}  // namespace

QPixmap Picture(const QString& resource) {
  QPixmap pixmap(resource);
  Q_ASSERT_X(!pixmap.isNull(), "Picture", qPrintable(resource));
  return pixmap;
}

QIcon ApplicationIcon() {
  static const QIcon icon = [] {
    QIcon sizes;
    for (int size : kIconSizes)
      sizes.addFile(QStringLiteral(":/marvesk/marvesk_%1.png").arg(size), QSize(size, size));
    return sizes;
  }();
  return icon;
}

QPixmap ClosedPadlock() { return Picture(QStringLiteral(":/marvesk/padlock_closed.png")); }

QPixmap OpenPadlock() { return Picture(QStringLiteral(":/marvesk/padlock_open.png")); }

}  // namespace marvesk::ui
