// Maker notes written back valid: every block their entries point to goes
// with them, their offsets hold wherever they land, and a note that cannot
// be kept valid is left out whole.
#include "ImageLoader/metadata/ExifConvert.h"
#include "ImageLoader/metadata/ExifReader.h"
#include "ImageLoader/metadata/ExifWriter.h"
#include "ImageLoader/metadata/MakerNote.h"
#include "tests/ImageLoader/metadata/TestImages.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <map>

using namespace test;

namespace {

const TExifItem* Find(const TExifItems& items, int tag, TExifIfd ifd) {
  for (const TExifItem& i : items)
    if (i.Tag == tag && i.Ifd == ifd) return &i;
  return nullptr;
}

quint16 U16(const QByteArray& b, qint64 at, bool little) {
  return little ? qFromLittleEndian<quint16>(b.constData() + at) : qFromBigEndian<quint16>(b.constData() + at);
}
quint32 U32(const QByteArray& b, qint64 at, bool little) {
  return little ? qFromLittleEndian<quint32>(b.constData() + at) : qFromBigEndian<quint32>(b.constData() + at);
}
void Set32(QByteArray& b, qint64 at, bool little, quint32 v) {
  if (little) qToLittleEndian(v, b.data() + at);
  else qToBigEndian(v, b.data() + at);
}

// A maker note's IFD: each entry's out-of-line value offset is left 0 for the
// test to point where it wants; `fields` gets where those offsets are stored,
// counted from the IFD's start.
QByteArray NoteIfd(bool little, const QList<RawEntry>& entries, QList<int>* fields) {
  QByteArray ifd = Numbers(little, ttShort, {entries.size()});
  for (const RawEntry& e : entries) {
    ifd += Numbers(little, ttShort, {e.tag}) + Numbers(little, ttShort, {e.type}) + Numbers(little, ttLong, {e.count});
    if (e.value.size() <= 4) {
      ifd += e.value + QByteArray(4 - e.value.size(), '\0');
    } else {
      if (fields) fields->append(int(ifd.size()));
      ifd += QByteArray(4, '\0');
    }
  }
  return ifd + QByteArray(4, '\0');
}

// Every out-of-line value of the IFD at ifdAt, read through its offsets
// (counted from origin), by tag.
std::map<int, QByteArray> IfdValues(const QByteArray& tiff, qint64 ifdAt, qint64 origin, bool little) {
  std::map<int, QByteArray> values;
  const int n = U16(tiff, ifdAt, little);
  for (int i = 0; i < n; ++i) {
    const qint64 e = ifdAt + 2 + 12 * i;
    const int size = TiffTypeSize(U16(tiff, e + 2, little)) * int(U32(tiff, e + 4, little));
    values[U16(tiff, e, little)] = size <= 4 ? tiff.mid(e + 8, size) : tiff.mid(origin + U32(tiff, e + 8, little), size);
  }
  return values;
}

// A camera's Exif IFD with the note as its last value, so that blocks
// appended to the structure lie just past the note. Strips in IFD0 (never
// written back) put the note that much further into the structure.
QByteArray WithNote(bool little, const QByteArray& note, int strips = 0, const QByteArray& make = "Maker") {
  QList<RawEntry> ifd0 = {Ascii(271, make + '\0'), Ascii(272, "Model 9\0")};
  if (strips) ifd0.append({273, ttLong, quint32(strips), QByteArray(strips * 4, '\0')});
  return Tiff(little, ifd0,
              {Entry(little, 33434, ttRational, {1, 250}), Entry(little, 37386, ttRational, {50, 1}),
               {kTagMakerNote, ttUndefined, quint32(note.size()), note}});
}

struct TWritten {
  QByteArray Tiff;
  TExifItems Items;  // as read back
  TExifItems Built;  // as the writer wrote them
  TExifOmissions Omitted;
};

TWritten WriteBack(const QByteArray& source, int maxBytes = kMaxExifTiffBytes) {
  TQELMetaData meta;
  StoreExifItems(ReadTiffExifItems(source), meta);
  TWritten w;
  w.Tiff = BuildExifTiff(PrepareExifItems(meta, 0, 0, &w.Omitted), maxBytes, &w.Built, &w.Omitted);
  w.Items = ReadTiffExifItems(w.Tiff);
  return w;
}

// Olympus (old style), Minolta, Canon: offsets count from the TIFF header,
// and the values lie just past the bytes the note declares. The fault: only
// the declared bytes were copied, so the offsets pointed at nothing.
TEST(MakerNote, ValuesPastTheDeclaredBytesComeAlong) {
  for (const bool little : {true, false}) {
    SCOPED_TRACE(little);
    QList<int> fields;
    const QByteArray ifd = NoteIfd(little,
                                   {Entry(little, 0x0200, ttLong, {1, 2, 3}), {0x0207, ttUndefined, 8, "FW-1.234"},
                                    Entry(little, 0x0201, ttShort, {4})},
                                   &fields);
    const QByteArray note = QByteArray("OLYMP\0\1\0", 8) + ifd;
    QByteArray tiff = WithNote(little, note);
    const qsizetype at = tiff.indexOf(note);
    const QByteArray block1 = Numbers(little, ttLong, {1, 2, 3}), block2("FW-1.234");
    const qint64 extra = tiff.size();
    tiff += block1 + block2;
    Set32(tiff, at + 8 + fields[0], little, quint32(extra));
    Set32(tiff, at + 8 + fields[1], little, quint32(extra + 12));
    const auto source = IfdValues(tiff, at + 8, 0, little);
    ASSERT_EQ(source.at(0x0207), block2);

    // Read: the value spans the blocks.
    const TExifItems read = ReadTiffExifItems(tiff);
    const TExifItem* item = Find(read, kTagMakerNote, TExifIfd::Exif);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Count, quint32(note.size() + 20));
    ASSERT_TRUE(item->MakerNote);
    EXPECT_TRUE(item->MakerNote->Parsed);
    EXPECT_TRUE(item->MakerNote->CountsFromTiffHeader);
    EXPECT_EQ(item->MakerNote->DeclaredSize, quint32(note.size()));

    // Written: in the source's byte order, every value where its offset says.
    const TWritten w = WriteBack(tiff);
    EXPECT_TRUE(w.Omitted.isEmpty());
    EXPECT_EQ(w.Tiff.left(2), little ? QByteArray("II") : QByteArray("MM"));
    const qsizetype to = w.Tiff.indexOf(QByteArray("OLYMP\0\1\0", 8));
    ASSERT_GT(to, 0);
    EXPECT_EQ(IfdValues(w.Tiff, to + 8, 0, little), source);
    EXPECT_EQ(Find(w.Items, kTagMakerNote, TExifIfd::Exif)->Count, quint32(note.size() + 20));
  }
}

// Nikon: a TIFF header of its own inside the note, offsets counting from
// it. The note may go anywhere, its values with it.
TEST(MakerNote, ANoteWithItsOwnHeaderMovesWhole) {
  const bool little = false;
  QList<int> fields;
  const QByteArray ifd = NoteIfd(little, {Ascii(0x0004, "FINE-QUALITY\0"), Entry(little, 0x0005, ttShort, {1})}, &fields);
  const QByteArray note = QByteArray("Nikon\0\2\x10\0\0", 10) + "MM" + Numbers(little, ttShort, {42}) +
                          Numbers(little, ttLong, {8}) + ifd;
  // Strips in IFD0 are not written back: the note moves up by their size.
  QByteArray tiff = WithNote(little, note, 40);
  const qsizetype at = tiff.indexOf(note);
  const qint64 extra = tiff.size();
  tiff += QByteArray("FINE-QUALITY\0", 13) + '\0';
  Set32(tiff, at + 18 + fields[0], little, quint32(extra - (at + 10)));

  const TWritten w = WriteBack(tiff);
  EXPECT_TRUE(w.Omitted.isEmpty());
  const qsizetype to = w.Tiff.indexOf(note.first(18));
  ASSERT_GT(to, 0);
  EXPECT_NE(to, at);
  EXPECT_EQ(IfdValues(w.Tiff, to + 18, to + 10, little), IfdValues(tiff, at + 18, at + 10, little));
  EXPECT_EQ(IfdValues(w.Tiff, to + 18, to + 10, little).at(4), QByteArray("FINE-QUALITY\0", 13));
}

// Nikon points to its scan and preview IFDs by LONG entries (0x0e10,
// 0x0011), counting from the note's own header; cameras write the scan IFD
// empty, just past the bytes the note declares. The fault: those blocks
// stayed behind when the note moved, so the pointer landed in whatever
// followed it (exiftool: "Bad NikonScanIFD directory"). They move with it.
TEST(MakerNote, NikonIfdsPointedToByLongEntriesMoveWithTheNote) {
  for (const bool little : {true, false}) {
    SCOPED_TRACE(little);
    QList<int> previewFields;
    const QByteArray preview = NoteIfd(little, {Ascii(0x0201, "PREVIEW-JPEG\0"), Entry(little, 0x0202, ttLong, {99})},
                                       &previewFields);
    QList<int> fields;
    const QByteArray ifd = NoteIfd(little,
                                   {Ascii(0x0004, "FINE-QUALITY\0"), Entry(little, 0x0011, ttLong, {0}),
                                    Entry(little, 0x0e10, ttLong, {0})},
                                   &fields);
    const QByteArray header = QByteArray("Nikon\0\2\x10\0\0", 10) + (little ? "II" : "MM") +
                              Numbers(little, ttShort, {42}) + Numbers(little, ttLong, {8});
    // Entries 1 and 2 hold their value in place: its field is the entry's last 4 bytes.
    const auto entryValue = [](int entry) { return 2 + 12 * entry + 8; };
    QByteArray note = header + ifd;
    const qint64 previewAt = note.size() - 10;
    note += preview;
    const qint64 stringAt = note.size() - 10;
    note += QByteArray("FINE-QUALITY\0", 13) + '\0';
    const qint64 previewStringAt = note.size() - 10;
    note += QByteArray("PREVIEW-JPEG\0", 13) + '\0';
    Set32(note, 18 + fields[0], little, quint32(stringAt));
    Set32(note, 18 + entryValue(1), little, quint32(previewAt));
    Set32(note, 18 + entryValue(2), little, quint32(note.size() - 10));  // the scan IFD: past the declared bytes
    Set32(note, 10 + previewAt + previewFields[0], little, quint32(previewStringAt));
    // Strips in IFD0 are not written back: the note moves up by their size.
    QByteArray tiff = WithNote(little, note, 40);
    const qsizetype at = tiff.indexOf(note);
    ASSERT_EQ(at + note.size(), tiff.size());
    tiff += QByteArray(6, '\0');  // the empty scan IFD, as cameras leave it
    const TExifItems items = ReadTiffExifItems(tiff);
    const TExifItem* read = Find(items, kTagMakerNote, TExifIfd::Exif);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Count, quint32(note.size() + 6));

    const TWritten w = WriteBack(tiff);
    EXPECT_TRUE(w.Omitted.isEmpty());
    const qsizetype to = w.Tiff.indexOf(header);
    ASSERT_GT(to, 0);
    EXPECT_NE(to, at);
    const qint64 origin = to + 10;
    const auto values = IfdValues(w.Tiff, to + 18, origin, little);
    EXPECT_EQ(values.at(4), QByteArray("FINE-QUALITY\0", 13));
    const qint64 previewTo = origin + U32(values.at(0x0011), 0, little);
    EXPECT_EQ(IfdValues(w.Tiff, previewTo, origin, little), IfdValues(tiff, at + 10 + previewAt, at + 10, little));
    EXPECT_EQ(IfdValues(w.Tiff, previewTo, origin, little).at(0x0201), QByteArray("PREVIEW-JPEG\0", 13));
    const qint64 scanTo = origin + U32(values.at(0x0e10), 0, little);
    ASSERT_LE(scanTo + 6, w.Tiff.size());
    EXPECT_EQ(w.Tiff.mid(scanTo, 6), QByteArray(6, '\0'));
  }
}

// Nikon's older notes have no header of their own: an IFD from the first
// byte, its offsets counting from the file's TIFF header, its preview and
// scan IFDs pointed to by LONG entries (0x0011, 0x0e10) as in the newer
// ones. The fault: those pointers were taken for plain numbers, so the
// empty scan IFD past the declared bytes stayed behind and, once the note
// moved, both pointed at nothing (exiftool: "Bad PreviewIFD directory",
// "Bad NikonScanIFD SubDirectory start"). Told by the camera's Make, they
// move with the note, the preview image its preview IFD points to too.
TEST(MakerNote, NikonNotesWithoutAHeaderTakeTheirPreviewAndScanIfds) {
  const QByteArray jpeg("\xFF\xD8 a small preview \xFF\xD9", 22);
  for (const bool little : {true, false})
    for (const bool moved : {false, true}) {
      SCOPED_TRACE(std::string(little ? "II" : "MM") + (moved ? ", moved" : ", in place"));
      const QByteArray preview = NoteIfd(
          little, {Entry(little, 0x0103, ttShort, {6}), Entry(little, 0x0201, ttLong, {0}),
                   Entry(little, 0x0202, ttLong, {jpeg.size()})},
          nullptr);
      QList<int> fields;
      const QByteArray ifd = NoteIfd(little,
                                     {Ascii(0x0004, "FINE-QUALITY\0"), Entry(little, 0x0011, ttLong, {0}),
                                      Entry(little, 0x0e10, ttLong, {0})},
                                     &fields);
      const QByteArray quality("FINE-QUALITY\0\0", 14);
      const qint64 previewAt = ifd.size() + quality.size(), jpegAt = previewAt + preview.size();
      const QByteArray note = ifd + quality + preview + jpeg;
      // Beyond what one JPEG segment holds, the note cannot keep its place.
      QByteArray tiff = WithNote(little, note, moved ? 20000 : 40, "NIKON CORPORATION");
      const qsizetype at = tiff.indexOf(note);
      ASSERT_EQ(at + note.size(), tiff.size());
      const auto entryValue = [&](qint64 ifdAt, int entry) { return ifdAt + 2 + 12 * entry + 8; };
      Set32(tiff, at + fields[0], little, quint32(at + ifd.size()));
      Set32(tiff, entryValue(at, 1), little, quint32(at + previewAt));
      Set32(tiff, entryValue(at, 2), little, quint32(tiff.size()));  // the scan IFD: past the declared bytes
      Set32(tiff, entryValue(at + previewAt, 1), little, quint32(at + jpegAt));
      tiff += QByteArray(6, '\0');  // the empty scan IFD, as cameras leave it

      const TWritten w = WriteBack(tiff);
      EXPECT_TRUE(w.Omitted.isEmpty());
      const qsizetype to = w.Tiff.indexOf(ifd.first(2 + 8));
      ASSERT_GT(to, 0);
      EXPECT_EQ(to != at, moved);
      const auto values = IfdValues(w.Tiff, to, 0, little);
      EXPECT_EQ(values.at(4), QByteArray("FINE-QUALITY\0", 13));
      const qint64 previewTo = U32(values.at(0x0011), 0, little);
      const auto previewValues = IfdValues(w.Tiff, previewTo, 0, little);
      ASSERT_EQ(previewValues.size(), 3u);
      EXPECT_EQ(w.Tiff.mid(U32(previewValues.at(0x0201), 0, little), jpeg.size()), jpeg);
      const qint64 scanTo = U32(values.at(0x0e10), 0, little);
      ASSERT_LE(scanTo + 6, w.Tiff.size());
      EXPECT_EQ(w.Tiff.mid(scanTo, 6), QByteArray(6, '\0'));
    }
}

// Olympus, Minolta and Pentax notes point to their preview image by a start
// and a length. The fault: the start stayed as it was when the note moved,
// and an Olympus note whose preview lies past the EXIF block (in the JPEG
// after it) was written with its start leading past the file's end. A
// preview in the note moves with it; one outside the EXIF block cannot be
// kept true, so the note is left out and said.
TEST(MakerNote, PreviewImagesMoveWithTheNoteOrTheNoteIsLeftOut) {
  const bool little = true;
  const QByteArray jpeg("\xFF\xD8 preview \xFF\xD9", 13);
  const struct {
    const char* what;
    QByteArray header;  // before the note's IFD
    QByteArray make;
    bool fromNote;      // offsets count from the note's first byte, not the TIFF header
    bool inSettings;    // the pair lies in a camera settings IFD (0x2020)
    quint16 start, length;
  } cases[] = {
      {"Olympus, old kind", QByteArray("OLYMP\0\1\0", 8), "OLYMPUS OPTICAL CO.,LTD", false, false, 0x0088, 0x0089},
      {"Olympus, new kind", QByteArray("OLYMPUS\0II\3\0", 12), "OLYMPUS IMAGING CORP.", true, true, 0x0101, 0x0102},
      {"Minolta, no header", {}, "Minolta Co., Ltd.", false, false, 0x0088, 0x0089},
      {"Pentax", QByteArray("AOC\0II", 6), "PENTAX Corporation", true, false, 0x0004, 0x0003},
  };
  for (const auto& c : cases)
    for (const bool outside : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (outside ? ", preview outside" : ", preview in the note"));
      const QList<RawEntry> pair = {Entry(little, c.start, ttLong, {0}), Entry(little, c.length, ttLong, {jpeg.size()})};
      // The pair's IFD: the note's own, or a settings IFD after it.
      const QByteArray settings = c.inSettings ? NoteIfd(little, pair, nullptr) : QByteArray();
      const QList<RawEntry> main = c.inSettings ? QList<RawEntry>{Ascii(0x0207, "D4029\0"), Entry(little, 0x2020, 13, {0})}
                                                : QList<RawEntry>{Ascii(0x0207, "D4029\0"), pair[0], pair[1]};
      QList<int> fields;
      const QByteArray ifd = NoteIfd(little, main, &fields);
      const QByteArray firmware("D4029\0", 6);
      const qint64 ifdAt = c.header.size(), firmwareAt = ifdAt + ifd.size(),
                   settingsAt = firmwareAt + firmware.size(), jpegAt = settingsAt + settings.size();
      const QByteArray note = c.header + ifd + firmware + settings + jpeg;
      QByteArray tiff = WithNote(little, note, c.fromNote ? 40 : 20000, c.make);
      const qsizetype at = tiff.indexOf(note);
      const qint64 origin = c.fromNote ? at : 0;
      const qint64 pairIfd = at + (c.inSettings ? settingsAt : ifdAt);
      const qint64 pairEntry = c.inSettings ? 0 : 1;  // the start's entry in its IFD
      Set32(tiff, at + ifdAt + fields[0], little, quint32(at + firmwareAt - origin));
      if (c.inSettings) Set32(tiff, at + ifdAt + 2 + 12 + 8, little, quint32(at + settingsAt - origin));
      const qint64 jpegTarget = outside ? tiff.size() + 4000 : at + jpegAt;
      Set32(tiff, pairIfd + 2 + 12 * pairEntry + 8, little, quint32(jpegTarget - origin));

      const TWritten w = WriteBack(tiff);
      const qsizetype to = w.Tiff.indexOf(c.header + ifd.first(2 + 8));
      if (outside) {
        EXPECT_EQ(to, -1);
        EXPECT_EQ(Find(w.Items, kTagMakerNote, TExifIfd::Exif), nullptr);
        ASSERT_EQ(w.Omitted.size(), 1);
        EXPECT_EQ(w.Omitted[0].Tag, kTagMakerNote);
        EXPECT_TRUE(w.Omitted[0].Reason.contains("preview image")) << w.Omitted[0].Reason.toStdString();
        continue;
      }
      EXPECT_TRUE(w.Omitted.isEmpty());
      ASSERT_GT(to, 0);
      ASSERT_NE(to, at);
      const qint64 originTo = c.fromNote ? to : 0;
      const qint64 pairTo = c.inSettings ? originTo + U32(w.Tiff, to + ifdAt + 2 + 12 + 8, little) : to + ifdAt;
      const qint64 startTo = originTo + U32(w.Tiff, pairTo + 2 + 12 * pairEntry + 8, little);
      EXPECT_EQ(w.Tiff.mid(startTo, jpeg.size()), jpeg);
    }
}

// Canon's original decision data is pointed to by an offset from the start
// of the file (0x0083), the block lying in the note. The fault: the offset
// was kept as it was, while the note came to lie elsewhere in another file
// (exiftool: "Invalid original decision data"). It now follows the note
// and the EXIF block's place in the JPEG written; where the data lies
// outside the note, the note is left out.
TEST(MakerNote, CanonDecisionDataFollowsTheNoteIntoTheFileWritten) {
  const bool little = true;
  const QByteArray decision = QByteArray("\xFF\xFF\xFF\xFF\3\0\0\0", 8) + QByteArray(24, '\x5A');
  for (const bool outside : {false, true}) {
    SCOPED_TRACE(outside ? "outside the note" : "in the note");
    QList<int> fields;
    const QByteArray ifd = NoteIfd(little, {Ascii(0x0006, "Canon EOS-1D Mark III\0"), Entry(little, 0x0083, ttLong, {0})},
                                   &fields);
    const QByteArray model("Canon EOS-1D Mark III\0", 22);
    const QByteArray note = ifd + model + decision;
    QByteArray tiff = WithNote(little, note, 40, "Canon");
    const qsizetype at = tiff.indexOf(note);
    Set32(tiff, at + fields[0], little, quint32(at + ifd.size()));
    // In a JPEG of no JFIF segment the TIFF header lies at 12.
    const qint64 tiffInFile = 2 + 4 + 6;
    const qint64 decisionAt = at + ifd.size() + model.size();
    Set32(tiff, at + 2 + 12 + 8, little, quint32((outside ? tiff.size() + 100 : decisionAt) + tiffInFile));
    const QByteArray file = Jpeg({{0xE1, ExifPayload(tiff)}});

    TQELMetaData meta;
    StoreExifItems(ReadExifItems(file), meta);
    TExifOmissions omitted;
    const QByteArray payload = BuildExifApp1Payload(PrepareExifItems(meta, 0, 0, &omitted), nullptr, &omitted,
                                                    kExifApp1AfterJfif);
    const QByteArray out = payload.mid(6);
    const qsizetype to = out.indexOf(ifd.first(2 + 8));
    if (outside) {
      EXPECT_EQ(to, -1);
      ASSERT_EQ(omitted.size(), 1);
      EXPECT_TRUE(omitted[0].Reason.contains("decision data")) << omitted[0].Reason.toStdString();
      continue;
    }
    EXPECT_TRUE(omitted.isEmpty());
    ASSERT_GT(to, 0);
    const qint64 pointed = U32(out, to + 2 + 12 + 8, little) - (kExifApp1AfterJfif + 6);
    EXPECT_EQ(out.mid(pointed, decision.size()), decision);
  }
}

// Canon and Minolta notes have no header: an IFD from the first byte. In a
// Motorola structure the output stays Motorola and the note where it lay.
TEST(MakerNote, AHeaderlessNoteKeepsItsPlaceAndByteOrder) {
  const bool little = false;
  QList<int> fields;
  const QByteArray ifd = NoteIfd(little,
                                 {Entry(little, 0x0001, ttShort, {1, 2, 3, 4, 5, 6}), Ascii(0x0006, "Canon EOS X\0"),
                                  Entry(little, 0x0008, ttLong, {123456})},
                                 &fields);
  QByteArray note = ifd + Numbers(little, ttShort, {1, 2, 3, 4, 5, 6});  // a value inside the note
  QByteArray tiff = WithNote(little, note);
  const qsizetype at = tiff.indexOf(note);
  Set32(tiff, at + fields[0], little, quint32(at + ifd.size()));
  const qint64 extra = tiff.size();
  tiff += QByteArray("Canon EOS X\0", 12);  // and one past it
  Set32(tiff, at + fields[1], little, quint32(extra));

  const TWritten w = WriteBack(tiff);
  EXPECT_TRUE(w.Omitted.isEmpty());
  EXPECT_EQ(w.Tiff.left(4), QByteArray("MM\0*", 4));
  EXPECT_EQ(w.Tiff.mid(at, ifd.size()), tiff.mid(at, ifd.size()));
  EXPECT_EQ(IfdValues(w.Tiff, at, 0, little), IfdValues(tiff, at, 0, little));
  EXPECT_EQ(IfdValues(w.Tiff, at, 0, little).at(6), QByteArray("Canon EOS X\0", 12));
}

// A note whose offsets count from the TIFF header but which cannot keep its
// place (it lay beyond what one JPEG segment holds) is moved with every
// offset fixed, those of a sub-IFD kept as a block of bytes (Olympus) too.
TEST(MakerNote, AMovedNoteHasItsOffsetsFixedSubIfdsIncluded) {
  const bool little = true;
  QList<int> subFields;
  const QByteArray sub = NoteIfd(little, {Ascii(0x0100, "LENS-14-42\0"), Entry(little, 0x0101, ttShort, {7})}, &subFields);
  QList<int> fields;
  const QByteArray ifd = NoteIfd(little, {{0x2010, ttUndefined, quint32(sub.size()), sub}, Ascii(0x0207, "D4029\0")},
                                 &fields);
  const QByteArray note = QByteArray("OLYMP\0\1\0", 8) + ifd;
  QByteArray tiff = WithNote(little, note, 20000);
  const qsizetype at = tiff.indexOf(note);
  const qint64 subAt = tiff.size();
  tiff += sub;
  const qint64 lensAt = tiff.size();
  tiff += QByteArray("LENS-14-42\0", 11) + '\0';
  const qint64 firmwareAt = tiff.size();
  tiff += QByteArray("D4029\0", 6);
  Set32(tiff, at + 8 + fields[0], little, quint32(subAt));
  Set32(tiff, at + 8 + fields[1], little, quint32(firmwareAt));
  Set32(tiff, subAt + subFields[0], little, quint32(lensAt));
  ASSERT_GT(at, kMaxExifTiffBytes);

  const TWritten w = WriteBack(tiff);
  EXPECT_TRUE(w.Omitted.isEmpty());
  const qsizetype to = w.Tiff.indexOf(QByteArray("OLYMP\0\1\0", 8));
  ASSERT_GT(to, 0);
  EXPECT_LT(to, kMaxExifTiffBytes);
  const auto values = IfdValues(w.Tiff, to + 8, 0, little);
  EXPECT_EQ(values.at(0x0207), QByteArray("D4029\0", 6));
  const qint64 subTo = U32(w.Tiff, to + 8 + fields[0], little);
  EXPECT_EQ(IfdValues(w.Tiff, subTo, 0, little), IfdValues(tiff, subAt, 0, little));
  EXPECT_EQ(IfdValues(w.Tiff, subTo, 0, little).at(0x0100), QByteArray("LENS-14-42\0", 11));
}

// A note that points outside the source (or before itself) cannot be
// written valid: it is left out whole, said, and the rest is written.
TEST(MakerNote, ABrokenNoteIsLeftOutWhole) {
  const bool little = true;
  QList<int> fields;
  const QByteArray ifd = NoteIfd(little, {Ascii(0x0207, "D4029\0"), Entry(little, 0x0201, ttShort, {4})}, &fields);
  const QByteArray note = QByteArray("OLYMP\0\1\0", 8) + ifd;
  struct Case {
    const char* name;
    qint64 offset;  // where the entry points; -1: beyond the source
    const char* reason;
  };
  for (const Case& c : {Case{"beyond", -1, "beyond"}, Case{"before", 8, "before"}}) {
    SCOPED_TRACE(c.name);
    QByteArray tiff = WithNote(little, note);
    const qsizetype at = tiff.indexOf(note);
    Set32(tiff, at + 8 + fields[0], little, quint32(c.offset < 0 ? tiff.size() + 64 : c.offset));
    const TExifItems items = ReadTiffExifItems(tiff);
    const TExifItem* read = Find(items, kTagMakerNote, TExifIfd::Exif);
    ASSERT_NE(read, nullptr);
    ASSERT_TRUE(read->MakerNote);
    EXPECT_TRUE(read->MakerNote->Broken);

    const TWritten w = WriteBack(tiff);
    EXPECT_EQ(Find(w.Items, kTagMakerNote, TExifIfd::Exif), nullptr);
    EXPECT_EQ(w.Tiff.indexOf(QByteArray("OLYMP", 5)), -1);
    EXPECT_NE(Find(w.Items, 33434, TExifIfd::Exif), nullptr);
    ASSERT_EQ(w.Omitted.size(), 1);
    EXPECT_EQ(w.Omitted[0].Tag, kTagMakerNote);
    EXPECT_TRUE(DescribeExifOmission(w.Omitted[0]).startsWith("MakerNote: ")) << DescribeExifOmission(w.Omitted[0]).toStdString();
    EXPECT_TRUE(w.Omitted[0].Reason.contains(c.reason)) << w.Omitted[0].Reason.toStdString();
  }
}

// A note that is no IFD (Kodak's binary block, text) has no offsets we know
// of: it is copied as the bytes it declares.
TEST(MakerNote, ANoteThatIsNoIfdIsCopiedAsDeclared) {
  const QByteArray note = QByteArray("KDK INFO") + QByteArray(40, '\x7F') + QByteArray("\x01\x00\xFF\xFF", 4);
  const QByteArray tiff = WithNote(true, note);
  const TExifItems items = ReadTiffExifItems(tiff);
  const TExifItem* read = Find(items, kTagMakerNote, TExifIfd::Exif);
  ASSERT_NE(read, nullptr);
  ASSERT_TRUE(read->MakerNote);
  EXPECT_FALSE(read->MakerNote->Parsed);
  EXPECT_FALSE(read->MakerNote->Broken);
  const TWritten w = WriteBack(tiff);
  ASSERT_NE(Find(w.Items, kTagMakerNote, TExifIfd::Exif), nullptr);
  EXPECT_EQ(Find(w.Items, kTagMakerNote, TExifIfd::Exif)->Value, note);
}

// Moving a note by hand: the offsets it counts from the TIFF header follow.
TEST(MakerNote, ShiftingOffsetsStaysInRange) {
  TMakerNoteInfo info;
  info.Parsed = true;
  info.CountsFromTiffHeader = true;
  info.HeaderOffsets = {2};
  QByteArray value("\0\0\x10\0\0\0", 6);
  EXPECT_TRUE(ShiftMakerNoteOffsets(value, info, 0x20));
  EXPECT_EQ(qFromLittleEndian<quint32>(value.constData() + 2), 0x30u);
  EXPECT_FALSE(ShiftMakerNoteOffsets(value, info, -0x31));
  EXPECT_EQ(qFromLittleEndian<quint32>(value.constData() + 2), 0x30u);
  info.HeaderOffsets = {4};
  EXPECT_FALSE(ShiftMakerNoteOffsets(value, info, 2));
}

}  // namespace

namespace {

// A headerless note (Canon) at `at` of the structure, its values right after
// its table, ending in the copy of a TIFF header that holds the offset the
// camera wrote the note at. An editor that moved the note left its offsets
// `off` bytes off; the copy says `footerOff` bytes.
struct TCanonNote {
  QByteArray Tiff;
  qsizetype At = 0;
  std::map<int, QByteArray> Values;
};

TCanonNote CanonNote(bool little, qint64 off, qint64 footerOff) {
  QList<int> fields;
  const QByteArray settings = Numbers(little, ttShort, {1, 2, 3, 4, 5, 6});
  const QByteArray model("Canon EOS 5\0", 12);
  const QByteArray ifd = NoteIfd(little,
                                 {{0x0001, ttShort, 6, settings}, {0x0006, ttAscii, 12, model},
                                  Entry(little, 0x0008, ttLong, {123456})},
                                 &fields);
  const QByteArray footer = QByteArray(little ? "II*\0" : "MM\0*", 4) + QByteArray(4, '\0');
  const QByteArray note = ifd + settings + model + footer;
  TCanonNote c;
  // Room after the structure, so that offsets taken as they are still
  // point inside it.
  c.Tiff = WithNote(little, note, 40) + QByteArray(400, '\x55');
  c.At = c.Tiff.indexOf(note);
  Set32(c.Tiff, c.At + fields[0], little, quint32(c.At + ifd.size() + off));
  Set32(c.Tiff, c.At + fields[1], little, quint32(c.At + ifd.size() + settings.size() + off));
  Set32(c.Tiff, c.At + note.size() - 4, little, quint32(c.At + footerOff));
  c.Values = IfdValues(c.Tiff, c.At, -off, little);
  EXPECT_EQ(c.Values.at(6), model);
  return c;
}

}  // namespace

// An editor moved a Canon note without its offsets; the copy of the TIFF
// header at its end tells by how much, and readers go by it. The fault: the
// note was written with the offsets as they were (and extended to where
// they pointed), unreadable. Now it is read as readers read it and written
// with its offsets and that copy telling the truth, and the mend is said.
TEST(MakerNote, ANoteMovedWithoutItsOffsetsIsWrittenCorrected) {
  struct Case {
    const char* name;
    qint64 off;        // how far the offsets are off
    qint64 footerOff;  // how far the copy of the header is off
    qint64 corrected;  // what the reader mends
  };
  for (const bool little : {true, false})
    for (const Case& c : {Case{"offsets and copy left behind", 128, 128, -128},
                          Case{"offsets mended, copy left behind", 0, 128, 0},
                          Case{"nothing moved", 0, 0, 0}}) {
      SCOPED_TRACE(std::string(c.name) + (little ? " II" : " MM"));
      const TCanonNote source = CanonNote(little, c.off, c.footerOff);
      const TExifItems read = ReadTiffExifItems(source.Tiff);
      const TExifItem* item = Find(read, kTagMakerNote, TExifIfd::Exif);
      ASSERT_NE(item, nullptr);
      ASSERT_TRUE(item->MakerNote);
      EXPECT_TRUE(item->MakerNote->Parsed);
      EXPECT_EQ(item->MakerNote->Corrected, c.corrected);
      // Nothing past the note's own bytes belongs to it.
      EXPECT_EQ(item->Count, item->MakerNote->DeclaredSize);

      const TWritten w = WriteBack(source.Tiff);
      EXPECT_TRUE(w.Omitted.isEmpty());
      const TExifItem* written = Find(w.Items, kTagMakerNote, TExifIfd::Exif);
      ASSERT_NE(written, nullptr);
      const qsizetype to = w.Tiff.indexOf(item->Value.first(2 + 8));
      ASSERT_GT(to, 0);
      EXPECT_EQ(IfdValues(w.Tiff, to, 0, little), source.Values);
      const qint64 footerAt = to + qint64(written->Count) - 4;
      if (c.footerOff == 0 || c.corrected != 0) {
        EXPECT_EQ(U32(w.Tiff, footerAt, little), quint32(to));
      }
      const TExifItem* built = Find(w.Built, kTagMakerNote, TExifIfd::Exif);
      ASSERT_NE(built, nullptr);
      EXPECT_EQ(DescribeExifRepair(*built).isEmpty(), c.corrected == 0) << DescribeExifRepair(*built).toStdString();
    }
}

// Pentax, Samsung and Casio-made notes count their offsets from the note,
// from each entry or from the TIFF header, whatever their header suggests.
// The fault: a note counting from itself was taken as counting from the
// header, found to "point before the note" and left out. Each is now read
// in the reading whose values follow its table, and written valid where it
// lands.
TEST(MakerNote, NotesCountingFromThemselvesOrTheirEntriesAreKept) {
  enum class Base { Note, Entry, Header };
  struct Case {
    const char* name;
    QByteArray header;  // before the IFD
    Base base;
  };
  const bool little = true;
  for (const Case& c : {Case{"headerless, from the note", {}, Base::Note},
                        Case{"headerless, from each entry", {}, Base::Entry},
                        Case{"AOC, from the TIFF header", QByteArray("AOC\0II", 6), Base::Header},
                        Case{"AOC, from the note", QByteArray("AOC\0II", 6), Base::Note}}) {
    SCOPED_TRACE(c.name);
    QList<int> fields;
    const QByteArray first = Numbers(little, ttShort, {7, 8, 9, 10});
    const QByteArray second("PENTAX Optio\0\0", 14);
    const QByteArray ifd = NoteIfd(little,
                                   {{0x0002, ttShort, 4, first}, Entry(little, 0x0003, ttShort, {1}),
                                    {0x0004, ttAscii, 14, second}},
                                   &fields);
    const QByteArray note = c.header + ifd + first + second;
    QByteArray tiff = WithNote(little, note, 200) + QByteArray(600, '\x33');
    const qsizetype at = tiff.indexOf(note);
    const qint64 ifdAt = at + c.header.size();
    const qint64 values[] = {ifdAt + ifd.size(), ifdAt + ifd.size() + first.size()};
    for (int i = 0; i < 2; ++i) {
      const qint64 field = ifdAt + fields[i];
      const qint64 origin = c.base == Base::Note ? at : c.base == Base::Entry ? field - 8 : 0;
      Set32(tiff, field, little, quint32(values[i] - origin));
    }

    const TExifItems read = ReadTiffExifItems(tiff);
    const TExifItem* item = Find(read, kTagMakerNote, TExifIfd::Exif);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->MakerNote);
    EXPECT_FALSE(item->MakerNote->Broken) << item->MakerNote->Problem.toStdString();
    EXPECT_EQ(item->Count, quint32(note.size()));
    EXPECT_EQ(item->MakerNote->CountsFromTiffHeader, c.base == Base::Header);

    const TWritten w = WriteBack(tiff);
    EXPECT_TRUE(w.Omitted.isEmpty());
    // The note's start up to its first offset is the same wherever it lies.
    const qsizetype to = w.Tiff.indexOf(note.first(c.header.size() + fields[0]));
    ASSERT_GT(to, 0);
    // One counting from the header keeps its place; the others move.
    if (c.base != Base::Header) {
      ASSERT_NE(to, at);
    }
    const qint64 toIfd = to + c.header.size();
    for (int i = 0; i < 2; ++i) {
      const qint64 field = toIfd + fields[i];
      const qint64 origin = c.base == Base::Note ? to : c.base == Base::Entry ? field - 8 : 0;
      EXPECT_EQ(w.Tiff.mid(origin + U32(w.Tiff, field, little), i == 0 ? first.size() : second.size()),
                i == 0 ? first : second)
          << i;
    }
  }
}
