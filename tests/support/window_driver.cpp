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

// The darkness of the place as the frame paints itself: the sum over its pixels of how far each
// is from white, so that anti-aliased edges count for what they show.
int Ink(QGroupBox* frame, QRect place) {
  const QImage image = frame->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QRect inside = place.intersected(QRect(QPoint(0, 0), frame->size()));
  int ink = 0;
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) ink += 255 - qGray(image.pixel(x, y));
  }
  return ink;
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
  const int drawn = Ink(frame, place);
  QFont regular = asked;
  regular.setBold(false);
  // Without a font of its own (Qt's offscreen platform under Wine draws boxes) a platform shows
  // no weight at all: there only the font asked for can be checked.
  if (Drawn(asked, frame->title()) == Drawn(regular, frame->title())) return;
  frame->setFont(regular);
  const int drawnRegular = Ink(frame, place);
  frame->setFont(asked);
  // The same caption drawn twice gives the same pixels; a bold one has wider stems: at 13 pixels
  // some 45% more ink anti-aliased (Linux), some 20% more in Wine's unsmoothed text.
  EXPECT_GT(drawnRegular, 0) << "no caption drawn";
  EXPECT_GT(drawn, drawnRegular * 11 / 10) << "the caption takes as much ink in bold as in regular";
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
