#pragma once
// Windows virtual-key codes for Qt's key events, for the keys the calculator knows.

#include <QStringView>
#include <Qt>

class QKeyEvent;

namespace marvesk::tools::calculator {

// The virtual-key code of a key, 0 for a key the calculator has no use for. Qt names a digit key
// typed with Shift by its shifted symbol; Windows names the key itself, so a key of the digit row
// is known by its position (the native scan code, on the platforms whose scan codes are known).
int VirtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode, QStringView platformName);

// The same for an event of the running platform.
int VirtualKeyOf(const QKeyEvent& event);

}  // namespace marvesk::tools::calculator
