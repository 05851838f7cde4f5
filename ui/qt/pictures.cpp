#include "ui/qt/pictures.h"

#include <vector>

#include <QPixmap>

#include "ui/embedded_resources.h"
#include "ui/qt/icon_scale.h"
#include "ui/qt/jpeg_image.h"

#ifndef TARVEX_ICON_SIZES
#error "The build passes the icon theme's sizes as TARVEX_ICON_SIZES"
#endif

namespace tarvex {

namespace {

// The two pictures of the program's icon as they are, and the 32 x 32 one
// scaled to each other size the desktop's icon theme gets: the window shows
// the pixels of the installed icon at every size. Made once.
const std::vector<QImage>& IconPictures() {
  static const std::vector<QImage> pictures = [] {
    const QImage icon32 = QImage::fromData(resources::kIcon32Png, static_cast<int>(resources::kIcon32PngSize), "PNG");
    const QImage icon16 = QImage::fromData(resources::kIcon16Png, static_cast<int>(resources::kIcon16PngSize), "PNG");
    std::vector<QImage> all;
    for (const int size : {TARVEX_ICON_SIZES}) {
      if (size == 16) {
        all.push_back(icon16);
      } else if (size == 32) {
        all.push_back(icon32);
      } else if (!icon32.isNull()) {
        all.push_back(ScaleIcon(icon32, size));
      }
    }
    return all;
  }();
  return pictures;
}

}  // namespace

QImage LogoImage() { return DecodeJpeg(resources::kLogoJpeg, resources::kLogoJpegSize); }

QIcon ApplicationIcon() {
  QIcon icon;
  for (const QImage& picture : IconPictures()) {
    if (!picture.isNull()) icon.addPixmap(QPixmap::fromImage(picture));
  }
  return icon;
}

}  // namespace tarvex
