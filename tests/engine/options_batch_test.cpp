// A batch made from the options model alone: no window is created, a
// setting is changed on the options and the worker runs them.
#include "tests/engine/worker_fixture.h"

#include "ImageLoader/codecs/Codec.h"
#include "core/settings/BatchOptions.h"
#include "core/settings/LogHead.h"
#include "core/settings/OptionStores.h"

#include <QFileInfo>

#include "tests/platform/qt_print.h"

namespace {

TEST_F(WorkerTest, OptionsChangedWithoutAWindowRunAsABatch) {
  const QString src = MakeJpeg("photo.jpg", 400, 300);
  TBatchOptions o;
  o.Width = "200";
  o.Height = "150";
  o.Format = ofPng;
  o.SetGrayscale(true);
  o.DestinationKind = dkFolder;
  o.Destination = Path("out");
  o.FilenameMask = "%F_small";
  QDir().mkpath(Path("out"));

  TBatchContext context;
  context.FileList = {src};
  const TBatchSettings s = MakeBatchSettings(o, context);
  const BatchResult r = Run(s, BuildLogHead(o, s, {}, nullptr));

  const QString out = Path("out/photo_small.png");
  EXPECT_EQ(r.outputs, QStringList{out});
  int format = 0;
  const TBitmap32 b = Decode(out, &format);
  EXPECT_EQ(format, int(codecs::ImageFormat::Png));
  EXPECT_EQ(b.Width(), 200);
  EXPECT_EQ(b.Height(), 150);
  const TColor32 c = b.Bits()[10 * b.Width() + 10];
  EXPECT_EQ((c >> 16) & 0xFF, (c >> 8) & 0xFF);  // grey
  EXPECT_EQ((c >> 8) & 0xFF, c & 0xFF);
  EXPECT_TRUE(Logged("Format: PNG (.PNG)"));
  EXPECT_TRUE(Logged("Resolution: 200 x 150"));
}

}  // namespace
