// Binding of the optional correction library, checked with a stand-in that
// records its calls: where the library is taken from, the call's descriptor
// and eighteen values in order, a library lacking an entry point, release.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <cstring>
#include <vector>

#include "core/bitmap/Bitmap32.h"
#include "ipp/resize/perfectly_clear.h"
#include "tests/ipp/pcc_standin.h"

namespace {

const QString kStandin = QStringLiteral(PCC_STANDIN_DIR "/libPerfectlyClearComprehensive.so");
const QString kIncomplete = QStringLiteral(PCC_STANDIN_INCOMPLETE_DIR "/libPerfectlyClearComprehensive.so");

// Keeps the stand-in loaded across the binding's loads and frees, so that
// its records survive them.
class StandinProbe {
 public:
  StandinProbe() : handle_(dlopen(PCC_STANDIN_DIR "/libPerfectlyClearComprehensive.so", RTLD_NOW)) {}
  ~StandinProbe() {
    if (handle_) dlclose(handle_);
  }
  const StandinCall& Last() const {
    return *reinterpret_cast<StandinLastCallFn>(dlsym(handle_, "StandinLastCall"))();
  }
  int Releases() const { return reinterpret_cast<StandinReleaseCountFn>(dlsym(handle_, "StandinReleaseCount"))(); }
  bool ok() const { return handle_ != nullptr; }

 private:
  void* handle_;
};

int32_t Bits(float f) {
  int32_t i;
  std::memcpy(&i, &f, 4);
  return i;
}

class PerfectlyClear : public ::testing::Test {
 protected:
  void TearDown() override { ipp::UnloadPerfectlyClear(); }
  QTemporaryDir emptyFolder_;
};

TEST_F(PerfectlyClear, FoundBesideTheProgramAndCalledWithItsValuesInOrder) {
  StandinProbe probe;
  ASSERT_TRUE(probe.ok());
  int reports = 0;
  ASSERT_TRUE(ipp::LoadPerfectlyClear(std::nullopt, [&](const QString&) { ++reports; },
                                      QStringLiteral(PCC_STANDIN_DIR)));
  EXPECT_TRUE(ipp::PerfectlyClearAvailable());
  EXPECT_EQ(ipp::PerfectlyClearPath(), kStandin);
  EXPECT_EQ(reports, 0);

  TBitmap32 bmp(3, 2);
  bmp.Clear(Color32(1, 2, 3, 200));
  const int callsBefore = probe.Last().calls;
  EXPECT_EQ(ipp::ApplyPerfectlyClear(bmp), 77);
  const StandinCall& c = probe.Last();
  EXPECT_EQ(c.calls, callsBefore + 1);
  EXPECT_EQ(c.width, 3);
  EXPECT_EQ(c.height, 2);
  EXPECT_EQ(c.rowBytes, 12);
  EXPECT_EQ(c.bytesPerPixel, 4);
  EXPECT_EQ(c.redOffset, 2);    // red is the pixel's third byte
  EXPECT_EQ(c.greenOffset, 1);  // green its second
  // The worker's values.
  const std::vector<int32_t> want = {0, 0, 0, 1, 2, 0, 1, 95, 1, Bits(1.0f), 1, 1, 110, 0, Bits(1.0f), 1, 0, 0};
  EXPECT_EQ(std::vector<int32_t>(c.ints, c.ints + 18), want);
  EXPECT_EQ(c.pointedValue, 80);
  // Changed in place: the first pixel's colours, the last pixel's blue.
  EXPECT_EQ(*bmp.PixelPtr(0, 0), Color32(0xAB, 0xCD, 0xEF, 200));
  EXPECT_EQ(*bmp.PixelPtr(2, 1), Color32(1, 2, 0x42, 200));
  EXPECT_EQ(*bmp.PixelPtr(1, 0), Color32(1, 2, 3, 200));

  // Every value travels in its own place.
  ipp::PerfectlyClearArgs args;
  args.value1 = 101; args.value2 = -102; args.value3 = 3; args.value4 = 4; args.value5 = 105;
  args.value6 = 106; args.value7 = 7; args.value8 = 108; args.value9 = 9; args.value10 = 2.5f;
  args.value11 = 11; args.value12 = 112; args.value13 = 113; args.value14 = 14; args.value15 = -3.25f;
  args.value16 = 16; args.value17 = 255; args.value18 = 118;
  EXPECT_EQ(ipp::ApplyPerfectlyClear(bmp, args), 77);
  const std::vector<int32_t> mine = {101, -102, 3,   4,  105, 0, 7,  108, 9, Bits(2.5f), 11, 112, 113, 14,
                                     Bits(-3.25f), 16, 255, 118};
  EXPECT_EQ(std::vector<int32_t>(probe.Last().ints, probe.Last().ints + 18), mine);
  EXPECT_EQ(probe.Last().pointedValue, 106);
  EXPECT_EQ(probe.Last().floats[0], 2.5f);
  EXPECT_EQ(probe.Last().floats[1], -3.25f);
}

TEST_F(PerfectlyClear, ConfiguredAbsolutePathWhenNoneBesideTheProgram) {
  EXPECT_TRUE(ipp::LoadPerfectlyClear(kStandin, {}, emptyFolder_.path()));
  EXPECT_EQ(ipp::PerfectlyClearPath(), kStandin);
  // The key could not be opened this time: the path of the last call stays.
  EXPECT_TRUE(ipp::LoadPerfectlyClear(std::nullopt, {}, emptyFolder_.path()));
  EXPECT_EQ(ipp::PerfectlyClearPath(), kStandin);
  // The value is missing: no path, no library.
  EXPECT_FALSE(ipp::LoadPerfectlyClear(QString(), {}, emptyFolder_.path()));
  EXPECT_FALSE(ipp::PerfectlyClearAvailable());
}

TEST_F(PerfectlyClear, NeverLoadedFromTheCurrentFolder) {
  // A folder of downloaded pictures holding a library of that name must not
  // get it loaded, whether nothing or a bare name is configured.
  const QString previous = QDir::currentPath();
  ASSERT_EQ(chdir(PCC_STANDIN_DIR), 0);
  EXPECT_FALSE(ipp::LoadPerfectlyClear(std::nullopt, {}, emptyFolder_.path()));
  EXPECT_FALSE(ipp::LoadPerfectlyClear(QStringLiteral("libPerfectlyClearComprehensive.so"), {}, emptyFolder_.path()));
  EXPECT_FALSE(ipp::LoadPerfectlyClear(QStringLiteral("./libPerfectlyClearComprehensive.so"), {},
                                       emptyFolder_.path()));
  ASSERT_EQ(chdir(previous.toLocal8Bit().constData()), 0);
  EXPECT_FALSE(ipp::PerfectlyClearAvailable());
}

TEST_F(PerfectlyClear, MissingEntryPointIsReportedOnceAndLeavesItUnavailable) {
  std::vector<QString> reports;
  EXPECT_FALSE(ipp::LoadPerfectlyClear(kIncomplete, [&](const QString& m) { reports.push_back(m); },
                                       emptyFolder_.path()));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], QStringLiteral("Unable to import function _PerfectlyClearComprehensive in \"%1\"!").arg(kIncomplete));
  EXPECT_FALSE(ipp::PerfectlyClearAvailable());
  TBitmap32 bmp(2, 2);
  bmp.Clear(Color32(5, 6, 7, 8));
  EXPECT_EQ(ipp::ApplyPerfectlyClear(bmp), 0);
  EXPECT_EQ(*bmp.PixelPtr(0, 0), Color32(5, 6, 7, 8));
}

TEST_F(PerfectlyClear, WithoutTheLibraryTheCallDoesNothing) {
  TBitmap32 bmp(2, 2);
  bmp.Clear(Color32(5, 6, 7, 8));
  EXPECT_FALSE(ipp::PerfectlyClearAvailable());
  EXPECT_EQ(ipp::ApplyPerfectlyClear(bmp), 0);
  EXPECT_EQ(*bmp.PixelPtr(1, 1), Color32(5, 6, 7, 8));
}

TEST_F(PerfectlyClear, UnloadAndReloadReleaseTheLibrary) {
  StandinProbe probe;
  ASSERT_TRUE(probe.ok());
  const int before = probe.Releases();
  ASSERT_TRUE(ipp::LoadPerfectlyClear(kStandin, {}, emptyFolder_.path()));
  ASSERT_TRUE(ipp::LoadPerfectlyClear(kStandin, {}, emptyFolder_.path()));  // releases the first
  EXPECT_EQ(probe.Releases(), before + 1);
  ipp::UnloadPerfectlyClear();
  EXPECT_EQ(probe.Releases(), before + 2);
  EXPECT_TRUE(ipp::PerfectlyClearPath().isEmpty());
  ipp::UnloadPerfectlyClear();  // nothing loaded: no second release
  EXPECT_EQ(probe.Releases(), before + 2);
}

}  // namespace
