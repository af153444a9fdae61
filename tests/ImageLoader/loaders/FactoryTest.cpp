// The loader contract and the factory: order of trial, statuses, metadata
// passes, guards, the preview path and folders.
#include "ImageLoader/loaders/QELImageLoaderFactory.h"
#include "ImageLoader/metadata/SideStream.h"
#include "tests/ImageLoader/loaders/LoaderFixtures.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

namespace {

using lt::LoaderTest;

// A loader that records what it is asked and answers as told.
class FakeLoader : public TQELImageLoader {
 public:
  // The fake's script: `name` prefixes every log entry, `load` and `info` are the statuses it
  // returns, `serves` are the metadata bits it claims and clears, and `message` becomes the decode
  // reason.
  struct Setup {
    QString name;
    QStringList extensions;  // upper-case, with the dot
    TLoadStatus load = lsFailed;
    TLoadStatus info = lsInfoRead;
    TMetaInfoFlags serves = 0;
    bool throwOnLoad = false;
    bool throwOnInfo = false;
    QString message;  // noted on a load
  };
  FakeLoader(Setup s, QStringList* log) : s_(std::move(s)), log_(log) {}

  // "photo.jpg" becomes ".JPG", the form the extensions are given in; any other spelling in
  // `extensions` never matches.
  bool IsSupported(const QString& FileName) override {
    return s_.extensions.contains(QFileInfo(FileName).suffix().toUpper().prepend('.'));
  }
  // The file-name form as a thin form of the request form, as the real
  // loaders have it.
  TLoadStatus LoadFromFile(TBitmap32* Bitmap, const QString& FileName, TLoadMode Mode) override {
    // The file-name form runs through Decode, so both forms log the same "load" entry.
    TPictureSource source(FileName);
    return Decode(source, TDecodeRequest::OfMode(Mode), *Bitmap).Status;
  }
  TDecodeResult Decode(TPictureSource&, const TDecodeRequest& Request, TBitmap32& Bitmap) override {
    *log_ << s_.name + ":load" + QString::number(int(Request.Mode));
    if (s_.throwOnLoad) throw std::runtime_error("decoder blew up");
    // Only a success touches the bitmap, so any emptying seen in the tests is done by the factory.
    if (s_.load == lsLoaded) Bitmap.SetSize(3, 2);
    TDecodeResult r;
    r.Status = s_.load;
    r.Reason = s_.message;
    return r;
  }
  TLoadStatus LoadPreview(TBitmap32*, const QString&) override {
    *log_ << s_.name + ":preview";
    return lsFailed;
  }
  TLoadStatus GetInfo(TQELMetaData* Meta, const QString&, TMetaInfoFlags& Flags) override {
    *log_ << s_.name + ":info" + QString::number(Flags, 16);
    if (s_.throwOnInfo) throw std::runtime_error("reader blew up");
    // A value is written only when the bit was both asked for and served, which lets tests see
    // whether dimensions reached this loader.
    if (Flags & s_.serves & miDimensions) Meta->Width = 7;
    // Clearing the served bits tells the factory what is still wanted, and later loaders are asked
    // only for that.
    Flags &= TMetaInfoFlags(~s_.serves);
    return s_.info;
  }

 private:
  Setup s_;
  QStringList* log_;
};

// The defaults describe a loader that fails to decode, reads info, serves nothing, never throws
// and gives no reason.
FakeLoader::Setup S(QString name, QStringList extensions, TLoadStatus load = lsFailed, TLoadStatus info = lsInfoRead,
                    TMetaInfoFlags serves = 0, bool throwOnLoad = false, bool throwOnInfo = false,
                    QString message = {}) {
  FakeLoader::Setup s;
  s.name = std::move(name);
  s.extensions = std::move(extensions);
  s.load = load;
  s.info = info;
  s.serves = serves;
  s.throwOnLoad = throwOnLoad;
  s.throwOnInfo = throwOnInfo;
  s.message = std::move(message);
  return s;
}

class FactoryTest : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    // Only the fakes each test adds are tried.
    LoaderList().Clear();
    // Starts as a JPEG does; the fake loaders do the rest.
    file_ = Write("photo.jpg", QByteArray("\xFF\xD8\xFF\xE0 not really a picture"));
  }
  void Add(FakeLoader::Setup s) { RegisterLoader(new FakeLoader(std::move(s), &log_), false); }
  // A metadata object holding something, to see that it is cleared.
  static void Dirty(TQELMetaData& m) {
    m.Comment = "old";
    m.HasExif = true;
    m.Exif.Orientation = 6;
    m.ExifTags.Add().Tag = 274;
    m.Xmp.Present = true;
    // 0x3F matches the "3f" logged for miAll, so the missing-file test can see that nothing was
    // reset.
    m.ReadFlags = 0x3F;
  }
  QStringList log_;
  QString file_;
};

// With no supporting loader, no loader is asked anything. The bitmap is emptied and every metadata
// field is cleared, and the reason names the extension.
TEST_F(FactoryTest, AFileNoLoaderSupportsIsUnsupportedWithEmptyResults) {
  Add(S("A", {".PNG"}));
  Add(S("B", {".GIF"}));
  TBitmap32 bitmap(4, 4);
  TQELMetaData meta;
  Dirty(meta);
  QString reason;
  const QString name = Write("photo.xyz", "data");
  EXPECT_EQ(LoadImage(&bitmap, &meta, name, lmFull, miAll, &reason), lsUnsupported);
  EXPECT_TRUE(bitmap.Empty());
  EXPECT_EQ(meta.ReadFlags, 0);
  EXPECT_TRUE(meta.Comment.isEmpty());
  EXPECT_FALSE(meta.HasExif);
  EXPECT_EQ(meta.ExifTags.Count(), 0);
  EXPECT_FALSE(meta.Xmp.Present);
  EXPECT_EQ(reason, QStringLiteral("\".xyz\" files are not supported"));
  EXPECT_TRUE(log_.isEmpty());
}

// IJL decodes first (reduced, "load1"), so GDIP and PACK are never asked to decode. All three are
// still asked for metadata: IJL gets 3f and clears 0x22, then GDIP and PACK both get 1d because
// miXmp is already gone. ReadFlags is the union of what was served.
TEST_F(FactoryTest, TheFirstLoaderThatDecodesWinsAndEveryLoaderIsAskedForMetadata) {
  Add(S("IJL", {".JPG"}, lsLoaded, lsInfoRead, miDimensions | miXmp));
  Add(S("GDIP", {".JPG"}, lsLoaded, lsInfoRead, miXmp));
  Add(S("PACK", {".JPG", ".CRW"}, lsLoaded, lsInfoRead, miExif));
  TBitmap32 bitmap;
  TQELMetaData meta;
  EXPECT_EQ(LoadImage(&bitmap, &meta, file_, lmReduced, miAll), lsLoaded);
  EXPECT_EQ(log_, QStringList({"IJL:load1", "IJL:info3f", "GDIP:info1d", "PACK:info1d"}));
  EXPECT_EQ(bitmap.Width(), 3);
  EXPECT_EQ(meta.Width, 7);
  EXPECT_EQ(meta.ReadFlags, miDimensions | miXmp | miExif);
}

// Without a metadata object no info call is made, only the two decodes.
TEST_F(FactoryTest, ALoaderThatFailsPassesThePictureOn) {
  Add(S("IJL", {".JPG"}, lsFailed, lsFailed));
  Add(S("GDIP", {".JPG"}, lsLoaded));
  TBitmap32 bitmap;
  EXPECT_EQ(LoadImage(&bitmap, nullptr, file_, lmFull, miAll), lsLoaded);
  EXPECT_EQ(log_, QStringList({"IJL:load0", "GDIP:load0"}));
}

// The status follows the last loader registered. When B does not take .jpg at all the answer is
// lsUnsupported, even though A was asked and failed. In both cases the bitmap is emptied and, with
// no message given, the reason is the generic one.
TEST_F(FactoryTest, TheAnswerWithoutASuccessIsThatOfTheLastLoaderAsked) {
  struct Case {
    TLoadStatus last;
    QStringList lastExtensions;
    TLoadStatus expected;
  };
  for (const Case& c : {Case{lsFailed, {".PNG"}, lsUnsupported}, Case{lsFailed, {".JPG"}, lsFailed}}) {
    LoaderList().Clear();
    Add(S("A", {".JPG"}, lsFailed));
    Add(S("B", c.lastExtensions, c.last));
    TBitmap32 bitmap(5, 5);
    QString reason;
    EXPECT_EQ(LoadImage(&bitmap, nullptr, file_, lmFull, 0, &reason), c.expected);
    EXPECT_TRUE(bitmap.Empty());
    EXPECT_EQ(reason, QStringLiteral("the picture could not be decoded"));
  }
}

// Without a bitmap only info is asked. The status comes from the last loader, so with B (.PNG)
// last it is lsUnsupported, and with A alone it is lsInfoRead.
TEST_F(FactoryTest, AMetadataOnlyCallAnswersTheInformationStatusOfTheLastLoader) {
  Add(S("A", {".JPG"}, lsLoaded, lsInfoRead, miDimensions));
  Add(S("B", {".PNG"}));
  TQELMetaData meta;
  EXPECT_EQ(LoadImage(nullptr, &meta, file_, lmFull, miAll), lsUnsupported);
  EXPECT_EQ(log_, QStringList({"A:info3f"}));
  EXPECT_EQ(meta.ReadFlags, miDimensions);

  LoaderList().Clear();
  log_.clear();
  Add(S("A", {".JPG"}, lsLoaded, lsInfoRead, miDimensions));
  EXPECT_EQ(LoadImage(nullptr, &meta, file_, lmFull, miAll), lsInfoRead);
}

// No metadata bits means no info pass, yet the dirty metadata is still cleared.
TEST_F(FactoryTest, NoRequestAsksNoLoaderForMetadata) {
  Add(S("A", {".JPG"}, lsLoaded, lsInfoRead, miDimensions));
  TBitmap32 bitmap;
  TQELMetaData meta;
  Dirty(meta);
  EXPECT_EQ(LoadImage(&bitmap, &meta, file_, lmFull, 0), lsLoaded);
  EXPECT_EQ(log_, QStringList({"A:load0"}));
  EXPECT_EQ(meta.ReadFlags, 0);
  EXPECT_FALSE(meta.HasExif);
}

TEST_F(FactoryTest, AnEmptyListLoadsNothing) {
  TBitmap32 bitmap(5, 5);
  QString reason;
  // An empty list answers lsFailed, not lsUnsupported, and still empties the bitmap.
  EXPECT_EQ(LoadImage(&bitmap, nullptr, file_, lmFull, miAll, &reason), lsFailed);
  EXPECT_TRUE(bitmap.Empty());
  EXPECT_EQ(reason, QStringLiteral("no image loaders are registered"));
}

// A missing file and a folder are both turned away before any loader runs, leaving the bitmap's
// size and the dirty metadata as they were.
TEST_F(FactoryTest, AMissingFileOrAFolderTouchesNeitherBitmapNorMetadata) {
  Add(S("A", {".JPG"}, lsLoaded));
  for (const QString& name : {Path("missing.jpg"), dir_.path()}) {
    TBitmap32 bitmap(5, 5);
    TQELMetaData meta;
    Dirty(meta);
    QString reason;
    EXPECT_EQ(LoadImage(&bitmap, &meta, name, lmFull, miAll, &reason), lsFileMissing);
    EXPECT_EQ(bitmap.Width(), 5);
    EXPECT_EQ(meta.Comment, QStringLiteral("old"));
    EXPECT_EQ(meta.ReadFlags, 0x3F);
    EXPECT_EQ(reason, QStringLiteral("file not found"));
  }
  EXPECT_TRUE(log_.isEmpty());
}

// A's exceptions are caught and the factory moves on to B. B still gets "3f" because A served
// nothing, and ReadFlags holds only B's miXmp. Called directly, the safe wrappers turn the
// exception into lsUnsupported with the message after "error while loading: ".
TEST_F(FactoryTest, ExceptionsInsideLoadersBecomeStatusesAndTheNextLoaderIsTried) {
  Add(S("A", {".JPG"}, lsLoaded, lsInfoRead, 0, /*throwOnLoad=*/true, /*throwOnInfo=*/true));
  Add(S("B", {".JPG"}, lsLoaded, lsInfoRead, miXmp));
  TBitmap32 bitmap;
  TQELMetaData meta;
  EXPECT_EQ(LoadImage(&bitmap, &meta, file_, lmFull, miAll), lsLoaded);
  EXPECT_EQ(log_, QStringList({"A:load0", "A:info3f", "B:load0", "B:info3f"}));
  EXPECT_EQ(meta.ReadFlags, miXmp);

  TQELImageLoader* a = LoaderList().Loader(0);
  EXPECT_EQ(SafeLoad(a, &bitmap, file_, lmFull), lsUnsupported);
  TPictureSource source(file_);
  const TDecodeResult r = SafeDecode(a, source, TDecodeRequest{}, bitmap);
  EXPECT_EQ(r.Status, lsUnsupported);
  EXPECT_EQ(r.Reason, QStringLiteral("error while loading: decoder blew up"));
  TMetaInfoFlags flags = miAll;
  EXPECT_EQ(a->SafeGetInfo(&meta, file_, flags), lsUnsupported);
}

// A's reason is passed on even though B, the last in the list, decides the status.
TEST_F(FactoryTest, ADecoderReasonReachesTheCaller) {
  Add(S("A", {".JPG"}, lsFailed, lsFailed, 0, false, false, "damaged beyond repair"));
  Add(S("B", {".PNG"}));
  QString reason;
  TBitmap32 bitmap;
  EXPECT_EQ(LoadImage(&bitmap, nullptr, file_, lmFull, 0, &reason), lsUnsupported);
  EXPECT_EQ(reason, QStringLiteral("damaged beyond repair"));
}

// Two separate loaders with the same script are both tried. The null registration adds nothing, so
// the count stays at 2.
TEST_F(FactoryTest, ALoaderRegisteredTwiceIsTriedTwice) {
  auto* a = new FakeLoader(S("A", {".JPG"}, lsFailed), &log_);
  RegisterLoader(a, false);
  LoaderList().RegisterLoader(std::unique_ptr<TQELImageLoader>(new FakeLoader(S("A", {".JPG"}, lsFailed), &log_)));
  RegisterLoader(nullptr, true);
  EXPECT_EQ(LoaderList().Count(), 2);
  TBitmap32 bitmap;
  LoadImage(&bitmap, nullptr, file_, lmFull, 0);
  EXPECT_EQ(log_, QStringList({"A:load0", "A:load0"}));
}

TEST_F(FactoryTest, ThePreviewModeUsesLoadPreviewOrTheThumbnailSource) {
  Add(S("A", {".JPG"}, lsLoaded, lsInfoRead, miXmp));
  TBitmap32 bitmap;
  TQELMetaData meta;
  // Without a thumbnail source the preview comes from LoadPreview, which fails here, and metadata
  // is still read.
  EXPECT_EQ(LoadImage(&bitmap, &meta, file_, lmPreview, miAll), lsFailed);
  EXPECT_EQ(log_, QStringList({"A:preview", "A:info3f"}));

  struct Thumbs : TQELThumbnailSource {
    bool GetThumbnail(TBitmap32& b, const QString&) override { return b.SetSize(2, 2); }
  } thumbs;
  log_.clear();
  LoaderList().SetThumbnailSource(&thumbs);
  EXPECT_EQ(LoadImage(&bitmap, &meta, file_, lmPreview, miAll), lsLoaded);
  // `thumbs` lives on this test's stack, so the list must not keep pointing at it.
  LoaderList().SetThumbnailSource(nullptr);
  EXPECT_TRUE(log_.isEmpty());
  EXPECT_EQ(bitmap.Width(), 2);
  // When the thumbnail source answers, no loader runs at all, so no metadata is read.
  EXPECT_EQ(meta.ReadFlags, 0);
}

// Each guard answers lsUnsupported before the fake is called: null bitmap, null loader, and a name
// the loader does not take.
TEST_F(FactoryTest, TheGuardsRefuseMissingArguments) {
  Add(S("A", {".JPG"}, lsLoaded));
  TQELImageLoader* a = LoaderList().Loader(0);
  TBitmap32 bitmap;
  EXPECT_EQ(SafeLoad(a, nullptr, file_, lmFull), lsUnsupported);
  EXPECT_EQ(SafeLoad(nullptr, &bitmap, file_, lmFull), lsUnsupported);
  EXPECT_EQ(SafeLoad(a, &bitmap, Path("photo.png"), lmFull), lsUnsupported);
  TMetaInfoFlags flags = miAll;
  EXPECT_EQ(a->SafeGetInfo(nullptr, file_, flags), lsUnsupported);
  EXPECT_TRUE(log_.isEmpty());
}

TEST_F(FactoryTest, TheBaseLoaderDoesNothing) {
  TQELImageLoader base;
  TBitmap32 bitmap;
  TQELMetaData meta;
  TMetaInfoFlags flags = miAll;
  // The base GetInfo fails and leaves the requested flags as they were.
  EXPECT_EQ(base.GetInfo(&meta, file_, flags), lsFailed);
  EXPECT_EQ(flags, miAll);
  EXPECT_FALSE(base.IsSupported(file_));
  EXPECT_EQ(base.LoadFromFile(&bitmap, file_, lmFull), lsUnsupported);
  EXPECT_EQ(base.LoadFromStream(&bitmap, nullptr, lmFull), lsUnsupported);
  EXPECT_EQ(base.SaveToFile(&bitmap, file_, nullptr), lsFailed);
  EXPECT_EQ(base.LoadPreview(&bitmap, file_), lsFailed);
}

// The side stream: success only when the attribute was stored.
TEST_F(FactoryTest, WriteMetaStreamAnswersWhetherTheSideStreamWasStored) {
  TQELImageLoader base;
  TQELMetaData meta;
  meta.Interest = 4;
  meta.Comment = "harbour at dusk";
  // A missing file or a null metadata object fails before anything is written.
  EXPECT_EQ(base.WriteMetaStream(&meta, Path("missing.jpg")), lsFailed);
  EXPECT_EQ(base.WriteMetaStream(nullptr, file_), lsFailed);
  const TLoadStatus status = base.WriteMetaStream(&meta, file_);
  // A file system without user extended attributes cannot store the stream, so the test is skipped
  // instead of failed.
  if (status == lsFailed) GTEST_SKIP() << "no user extended attributes on this file system";
  EXPECT_EQ(status, lsLoaded);
  TQELMetaData back;
  TQELMetaStream(file_).Read(back);
  EXPECT_EQ(back.Interest, 4);
  EXPECT_EQ(back.Comment, meta.Comment);
}

// The empty name fails; an existing folder and the root succeed; a trailing slash still creates
// every missing level down to "c".
TEST_F(FactoryTest, EnsureDirectoryCreatesTheMissingLevels) {
  EXPECT_FALSE(EnsureDirectory(""));
  EXPECT_TRUE(EnsureDirectory(dir_.path()));
  EXPECT_TRUE(EnsureDirectory("/"));
  ASSERT_TRUE(QDir(dir_.path()).mkdir("a"));
  EXPECT_TRUE(EnsureDirectory(Path("a/b/c/")));
  EXPECT_TRUE(QFileInfo(Path("a/b/c")).isDir());
  // Under a file nothing can be created, and nothing is.
  EXPECT_FALSE(EnsureDirectory(file_ + "/x/y"));
  EXPECT_FALSE(QFileInfo::exists(file_ + "/x"));
  // A relative name whose levels do not exist has no anchor.
  EXPECT_FALSE(EnsureDirectory("no-such-level-here/x"));
  EXPECT_FALSE(QFileInfo::exists("no-such-level-here"));
}

}  // namespace
