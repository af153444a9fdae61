/*
 * Connects libtiff to three kinds of stream: a memory block, a ByteSource read through ReadAt, or
 * a growing output vector. Each client procedure casts the handle back to the TiffStream and
 * shares its pos, so reads, writes and seeks move one cursor. While writing, the size comes from
 * the vector; otherwise it comes from size. The openers reset pos, take size from a source, and
 * attach per-handle handlers that record into stream.messages. Only a memory block is offered for
 * mapping.
 */
#include "ImageLoader/codecs/tiff/TiffClient.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace codecs {

namespace {

TiffStream& Stream(thandle_t h) { return *static_cast<TiffStream*>(h); }

tmsize_t ReadProc(thandle_t h, void* buf, tmsize_t size) {
  TiffStream& s = Stream(h);
  if (size <= 0) return 0;
  // When out is set it wins over data and source, so reads see what has been written so far.
  const uint64_t total = s.out ? s.out->size() : s.size;
  if (s.pos >= total) return 0;
  const size_t n = size_t(std::min<uint64_t>(uint64_t(size), total - s.pos));
  if (s.out) {
    std::memcpy(buf, s.out->data() + s.pos, n);
  } else if (s.data) {
    std::memcpy(buf, s.data + s.pos, n);
  } else {
    // A source may return fewer bytes than asked; pos moves only by what came, and libtiff gets
    // that count.
    const size_t got = s.source->ReadAt(s.pos, buf, n);
    s.pos += got;
    return tmsize_t(got);
  }
  s.pos += n;
  return tmsize_t(n);
}

tmsize_t WriteProc(thandle_t h, void* buf, tmsize_t size) {
  TiffStream& s = Stream(h);
  if (!s.out || size < 0) return -1;
  // A write past the end grows the vector; bytes skipped by an earlier seek past the end are
  // zero-filled by resize.
  const uint64_t end = s.pos + uint64_t(size);
  try {
    if (end > s.out->size()) s.out->resize(size_t(end));
  } catch (const std::bad_alloc&) {
    // failed records that the buffer could not grow; libtiff only sees -1.
    s.failed = true;
    return -1;
  }
  std::memcpy(s.out->data() + s.pos, buf, size_t(size));
  s.pos = end;
  return size;
}

toff_t SeekProc(thandle_t h, toff_t off, int whence) {
  TiffStream& s = Stream(h);
  const uint64_t total = s.out ? s.out->size() : s.size;
  uint64_t base = 0;
  if (whence == SEEK_CUR) base = s.pos;
  if (whence == SEEK_END) base = total;
  const uint64_t target = base + off;
  // A sum that wraps, or a target beyond 2^62, is refused with (toff_t)-1; a seek past the end is
  // allowed, and reads there return 0.
  if (target < base || target > (uint64_t(1) << 62)) return toff_t(-1);
  s.pos = target;
  return s.pos;
}

int CloseProc(thandle_t) { return 0; }

toff_t SizeProc(thandle_t h) {
  TiffStream& s = Stream(h);
  return s.out ? s.out->size() : s.size;
}

int MapProc(thandle_t h, void** base, toff_t* size) {
  TiffStream& s = Stream(h);
  // Only a memory block is mapped, letting libtiff read it in place.
  if (!s.data) return 0;
  *base = const_cast<uint8_t*>(s.data);
  *size = s.size;
  return 1;
}

void UnmapProc(thandle_t, void*, toff_t) {}

int NoMapProc(thandle_t, void**, toff_t*) { return 0; }

int ErrorHandler(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  auto& m = *static_cast<TiffMessages*>(user);
  // Only the first error is formatted and kept, cut to 511 characters; later ones are only
  // counted.
  if (m.errors++ == 0) {
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    m.firstError = module && *module ? std::string(module) + ": " + text : std::string(text);
  }
  return 1;  // handled: the global handlers stay silent
}

int WarningHandler(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  auto& m = *static_cast<TiffMessages*>(user);
  ++m.warnings;
  // A warning is kept only after keepWarning is set, and only the first such one.
  if (m.keepWarning && m.keptWarning.empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    m.keptWarning = module && *module ? std::string(module) + ": " + text : std::string(text);
  }
  return 1;
}

struct OptionsDeleter {
  void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

std::unique_ptr<TIFFOpenOptions, OptionsDeleter> MakeOptions(TiffStream& s, uint64_t maxAlloc) {
  std::unique_ptr<TIFFOpenOptions, OptionsDeleter> opts(TIFFOpenOptionsAlloc());
  if (!opts) return opts;
  TIFFOpenOptionsSetErrorHandlerExtR(opts.get(), ErrorHandler, &s.messages);
  TIFFOpenOptionsSetWarningHandlerExtR(opts.get(), WarningHandler, &s.messages);
  // 0 keeps libtiff's own cap; larger values are clamped to INT64_MAX before the cast to the
  // signed tmsize_t.
  if (maxAlloc) TIFFOpenOptionsSetMaxSingleMemAlloc(opts.get(), tmsize_t(std::min<uint64_t>(maxAlloc, INT64_MAX)));
  return opts;
}

}  // namespace

TIFF* OpenTiffReader(TiffStream& s, uint64_t maxSingleAllocation) {
  s.pos = 0;
  if (s.source) s.size = s.source->Size();
  auto opts = MakeOptions(s, maxSingleAllocation);
  if (!opts) return nullptr;
  return TIFFClientOpenExt("picture", "r", &s, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
                           s.data ? MapProc : NoMapProc, UnmapProc, opts.get());
}

TIFF* OpenTiffWriter(TiffStream& s, bool bigEndian) {
  s.pos = 0;
  auto opts = MakeOptions(s, 0);
  if (!opts) return nullptr;
  // Writing never maps; mode "wb" or "wl" picks big- or little-endian byte order.
  return TIFFClientOpenExt("picture", bigEndian ? "wb" : "wl", &s, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, NoMapProc,
                           UnmapProc, opts.get());
}

}  // namespace codecs
