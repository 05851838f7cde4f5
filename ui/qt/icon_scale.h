#pragma once
// The icon at the sizes of the desktop's icon theme, from one picture: the
// same pixels in the window and in the installed theme.

#include <QImage>

namespace tarvex {

// A size x size picture in Format_ARGB32.
QImage ScaleIcon(const QImage& picture, int size);

}  // namespace tarvex
