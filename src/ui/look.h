#pragma once
// What every window shares: sizes in twips, the classic fonts, the white fixed-size frame and the
// pointing hand.

#include <QColor>
#include <QFont>
#include <QRect>

class QCursor;
class QLabel;
class QPushButton;
class QWidget;

namespace marvesk::ui {

// 15 twips are one pixel at 96 dots per inch.
constexpr int Twips(int twips) { return (twips + 7) / 15; }

// The space a fixed single border and a caption take around the client area, in pixels.
inline constexpr int kFrameWidth = 6;
inline constexpr int kFrameHeight = 25 + 6;

// Fonts by the names the windows were drawn with; substitutes are installed for machines that
// lack them.
void InstallFontSubstitutes();
QFont MsSansSerif(double points, bool bold = false);
QFont Arial(double points, bool bold = false);

enum class TitleButtons { CloseOnly, MinimizeAndClose };

// A window of fixed outer size (in twips), centred on the screen when shown, with the application
// icon. white: a white background.
void MakeFixedWindow(QWidget* window, int outerWidthTwips, int outerHeightTwips, TitleButtons buttons,
                     bool white = true);

// The same, for a window whose client size is given in pixels.
void MakeFixedClientWindow(QWidget* window, QSize client, TitleButtons buttons, bool white = true);

// Moves a window to the centre of its screen.
void CenterOnScreen(QWidget* window);

// Centres the window on its screen each time it is shown.
void CentreWhenShown(QWidget* window);

// The 32 x 32 monochrome pointing hand of every push button and link label.
const QCursor& HandCursor();

// Gives the hand to the widget and to every push button inside it.
void UseHandCursor(QWidget* widget);

// A push button named as the window was drawn, with its caption, tooltip, place and font.
QPushButton* MakePushButton(QWidget* parent, const char* name, const char* caption, const char* tooltip, QRect place,
                            const QFont& font = MsSansSerif(8.25, true));

// A label named as the window was drawn; an invalid colour keeps the window's text colour.
QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, const QFont& font, QColor color = QColor());

// A one-pixel rectangle outline.
QWidget* MakeOutline(QWidget* parent, const char* name, QRect rect);

}  // namespace marvesk::ui
