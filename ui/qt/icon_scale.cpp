// Area averaging over straight alpha: an integer enlargement repeats each
// pixel exactly, so the large icons keep the small picture's crisp edges, and
// a reduction mixes colours by coverage without dark fringes at transparent
// edges.

#include "ui/qt/icon_scale.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarvex {

namespace {

// How much of source cells [0, from) each target cell [0, to) covers.
struct Span {
  int first;
  std::vector<double> weights;
};

std::vector<Span> Spans(int from, int to) {
  std::vector<Span> spans(static_cast<std::size_t>(to));
  for (int t = 0; t < to; ++t) {
    // Target cell t covers [t * from / to, (t + 1) * from / to) in source
    // cells; kept in units of 1 / to so integers stay exact.
    const long lo = static_cast<long>(t) * from;
    const long hi = lo + from;
    Span& s = spans[static_cast<std::size_t>(t)];
    s.first = static_cast<int>(lo / to);
    for (long c = s.first; c * to < hi; ++c) {
      const long a = std::max(lo, c * to);
      const long b = std::min(hi, (c + 1) * to);
      s.weights.push_back(static_cast<double>(b - a) / from);
    }
  }
  return spans;
}

}  // namespace

QImage ScaleIcon(const QImage& in, int size) {
  const QImage src = in.convertToFormat(QImage::Format_ARGB32);
  const auto xs = Spans(src.width(), size);
  const auto ys = Spans(src.height(), size);
  QImage out(size, size, QImage::Format_ARGB32);
  for (int y = 0; y < size; ++y) {
    const Span& sy = ys[static_cast<std::size_t>(y)];
    for (int x = 0; x < size; ++x) {
      const Span& sx = xs[static_cast<std::size_t>(x)];
      double a = 0, r = 0, g = 0, b = 0;
      for (std::size_t j = 0; j < sy.weights.size(); ++j) {
        const QRgb* line = reinterpret_cast<const QRgb*>(src.constScanLine(sy.first + static_cast<int>(j)));
        for (std::size_t i = 0; i < sx.weights.size(); ++i) {
          const QRgb p = line[sx.first + static_cast<int>(i)];
          const double w = sy.weights[j] * sx.weights[i] * qAlpha(p);
          a += w;
          r += w * qRed(p);
          g += w * qGreen(p);
          b += w * qBlue(p);
        }
      }
      // Colour weighted by alpha, so fully transparent neighbours add none.
      const auto channel = [a](double v) { return a > 0 ? static_cast<int>(std::lround(v / a)) : 0; };
      out.setPixel(x, y, qRgba(channel(r), channel(g), channel(b), static_cast<int>(std::lround(a))));
    }
  }
  return out;
}

}  // namespace tarvex
