/*
 * Measures each picture's real memory peak and sets it beside the estimate the pool makes for it,
 * printing one table row per file. For each file it writes a one-line list file. It then runs the
 * bench binary itself under /usr/bin/time, once with the default heap and once with jemalloc told
 * to return freed pages at once. The peak resident size from the .time file, less the figure in
 * the .start file, becomes megabytes. EstimateOf repeats the pool's path (probe, decode plan,
 * cost), and FormatOf gives the row its label.
 */
#include "bench/batch/estimates.h"

#include "ImageLoader/loaders/PictureSource.h"
#include "engine/loading/SourceProbe.h"
#include "engine/sizing/DecodePlan.h"
#include "engine/worker/PictureCost.h"
#include "engine/worker/PictureWork.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdio>

TBatchSettings BenchSettings();

namespace {

// The estimate the pool makes of a picture (PicResizer's Estimate).
TPictureCost EstimateOf(const TBatchSettings& s, const QString& path) {
  // The estimate comes from the probed format and size, the decode plan built from them, and the
  // file's size.
  TPictureSource source(path);
  const TSourceInfo probe = ProbeSource(source);
  const TDecodePlan plan = PlanDecode(s, probe.Format, probe.Width, probe.Height, probe.CameraRaw);
  return EstimateSourceCost(s, probe, plan, source.FileSize(), source);
}

QString FormatOf(const QString& path) {
  TPictureSource source(path);
  TPictureState p;
  ProbePicture(source, p);
  QString name = QFileInfo(path).suffix().toUpper();
  // A JPEG whose coefficient byte count is above zero is marked, e.g. "JPG progr. 6000x4000".
  if (p.SourceFormat == sfJpeg && JpegCoefficientBytes(source) > 0) name += QStringLiteral(" progr.");
  return QStringLiteral("%1 %2x%3").arg(name).arg(p.Probe.Width).arg(p.Probe.Height);
}

// Returns the last line as a number, so any text time writes before the figure is passed over.
// Returns 0 if the file cannot be opened or the line does not parse.
long ReadNumber(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
  return lines.isEmpty() ? 0 : lines.back().trimmed().toLong();
}

}  // namespace

void CompareEstimates(const QString& self, const QString& bin, const QString& work, const QStringList& files) {
  const TBatchSettings s = BenchSettings();
  std::printf("\nestimates against peaks, each picture alone on one thread (MB above the batch's start):\n"
              "peak of its blocks (a heap that keeps no freed page), and with the program's heap as it is\n");
  std::printf("%-30s %9s %7s %10s %10s %9s %9s\n", "picture", "estimate", "+ step", "blocks", "peak", "est/blocks",
              "est/peak");
  QDir().mkpath(work);
  int i = 0;
  for (const QString& file : files) {
    // Both names use the same index, since only the second expression increments it.
    const QString out = work + QStringLiteral("/estimate%1").arg(i);
    const QString list = work + QStringLiteral("/estimate%1.list").arg(i++);
    // The child starts on an empty output folder each time.
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    QFile l(list);
    // A file whose list cannot be written gets no row, but its index is still used up.
    if (!l.open(QIODevice::WriteOnly)) continue;
    l.write(file.toUtf8());
    l.close();
    // Twice: with the program's heap as it is, and with a heap that keeps
    // no freed pages (what the picture's blocks hold at most).
    auto peakOf = [&](const char* heapOptions, bool* ok) {
      QProcess p;
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      // jemalloc reads this variable; zero decay hands freed pages back at once, so the peak
      // follows live blocks.
      if (heapOptions) env.insert(QStringLiteral("MALLOC_CONF"), QString::fromLatin1(heapOptions));
      p.setProcessEnvironment(env);
      // The child's stderr reaches the console and its stdout is discarded.
      p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
      p.setStandardOutputFile(QProcess::nullDevice());
      p.start(QStringLiteral("/usr/bin/time"), {QStringLiteral("-f"), QStringLiteral("%M"), QStringLiteral("-o"),
                                                out + QStringLiteral(".time"), self, QStringLiteral("--run-pictavo"),
                                                QStringLiteral("1"), out, list, QStringLiteral("--bin"), bin});
      p.waitForFinished(-1);
      *ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
      // Kilobytes to megabytes: 512000 - 102400 = 409600 KB gives 400 MB.
      return (ReadNumber(out + QStringLiteral(".time")) - ReadNumber(out + QStringLiteral(".start"))) / 1024.0;
    };
    bool ok = false, okBlocks = false;
    const double peak = peakOf(nullptr, &ok);
    const double blocks = peakOf("dirty_decay_ms:0,muzzy_decay_ms:0", &okBlocks);
    const TPictureCost cost = EstimateOf(s, file);
    // 1048576 bytes per MB, the same unit the peaks use.
    const double estimate = cost.Bytes / 1048576.0, step = cost.StepBytes / 1048576.0;
    auto ratio = [&](double of, bool good) {
      // Estimate plus step over the measured peak, e.g. 420 / 400 gives "1.05". A measured value
      // of zero or below also prints "failed".
      return good && of > 0 ? QString::number((estimate + step) / of, 'f', 2) : QStringLiteral("failed");
    };
    std::printf("%-30s %9.0f %7.0f %10.0f %10.0f %9s %9s\n", qPrintable(FormatOf(file)), estimate, step, blocks, peak,
                qPrintable(ratio(blocks, okBlocks)), qPrintable(ratio(peak, ok)));
    std::fflush(stdout);
  }
}
