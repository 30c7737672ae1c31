#include "ui/app_icon.h"

#include <QPainter>
#include <QSvgRenderer>

namespace marvesk::ui {

QPixmap Picture(const QString& resource, QSize size) {
  QPixmap pixmap(size);
  pixmap.fill(Qt::transparent);
  QSvgRenderer renderer(resource);
  QPainter painter(&pixmap);
  renderer.render(&painter);
  return pixmap;
}

QIcon ApplicationIcon() {
  static const QIcon icon(QStringLiteral(":/marvesk/marvesk.svg"));
  return icon;
}

QPixmap ClosedPadlock() { return Picture(QStringLiteral(":/marvesk/padlock_closed.svg"), QSize(52, 72)); }

QPixmap OpenPadlock() { return Picture(QStringLiteral(":/marvesk/padlock_open.svg"), QSize(50, 73)); }

}  // namespace marvesk::ui
