#pragma once
// The XMP packet of JPEG files: read from the source's APP1 XMP segment,
// rewritten for the output (orientation and pixel size) and inserted into
// the freshly encoded JPEG as its own segment.
#include "ImageLoader/metadata/JpegSegments.h"
#include "ImageLoader/metadata/MetaData.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>

// The XMP namespace identifier that opens an APP1 XMP segment: 28 ASCII
// characters and a zero byte.
inline constexpr char kXmpSignature[] = "http://ns.adobe.com/xap/1.0/";
inline constexpr int kXmpSignatureSize = 29;
// Extended XMP continues a packet in further segments; those belong to the
// packet they came with and are not copied beside a new one.
inline constexpr char kXmpExtensionSignature[] = "http://ns.adobe.com/xmp/extension/";
inline constexpr int kXmpExtensionSignatureSize = 35;
// Largest packet one segment can carry.
inline constexpr int kMaxXmpPacket = kMaxJpegSegmentPayload - kXmpSignatureSize;  // 65504
// Whitespace appended to a rewritten packet so that editors can grow it in place.
inline constexpr int kMaxXmpPadding = 2048;

// A packet in UTF-16 or UTF-32 (as the XMP standard allows; told by a
// byte-order mark or by the zero bytes beside its first characters) in
// UTF-8, which a JPEG's packet must be, and which the rewrite reads; an
// encoding named in an XML declaration becomes "UTF-8" too. A UTF-8 packet,
// or one that does not decode, comes back as it is.
QByteArray XmpPacketAsUtf8(QByteArrayView packet);

// The packet of the first XMP segment before the scan (in UTF-8,
// XmpPacketAsUtf8), or empty. *failed (when given) tells a stream that could
// not be read or whose segment headers are damaged before any packet was
// found.
QByteArray ReadXmpPacket(QIODevice* stream, bool* failed = nullptr);
// Meta.Xmp from an open stream; true when a non-empty packet was found.
bool ReadXmpFromStream(QIODevice* stream, TQELMetaData* meta, bool* failed = nullptr);
// Meta.Xmp from a file; a file that cannot be opened (a pipe or device among
// them, PictureFile.h) answers false and sets *failed.
bool ReadXmp(const QString& fileName, TQELMetaData* meta, bool* failed = nullptr);

// Rewrites Meta.Xmp.Packet for the output: the properties tiff:Orientation,
// exif:PixelXDimension and exif:PixelYDimension get Meta.Exif.Orientation,
// Meta.Width and Meta.Height, whether written as elements or as attributes,
// and known by the usual prefix (compared without regard to case) or by any
// prefix bound to the tiff or exif namespace. Values outside their valid range
// (orientation 1..8, sizes above 0) leave the property as it was. The rest of
// the packet keeps its bytes; only a value that does not stand plainly in the
// packet (an empty element, text split by a comment) has the whole packet
// written out again. The result is padded (PadXmpPacket). False, with the
// packet unchanged, when there is no packet or it is not well-formed XML.
bool UpdateXmpPacket(TQELMetaData* meta);

// Trims whitespace and control characters at both ends and appends up to
// kMaxXmpPadding bytes of whitespace (lines of 100 spaces and LF, then
// spaces), never beyond kMaxXmpPacket counted from the untrimmed length.
QByteArray PadXmpPacket(QByteArrayView packet);

// Copies the JPEG in src to dst with one XMP segment holding packet: right
// after the Exif segment, or, without one, after SOI and the JFIF APP0
// segments; XMP and extended-XMP segments that src already holds are left
// out. False, writing nothing, unless 0 < packet size <= kMaxXmpPacket and
// src starts with SOI; false too when reading or writing fails.
bool InsertXmpSegment(QIODevice* src, QIODevice* dst, QByteArrayView packet);

// Writes the encoded JPEG in src to dst, with Meta's XMP packet rewritten and
// inserted when Meta holds one. Any trouble with the packet (not XML, too
// large) writes the JPEG without it: only a failing read or write answers
// false.
bool WriteJpegWithXmp(QIODevice* src, QIODevice* dst, TQELMetaData* meta);
bool WriteJpegWithXmp(const QByteArray& jpeg, QByteArray& out, TQELMetaData* meta);
