// Camera RAW files through LibRaw: sizes, the stored orientation, half-size
// decodes, what the file says about itself, damaged files, and how RAW files
// built on TIFF are told apart from TIFF pictures.
#include "ImageLoader/codecs/ByteSource.h"
#include "ImageLoader/raw/LibRawDecoder.h"
#include "ImageLoader/raw/LibRawStream.h"
#include "ImageLoader/raw/PackBackends.h"
#include "ImageLoader/raw/PackDecode.h"
#include "ImageLoader/raw/PackSourceProbe.h"
#include "ImageLoader/formats/TiffRawSigns.h"
#include "ImageLoader/codecs/Codec.h"
#include "tests/ImageLoader/raw/RawFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <libraw/libraw.h>
#include <tiffio.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>

using namespace rawtest;

namespace {

class RawDecode : public ::testing::Test {
 protected:
  QString Dng(const QString& name, const DngFixture& fixture = {}) {
    const QString path = dir_.filePath(name);
    EXPECT_TRUE(WriteDng(path, fixture));
    return path;
  }
  static codecs::CodecResult Decode(const QString& path, TBitmap32& b, bool half = false,
                                    pack::TRawIdentity* id = nullptr) {
    const QByteArray bytes = ReadBytes(path);
    pack::TRawDecodeOptions o;
    o.HalfSize = half;
    return pack::DecodeRawBuffer(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()), o,
                                 b, id);
  }
  static codecs::CodecResult Identify(const QString& path, pack::TRawIdentity& id) {
    const QByteArray bytes = ReadBytes(path);
    const codecs::MemorySource source(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                      std::size_t(bytes.size()));
    return pack::IdentifyRawSource(source, id);
  }
  // A TIFF picture (not RAW) written with libtiff.
  QString Tiff(const QString& name, int bits, int samples, const char* make, int photometric) {
    const QString path = dir_.filePath(name);
    TIFF* t = TIFFOpen(QFile::encodeName(path).constData(), "w");
    EXPECT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 64);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 48);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (make) TIFFSetField(t, TIFFTAG_MAKE, make);
    std::vector<std::uint8_t> row(std::size_t(64 * samples * bits / 8), 100);
    for (int y = 0; y < 48; ++y) TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0);
    TIFFClose(t);
    return path;
  }
  QTemporaryDir dir_;
};

TEST_F(RawDecode, PicturesStayInTheirStoredOrientation) {
  for (int orientation : {1, 3, 6, 8}) {
    DngFixture fixture;
    fixture.orientation = orientation;
    const QString path = Dng(QStringLiteral("o%1.dng").arg(orientation), fixture);
    TBitmap32 b;
    pack::TRawIdentity id;
    const codecs::CodecResult r = Decode(path, b, false, &id);
    ASSERT_TRUE(r) << orientation << ": " << r.reason;
    EXPECT_EQ(b.Width(), 64) << orientation;
    EXPECT_EQ(b.Height(), 48) << orientation;
    EXPECT_EQ(CornersOf(b), UprightCorners(1)) << orientation;
    EXPECT_EQ(id.ExifOrientation, orientation);
    EXPECT_EQ(id.Make, QByteArray("Pictavo"));
    EXPECT_TRUE(id.Dng);
  }
}

TEST_F(RawDecode, HalfSizeHalvesBothSides) {
  DngFixture fixture;
  fixture.width = 66;
  fixture.height = 50;
  const QString path = Dng(QStringLiteral("h.dng"), fixture);
  TBitmap32 full, half;
  ASSERT_TRUE(Decode(path, full));
  ASSERT_TRUE(Decode(path, half, true));
  EXPECT_EQ(full.Width(), 66);
  EXPECT_EQ(full.Height(), 50);
  EXPECT_EQ(half.Width(), 33);
  EXPECT_EQ(half.Height(), 25);
  EXPECT_EQ(CornersOf(half), UprightCorners(1));
  pack::TRawIdentity id;
  ASSERT_TRUE(Identify(path, id));
  EXPECT_EQ(id.Width, 66);
  EXPECT_EQ(id.Height, 50);
  EXPECT_EQ(id.HalfWidth, 33);
  EXPECT_EQ(id.HalfHeight, 25);
}

// The bitmap is developed in place from LibRaw's 8-bit rows after the
// sensor data is let go: every pixel must still be what LibRaw's own output
// image holds, at full and half size, for even and odd sides.
TEST_F(RawDecode, PixelsAreLibRawsOwnOutput) {
  struct Case {
    int width, height;
    bool half;
  };
  const Case cases[] = {{64, 48, false}, {64, 48, true}, {67, 41, false}, {67, 41, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << (c.half ? " half" : " full"));
    DngFixture fixture;
    fixture.width = c.width;
    fixture.height = c.height;
    const QString path = Dng(QStringLiteral("own_%1x%2.dng").arg(c.width).arg(c.height), fixture);
    TBitmap32 ours;
    ASSERT_TRUE(Decode(path, ours, c.half));

    const QByteArray bytes = ReadBytes(path);
    LibRaw raw(LIBRAW_OPIONS_NO_MEMERR_CALLBACK | LIBRAW_OPIONS_NO_DATAERR_CALLBACK);
    raw.imgdata.params.user_flip = 0;
    raw.imgdata.params.use_camera_wb = 1;
    raw.imgdata.params.half_size = c.half ? 1 : 0;
    raw.imgdata.params.output_bps = 8;
    raw.imgdata.params.output_color = 1;
    ASSERT_EQ(raw.open_buffer(const_cast<char*>(bytes.constData()), std::size_t(bytes.size())), LIBRAW_SUCCESS);
    ASSERT_EQ(raw.unpack(), LIBRAW_SUCCESS);
    ASSERT_EQ(raw.dcraw_process(), LIBRAW_SUCCESS);
    int rc = LIBRAW_SUCCESS;
    libraw_processed_image_t* own = raw.dcraw_make_mem_image(&rc);
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(own->colors, 3);
    ASSERT_EQ(own->bits, 8);
    ASSERT_EQ(ours.Width(), int(own->width));
    ASSERT_EQ(ours.Height(), int(own->height));
    int differing = 0;
    for (int y = 0; y < ours.Height(); ++y)
      for (int x = 0; x < ours.Width(); ++x) {
        const std::uint8_t* p = own->data + (std::size_t(y) * own->width + std::size_t(x)) * 3;
        if (ours.Bits()[std::size_t(y) * std::size_t(ours.Width()) + std::size_t(x)] != Color32(p[0], p[1], p[2]))
          ++differing;
      }
    LibRaw::dcraw_clear_mem(own);
    EXPECT_EQ(differing, 0);
  }
}

TEST_F(RawDecode, ShootingValuesAreRead) {
  const QString path = Dng(QStringLiteral("v.dng"));
  pack::TRawIdentity id;
  ASSERT_TRUE(Identify(path, id));
  EXPECT_EQ(id.Model, QByteArray("Test Body"));
  EXPECT_FLOAT_EQ(id.IsoSpeed, 400);
  EXPECT_NEAR(id.FNumber, 5.6, 1e-4);
  EXPECT_NEAR(id.ExposureTime, 1.0 / 250, 1e-6);
  EXPECT_FLOAT_EQ(id.FocalLength, 50);
  EXPECT_GT(id.Timestamp, 0);
}

TEST_F(RawDecode, DamagedFilesFailWithoutAPicture) {
  const QString whole = Dng(QStringLiteral("whole.dng"));
  const qint64 size = QFile(whole).size();
  struct Case {
    const char* what;
    std::function<bool(const QString&)> damage;
  } cases[] = {
      {"cut to half", [&](const QString& p) { return TruncateFile(p, size / 2); }},
      {"cut inside the sensor data", [](const QString& p) { return CutSensorData(p, 1000); }},
      {"header only", [](const QString& p) { return TruncateFile(p, 8); }},
  };
  for (const Case& c : cases) {
    const QString path = dir_.filePath(QString::fromLatin1(c.what) + QStringLiteral(".dng"));
    ASSERT_TRUE(QFile::copy(whole, path));
    ASSERT_TRUE(c.damage(path)) << c.what;
    TBitmap32 b;
    const codecs::CodecResult r = Decode(path, b);
    EXPECT_FALSE(r) << c.what;
    EXPECT_FALSE(r.reason.empty()) << c.what;
    EXPECT_TRUE(b.Empty()) << c.what;
  }
  // The sensor data cut short is found while decoding, after the headers read well.
  const QString cut = dir_.filePath("cut inside the sensor data.dng");
  pack::TRawIdentity id;
  EXPECT_TRUE(Identify(cut, id));
  TBitmap32 b;
  EXPECT_NE(Decode(cut, b).reason.find("ends early"), std::string::npos);
}

// The fault: a Panasonic file that was only its headers (12 KB of a card
// that failed) decoded "well" into a 3664 x 2754 picture of whatever memory
// held, since LibRaw's decoder of that coding never notices the end of the
// data. A file that cannot hold the sensor data its headers describe is now
// refused before anything is decoded; a whole one still decodes.
TEST_F(RawDecode, AFileTooShortForItsSensorDataIsRefused) {
  struct Case {
    const char* what;
    int width, height;
    qsizetype header, data;
    const char* reasonHolds;  // empty: decodes
  } cases[] = {
      {"headers only", 3664, 2754, 12 * 1024, 0, "no sensor data"},
      {"sensor data cut short", 3664, 2754, 4096, 100000, "sensor data ends early"},
      {"half of it", 280, 140, 4096, Rw2SensorBytes(280, 140) / 2, "sensor data ends early"},
      {"whole", 280, 140, 4096, Rw2SensorBytes(280, 140), ""},
  };
  for (const Case& c : cases) {
    const QByteArray rw2 = Rw2Bytes(c.width, c.height, c.header, c.data);
    TBitmap32 b;
    pack::TRawDecodeOptions o;
    const codecs::CodecResult r =
        pack::DecodeRawBuffer(reinterpret_cast<const std::uint8_t*>(rw2.constData()), std::size_t(rw2.size()), o, b);
    if (!*c.reasonHolds) {
      ASSERT_TRUE(r) << c.what << ": " << r.reason;
      EXPECT_EQ(b.Width(), c.width) << c.what;
      EXPECT_EQ(b.Height(), c.height) << c.what;
      continue;
    }
    EXPECT_EQ(r.status, codecs::CodecStatus::Corrupt) << c.what << ": " << r.reason;
    EXPECT_NE(r.reason.find(c.reasonHolds), std::string::npos) << c.what << ": " << r.reason;
    EXPECT_TRUE(b.Empty()) << c.what;
    // The headers alone still read: the size is known, the picture refused.
    pack::TRawIdentity id;
    const codecs::MemorySource source(reinterpret_cast<const std::uint8_t*>(rw2.constData()),
                                      std::size_t(rw2.size()));
    EXPECT_TRUE(pack::IdentifyRawSource(source, id)) << c.what;
    EXPECT_EQ(id.Width, c.width) << c.what;
  }
}

TEST_F(RawDecode, AFileWithoutThumbnailHasNone) {
  const QByteArray bytes = ReadBytes(Dng(QStringLiteral("t.dng")));
  TBitmap32 b;
  EXPECT_FALSE(pack::DecodeRawThumbnail(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                        std::size_t(bytes.size()), kMaxBitmapPixels, b));
  EXPECT_TRUE(b.Empty());
}

TEST_F(RawDecode, TiffBasedRawFilesAreToldFromTiffPictures) {
  // A CR2 carries "CR" right after the TIFF header.
  QByteArray cr2 = ReadBytes(Tiff(QStringLiteral("p.tif"), 8, 3, nullptr, PHOTOMETRIC_RGB));
  cr2[8] = 'C';
  cr2[9] = 'R';
  WriteBytes(dir_.filePath("mark.cr2"), cr2);
  struct Case {
    QString path;
    bool raw;
  } cases[] = {
      {Dng(QStringLiteral("d.dng")), true},
      {dir_.filePath("mark.cr2"), true},
      {Tiff(QStringLiteral("cfa.tif"), 16, 1, "Pictavo", PHOTOMETRIC_CFA), true},
      {Tiff(QStringLiteral("rgb.tif"), 8, 3, "Canon", PHOTOMETRIC_RGB), false},
      // LibRaw itself would take this scan of a 16-bit grey picture for sensor data.
      {Tiff(QStringLiteral("grey16.tif"), 16, 1, "EPSON", PHOTOMETRIC_MINISBLACK), false},
      {Tiff(QStringLiteral("grey8.tif"), 8, 1, nullptr, PHOTOMETRIC_MINISBLACK), false},
  };
  for (const Case& c : cases) {
    TPictureSource source(c.path);
    ASSERT_TRUE(source.IsOpen());
    EXPECT_EQ(ReadTiffRawSigns(source).CameraRaw(), c.raw) << c.path.toStdString();
    EXPECT_EQ(pack::DetectPackFormat(source, c.path) == pack::TPackFormat::CameraRaw, c.raw) << c.path.toStdString();
  }
}

TEST_F(RawDecode, DirectoriesThatLoopOrLieAreHarmless) {
  // IFD0 points at itself as the next directory and claims 1000 sub-directories.
  QByteArray t("II*\0\x08\0\0\0", 8);
  t += QByteArray("\x01\0", 2);                                // one entry
  t += QByteArray("\x4A\x01\x04\0\xE8\x03\0\0\x08\0\0\0", 12);  // SubIFDs: 1000 LONGs at offset 8
  t += QByteArray("\x08\0\0\0", 4);                            // next: itself
  const codecs::MemorySource source(reinterpret_cast<const std::uint8_t*>(t.constData()), std::size_t(t.size()));
  const TTiffRawSigns signs = ReadTiffRawSigns(source);
  EXPECT_TRUE(signs.Tiff);
  EXPECT_FALSE(signs.CameraRaw());
}

TEST_F(RawDecode, TheWorkersProbeCallsRawFilesOtherWithTheirSize) {
  DngFixture canon;
  canon.make = "Canon";
  const QString cr2 = Dng(QStringLiteral("IMG_0001.CR2"), canon);
  const QString psd = dir_.filePath("p.psd"), tga = dir_.filePath("t.tga"), jp2 = dir_.filePath("j.jp2");
  WriteBytes(psd, PhotoshopBytes(Quadrants(30, 20), true, false));
  WriteBytes(tga, TargaBytes(Quadrants(30, 20), TargaKind::Rle24));
  ASSERT_TRUE(WriteJpeg2000(jp2, Quadrants(30, 20), true));
  const QString jpg = dir_.filePath("c.jpg");
  ASSERT_TRUE(codecs::SaveImageFile(codecs::ImageFormat::Jpeg, Quadrants(30, 20), QFile::encodeName(jpg).toStdString()));
  struct Case {
    QString path;
    bool ours;
    pack::TPackFormat format;
    int w, h;
  } cases[] = {
      {Dng(QStringLiteral("d.dng")), true, pack::TPackFormat::CameraRaw, 64, 48},
      {cr2, true, pack::TPackFormat::CameraRaw, 64, 48},
      {psd, true, pack::TPackFormat::Photoshop, 30, 20},
      {tga, true, pack::TPackFormat::Targa, 30, 20},
      {jp2, true, pack::TPackFormat::Jpeg2000, 30, 20},
      {jpg, false, pack::TPackFormat::Unknown, 0, 0},
      {Tiff(QStringLiteral("rgb.tif"), 8, 3, "Canon", PHOTOMETRIC_RGB), false, pack::TPackFormat::Unknown, 0, 0},
      {dir_.filePath("missing.dng"), false, pack::TPackFormat::Unknown, 0, 0},
  };
  for (const Case& c : cases) {
    TPackSourceInfo info;
    TPictureSource source(c.path);
    EXPECT_EQ(ProbePackSource(source, info), c.ours) << c.path.toStdString();
    EXPECT_EQ(info.Format, c.format) << c.path.toStdString();
    EXPECT_EQ(info.Width, c.w) << c.path.toStdString();
    EXPECT_EQ(info.Height, c.h) << c.path.toStdString();
    // The batch's threads probe before memory is granted: headers only.
    EXPECT_FALSE(source.Loaded()) << c.path.toStdString();
  }
}

// LibRaw reads headers through our windowed input as through its own
// inputs: reads, seeks and numbers as from its memory input, lines as from
// its file input (whose lines are fgets's; the memory input's own differ
// from both), across window edges and at the end.
TEST_F(RawDecode, TheWindowedInputReadsAsLibRawsOwnInputs) {
  std::vector<char> bytes(200 * 1024);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = char('0' + (i * 7) % 43);
  const char text[] = "42 -7\tword 3.5\nnext line\n";
  for (const std::size_t at : {std::size_t(100), std::size_t(65530), std::size_t(bytes.size() - 20)})
    std::memcpy(bytes.data() + at, text, std::min(sizeof text - 1, bytes.size() - at));
  bytes[131070] = '\n';
  const QString path = dir_.filePath(QStringLiteral("bytes.bin"));
  WriteBytes(path, QByteArray(bytes.data(), qsizetype(bytes.size())));

  enum class Op { SeekSet, SeekCur, SeekEnd, Read, Char, Gets, ScanInt, ScanFloat };
  struct Step {
    Op op;
    long long a = 0, b = 0;
  };
  struct Script {
    bool lines;  // compared with the file input, else the memory input
    std::vector<Step> steps;
  };
  const std::vector<Script> scripts = {
      {false, {{Op::Read, 4, 10}, {Op::Read, 1, 70000}, {Op::Char}, {Op::Read, 3, 5}}},
      {false, {{Op::SeekSet, 65530}, {Op::ScanInt}, {Op::ScanInt}, {Op::ScanFloat}, {Op::ScanFloat}}},
      // No number is scanned at the very end: LibRaw's memory input then
      // answers 0 or -1 from run to run.
      {false, {{Op::SeekEnd, -20}, {Op::Read, 3, 7}, {Op::Char}, {Op::Read, 1, 10}}},
      {false, {{Op::SeekEnd, 5}, {Op::Char}, {Op::SeekCur, -10}, {Op::Read, 2, 8}, {Op::SeekSet, -3}, {Op::Char}}},
      {false,
       {{Op::SeekSet, 65535}, {Op::Read, 2, 1}, {Op::SeekCur, 65536}, {Op::Read, 1, 3}, {Op::SeekSet, 1LL << 40},
        {Op::Char}}},
      {false, {{Op::SeekSet, 100}, {Op::ScanInt}, {Op::ScanInt}, {Op::SeekSet, 0}, {Op::ScanInt}}},
      {true, {{Op::SeekSet, 65530}, {Op::Gets, 64}, {Op::Gets, 5}, {Op::Gets, 64}, {Op::Char}}},
      {true, {{Op::SeekSet, 131000}, {Op::Gets, 200}, {Op::Gets, 200}, {Op::Char}}},
      {true, {{Op::SeekEnd, -20}, {Op::Gets, 100}, {Op::Gets, 100}, {Op::Gets, 100}, {Op::Char}}},
  };
  const codecs::MemorySource memory(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  for (std::size_t n = 0; n < scripts.size(); ++n) {
    SCOPED_TRACE(testing::Message() << "script " << n);
    pack::TByteSourceStream ours(memory);
    LibRaw_buffer_datastream inMemory(bytes.data(), bytes.size());
    LibRaw_bigfile_datastream inFile(QFile::encodeName(path).constData());
    LibRaw_abstract_datastream* streams[2] = {&ours, scripts[n].lines ? static_cast<LibRaw_abstract_datastream*>(&inFile)
                                                                      : &inMemory};
    for (std::size_t k = 0; k < scripts[n].steps.size(); ++k) {
      const Step& step = scripts[n].steps[k];
      SCOPED_TRACE(testing::Message() << "step " << k);
      std::vector<std::string> seen;
      for (LibRaw_abstract_datastream* s : streams) {
        std::string out;
        switch (step.op) {
          case Op::SeekSet: out = std::to_string(s->seek(step.a, SEEK_SET)); break;
          case Op::SeekCur: out = std::to_string(s->seek(step.a, SEEK_CUR)); break;
          case Op::SeekEnd: out = std::to_string(s->seek(step.a, SEEK_END)); break;
          case Op::Read: {
            std::string into(std::size_t(step.a * step.b), '\0');
            const int got = s->read(into.data(), std::size_t(step.a), std::size_t(step.b));
            out = std::to_string(got) + ":" + into;
            break;
          }
          case Op::Char: out = std::to_string(s->get_char()); break;
          case Op::Gets: {
            std::string into(std::size_t(step.a) + 1, 'x');
            const char* r = s->gets(into.data(), int(step.a));
            out = r ? std::string(r) : std::string("null");
            break;
          }
          case Op::ScanInt: {
            int v = 0;
            out = std::to_string(s->scanf_one("%d", &v)) + ":" + std::to_string(v);
            break;
          }
          case Op::ScanFloat: {
            float v = 0;
            out = std::to_string(s->scanf_one("%f", &v)) + ":" + std::to_string(v);
            break;
          }
        }
        out += " at " + std::to_string(s->tell());
        if (!scripts[n].lines) out += s->eof() ? " end" : "";
        seen.push_back(out);
      }
      EXPECT_EQ(seen[0], seen[1]);
    }
  }
}

// Decoding from the file where it lies (a window at a time, JPEG tiles
// through libjpeg's source) gives what LibRaw gives from the file in memory,
// for every decoder kind, and never reads much at once.
TEST_F(RawDecode, DecodingFromTheFileGivesWhatMemoryGives) {
  // Records the largest single read.
  class WatchedSource final : public codecs::ByteSource {
   public:
    explicit WatchedSource(const QByteArray& bytes)
        : memory_(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())) {}
    std::uint64_t Size() const override { return memory_.Size(); }
    std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count) const override {
      largest = std::max(largest, count);
      return memory_.ReadAt(offset, buffer, count);
    }
    mutable std::size_t largest = 0;

   private:
    codecs::MemorySource memory_;
  };
  struct Case {
    const char* name;
    bool lossy;
    int width, height;
    bool half;
    const char* decoder;
  };
  const Case cases[] = {
      {"plain.dng", false, 64, 48, false, "packed_dng_load_raw()"},
      {"plain_half.dng", false, 67, 41, true, "packed_dng_load_raw()"},
      {"lossy.dng", true, 64, 48, false, "lossy_dng_load_raw()"},
      {"lossy_odd.dng", true, 300, 170, false, "lossy_dng_load_raw()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir_.filePath(QString::fromLatin1(c.name));
    if (c.lossy) {
      ASSERT_TRUE(WriteLossyDng(path, c.width, c.height));
    } else {
      DngFixture fixture;
      fixture.width = c.width;
      fixture.height = c.height;
      ASSERT_TRUE(WriteDng(path, fixture));
    }
    const QByteArray bytes = ReadBytes(path);
    {
      LibRaw raw(LIBRAW_OPIONS_NO_MEMERR_CALLBACK | LIBRAW_OPIONS_NO_DATAERR_CALLBACK);
      ASSERT_EQ(raw.open_buffer(const_cast<char*>(bytes.constData()), std::size_t(bytes.size())), LIBRAW_SUCCESS);
      EXPECT_STREQ(raw.unpack_function_name(), c.decoder);
    }
    pack::TRawDecodeOptions o;
    o.HalfSize = c.half;
    TBitmap32 inMemory, fromFile;
    ASSERT_TRUE(pack::DecodeRawBuffer(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                      std::size_t(bytes.size()), o, inMemory));
    WatchedSource source(bytes);
    const codecs::CodecResult r = pack::DecodeRawSource(source, o, fromFile);
    ASSERT_TRUE(r) << r.reason;
    ASSERT_EQ(fromFile.Width(), inMemory.Width());
    ASSERT_EQ(fromFile.Height(), inMemory.Height());
    EXPECT_EQ(std::memcmp(fromFile.Bits(), inMemory.Bits(), std::size_t(fromFile.Width()) * std::size_t(fromFile.Height()) * 4), 0);
    EXPECT_EQ(CornersOf(fromFile), UprightCorners(1));
    EXPECT_LE(source.largest, std::size_t(64 * 1024));
  }
}

// A lossy DNG tile whose JPEG data the file ends early. Without its end
// marker only, the JPEG source ends the data as LibRaw's memory input does
// and the pixels are the same; cut into its scan, LibRaw fails the decode,
// and from the file nothing of libjpeg's is left behind (the sanitizer
// build checks; LibRaw's own memory input leaves its decompressor there).
TEST_F(RawDecode, ALossyTileCutShortReadsAsFromMemoryOrFails) {
  struct Case {
    int drop;
    bool decoded;
  };
  for (const Case c : {Case{2, true}, Case{30, false}}) {
    SCOPED_TRACE(c.drop);
    const QString path = dir_.filePath(QStringLiteral("cut%1.dng").arg(c.drop));
    ASSERT_TRUE(WriteLossyDng(path, 300, 170));
    ASSERT_TRUE(CutLastTile(path, c.drop));
    const QByteArray bytes = ReadBytes(path);
    const codecs::MemorySource source(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                      std::size_t(bytes.size()));
    TBitmap32 fromFile;
    const codecs::CodecResult r = pack::DecodeRawSource(source, {}, fromFile);
    ASSERT_EQ(bool(r), c.decoded) << r.reason;
    if (!c.decoded) {
      EXPECT_TRUE(fromFile.Empty());
      continue;
    }
    TBitmap32 inMemory;
    ASSERT_TRUE(pack::DecodeRawBuffer(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                      std::size_t(bytes.size()), {}, inMemory));
    ASSERT_EQ(fromFile.Width(), inMemory.Width());
    ASSERT_EQ(fromFile.Height(), inMemory.Height());
    EXPECT_EQ(std::memcmp(fromFile.Bits(), inMemory.Bits(), std::size_t(fromFile.Width()) * std::size_t(fromFile.Height()) * 4), 0);
  }
}

TEST_F(RawDecode, WithoutTheRawPluginRawFilesFailCleanly) {
  const QByteArray bytes = ReadBytes(Dng(QStringLiteral("p.dng")));
  pack::SetPackPluginEnabled(pack::kRawPlugin, false);
  TBitmap32 b;
  const pack::TPackDecodeResult r = pack::DecodePackPicture(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                            std::size_t(bytes.size()), QStringLiteral("p.dng"), {}, b);
  pack::SetPackPluginEnabled(pack::kRawPlugin, true);
  EXPECT_EQ(r.status, codecs::CodecStatus::UnsupportedFormat);
  EXPECT_NE(r.reason.find("dcrawlib.dll"), std::string::npos);
  EXPECT_TRUE(b.Empty());
  // The other two plug-ins of the table are absent on this system.
  EXPECT_FALSE(pack::PackPluginAvailable("jbiglib.dll"));
  EXPECT_FALSE(pack::PackPluginAvailable("imagemagick.dll"));
  EXPECT_TRUE(pack::PackPluginAvailable("dcrawlib.dll"));
}

}  // namespace

namespace {

// The threads of this process.
int ProcessThreads() { return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }

}  // namespace

// What identify tells of LibRaw's buffers, against the blocks LibRaw
// allocates when it reads and develops the file: the sensor data after
// unpack, the developed picture after dcraw_process, the decoded size.
TEST_F(RawDecode, TheIdentityCoversWhatLibRawHolds) {
  DngFixture odd;
  odd.width = 65;
  odd.height = 49;
  const QString lossy = dir_.filePath(QStringLiteral("lossy.dng"));
  ASSERT_TRUE(WriteLossyDng(lossy, 96, 40));
  struct Case {
    QString path;
    bool linear;  // no colour filter array: four channels a pixel, no half size
  };
  // Panasonic's own coding, read by another of LibRaw's readers.
  const QString rw2 = dir_.filePath(QStringLiteral("black.rw2"));
  ASSERT_TRUE(WriteBytes(rw2, Rw2Bytes(280, 140, 4096, Rw2SensorBytes(280, 140))));
  const Case cases[] = {{Dng(QStringLiteral("plain.dng")), false}, {Dng(QStringLiteral("odd.dng"), odd), false},
                        {lossy, true}, {rw2, false}};
  for (const Case& c : cases) {
    for (const bool half : {false, true}) {
      SCOPED_TRACE(c.path.toStdString() + (half ? " half size" : " full size"));
      pack::TRawIdentity id;
      ASSERT_TRUE(Identify(c.path, id));
      const QByteArray bytes = ReadBytes(c.path);
      LibRaw raw(0);
      raw.imgdata.params.half_size = half ? 1 : 0;
      ASSERT_EQ(raw.open_buffer(const_cast<char*>(bytes.constData()), std::size_t(bytes.size())), LIBRAW_SUCCESS);
      ASSERT_EQ(raw.unpack(), LIBRAW_SUCCESS);
      const std::int64_t sensor = std::int64_t(malloc_usable_size(raw.imgdata.rawdata.raw_alloc));
      // LibRaw adds a kilobyte to every block, the allocator rounds it up.
      constexpr std::int64_t kSlack = 1024 + 64;
      EXPECT_GE(id.Memory.SensorBytes + kSlack, sensor);
      EXPECT_LE(id.Memory.SensorBytes, sensor * 2);
      EXPECT_GE(id.Memory.SensorBytes, std::int64_t(id.Width) * id.Height * (c.linear ? 8 : 2));
      ASSERT_EQ(raw.dcraw_process(), LIBRAW_SUCCESS);
      const int w = half ? id.HalfWidth : id.Width;
      const int h = half ? id.HalfHeight : id.Height;
      // Half of an odd side is told rounded up; LibRaw may round it down.
      EXPECT_GE(w, raw.imgdata.sizes.iwidth);
      EXPECT_GE(h, raw.imgdata.sizes.iheight);
      EXPECT_LE(w, raw.imgdata.sizes.iwidth + 1);
      EXPECT_LE(h, raw.imgdata.sizes.iheight + 1);
      const std::int64_t developed = std::int64_t(malloc_usable_size(raw.imgdata.image));
      EXPECT_GE(std::int64_t(w) * h * 8 * id.Memory.DevelopedCopies + kSlack, developed);
      TBitmap32 b;
      ASSERT_TRUE(Decode(c.path, b, half));
      EXPECT_EQ(b.Width(), raw.imgdata.sizes.iwidth);
      EXPECT_EQ(b.Height(), raw.imgdata.sizes.iheight);
      raw.recycle();
    }
  }
}

// LibRaw develops a full-size picture on OpenMP's threads; a thread that
// asked to keep its decodes to itself starts none.
TEST_F(RawDecode, ADecodeKeptToItsThreadStartsNoThread) {
  DngFixture big;
  big.width = 640;
  big.height = 480;
  const QString path = Dng(QStringLiteral("big.dng"), big);
  bool decoded = false;
  int before = 0, after = 0;
  std::thread t([&] {
    pack::DecodeRawOnThisThreadOnly();
    before = ProcessThreads();
    TBitmap32 b;
    decoded = bool(Decode(path, b));
    after = ProcessThreads();
  });
  t.join();
  EXPECT_TRUE(decoded);
  EXPECT_EQ(after, before);
}
