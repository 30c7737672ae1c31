#pragma once

#include <QIcon>
#include <QPixmap>

namespace marvesk::ui {

QIcon ApplicationIcon();

// The closed and the open padlock at their own sizes (52 x 72 and 50 x 73 pixels).
QPixmap ClosedPadlock();
QPixmap OpenPadlock();

// A picture from the resources, drawn at the given size in pixels.
QPixmap Picture(const QString& resource, QSize size);

}  // namespace marvesk::ui
