#include "engine/effects/WatermarkText.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/bitmap/Bitmap32.h"
#include "core/gui/Font.h"

TTextMetrics FontTextMetrics(const QFont& font) {
  // One bitmap carries the font; its size changes with each probe.
  auto carrier = std::make_shared<TBitmap32>();
  carrier->Font() = TFont32(font);
  auto setSize = [carrier](int pointSize) {
    TFont32& f = carrier->Font();
    if (f.pointSize() != pointSize) f.setPointSize(std::max(1, pointSize));
  };
  TTextMetrics m;
  m.Width = [carrier, setSize](const QString& line, int pointSize) {
    setSize(pointSize);
    return carrier->TextWidth(line);
  };
  m.Height = [carrier, setSize](int pointSize) {
    setSize(pointSize);
    return carrier->TextHeight(QString());
  };
  return m;
}

int FontPointSize(const QFont& font) {
  if (font.pointSizeF() > 0) return std::max(1, int(std::lround(font.pointSizeF())));
  if (font.pixelSize() > 0) return std::max(1, int(std::lround(font.pixelSize() * 72.0 / 96.0)));
  return 1;
}

QStringList SplitTextLines(const QString& text) {
  QStringList lines;
  qsizetype start = 0;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text.at(i);
    if (c != u'\r' && c != u'\n') continue;
    lines.append(text.mid(start, i - start));
    if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n') ++i;
    start = i + 1;
  }
  if (start < n) lines.append(text.mid(start));
  return lines;
}

int NearestTenths(int size, int tenths) {
  const int64_t num = int64_t(std::max(0, size)) * tenths;
  int64_t q = num / 10;
  const int64_t r = num % 10;
  if (r > 5 || (r == 5 && (q & 1))) ++q;
  return int(q);
}

namespace {

class TLayouter {
 public:
  TLayouter(const TTextMetrics& metrics, bool italic, int64_t available)
      : metrics_(metrics), italic_(italic), available_(available) {}

  void SetSize(int size) {
    size_ = size;
    extra_ = italic_ ? NearestTenths(size, 4) : 0;
  }
  int Size() const { return size_; }

  int Measure(const QString& line) const { return metrics_.Width(line, size_) + extra_; }
  bool Fits(const QString& line) const { return Measure(line) <= available_; }

  int Widest(const QStringList& lines) const {
    int w = 0;
    for (const QString& line : lines) w = std::max(w, Measure(line));
    return w;
  }

  // Appends the wrapped lines of `line` to `out`.
  void Wrap(const QString& line, QStringList& out) const {
    QString current = line;
    for (;;) {
      const qsizetype keep = FittingPrefix(current);
      out.append(current.left(keep));
      qsizetype from = keep;
      while (from < current.size() && current.at(from).unicode() <= u' ') ++from;
      if (from >= current.size()) return;
      current = current.mid(from);
    }
  }

 private:
  // Length of the shortest head a line may be cut to: one character.
  static qsizetype OneCharacter(const QString& s) {
    if (s.isEmpty()) return 0;
    return (s.size() >= 2 && s.at(0).isHighSurrogate() && s.at(1).isLowSurrogate()) ? 2 : 1;
  }

  // The head of `s` that stays on the line: of the heads the tail-moving
  // rule passes through (the whole line, then each cut in turn), the first
  // that fits, or the last one when none does.
  qsizetype FittingPrefix(const QString& s) const {
    // A short line is measured whole first: it usually fits. A long one is
    // left to the search, which reaches it only when the heads before do.
    if (s.size() <= kShortLine && Fits(s)) return s.size();
    // The cuts in order, longest first. lastSpace[k]: the last space before
    // index k, or -1.
    const qsizetype n = s.size();
    std::vector<qsizetype> lastSpace(size_t(n) + 1);
    lastSpace[0] = -1;
    for (qsizetype k = 0; k < n; ++k) lastSpace[size_t(k) + 1] = s.at(k) == u' ' ? k : lastSpace[size_t(k)];
    const qsizetype minimum = OneCharacter(s);
    std::vector<qsizetype> heads{n};
    for (qsizetype k = n; k > minimum;) {
      qsizetype next = lastSpace[size_t(k)];
      if (next < 0) {
        next = std::max(minimum, k - 2);
        // Never between the halves of a surrogate pair.
        if (next > 0 && next < n && s.at(next - 1).isHighSurrogate() && s.at(next).isLowSurrogate())
          next = next - 1 >= minimum ? next - 1 : next + 1;
        if (next >= k) break;
      }
      heads.push_back(next);
      k = next;
    }
    // Widths grow with the head's length, so the fitting heads are the tail
    // of the list: find where it starts, probing from the short end (short
    // lines are the costly case: there are many of them).
    const qsizetype last = qsizetype(heads.size()) - 1;
    if (!Fits(s.left(heads[size_t(last)]))) return heads[size_t(last)];
    qsizetype fits = last, step = 1, misses = -1;
    while (fits > 0) {
      const qsizetype probe = std::max<qsizetype>(0, fits - step);
      if (!Fits(s.left(heads[size_t(probe)]))) {
        misses = probe;
        break;
      }
      fits = probe;
      step *= 2;
    }
    if (fits == 0) return heads[0];
    while (fits - misses > 1) {
      const qsizetype mid = misses + (fits - misses) / 2;
      if (Fits(s.left(heads[size_t(mid)])))
        fits = mid;
      else
        misses = mid;
    }
    return heads[size_t(fits)];
  }

  static constexpr qsizetype kShortLine = 256;

  const TTextMetrics& metrics_;
  bool italic_;
  int64_t available_;
  int size_ = 1;
  int extra_ = 0;
};

}  // namespace

TTextLayout LayoutWatermarkText(const QString& text, int pointSize, bool italic, bool reduceFont,
                                int64_t availableWidth, TWatermarkPosition position,
                                const TTextMetrics& metrics) {
  TLayouter layouter(metrics, italic, availableWidth);
  layouter.SetSize(std::max(1, pointSize));
  const QStringList lines = SplitTextLines(text);
  QStringList output;
  if (reduceFont) {
    // The largest size from the given one down to 1 at which the widest line
    // fits; 1 when none does.
    if (layouter.Widest(lines) > availableWidth && layouter.Size() > 1) {
      int fits = 0, misses = layouter.Size();
      while (misses - fits > 1) {
        const int mid = fits + (misses - fits) / 2;
        layouter.SetSize(mid);
        if (layouter.Widest(lines) <= availableWidth)
          fits = mid;
        else
          misses = mid;
      }
      layouter.SetSize(std::max(1, fits));
    }
    output = lines;
  } else {
    for (const QString& line : lines) layouter.Wrap(line, output);
  }

  TTextLayout layout;
  layout.PointSize = layouter.Size();
  layout.Extra = NearestTenths(layout.PointSize, 4);
  layout.LineHeight = metrics.Height(layout.PointSize);
  int64_t widest = 0;
  layout.Lines.reserve(output.size());
  for (qsizetype i = 0; i < output.size(); ++i) {
    TTextLine line;
    line.Text = output.at(i);
    line.Width = layouter.Measure(line.Text);
    line.Y = int(std::min<int64_t>(INT32_MAX, int64_t(i) * layout.LineHeight));
    widest = std::max<int64_t>(widest, line.Width);
    layout.Lines.append(std::move(line));
  }
  layout.Width = widest + layout.Extra;
  layout.Height = int64_t(output.size()) * layout.LineHeight + NearestTenths(layout.PointSize, 1);
  const int64_t halfExtra = layout.Extra / 2;
  for (TTextLine& line : layout.Lines) {
    int64_t x;
    switch (position) {
      case wpTopLeft:
      case wpBottomLeft:
        x = halfExtra;
        break;
      case wpTopRight:
      case wpBottomRight:
        x = layout.Width - halfExtra - line.Width;
        break;
      default:
        x = layout.Width / 2 - line.Width / 2;
        break;
    }
    line.X = int(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
  }
  return layout;
}
