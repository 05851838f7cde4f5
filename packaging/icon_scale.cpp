// Scales the program's icon to the sizes of the desktop's icon theme.

#include <QImage>

#include <cstdio>
#include <cstdlib>

#include "ui/qt/icon_scale.h"

int main(int argc, char* argv[]) {
  // Exit 2 for a wrong argument count, 1 for an unreadable source, a size outside 1..1024 or a
  // failed write.
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s SOURCE.png SIZE OUT.png\n", argv[0]);
    return 2;
  }
  const QImage src(QString::fromLocal8Bit(argv[1]));
  // atoi gives 0 for non-numeric text, which the size check rejects.
  const int size = std::atoi(argv[2]);
  if (src.isNull() || size < 1 || size > 1024) {
    std::fprintf(stderr, "%s: cannot read %s or bad size %s\n", argv[0], argv[1], argv[2]);
    return 1;
  }
  if (!tarvex::ScaleIcon(src, size).save(QString::fromLocal8Bit(argv[3]), "PNG")) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[3]);
    return 1;
  }
  return 0;
}
