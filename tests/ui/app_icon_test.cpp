#include "ui/app_icon.h"

#include <gtest/gtest.h>

#include <QImage>

namespace marvesk::ui {
namespace {

// The artwork is rendered to PNG at build time; each picture must be there, at the size the
// windows lay it out at, and drawn (not an empty canvas).
TEST(AppIcon, PicturesAreBuiltInAtTheirOwnSizes) {
  const struct {
    QPixmap picture;
    QSize size;
    const char* name;
  } cases[] = {
      {ClosedPadlock(), QSize(52, 72), "closed padlock"},
      {OpenPadlock(), QSize(50, 73), "open padlock"},
      {Picture(QStringLiteral(":/marvesk/autorun_killer.png")), QSize(37, 39), "autorun killer"},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.picture.isNull()) << c.name;
    EXPECT_EQ(c.picture.size(), c.size) << c.name;
    const QImage image = c.picture.toImage();
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) opaque += qAlpha(image.pixel(x, y)) > 0;
    EXPECT_GT(opaque, image.width() * image.height() / 10) << c.name;
    EXPECT_LT(opaque, image.width() * image.height()) << c.name << " has no transparent background";
  }
}

TEST(AppIcon, IconHasEverySizeDrawnAndNotScaled) {
  const QIcon icon = ApplicationIcon();
  const QList<QSize> sizes = icon.availableSizes();
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
    EXPECT_EQ(icon.pixmap(QSize(size, size)).size(), QSize(size, size)) << size;
  }
}

}  // namespace
}  // namespace marvesk::ui
