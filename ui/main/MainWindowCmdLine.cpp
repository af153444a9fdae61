// The command-line options, applied to the main window in their fixed order.
#include "core/common/file_names.h"
#include "core/common/natural_order.h"
#include "core/common/opacity.h"
#include "support/Logger.h"
#include "support/SafeFormat.h"
#include "support/fileutils/wide_files.h"
#include "ui/main/MainWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

namespace {

// "1" or "true" in any case; anything else, the empty text included, is off.
bool IsOn(const QString& v) { return v == u"1" || v.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0; }

// A decimal number; -1 for a text that is none.
int Number(const QString& v) {
  bool ok = false;
  const int n = v.toInt(&ok, 10);
  return ok ? n : -1;
}

// Index of `v` in `names` without regard to case, or -1.
int IndexOf(const QString& v, std::initializer_list<const char*> names) {
  int i = 0;
  for (const char* n : names) {
    if (v.compare(QString::fromLatin1(n), Qt::CaseInsensitive) == 0) return i;
    ++i;
  }
  return -1;
}

}  // namespace

void TfrmMain::ResetForRun() {
  {
    const QSignalBlocker block(cbProfile);
    cbProfile->setCurrentIndex(0);
  }
  cbProfileChange();
  cbFiltering->setCurrentIndex(fqBest);
  cbFormat->setCurrentIndex(ofAsOriginal);
  UpdateQualityVisibility();
  sedQuality->setValue(90);
  ckKeepAspectRatio->setChecked(true);
  ckAdjustPortrait->setChecked(false);
  ckCopyExif->setChecked(true);
  watermark_.Alpha = 255;
  watermark_.Position = wpCenter;
  SetComboText(cbFilenameMask, QStringLiteral("%F [%P]"));
  {
    const QSignalBlocker block(cbAction);
    cbAction->setCurrentIndex(baCreateCopies);
  }
  ckDefaultSettings->setChecked(false);
}

void TfrmMain::InvalidParameter(const QString& name) {
  QString text = name;
  const QString value = cmdLine_.OptionValue(name);
  if (!value.isEmpty()) text += u'=' + value;
  const QString head = T(QStringLiteral("Invalid parameter or value:"));
  Message(head + QStringLiteral("\r\n") + text, TMsgIcon::Information, mbOK, true);
  if (log_) log_->LogError(head + u' ' + text);
  close();
}

bool TfrmMain::ApplyCommandLine() {
  const TCmdLine& cl = cmdLine_;
  auto has = [&](const char* name) { return cl.HasOption(QString::fromLatin1(name)); };
  auto value = [&](const char* name) { return cl.OptionValue(QString::fromLatin1(name)); };
  auto refuse = [&](const char* name) {
    InvalidParameter(QString::fromLatin1(name));
    return false;
  };
  auto check = [&](const char* name, QCheckBox* box) {
    if (has(name)) box->setChecked(IsOn(value(name)));
  };

  if (has("run")) ResetForRun();

  if (has("profile")) {
    const QString v = value("profile");
    int entry = -1;
    if (v.isEmpty() || v == u"original") entry = 1;
    else if (v == u"desktop") entry = 0;
    else entry = FindEntry(cbProfile, v);
    if (entry < 0) return refuse("profile");
    {
      const QSignalBlocker block(cbProfile);
      cbProfile->setCurrentIndex(entry);
    }
    cbProfileChange();
  }

  if (has("w")) {
    if (!IsIntegerText(value("w"))) return refuse("w");
    edWidth->setText(value("w"));
  }
  if (has("h")) {
    if (!IsIntegerText(value("h"))) return refuse("h");
    edHeight->setText(value("h"));
  }
  if (has("unit"))
    cbResUnit->setCurrentIndex(value("unit").compare(QStringLiteral("percent"), Qt::CaseInsensitive) == 0 ? ruPercent
                                                                                                           : ruPixels);
  if (has("filter")) {
    const int f = IndexOf(value("filter"), {"low", "medium", "best"});
    if (f < 0) return refuse("filter");
    cbFiltering->setCurrentIndex(f);
  }
  if (has("format")) {
    const QString v = value("format");
    int f = -1;
    if (v.isEmpty() || v == u"original") f = ofAsOriginal;
    else {
      const int i = IndexOf(v, {"bmp", "jpg", "jpeg", "gif", "png", "tif", "tiff"});
      static const int formats[] = {ofBmp, ofJpeg, ofJpeg, ofGif, ofPng, ofTiff, ofTiff};
      if (i >= 0) f = formats[i];
    }
    if (f < 0) return refuse("format");
    cbFormat->setCurrentIndex(f);
    // The quality field follows the format, so the OK checks and the log
    // judge the quality only where it applies.
    UpdateQualityVisibility();
  }
  if (has("quality") && !value("quality").isEmpty()) {
    const int q = Number(value("quality"));
    if (q < 1 || q > 100) return refuse("quality");
    sedQuality->setValue(q);
  }
  check("aspectratio", ckKeepAspectRatio);
  check("adjustportrait", ckAdjustPortrait);
  check("exif", ckCopyExif);

  if (has("WmFile")) {
    const QString v = value("WmFile");
    const QString file = AbsolutePath(v);
    if (file.isEmpty() || !WideFileExists(file)) {
      const QString text = SafeWideFormat(T(QStringLiteral("Watermark file not found: \"%s\"")), {v});
      Message(text, TMsgIcon::Information, mbOK, true);
      if (log_) log_->LogError(text);
      close();
      return false;
    }
    watermark_.Mode = wmImage;
    watermark_.FileName = file;
    ckWatermark->setChecked(true);
    UpdateWatermarkWarning();
  }
  if (has("WmAlpha")) {
    // Per cent, as the watermark dialog shows the opacity.
    const int a = Number(value("WmAlpha"));
    if (a < 0 || a > 100) return refuse("WmAlpha");
    watermark_.Alpha = AlphaFromPercent(a);
  }
  if (has("WmPosition")) {
    const int p = Number(value("WmPosition"));
    if (p < 0 || p > 6) return refuse("WmPosition");
    watermark_.Position = TWatermarkPosition(p);
  }
  if (has("WmSpaceX")) {
    const int x = Number(value("WmSpaceX"));
    if (x < 0) return refuse("WmSpaceX");
    watermark_.OffsetX = x;
  }
  if (has("WmSpaceY")) {
    const int y = Number(value("WmSpaceY"));
    if (y < 0) return refuse("WmSpaceY");
    watermark_.OffsetY = y;
  }
  if (has("mask") && !value("mask").isEmpty()) SetComboText(cbFilenameMask, value("mask"));
  check("filedate", ckKeepFileDate);
  check("invert", ckInvertColors);
  check("grayscale", ckGrayscale);
  check("sepia", ckSepia);

  if (has("action")) {
    const int a = IndexOf(value("action"), {"copy", "original", "move"});
    if (a < 0) return refuse("action");
    {
      const QSignalBlocker block(cbAction);
      cbAction->setCurrentIndex(a);
    }
    cbActionChange();
    // The action puts its own default mask in place; a mask given on the
    // same command line is what the user asked for (an exported batch file
    // always holds both) and names the outputs of a copy or a move.
    if (a != baResizeOriginal && has("mask") && !value("mask").isEmpty())
      SetComboText(cbFilenameMask, value("mask"));
  }
  if (has("dest")) {
    const QString v = value("dest");
    const QSignalBlocker block(cbFolder);
    if (v.isEmpty() || v == u"same") {
      cbFolder->setCurrentIndex(0);
    } else if (v == u"desktop") {
      cbFolder->setCurrentIndex(1);
    } else {
      // A relative path names a folder below the current one, as every path
      // on the command line does ("./out" too): the folder that passed the
      // test is the folder the outputs go to, not one beside each picture.
      const QString folder = AbsolutePath(v);
      if (!WideDirectoryExists(folder)) return refuse("dest");
      SetComboText(cbFolder, folder);
    }
  }
  if (has("minimized")) startMinimized_ = true;
  if (has("details")) startWithDetails_ = true;
  if (has("run")) {
    runStarting_ = true;
    emit StartBatchRequested();
    runStarting_ = false;
  }
  return true;
}
