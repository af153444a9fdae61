// The device the metadata readers walk: reads land where they are asked in
// the source, end at its end or at a read error, and nothing is written.
#include "ImageLoader/codecs/SourceDevice.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cstring>

namespace {

// Bytes 0..n-1; reads at or past `failAt` fail, as an unreadable sector.
class Numbers final : public codecs::ByteSource {
 public:
  Numbers(uint64_t size, uint64_t failAt) : size_(size), failAt_(failAt) {}
  uint64_t Size() const override { return size_; }
  size_t ReadAt(uint64_t offset, void* buffer, size_t count) const override {
    ++reads;
    size_t n = 0;
    for (; n < count && offset + n < size_ && offset + n < failAt_; ++n)
      static_cast<unsigned char*>(buffer)[n] = static_cast<unsigned char>(offset + n);
    return n;
  }
  mutable int reads = 0;

 private:
  uint64_t size_;
  uint64_t failAt_;
};

QByteArray Counted(uint8_t first, int count) {
  QByteArray bytes;
  for (int i = 0; i < count; ++i) bytes.append(char(uint8_t(first + i)));
  return bytes;
}

TEST(SourceDevice, ReadsWhereAskedAndStopsAtTheEndOrAnError) {
  struct Case {
    const char* name;
    uint64_t failAt;
    qint64 seek;
    qint64 ask;
    QByteArray expected;
  } cases[] = {
      {"from the start", 1000, 0, 4, Counted(0, 4)},
      {"after a jump", 1000, 150, 3, Counted(150, 3)},
      {"cut at the end", 1000, 198, 10, Counted(198, 2)},
      {"at the end", 1000, 200, 4, QByteArray()},
      {"cut at a read error", 120, 118, 10, Counted(118, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Numbers source(200, c.failAt);
    codecs::SourceDevice device(source);
    ASSERT_TRUE(device.isReadable());
    EXPECT_FALSE(device.isSequential());
    EXPECT_EQ(device.size(), 200);
    ASSERT_TRUE(device.seek(c.seek));
    EXPECT_EQ(device.read(c.ask), c.expected);
  }
}

TEST(SourceDevice, ReadsOnlyWhatIsAskedAndWritesNothing) {
  const Numbers source(1 << 20, 1 << 20);
  codecs::SourceDevice device(source);
  // A reader that jumps between directories makes the source read only the
  // bytes it asks for, not a buffer's worth ahead of each jump.
  for (qint64 at : {qint64(8), qint64(70000), qint64(12)}) {
    ASSERT_TRUE(device.seek(at));
    char two[2];
    ASSERT_EQ(device.read(two, 2), 2);
    EXPECT_EQ(uint8_t(two[0]), uint8_t(at));
  }
  EXPECT_EQ(source.reads, 3);
  EXPECT_EQ(device.write("x", 1), -1);
}

}  // namespace
