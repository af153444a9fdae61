// The XMP packet: found among the header segments, rewritten for the output,
// padded within what one segment holds, and inserted with or without an
// Exif segment - never at the cost of the save.
#include "ImageLoader/metadata/ExifReader.h"
#include "ImageLoader/metadata/Xmp.h"
#include "tests/ImageLoader/metadata/TestImages.h"

#include <QBuffer>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace test;

namespace {

QByteArray Packet(const QByteArray& body) {
  return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
         "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n" +
         body + "\n</rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

const QByteArray kDescription =
    "<rdf:Description rdf:about=\"\" xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" "
    "xmlns:exif=\"http://ns.adobe.com/exif/1.0/\">\n"
    "  <tiff:Orientation>6</tiff:Orientation>\n"
    "  <exif:PixelXDimension>4000</exif:PixelXDimension>\n"
    "  <EXIF:pixelydimension>3000</EXIF:pixelydimension>\n"
    "  <dc:title>Tom &amp; Jerry</dc:title>\n"
    "</rdf:Description>";

QByteArray ReadPacket(const QByteArray& jpeg, bool* failed = nullptr) {
  QByteArray copy = jpeg;
  QBuffer buf(&copy);
  buf.open(QIODevice::ReadOnly);
  return ReadXmpPacket(&buf, failed);
}

QList<quint8> Markers(const QByteArray& jpeg) {
  QList<quint8> out;
  for (const TJpegSegment& s : WalkJpegSegments(jpeg).Segments) out.append(s.Marker);
  return out;
}

TEST(XmpRead, FindsThePacketAmongOtherSegmentsButNotAfterSos) {
  const QByteArray packet = Packet(kDescription);
  const QByteArray jpeg =
      Jpeg({{0xE0, JfifPayload()}, {0xFE, "comment"}, {0xE2, "ICC_PROFILE"}, {0xE1, XmpPayload(packet)}});
  EXPECT_EQ(ReadPacket(jpeg), packet);

  QByteArray afterSos = MakeJpegSegment(0xE1, XmpPayload(packet));
  EXPECT_TRUE(ReadPacket(Jpeg({{0xE0, JfifPayload()}}, afterSos)).isEmpty());

  QTemporaryDir dir;
  QFile file(dir.filePath("a.jpg"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(jpeg);
  file.close();
  TQELMetaData meta;
  EXPECT_TRUE(ReadXmp(file.fileName(), &meta));
  EXPECT_TRUE(meta.Xmp.Present);
  EXPECT_EQ(meta.Xmp.Packet, packet);
  bool failed = false;
  EXPECT_FALSE(ReadXmp(dir.filePath("missing.jpg"), &meta, &failed));
  EXPECT_TRUE(failed);
}

// The fault: a segment shorter than the XMP identifier gave a negative packet
// length. Such a segment is no XMP segment; every read stays in the file.
TEST(XmpRead, ShortAndLyingSegments) {
  const QByteArray packet = Packet(kDescription);
  // An APP1 of 10 payload bytes that begins like the identifier.
  const QByteArray shortSeg = Jpeg({{0xE1, QByteArray("http://ns.", 10)}, {0xE1, XmpPayload(packet)}});
  EXPECT_EQ(ReadPacket(shortSeg), packet);
  // Exactly the identifier and no packet: nothing present.
  TQELMetaData meta;
  QByteArray empty = Jpeg({{0xE1, XmpPayload({})}});
  QBuffer buf(&empty);
  buf.open(QIODevice::ReadOnly);
  EXPECT_FALSE(ReadXmpFromStream(&buf, &meta));
  EXPECT_FALSE(meta.Xmp.Present);
  // Lengths of 0 and 1, and one past the end of the file.
  for (int len : {0, 1, 0xFFFF}) {
    QByteArray jpeg = Jpeg({{0xE1, XmpPayload(packet)}});
    jpeg[4] = char(len >> 8);
    jpeg[5] = char(len & 0xFF);
    bool failed = false;
    EXPECT_TRUE(ReadPacket(jpeg, &failed).isEmpty()) << len;
    EXPECT_TRUE(failed) << len;
  }
  // Every truncation of the file.
  const QByteArray jpeg = Jpeg({{0xE0, JfifPayload()}, {0xE1, XmpPayload(packet)}});
  for (int n = 0; n < jpeg.size(); ++n) {
    const QByteArray got = ReadPacket(jpeg.first(n));
    EXPECT_TRUE(got.isEmpty() || got == packet) << n;
  }
}

// The fault: junk bytes after a segment (an editor's leftovers; the decoder
// skips them) ended the search, so the packet behind them was lost.
TEST(XmpRead, FoundBehindJunkBetweenSegments) {
  const QByteArray packet = Packet(kDescription);
  const QByteArray exif = ExifPayload(Tiff(true, {Entry(true, 274, ttShort, {6})}));
  for (const QByteArray& junk : {QByteArray("\0\0\0\0", 4), QByteArray("garbage\xFF\0more", 14), QByteArray("\x12", 1)}) {
    SCOPED_TRACE(junk.toHex().toStdString());
    QByteArray jpeg = EncodeJpeg(16, 8, {{0xE0 + 1, exif}, {0xE1, XmpPayload(packet)}});
    // After the encoder's JFIF segment, before the Exif one.
    const QList<TJpegSegment> segments = WalkJpegSegments(jpeg).Segments;
    ASSERT_GE(segments.size(), 2);
    jpeg.insert(segments[0].End(), junk);
    int w = 0, h = 0;
    ASSERT_TRUE(DecodeJpeg(jpeg, &w, &h));  // the picture decodes
    bool failed = true;
    EXPECT_EQ(ReadPacket(jpeg, &failed), packet);
    EXPECT_FALSE(failed);
    const TJpegLayout layout = WalkJpegSegments(jpeg);
    EXPECT_TRUE(layout.Intact);
    EXPECT_EQ(layout.JunkBytes, junk.size());
    EXPECT_EQ(ReadExifItems(jpeg).size(), 1);
  }
  // A second SOI is no header to walk on.
  QByteArray twice = Jpeg({{0xE0, JfifPayload()}});
  twice.insert(2 + 2 + 16, QByteArray("\xFF\xD8", 2));
  EXPECT_FALSE(WalkJpegSegments(twice).Intact);
}

// The fault: a UTF-16 packet (which the XMP standard allows) could not be
// rewritten and was dropped. It is read as UTF-8, which a JPEG's packet must
// be, and kept.
// 8-bit packets that only look like wide text at a glance stay as they are:
// a leading FE FF or a stray zero byte is no UTF-16 (found by fuzzing: the
// packet read back came out as CJK characters).
TEST(XmpRead, EightBitPacketsThatLookWideStayAsTheyAre) {
  const QByteArray packet = Packet(kDescription);
  const QByteArray cases[] = {
      QByteArray("\xFE\xFF", 2) + packet,
      QByteArray("\xFF\xFE", 2) + packet + QByteArray("\0", 1),
      packet.left(40) + QByteArray("\0", 1) + packet.mid(40),
      packet.left(41) + QByteArray("\0", 1) + packet.mid(41),
  };
  for (const QByteArray& bytes : cases) {
    EXPECT_EQ(XmpPacketAsUtf8(bytes), bytes);
    EXPECT_EQ(XmpPacketAsUtf8(XmpPacketAsUtf8(bytes)), bytes);
  }
}

TEST(XmpRead, PacketsInUtf16AndUtf32AreConvertedAndKept) {
  const QByteArray packet = Packet(kDescription);
  const QString text = QString::fromUtf8(packet);
  auto encode = [&](QStringConverter::Encoding e, bool bom) {
    QStringEncoder encoder(e, bom ? QStringEncoder::Flag::WriteBom : QStringEncoder::Flag::Default);
    return QByteArray(encoder(text));
  };
  struct Case {
    const char* name;
    QByteArray bytes;
  };
  const Case cases[] = {
      {"UTF-16LE", encode(QStringConverter::Utf16LE, false)}, {"UTF-16BE", encode(QStringConverter::Utf16BE, false)},
      {"UTF-16LE with a mark", encode(QStringConverter::Utf16LE, true)},
      {"UTF-16BE with a mark", encode(QStringConverter::Utf16BE, true)},
      {"UTF-32BE", encode(QStringConverter::Utf32BE, false)}, {"UTF-32LE", encode(QStringConverter::Utf32LE, true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LT(c.bytes.size(), kMaxXmpPacket);
    EXPECT_EQ(ReadPacket(Jpeg({{0xE1, XmpPayload(c.bytes)}})), packet);
  }
  // Kept through the rewrite.
  TQELMetaData meta;
  meta.Xmp = {true, ReadPacket(Jpeg({{0xE1, XmpPayload(cases[0].bytes)}}))};
  meta.Exif.Orientation = 1;
  ASSERT_TRUE(UpdateXmpPacket(&meta));
  EXPECT_TRUE(meta.Xmp.Packet.contains("<tiff:Orientation>1</tiff:Orientation>"));
  // A declaration names the encoding the packet now has.
  const QByteArray declared = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + packet;
  QStringEncoder toUtf16(QStringConverter::Utf16LE);
  const QByteArray utf8 = XmpPacketAsUtf8(QByteArray(toUtf16(QString::fromUtf8(declared))));
  EXPECT_TRUE(utf8.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << utf8.left(60).toStdString();
  // UTF-8 stays byte for byte; bytes that are no UTF-16 are left as they are.
  EXPECT_EQ(XmpPacketAsUtf8(packet), packet);
  const QByteArray odd("<\0x\0\0\xD8", 6);  // a lone surrogate
  EXPECT_EQ(XmpPacketAsUtf8(odd), odd);
}

TEST(XmpUpdate, RewritesTheOutputsValues) {
  TQELMetaData meta;
  meta.Xmp = {true, Packet(kDescription)};
  meta.Exif.Orientation = 1;
  meta.Width = 800;
  meta.Height = 600;
  ASSERT_TRUE(UpdateXmpPacket(&meta));
  const QByteArray& out = meta.Xmp.Packet;
  EXPECT_TRUE(out.contains("<tiff:Orientation>1</tiff:Orientation>"));
  EXPECT_TRUE(out.contains("<exif:PixelXDimension>800</exif:PixelXDimension>"));
  EXPECT_TRUE(out.contains("<EXIF:pixelydimension>600</EXIF:pixelydimension>"));
  EXPECT_TRUE(out.contains("<dc:title>Tom &amp; Jerry</dc:title>"));
  EXPECT_TRUE(out.startsWith("<?xpacket begin=\"\xEF\xBB\xBF\""));
  EXPECT_TRUE(out.trimmed().endsWith("<?xpacket end=\"w\"?>"));
  EXPECT_LE(out.size(), kMaxXmpPacket);

  // No EXIF orientation known: the packet's own value stays.
  meta.Exif.Orientation = 0;
  meta.Xmp = {true, Packet(kDescription)};
  ASSERT_TRUE(UpdateXmpPacket(&meta));
  EXPECT_TRUE(meta.Xmp.Packet.contains("<tiff:Orientation>6</tiff:Orientation>"));

  // Not XML: false, packet untouched.
  meta.Xmp = {true, "<x:xmpmeta><rdf:RDF></x:xmpmeta>"};
  EXPECT_FALSE(UpdateXmpPacket(&meta));
  EXPECT_EQ(meta.Xmp.Packet, "<x:xmpmeta><rdf:RDF></x:xmpmeta>");
}

// The fault: an orientation written as an attribute kept the source's 6 while
// the pixels had been turned upright, so a reader trusting XMP turned the
// picture again. Every form is rewritten; the rest of the packet keeps its
// bytes (quotes, line breaks, escapes, the whitespace around the root).
TEST(XmpUpdate, OrientationInEveryForm) {
  const QByteArray tiffNs = "\"http://ns.adobe.com/tiff/1.0/\"";
  struct Case {
    const char* what;
    QByteArray description;  // the rdf:Description in the source
    QByteArray expected;     // the same after the rewrite
  };
  const Case cases[] = {
      {"element",
       "<rdf:Description rdf:about='' xmlns:tiff=" + tiffNs + ">\n <tiff:Orientation>6</tiff:Orientation>\n</rdf:Description>",
       "<rdf:Description rdf:about='' xmlns:tiff=" + tiffNs + ">\n <tiff:Orientation>1</tiff:Orientation>\n</rdf:Description>"},
      {"attribute",
       "<rdf:Description rdf:about=''\n    xmlns:tiff=" + tiffNs + "\n    tiff:Orientation=\"6\"\n    dc:x='a &gt; b'/>",
       "<rdf:Description rdf:about=''\n    xmlns:tiff=" + tiffNs + "\n    tiff:Orientation=\"1\"\n    dc:x='a &gt; b'/>"},
      {"attribute in single quotes, padded value",
       "<rdf:Description xmlns:tiff=" + tiffNs + " tiff:Orientation=' 8 '/>",
       "<rdf:Description xmlns:tiff=" + tiffNs + " tiff:Orientation='1'/>"},
      {"both",
       "<rdf:Description tiff:Orientation='6' xmlns:tiff=" + tiffNs + "><tiff:Orientation><![CDATA[6]]></tiff:Orientation></rdf:Description>",
       "<rdf:Description tiff:Orientation='1' xmlns:tiff=" + tiffNs + "><tiff:Orientation><![CDATA[1]]></tiff:Orientation></rdf:Description>"},
      {"other prefix bound to the tiff namespace",
       "<rdf:Description xmlns:t=" + tiffNs + " t:Orientation='6'><t:Orientation>&#54;</t:Orientation></rdf:Description>",
       "<rdf:Description xmlns:t=" + tiffNs + " t:Orientation='1'><t:Orientation>1</t:Orientation></rdf:Description>"},
      {"prefix bound on an outer element",
       "<rdf:Seq xmlns:T=" + tiffNs + "><rdf:li><rdf:Description T:Orientation='3'/></rdf:li></rdf:Seq>",
       "<rdf:Seq xmlns:T=" + tiffNs + "><rdf:li><rdf:Description T:Orientation='1'/></rdf:li></rdf:Seq>"},
      {"same local name in another namespace",
       "<rdf:Description xmlns:my='urn:mine' my:Orientation='6'><my:Orientation>6</my:Orientation></rdf:Description>",
       "<rdf:Description xmlns:my='urn:mine' my:Orientation='6'><my:Orientation>6</my:Orientation></rdf:Description>"},
      {"no orientation",
       "<rdf:Description xmlns:tiff=" + tiffNs + " tiff:Make='X' rdf:about=''/>",
       "<rdf:Description xmlns:tiff=" + tiffNs + " tiff:Make='X' rdf:about=''/>"},
      {"pixel sizes as attributes",
       "<rdf:Description xmlns:e='http://ns.adobe.com/exif/1.0/' e:PixelXDimension='4000' e:PixelYDimension=\"3000\"/>",
       "<rdf:Description xmlns:e='http://ns.adobe.com/exif/1.0/' e:PixelXDimension='800' e:PixelYDimension=\"600\"/>"},
  };
  for (const Case& c : cases) {
    TQELMetaData meta;
    meta.Exif.Orientation = 1;
    meta.Width = 800;
    meta.Height = 600;
    meta.Xmp = {true, Packet(c.description)};
    ASSERT_TRUE(UpdateXmpPacket(&meta)) << c.what;
    EXPECT_EQ(meta.Xmp.Packet, PadXmpPacket(Packet(c.expected))) << c.what;
  }

  // Values that do not stand plainly in the bytes are still rewritten.
  for (const QByteArray& odd : {QByteArray("<tiff:Orientation/>"), QByteArray("<tiff:Orientation>6<!--x--></tiff:Orientation>"),
                                QByteArray("<tiff:Orientation></tiff:Orientation>")}) {
    TQELMetaData meta;
    meta.Exif.Orientation = 1;
    meta.Xmp = {true, Packet("<rdf:Description xmlns:tiff=" + tiffNs + " tiff:Orientation=''>" + odd + "</rdf:Description>")};
    ASSERT_TRUE(UpdateXmpPacket(&meta)) << odd.constData();
    EXPECT_TRUE(meta.Xmp.Packet.contains("<tiff:Orientation>1</tiff:Orientation>")) << odd.constData();
    EXPECT_TRUE(meta.Xmp.Packet.contains("tiff:Orientation=\"1\"")) << odd.constData();
    EXPECT_FALSE(meta.Xmp.Packet.contains("6")) << odd.constData();
  }
}

// The JPEG writer's path: a packet with the attribute form comes out of a
// save with EXIF orientation 1 saying 1 too.
TEST(XmpInsert, SavedPacketMatchesTheUprightPixels) {
  const QByteArray src = EncodeJpeg(24, 16, {{0xE1, ExifPayload(Tiff(true, {Entry(true, 274, ttShort, {1})}))}});
  TQELMetaData meta;
  meta.Xmp = {true, Packet("<rdf:Description rdf:about='' xmlns:tiff='http://ns.adobe.com/tiff/1.0/' "
                           "tiff:Orientation='6'/>")};
  meta.Exif.Orientation = 1;
  meta.Width = 24;
  meta.Height = 16;
  QByteArray out;
  ASSERT_TRUE(WriteJpegWithXmp(src, out, &meta));
  const QByteArray packet = ReadPacket(out);
  EXPECT_TRUE(packet.contains("tiff:Orientation='1'"));
  EXPECT_FALSE(packet.contains("tiff:Orientation='6'"));
}

TEST(XmpUpdate, DeepNestingDoesNotExhaustTheStack) {
  TQELMetaData meta;
  QByteArray deep;
  for (int i = 0; i < 20000; ++i) deep += "<a>";
  deep += "<tiff:Orientation>3</tiff:Orientation>";
  for (int i = 0; i < 20000; ++i) deep += "</a>";
  meta.Xmp = {true, deep};
  meta.Exif.Orientation = 1;
  ASSERT_TRUE(UpdateXmpPacket(&meta));
  EXPECT_TRUE(meta.Xmp.Packet.contains("<tiff:Orientation>1</tiff:Orientation>"));
}

// The fault: padding could reach 65502 bytes, which the insertion refused.
// Padding now never goes past what one segment holds.
TEST(XmpPad, PaddingStaysWithinOneSegment) {
  struct Case { int body; int leading; int trailing; int expected; };
  const Case cases[] = {
      {700, 0, 300, 700 + 2048},         // 20 lines of 100 spaces and LF, then 28 spaces
      {64000, 0, 0, kMaxXmpPacket},      // padded right up to the limit
      {kMaxXmpPacket, 0, 0, kMaxXmpPacket},
      {kMaxXmpPacket - 10, 5, 20, kMaxXmpPacket - 10},  // already over once untrimmed
      {70000, 0, 0, 70000},              // too large already: trimmed only
  };
  for (const Case& c : cases) {
    const QByteArray body(c.body, 'x');
    const QByteArray in = QByteArray(c.leading, ' ') + body + QByteArray(c.trailing, '\n');
    const QByteArray out = PadXmpPacket(in);
    EXPECT_EQ(out.size(), c.expected) << c.body;
    EXPECT_TRUE(out.startsWith(body)) << c.body;
    if (c.body <= kMaxXmpPacket) {
      EXPECT_LE(out.size(), kMaxXmpPacket) << c.body;
    }
  }
  const QByteArray small = PadXmpPacket(QByteArray(700, 'x') + QByteArray(300, ' '));
  EXPECT_EQ(small.mid(700, 101), QByteArray(100, ' ') + '\n');
  EXPECT_EQ(small.right(29), '\n' + QByteArray(28, ' '));

  // The largest padded packet is still inserted.
  TQELMetaData meta;
  meta.Xmp = {true, QByteArray(64000, 'x')};
  meta.Xmp.Packet = PadXmpPacket(meta.Xmp.Packet);
  QByteArray jpeg = Jpeg({{0xE1, ExifPayload("II*\0\x08\0\0\0\0\0\0\0\0\0")}});
  QBuffer src(&jpeg);
  src.open(QIODevice::ReadOnly);
  QByteArray out;
  QBuffer dst(&out);
  dst.open(QIODevice::WriteOnly);
  EXPECT_TRUE(InsertXmpSegment(&src, &dst, meta.Xmp.Packet));
  EXPECT_EQ(ReadPacket(out), meta.Xmp.Packet);
}

TEST(XmpInsert, AfterTheExifSegment) {
  const QByteArray exif = ExifPayload(Tiff(true, {Entry(true, 274, ttShort, {1})}));
  const QByteArray src = Jpeg({{0xE0, JfifPayload()}, {0xE1, exif}, {0xDB, QByteArray(65, '\1')}});
  QByteArray in = src, out;
  QBuffer s(&in), d(&out);
  s.open(QIODevice::ReadOnly);
  d.open(QIODevice::WriteOnly);
  ASSERT_TRUE(InsertXmpSegment(&s, &d, "<x/>"));
  const TJpegLayout layout = WalkJpegSegments(out);
  EXPECT_EQ(Markers(out), QList<quint8>({0xE0, 0xE1, 0xE1, 0xDB}));
  // Everything up to and including the Exif segment, the XMP segment, the rest unchanged.
  const qint64 exifEnd = WalkJpegSegments(src).Segments[1].End();
  const QByteArray segment = MakeJpegSegment(0xE1, XmpPayload("<x/>"));
  EXPECT_EQ(out, src.left(exifEnd) + segment + src.mid(exifEnd));
  EXPECT_TRUE(layout.Intact);
}

// The fault: a JPEG without an Exif segment never got its XMP (and the save
// failed). It now goes after SOI and the JFIF header.
TEST(XmpInsert, WithoutExifAfterJfif) {
  const QByteArray withJfif = Jpeg({{0xE0, JfifPayload()}, {0xDB, QByteArray(65, '\1')}});
  QByteArray out;
  TQELMetaData meta;
  meta.Xmp = {true, Packet(kDescription)};
  meta.Exif.Orientation = 1;
  ASSERT_TRUE(WriteJpegWithXmp(withJfif, out, &meta));
  EXPECT_EQ(Markers(out), QList<quint8>({0xE0, 0xE1, 0xDB}));
  EXPECT_TRUE(ReadPacket(out).contains("<tiff:Orientation>1</tiff:Orientation>"));

  const QByteArray bare = Jpeg({{0xDB, QByteArray(65, '\1')}});
  meta.Xmp = {true, Packet(kDescription)};
  ASSERT_TRUE(WriteJpegWithXmp(bare, out, &meta));
  EXPECT_EQ(Markers(out), QList<quint8>({0xE1, 0xDB}));
  EXPECT_EQ(out.mid(2, 2), QByteArray("\xFF\xE1", 2));
}

TEST(XmpInsert, ReplacesPacketsTheSourceAlreadyHolds) {
  const QByteArray src = Jpeg({{0xE0, JfifPayload()},
                               {0xE1, XmpPayload("<old/>")},
                               {0xE1, QByteArray(kXmpExtensionSignature, kXmpExtensionSignatureSize) + "more"},
                               {0xE1, ExifPayload(Tiff(true, {Entry(true, 274, ttShort, {1})}))}});
  QByteArray in = src, out;
  QBuffer s(&in), d(&out);
  s.open(QIODevice::ReadOnly);
  d.open(QIODevice::WriteOnly);
  ASSERT_TRUE(InsertXmpSegment(&s, &d, "<new/>"));
  EXPECT_EQ(Markers(out), QList<quint8>({0xE0, 0xE1, 0xE1}));
  EXPECT_EQ(ReadPacket(out), "<new/>");
}

TEST(XmpInsert, RefusalsWriteNothing) {
  QByteArray in = Jpeg({}), out;
  QBuffer s(&in), d(&out);
  s.open(QIODevice::ReadOnly);
  d.open(QIODevice::WriteOnly);
  EXPECT_FALSE(InsertXmpSegment(&s, &d, ""));
  EXPECT_FALSE(InsertXmpSegment(&s, &d, QByteArray(kMaxXmpPacket + 1, 'x')));
  EXPECT_FALSE(InsertXmpSegment(nullptr, &d, "<x/>"));
  QByteArray notJpeg = "GIF89a";
  QBuffer g(&notJpeg);
  g.open(QIODevice::ReadOnly);
  EXPECT_FALSE(InsertXmpSegment(&g, &d, "<x/>"));
  EXPECT_TRUE(out.isEmpty());
}

// Any trouble with the packet leaves it out; the save itself succeeds.
TEST(XmpInsert, PacketTroubleNeverFailsTheSave) {
  const QByteArray src = Jpeg({{0xE0, JfifPayload()}});
  QByteArray out;
  TQELMetaData meta;
  for (const QByteArray& packet : {QByteArray("<not xml"), QByteArray("<a>" + QByteArray(70000, 'x') + "</a>")}) {
    meta.Xmp = {true, packet};
    ASSERT_TRUE(WriteJpegWithXmp(src, out, &meta));
    EXPECT_EQ(out, src);
  }
  meta.Xmp = {};
  ASSERT_TRUE(WriteJpegWithXmp(src, out, &meta));
  EXPECT_EQ(out, src);
  ASSERT_TRUE(WriteJpegWithXmp(src, out, nullptr));
  EXPECT_EQ(out, src);
}

// A real JPEG from libjpeg with EXIF gets the packet after its Exif segment
// and still decodes.
TEST(XmpInsert, LibjpegDecodesTheResult) {
  const QByteArray exif = ExifPayload(Tiff(true, {Entry(true, 274, ttShort, {1})}));
  const QByteArray src = EncodeJpeg(24, 16, {{0xE1, exif}});
  QByteArray out;
  TQELMetaData meta;
  meta.Xmp = {true, Packet(kDescription)};
  meta.Exif.Orientation = 1;
  meta.Width = 24;
  meta.Height = 16;
  ASSERT_TRUE(WriteJpegWithXmp(src, out, &meta));
  int w = 0, h = 0;
  QList<Segment> markers;
  ASSERT_TRUE(DecodeJpeg(out, &w, &h, &markers));
  EXPECT_EQ(w, 24);
  ASSERT_EQ(markers.size(), 3);
  EXPECT_EQ(markers[0].marker, 0xE0);
  EXPECT_TRUE(markers[1].payload.startsWith("Exif"));
  EXPECT_TRUE(markers[2].payload.startsWith(kXmpSignature));
  EXPECT_TRUE(markers[2].payload.contains("<exif:PixelXDimension>24</exif:PixelXDimension>"));
}

}  // namespace
