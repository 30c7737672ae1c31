#pragma once

#include <QIcon>
#include <QPixmap>

namespace marvesk::ui {

QIcon ApplicationIcon();

// The closed and the open padlock at their own sizes (52 x 72 and 50 x 73 pixels).
QPixmap ClosedPadlock();
QPixmap OpenPadlock();

// A picture from the resources (PNG rendered at build time from the SVG artwork), at its own size.
QPixmap Picture(const QString& resource);

}  // namespace marvesk::ui
