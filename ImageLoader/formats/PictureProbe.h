#pragma once
// The format a picture's content announces, before anything is decoded.
//
// Photoshop files start "8BPS", JPEG 2000 files with the JP2 signature box
// or a raw codestream's first markers; camera RAW files are recognised by
// their own signatures (CRW, CR3, RAF, ORF, RW2, MRW, X3F) or, for the
// TIFF-based ones (CR2, NEF, DNG, ARW, PEF, ...), by the signs of
// TiffRawSigns.h. The formats of the codec layer (JPEG, PNG, GIF, TIFF, BMP,
// icons, metafiles) by the codec layer's own probe, an icon only when its
// directory leads to an image; Photo CD images carry
// "PCD_IPI" at 2048. Targa files have no signature: a Targa 2.0 footer names
// one, otherwise only the extension ".tga" (PictureFormats.h) does.
#include "ImageLoader/codecs/ByteSource.h"
#include "ImageLoader/codecs/ImageFormat.h"
#include "ImageLoader/formats/PictureFormats.h"

#include <QString>

// The format of a codec-layer probe's answer.
TPictureFormat PictureFormatOfCodec(codecs::ImageFormat format);

// fileName serves only the Targa test (it may be empty).
TPictureFormat DetectPictureFormat(const codecs::ByteSource& source, const QString& fileName);

// True for the formats whose files always start with a signature this probe
// knows (JPEG, PNG, GIF, BMP, TIFF): a file named as one of them whose
// content the probe does not recognise is none of them.
bool AlwaysStartsWithSignature(TPictureFormat format);
