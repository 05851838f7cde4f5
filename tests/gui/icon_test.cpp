// The program's icon at the icon theme's sizes, and the scaler behind it.

#include <algorithm>

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include "ui/embedded_resources.h"
#include "ui/qt/icon_scale.h"
#include "ui/qt/pictures.h"

namespace tarvex {
namespace {

// Checks the icon scaler against hand-worked pixels, and checks that the application icon offers
// exactly the theme sizes. It uses the 16 and 32 pictures as they are, repeats the 32's pixels for
// its whole multiples, and scales it for 48. Picture builds a square ARGB image from a list of
// size*size colours, read row by row from the top left.
QImage Picture(int size, std::initializer_list<QRgb> pixels) {
  QImage image(size, size, QImage::Format_ARGB32);
  auto p = pixels.begin();
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) image.setPixel(x, y, *p++);
  }
  return image;
}

constexpr QRgb kRed = qRgba(255, 0, 0, 255);
constexpr QRgb kBlue = qRgba(0, 0, 255, 255);
constexpr QRgb kWhite = qRgba(255, 255, 255, 255);
constexpr QRgb kClear = qRgba(0, 0, 0, 0);

TEST(IconScale, AveragesByAreaOverStraightAlpha) {
  const QImage quad = Picture(2, {kRed, kBlue, kWhite, kClear});
  struct Case {
    const char* name;
    QImage in;
    int size;
    QImage expected;
  };
  // Worked middle cell of the 2 -> 3 case: each source pixel covers a quarter, so alpha is 3/4 of
  // 255, 191. The clear pixel adds nothing to the colour, so the colour averages only the other
  // three: red (255+0+255)/3 = 170, green 255/3 = 85, blue 170.
  const Case cases[] = {
      {"the same size keeps every pixel", quad, 2, quad},
      {"doubling repeats each pixel exactly", quad, 4,
       Picture(4, {kRed, kRed, kBlue, kBlue, kRed, kRed, kBlue, kBlue,  //
                   kWhite, kWhite, kClear, kClear, kWhite, kWhite, kClear, kClear})},
      // 2 -> 3: a corner cell lies in one source pixel, an edge cell halves
      // two, the middle cell quarters all four; the transparent one adds no
      // colour, only less coverage.
      {"one and a half", quad, 3,
       Picture(3, {kRed, qRgba(128, 0, 128, 255), kBlue,  //
                   qRgba(255, 128, 128, 255), qRgba(170, 85, 170, 191), qRgba(0, 0, 255, 128),  //
                   kWhite, qRgba(255, 255, 255, 128), kClear})},
      {"a transparent neighbour does not darken", Picture(2, {kRed, kClear, kClear, kClear}), 1,
       Picture(1, {qRgba(255, 0, 0, 64)})},
  };
  // Pixels are compared one by one so that a failure names the case and the position.
  for (const Case& c : cases) {
    const QImage got = ScaleIcon(c.in, c.size);
    ASSERT_EQ(got.size(), QSize(c.size, c.size)) << c.name;
    for (int y = 0; y < c.size; ++y) {
      for (int x = 0; x < c.size; ++x) {
        EXPECT_EQ(got.pixel(x, y), c.expected.pixel(x, y)) << c.name << " at " << x << "," << y;
      }
    }
  }
}

TEST(ApplicationIcon, OwnPicturesAndThe32ScaledToTheThemeSizes) {
  const QIcon icon = ApplicationIcon();
  QList<int> sizes;
  for (const QSize& s : icon.availableSizes()) {
    EXPECT_EQ(s.width(), s.height());
    sizes.append(s.width());
  }
  // The sizes are sorted first, so the check does not depend on the order the icon lists them in.
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, (QList<int>{16, 32, 48, 64, 128, 256}));

  // A pixmap holds premultiplied pixels, so the pictures are compared so.
  const auto premultiplied = [](const QImage& image) {
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  };
  // The 32 picture is also kept unconverted, as a straight-alpha input for the 48 check below.
  const QImage raw32 = QImage::fromData(resources::kIcon32Png, static_cast<int>(resources::kIcon32PngSize));
  const QImage own32 = premultiplied(raw32);
  const QImage own16 =
      premultiplied(QImage::fromData(resources::kIcon16Png, static_cast<int>(resources::kIcon16PngSize)));
  const auto at = [&](int size) { return premultiplied(icon.pixmap(QSize(size, size)).toImage()); };
  ASSERT_FALSE(own32.isNull());
  ASSERT_FALSE(own16.isNull());
  EXPECT_EQ(at(16), own16);
  EXPECT_EQ(at(32), own32);
  // Whole multiples of 32 repeat each of its pixels.
  for (const int size : {64, 128, 256}) {
    const QImage big = at(size);
    ASSERT_EQ(big.size(), QSize(size, size));
    // For example, at 128 k is 4, so pixel (7,5) must equal pixel (1,1) of the 32.
    const int k = size / 32;
    int differing = 0;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) differing += big.pixel(x, y) != own32.pixel(x / k, y / k);
    }
    EXPECT_EQ(differing, 0) << size;
  }
  // 48 is no whole multiple of 32, so the icon must match the scaler's result from the
  // straight-alpha 32 picture.
  EXPECT_EQ(at(48), premultiplied(ScaleIcon(raw32, 48)));
}

}  // namespace
}  // namespace tarvex
