#include "support/window_driver.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTimer>
#include <memory>

namespace marvesk::testing {

std::vector<std::string> EntriesAsDropped(QComboBox* list) {
  list->showPopup();
  std::vector<std::string> texts;
  for (int i = 0; i < list->count(); ++i) texts.push_back(list->itemText(i).toStdString());
  list->hidePopup();
  return texts;
}

void PickEntry(QComboBox* list, const QString& text) {
  const int index = list->findText(text);
  ASSERT_GE(index, 0) << "no drive " << text.toStdString();
  list->setCurrentIndex(index);
}
namespace {

void PollForModal(std::shared_ptr<std::function<void(QWidget*)>> action, std::shared_ptr<QElapsedTimer> clock,
                  int timeoutMs) {
  if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal->isVisible()) {
    (*action)(modal);
    return;
  }
  if (clock->elapsed() > timeoutMs) {
    ADD_FAILURE() << "no modal window was shown";
    return;
  }
  QTimer::singleShot(1, [=] { PollForModal(action, clock, timeoutMs); });
}

// Where the style puts the frame's caption.
QRect CaptionPlace(QGroupBox* frame) {
  QStyleOptionGroupBox option;
  option.initFrom(frame);
  option.text = frame->title();
  option.lineWidth = 1;
  option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  option.textAlignment = frame->alignment();
  return frame->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, frame);
}

// How thick the strokes are where the frame paints its caption: the darkness over the place (each
// pixel counts for how far it is from white, so anti-aliased edges count for what they show),
// per stroke met along its rows. Bold is a matter of thicker stems, not of more or wider letters:
// a face hinted down to one-pixel stems in bold takes more ink yet reads as regular.
double StrokeWidth(const QImage& image, QRect place) {
  const QRect inside = place.intersected(image.rect());
  constexpr int kStrokeInk = 96;  // a pixel at least this far from white belongs to a stroke
  long ink = 0;
  long strokes = 0;
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    bool inStroke = false;
    for (int x = inside.left(); x <= inside.right(); ++x) {
      const int here = 255 - qGray(image.pixel(x, y));
      ink += here;
      if (here >= kStrokeInk && !inStroke) ++strokes;
      inStroke = here >= kStrokeInk;
    }
  }
  return strokes == 0 ? 0.0 : static_cast<double>(ink) / 255.0 / static_cast<double>(strokes);
}

double CaptionStrokeWidth(QGroupBox* frame, QRect place) {
  return StrokeWidth(frame->grab().toImage().convertToFormat(QImage::Format_RGB32), place);
}

// The text drawn black on white in the font, to learn whether this platform's fonts show bold.
QImage Drawn(const QFont& font, const QString& text) {
  QImage image(200, 40, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(image.rect(), Qt::AlignLeft | Qt::AlignTop, text);
  return image;
}

}  // namespace

void ExpectCaptionDrawnBold(QGroupBox* frame) {
  ASSERT_NE(frame, nullptr);
  SCOPED_TRACE(frame->title().toStdString());
  EXPECT_TRUE(frame->font().bold());
  frame->ensurePolished();
  const QFont asked = frame->font();
  const QRect place = CaptionPlace(frame);
  ASSERT_FALSE(place.isEmpty());
  const double drawn = CaptionStrokeWidth(frame, place);
  QFont regular = asked;
  regular.setBold(false);
  // Without a font of its own (Qt's offscreen platform under Wine draws boxes) a platform shows
  // no weight at all: there only the font asked for can be checked.
  if (Drawn(asked, frame->title()) == Drawn(regular, frame->title())) return;
  frame->setFont(regular);
  const double drawnRegular = CaptionStrokeWidth(frame, place);
  frame->setFont(asked);
  // Bold stems come out some 45% thicker at 13 pixels, anti-aliased or not; a bold face that GDI
  // hints down to one-pixel stems, some 15%.
  EXPECT_GT(drawnRegular, 0) << "no caption drawn";
  EXPECT_GT(drawn, drawnRegular * 1.25) << "the caption's strokes are as thin in bold as in regular";
}

void WhenModalShown(std::function<void(QWidget* modal)> action, int timeoutMs) {
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  auto shared = std::make_shared<std::function<void(QWidget*)>>(std::move(action));
  QTimer::singleShot(0, [=] { PollForModal(shared, clock, timeoutMs); });
}

void ExpectCloseAndCloseBoxEndTheModalWait(QDialog& window, const char* closeButton) {
  for (const bool closeBox : {false, true}) {
    SCOPED_TRACE(closeBox ? "close box" : closeButton);
    WhenModalShown([&](QWidget* modal) {
      if (closeBox) {
        modal->close();
      } else {
        Click(Find<QWidget>(modal, closeButton));
      }
    });
    window.exec();
    EXPECT_FALSE(window.isVisible());
  }
}

void Click(QWidget* button) {
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton);
}

}  // namespace marvesk::testing
