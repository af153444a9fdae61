// The options model: every option goes through the command line, the
// registry and the profiles and comes back with the same value; defaults
// come from the table; values out of range are refused in one place.
#include "core/settings/BatchOptions.h"
#include "core/settings/LogHead.h"
#include "core/settings/OptionChecks.h"
#include "core/settings/OptionStores.h"
#include "core/settings/OptionTable.h"
#include "core/settings/ProfileIni.h"
#include "platform/registry.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <tuple>

#include <gtest/gtest.h>

#include "tests/platform/qt_print.h"

namespace {

// A command line as the options read it: names without regard to case.
class FakeArgs : public TOptionSource {
 public:
  void Add(const QString& name, const QString& value) { values_[name.toLower()] = value; }
  void AddFlag(const QString& name) { flags_.insert(name.toLower()); }
  bool HasOption(const QString& name) const override {
    return values_.contains(name.toLower()) || flags_.contains(name.toLower());
  }
  QString OptionValue(const QString& name) const override { return values_.value(name.toLower()); }

 private:
  QMap<QString, QString> values_;
  QSet<QString> flags_;
};

class OptionModel : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    plat::Registry::SetRootFolderForTests(dir_.filePath("registry"));
    QFile logo(dir_.filePath("logo.png"));
    ASSERT_TRUE(logo.open(QIODevice::WriteOnly));
    logo.write("x");
    ASSERT_TRUE(QDir().mkpath(dir_.filePath("out")));
  }
  void TearDown() override { plat::Registry::SetRootFolderForTests(QString()); }

  // Every option away from its default, with values each store can say
  // exactly. Grayscale and sepia exclude each other: one sample has each.
  TBatchOptions Sample(bool sepia = false) const {
    TBatchOptions o;
    o.Profile = "Web";
    o.Width = "640";
    o.Height = "480";
    o.ResUnit = ruPercent;
    o.Filtering = fqLow;
    o.Format = ofGif;
    o.Quality = 55;
    o.KeepAspectRatio = false;
    o.AdjustPortrait = true;
    o.CopyExif = false;
    o.FilenameMask = "%N_%F [x]";
    o.UseWatermark = true;
    o.Watermark.Mode = wmText;
    o.Watermark.FileName = dir_.filePath("logo.png");
    o.Watermark.Text = QStringLiteral("\u00a9 me");
    o.Watermark.Font = QFont("DejaVu Sans");
    o.Watermark.Font.setPointSize(20);
    o.Watermark.Font.setBold(true);
    o.Watermark.FontColor = 0x0000FF;
    o.Watermark.Background = 0x00FF00;
    o.Watermark.ReduceFont = false;
    o.Watermark.Alpha = 128;  // 50 %: the command line and profiles say per cent
    o.Watermark.OffsetX = 3;
    o.Watermark.OffsetY = 4;
    o.Watermark.Position = wpBottomRight;
    o.InvertColors = true;
    if (sepia) o.SetSepia(true);
    else o.SetGrayscale(true);
    o.AddBorder = true;
    o.Border.SetValues(1, 2, 3, 4, 0xABCDEF);
    o.AutoEnhance = true;
    o.ResizeMode = rpPadSmaller;
    o.PadColor = 0x123456;
    o.KeepFileDate = true;
    o.Action = baMove;
    o.DestinationKind = dkFolder;
    o.Destination = dir_.filePath("out");
    o.Threads = 3;
    o.MemoryBudgetMiB = 1536;
    return o;
  }

  QTemporaryDir dir_;
};

TEST_F(OptionModel, EveryRowDiffersFromItsDefaultInTheSample) {
  // Otherwise the round trips below would prove nothing for that option.
  const TBatchOptions fresh, sample = Sample(), sepia = Sample(true);
  for (const TOptionInfo& row : OptionTable())
    EXPECT_TRUE(GetOption(fresh, row.Id) != GetOption(sample, row.Id) ||
                GetOption(fresh, row.Id) != GetOption(sepia, row.Id))
        << row.Name;
}

TEST_F(OptionModel, EveryOptionRoundTripsThroughTheRegistry) {
  for (const TBatchOptions& sample : {Sample(), Sample(true)}) {
    ASSERT_TRUE(plat::Registry::WriteValues(plat::RegRoot::CurrentUser, kSettingsKey, SavedOptionValues(sample)));
    TBatchOptions read;
    ReadSavedOptions(read, TSavedAs::WithDefaults);
    ReadSavedOptions(read, TSavedAs::Always);
    for (const TOptionInfo& row : OptionTable()) {
      if (!row.RegName || row.Kind == TOptionKind::Profile) continue;
      EXPECT_EQ(GetOption(read, row.Id), GetOption(sample, row.Id)) << row.Name;
    }
    EXPECT_EQ(read.Watermark, sample.Watermark);
    EXPECT_EQ(read.Border, sample.Border);
  }
}

TEST_F(OptionModel, EveryOptionRoundTripsThroughAProfile) {
  for (const TBatchOptions& sample : {Sample(), Sample(true)}) {
    TProfileIni written;
    WriteProfileOptions(sample, written, "Mine");
    TProfileIni ini;
    ini.LoadFromLines(written.ToLines());
    TBatchOptions read;
    ReadProfileOptions(read, ini, "Mine");
    for (const TOptionInfo& row : OptionTable()) {
      if (!row.ProfileKey) continue;
      EXPECT_EQ(GetOption(read, row.Id), GetOption(sample, row.Id)) << row.Name;
    }
    EXPECT_EQ(read.Watermark, sample.Watermark);
    EXPECT_EQ(read.Border, sample.Border);
  }
}

TEST_F(OptionModel, EveryCommandLineOptionRoundTrips) {
  for (const TBatchOptions& sample : {Sample(), Sample(true)}) {
    for (const TOptionInfo& row : OptionTable()) {
      if (!row.CmdName || row.Kind == TOptionKind::Profile) continue;
      FakeArgs args;
      args.Add(row.CmdName, OptionToCommandLine(sample, row.Id));
      TBatchOptions read;
      const TCommandLineOutcome out = ApplyCommandLineOptions(read, args, {});
      EXPECT_TRUE(out.Refused.isEmpty()) << row.Name << " refused " << out.Refused.toStdString();
      EXPECT_EQ(GetOption(read, row.Id), GetOption(sample, row.Id)) << row.Name;
    }
  }
}

TEST_F(OptionModel, DefaultsComeFromTheTable) {
  const TBatchOptions fresh;
  for (const TOptionInfo& row : OptionTable()) {
    if (row.Kind == TOptionKind::Font) continue;  // "err": the watermark's own font stays
    EXPECT_EQ(GetOption(fresh, row.Id), OptionDefault(row.Id)) << row.Name;
  }
  // Nothing stored reads as the defaults too.
  TBatchOptions fromRegistry = Sample();
  fromRegistry.Watermark = TBatchOptions().Watermark;
  ReadSavedOptions(fromRegistry, TSavedAs::WithDefaults);
  ReadSavedOptions(fromRegistry, TSavedAs::Always);
  TBatchOptions fromProfile = Sample();
  TProfileIni empty;
  empty.WriteString("Empty", "Unknown", "1");
  ReadProfileOptions(fromProfile, empty, "Empty");
  for (const TOptionInfo& row : OptionTable()) {
    if (row.RegName && row.Kind != TOptionKind::Profile) {
      EXPECT_EQ(GetOption(fromRegistry, row.Id), OptionDefault(row.Id)) << row.Name;
    }
    if (row.ProfileKey) {
      EXPECT_EQ(GetOption(fromProfile, row.Id), OptionDefault(row.Id)) << row.Name;
    }
  }
  // The worker's settings start where fresh options would put them, the
  // program's own settings at their defaults.
  const TBatchSettings plain, made = MakeBatchSettings(fresh, {});
  auto options = [](const TBatchSettings& s) {
    return std::tuple(s.ResUnit, s.OutputFormat, s.Filtering, s.KeepAspectRatio, s.AdjustPortrait, s.ResizeMode,
                      s.KeepFileDate, s.Threads, s.MemoryBudgetMiB, s.Action, s.Quality, s.CopyExif, s.UseWatermark, s.AddBorder,
                      s.AutoEnhance, s.InvertColors, s.Grayscale, s.Sepia, s.PadColor, s.ReplacementColor,
                      s.RecreateFolderStruct);
  };
  EXPECT_TRUE(options(plain) == options(made));
  EXPECT_EQ(plain.WatermarkInfo, made.WatermarkInfo);
  EXPECT_EQ(plain.BorderInfo, made.BorderInfo);
  EXPECT_EQ(made.Quality, kQualityDefault);
}

// What a box offers before the user has typed anything of their own is
// the table's too: the name mask's stock masks, after its default, each a
// mask every store would read.
TEST_F(OptionModel, StockTextsComeFromTheTable) {
  EXPECT_EQ(OptionStockTexts(opFilenameMask), QStringList({"%F [%P]", "%F %M-%D-%YYYY", "Image_%N", "Image_%NNN"}));
  for (const TOptionInfo& row : OptionTable()) {
    if (row.Stock.empty()) continue;
    EXPECT_EQ(row.Kind, TOptionKind::Text) << row.Name;
    for (const QString& text : OptionStockTexts(row.Id)) EXPECT_TRUE(OptionValueReadable(row.Id, text)) << row.Name;
  }
}

TEST_F(OptionModel, ValuesOutOfRangeAreRefusedOrReadAsTheDefault) {
  struct Case {
    TOptionId id;
    QString commandLine;  // refused on the command line
    int stored;           // out of range in the registry and in a profile
  };
  const Case cases[] = {
      {opQuality, "0", 0},          {opQuality, "101", 101},     {opFiltering, "fast", 3},
      {opFormat, "webp", 6},        {opWatermarkAlpha, "101", 256}, {opWatermarkPosition, "7", 7},
      {opWatermarkOffsetX, "x", -1}, {opAction, "delete", 3},    {opResizeMode, "", 4},
      // Beyond what the watermark and border dialogs can show.
      {opWatermarkOffsetY, "10000", 10000}, {opBorderLeft, "2001", 2001},
  };
  for (const Case& c : cases) {
    const TOptionInfo& row = OptionInfo(c.id);
    TBatchOptions o;
    EXPECT_FALSE(SetOption(o, c.id, c.stored)) << row.Name;
    EXPECT_EQ(GetOption(o, c.id), OptionDefault(c.id)) << row.Name;
    if (row.CmdName) {
      EXPECT_FALSE(OptionFromCommandLine(c.id, c.commandLine)) << row.Name << " " << c.commandLine.toStdString();
    }

    if (c.id == opWatermarkPosition) continue;  // stored by name: any other name is centre
    ASSERT_TRUE(plat::Registry::WriteDWord(plat::RegRoot::CurrentUser, kSettingsKey, row.RegName, uint32_t(c.stored)));
    EXPECT_EQ(OptionFromRegistry(c.id, plat::Registry::ReadValue(plat::RegRoot::CurrentUser, kSettingsKey,
                                                                 row.RegName)),
              OptionDefault(c.id))
        << row.Name;
    if (row.ProfileKey && row.Kind != TOptionKind::Opacity) {
      EXPECT_EQ(OptionFromProfile(c.id, QString::number(c.stored)), OptionDefault(c.id)) << row.Name;
    }
  }
  // The check at OK refuses a quality the window let through, with its one
  // message, only where the quality applies.
  TBatchOptions o;
  o.Quality = 0;
  const auto refusal = CheckQuality(o);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->Option, opQuality);
  EXPECT_EQ(refusal->Message, "Please enter a quality value between 1 and 100.");
  o.Format = ofPng;
  EXPECT_FALSE(CheckQuality(o));
}

// Negative sizes and qualities are refused on the command line by their
// ranges in the table; they once came through as their positive values.
TEST_F(OptionModel, NegativeSizesAndQualitiesAreRefused) {
  for (const char* v : {"-5", "0", "-2147483648"}) {
    EXPECT_FALSE(OptionFromCommandLine(opWidth, v)) << v;
    EXPECT_FALSE(OptionFromCommandLine(opHeight, v)) << v;
  }
  EXPECT_FALSE(OptionFromCommandLine(opQuality, "-50"));
  EXPECT_FALSE(OptionFromCommandLine(opWatermarkOffsetX, "-5"));
  EXPECT_EQ(OptionFromCommandLine(opWidth, "800"), QVariant(QStringLiteral("800")));
  EXPECT_EQ(OptionFromCommandLine(opQuality, "50"), QVariant(50));
}

// A mask with a folder part, a dot-only name or a counter start beyond the
// counter's range is refused wherever it comes from: the registry and a
// profile read their default, the command line refuses it, and the check at
// OK refuses it with the mask's message.
TEST_F(OptionModel, MasksThatLeaveTheOutputFolderAreRefusedByEveryStore) {
  const QString refusal = "Specify a valid mask for the output filename.";
  const char* const refused[] = {"../../x_%F", "/abs/x_%F", "%F/", "a/%F", "..", ".", "%F_%N=99999999999"};
  for (const char* mask : refused) {
    SCOPED_TRACE(mask);
    EXPECT_FALSE(OptionFromCommandLine(opFilenameMask, mask));
    ASSERT_TRUE(plat::Registry::WriteString(plat::RegRoot::CurrentUser, kSettingsKey, "FilenameMask", mask));
    EXPECT_EQ(OptionFromRegistry(opFilenameMask,
                                 plat::Registry::ReadValue(plat::RegRoot::CurrentUser, kSettingsKey, "FilenameMask")),
              OptionDefault(opFilenameMask));
    TProfileIni ini;
    ini.LoadFromLines({"[P]", QStringLiteral("FilenameMask=") + mask});
    TBatchOptions fromProfile;
    fromProfile.FilenameMask = "%F_before";
    ReadProfileOptions(fromProfile, ini, "P");
    EXPECT_EQ(fromProfile.FilenameMask, OptionDefault(opFilenameMask).toString());

    TBatchOptions typed;  // the window shows what is typed; OK refuses it
    typed.FilenameMask = mask;
    const auto r = CheckMask(typed, false);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Option, opFilenameMask);
    EXPECT_EQ(r->Message, refusal);
  }
  // Expanding to an empty or dot-only name: %P of an empty profile, or of a
  // profile named "..".
  TBatchOptions o;
  o.FilenameMask = "%P%N";
  o.Profile = "";
  EXPECT_FALSE(CheckMask(o, false));  // %N alone names files
  o.FilenameMask = "%P";
  EXPECT_TRUE(CheckMask(o, true));
  o.Profile = "..";
  EXPECT_TRUE(CheckMask(o, true));
  o.Profile = "Web";
  EXPECT_FALSE(CheckMask(o, true));
  // Masks that stay in the folder pass every store.
  for (const char* mask : {"%F_small", "..%F", "%F.%N=2147483647", "x\\y_%F", "%F [%P]"}) {
    SCOPED_TRACE(mask);
    EXPECT_EQ(OptionFromCommandLine(opFilenameMask, mask), QVariant(QString(mask)));
    TBatchOptions ok;
    ok.FilenameMask = mask;
    ok.Profile = "Web";
    EXPECT_FALSE(CheckMask(ok, false));
  }
}

TEST_F(OptionModel, ResolutionChecks) {
  struct Case {
    QString w, h;
    bool keepAspect;
    std::optional<TOptionId> refused;
    QString message;
  };
  const QString invalid = "Please enter a valid resolution.";
  const QString wildcard = "Wildcard (one field empty) can only be used in combination with \"%s\".";
  const Case cases[] = {
      {"800", "600", false, {}, {}},
      {"800", "", true, {}, {}},
      {"", "600", true, {}, {}},
      {"800", "", false, opHeight, wildcard},
      {"", "600", false, opWidth, wildcard},
      {"", "", true, opWidth, invalid},
      {"0", "600", true, opWidth, invalid},
      {"800", "+7", true, opHeight, invalid},
      {"99999999999", "600", true, opWidth, invalid},
  };
  for (const Case& c : cases) {
    TBatchOptions o;
    o.Width = c.w;
    o.Height = c.h;
    o.KeepAspectRatio = c.keepAspect;
    const auto r = CheckResolution(o);
    ASSERT_EQ(r.has_value(), c.refused.has_value()) << c.w.toStdString() << " x " << c.h.toStdString();
    if (!r) continue;
    EXPECT_EQ(r->Option, *c.refused) << c.w.toStdString() << " x " << c.h.toStdString();
    EXPECT_EQ(r->Message, c.message);
  }
}

TEST_F(OptionModel, CommandLineAppliesInItsOrderAndStopsAtTheFirstRefusal) {
  FakeArgs args;
  args.Add("w", "800");
  args.Add("quality", "500");
  args.Add("sepia", "1");
  TBatchOptions o;
  const TCommandLineOutcome out = ApplyCommandLineOptions(o, args, {});
  EXPECT_EQ(out.Refused, "quality");
  EXPECT_EQ(o.Width, "800");
  EXPECT_FALSE(o.Sepia);  // after the refusal: not applied

  FakeArgs file;
  file.Add("WmFile", dir_.filePath("missing.png"));
  TBatchOptions w;
  const TCommandLineOutcome missing = ApplyCommandLineOptions(w, file, {});
  EXPECT_EQ(missing.Refused, "WmFile");
  EXPECT_TRUE(missing.WatermarkFileMissing);

  // The action brings its mask; a mask given with it names the outputs.
  FakeArgs action;
  action.Add("action", "copy");
  TCommandLineHooks hooks;
  hooks.CopyWord = "Kopie";
  TBatchOptions a;
  ApplyCommandLineOptions(a, action, hooks);
  EXPECT_EQ(a.FilenameMask, "%F (Kopie)");
  action.Add("mask", "%F_small");
  ApplyCommandLineOptions(a, action, hooks);
  EXPECT_EQ(a.FilenameMask, "%F_small");
}

TEST_F(OptionModel, AProfileSizeEndingInPerCentWinsOverItsUnit) {
  TProfileIni ini;
  ini.LoadFromLines({"[Half]", "ResUnit=0", "Width=50%", "Height=1024px", "Grayscale=1", "Sepia=1"});
  TBatchOptions o;
  ReadProfileOptions(o, ini, "Half");
  EXPECT_EQ(o.ResUnit, ruPercent);
  EXPECT_EQ(o.Width, "50");
  EXPECT_EQ(o.Height, "1024");
  // Sepia is applied after grayscale and turns it off, as the boxes do.
  EXPECT_TRUE(o.Sepia);
  EXPECT_FALSE(o.Grayscale);
}

TEST_F(OptionModel, LogHeadNamesTheOptionsByTheirCaptions) {
  TBatchOptions o;
  o.Profile = "Web";
  o.Width = "800";
  o.Height = "600";
  o.Format = ofPng;
  o.AddBorder = true;
  o.Border.SetValues(1, 2, 3, 4, 0);
  const TLogHead head = BuildLogHead(o, MakeBatchSettings(o, {}), {}, nullptr);
  QStringList texts;
  for (const TLogHeadLine& l : head) texts << l.Text;
  const QStringList expected{"Profile: Web",
                             "Resolution: 800 x 600",
                             "Filtering: Best",
                             "Format: PNG (.PNG)",
                             "Keep aspect ratio of original",
                             "Adjust resolution for portrait",
                             "Copy EXIF information (JPEG)",
                             "Resize policy: Destination resolution",
                             "Action: Create Copies",
                             "Destination: <Same Folder as Original>",
                             "Integrate watermark",
                             "Auto enhance",
                             "Convert to grayscale",
                             "Sepia effect",
                             "Add border (canvas size): 1,2,3,4",
                             "--- Processing ---"};
  EXPECT_EQ(texts, expected);
  EXPECT_TRUE(head[10].WatermarkSetupFollows);
}

}  // namespace
