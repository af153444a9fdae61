// The layer's entry points: recognising formats by content, header reads
// that agree with decoding, and saving that never damages the target.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>

#include "ImageLoader/codecs/Codec.h"
#include "ImageLoader/codecs/SafeFileWrite.h"
#include "platform/file_replace.h"
#include "platform/files.h"
#include "tests/ImageLoader/codecs/TestImages.h"

#include <QString>

namespace codecs {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Bytes(std::initializer_list<int> b) {
  std::vector<uint8_t> v;
  for (int x : b) v.push_back(uint8_t(x));
  v.resize(64, 0);
  return v;
}

TEST(Probe, RecognisesFormatsByContent) {
  std::vector<uint8_t> emf(64, 0);
  emf[0] = 1;
  emf[40] = ' ';
  emf[41] = 'E';
  emf[42] = 'M';
  emf[43] = 'F';
  const struct {
    const char* name;
    std::vector<uint8_t> head;
    ImageFormat format;
  } cases[] = {
      {"jpeg", Bytes({0xFF, 0xD8, 0xFF, 0xE0}), ImageFormat::Jpeg},
      // libjpeg skips bytes between the start of the picture and its first marker.
      {"jpeg, junk before its first marker", Bytes({0xFF, 0xD8, 'j', 'u', 'n', 'k', 0xFF, 0xE0}), ImageFormat::Jpeg},
      {"jpeg, junk then fill bytes", Bytes({0xFF, 0xD8, 0, 0xFF, 0xFF, 0xDB}), ImageFormat::Jpeg},
      {"jpeg, junk with a stuffed zero", Bytes({0xFF, 0xD8, 7, 0xFF, 0, 0xFF, 0xC4}), ImageFormat::Jpeg},
      {"jpeg, junk to the end of the head", Bytes({0xFF, 0xD8, 1, 2, 3, 4, 5, 6}), ImageFormat::Jpeg},
      {"junk then a second start of picture", Bytes({0xFF, 0xD8, 9, 0xFF, 0xD8}), ImageFormat::Unknown},
      {"junk then a reserved marker", Bytes({0xFF, 0xD8, 9, 0xFF, 0xF5}), ImageFormat::Unknown},
      {"junk then an end of picture", Bytes({0xFF, 0xD8, 9, 0xFF, 0xD9}), ImageFormat::Unknown},
      {"png", Bytes({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}), ImageFormat::Png},
      {"gif87", Bytes({'G', 'I', 'F', '8', '7', 'a'}), ImageFormat::Gif},
      {"gif89", Bytes({'G', 'I', 'F', '8', '9', 'a'}), ImageFormat::Gif},
      {"tiff le", Bytes({'I', 'I', 42, 0}), ImageFormat::Tiff},
      {"tiff be", Bytes({'M', 'M', 0, 42}), ImageFormat::Tiff},
      {"bigtiff", Bytes({'I', 'I', 43, 0}), ImageFormat::Tiff},
      {"bmp", Bytes({'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40}), ImageFormat::Bmp},
      {"bmp with an odd header", Bytes({'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 99}), ImageFormat::Unknown},
      {"ico", Bytes({0, 0, 1, 0, 1, 0}), ImageFormat::Ico},
      {"cur", Bytes({0, 0, 2, 0, 1, 0}), ImageFormat::Ico},
      {"ico without images", Bytes({0, 0, 1, 0, 0, 0}), ImageFormat::Unknown},
      {"emf", emf, ImageFormat::Emf},
      {"placeable wmf", Bytes({0xD7, 0xCD, 0xC6, 0x9A}), ImageFormat::Wmf},
      {"plain wmf", Bytes({1, 0, 9, 0, 0, 3}), ImageFormat::Wmf},
      {"text", Bytes({'h', 'e', 'l', 'l', 'o'}), ImageFormat::Unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(ProbeFormat(c.head.data(), c.head.size()), c.format) << c.name;
  EXPECT_EQ(ProbeFormat(nullptr, 0), ImageFormat::Unknown);
}

TEST(Decode, MetafilesAndUnknownDataAreRefusedDistinctly) {
  std::vector<uint8_t> wmf = Bytes({0xD7, 0xCD, 0xC6, 0x9A});
  TBitmap32 b(4, 4);
  DecodeResult r = DecodeImage(wmf.data(), wmf.size(), b);
  EXPECT_EQ(r.status, CodecStatus::UnsupportedFormat);
  EXPECT_EQ(r.info.format, ImageFormat::Wmf);
  EXPECT_NE(r.reason.find("WMF"), std::string::npos);
  EXPECT_TRUE(b.Empty());
  const std::vector<uint8_t> text = Bytes({'h', 'i'});
  EXPECT_EQ(DecodeImage(text.data(), text.size(), b).status, CodecStatus::UnknownFormat);
  EXPECT_EQ(DecodeImage(text.data(), 0, b).status, CodecStatus::Corrupt);
}

TEST(Decode, FileErrors) {
  const std::string dir = test::TempFolder();
  TBitmap32 b;
  EXPECT_EQ(DecodeImageFile(dir + "/missing.jpg", b).status, CodecStatus::FileMissing);
  EXPECT_EQ(DecodeImageFile(dir, b).status, CodecStatus::ReadError);
  test::WriteAll(dir + "/empty.png", {});
  EXPECT_EQ(DecodeImageFile(dir + "/empty.png", b).status, CodecStatus::Corrupt);
}

TEST(Formats, HeaderReadsAgreeWithDecodingAndFileSavesMatchMemory) {
  const TBitmap32 src = test::MakePhoto(61, 23, 8, true);
  const std::string dir = test::TempFolder();
  for (ImageFormat f : {ImageFormat::Jpeg, ImageFormat::Png, ImageFormat::Gif, ImageFormat::Tiff, ImageFormat::Bmp}) {
    SCOPED_TRACE(FormatName(f));
    std::vector<uint8_t> mem;
    ASSERT_TRUE(EncodeImage(f, src, {}, mem).Succeeded());
    EXPECT_EQ(ProbeFormat(mem.data(), mem.size()), f);
    const std::string path = dir + "/out." + FormatName(f);
    ASSERT_TRUE(SaveImageFile(f, src, path).Succeeded());
    EXPECT_EQ(test::ReadAll(path), mem);
    ImageInfo info;
    ASSERT_TRUE(ReadImageInfo(MemorySource(mem.data(), mem.size()), info).Succeeded());
    EXPECT_EQ(info.format, f);
    EXPECT_EQ(info.width, 61);
    EXPECT_EQ(info.height, 23);
    TBitmap32 back;
    const DecodeResult r = DecodeImageFile(path, back);
    ASSERT_EQ(r.status, CodecStatus::Ok) << r.reason;
    EXPECT_EQ(back.Width(), 61);
    EXPECT_EQ(r.info.format, f);
  }
  std::vector<uint8_t> out;
  EXPECT_EQ(EncodeImage(ImageFormat::Ico, src, {}, out).status, CodecStatus::InvalidArgument);
}

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SafeSave, ReplacesTheTargetKeepingItsPermissions) {
  const std::string dir = test::TempFolder(), target = dir + "/photo.jpg";
  test::WriteAll(target, {1, 2, 3});
  ::chmod(target.c_str(), 0640);
  ASSERT_TRUE(SaveImageFile(ImageFormat::Png, test::MakePhoto(10, 10), target).Succeeded());
  EXPECT_EQ(ProbeFormat(test::ReadAll(target).data(), 8), ImageFormat::Png);
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(Entries(dir), std::vector<std::string>{"photo.jpg"});
}

// What `save` answers with files limited to 4 KiB (ulimit -f), a write past
// it failing as on a full disk.
CodecResult UnderAFileSizeLimit(const std::function<CodecResult()>& save) {
  struct rlimit old {};
  ::getrlimit(RLIMIT_FSIZE, &old);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 4096;
  EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const CodecResult r = save();
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  return r;
}

TEST(SafeSave, AFailedSaveLeavesTheTargetAsItWas) {
  const std::string dir = test::TempFolder(), target = dir + "/photo.jpg";
  const std::vector<uint8_t> original = {0xFF, 0xD8, 0xFF, 1, 2, 3, 4};
  test::WriteAll(target, original);

  // An encode that fails before anything is written.
  TBitmap32 empty;
  EXPECT_EQ(SaveImageFile(ImageFormat::Jpeg, empty, target).status, CodecStatus::InvalidArgument);
  EXPECT_EQ(test::ReadAll(target), original);

  // The disk filling up halfway through the write (a file size limit stands
  // in for a full disk).
  const CodecResult r =
      UnderAFileSizeLimit([&] { return SaveImageFile(ImageFormat::Bmp, test::MakePhoto(200, 200), target); });
  EXPECT_EQ(r.status, CodecStatus::WriteError);
  EXPECT_FALSE(r.reason.empty());
  EXPECT_EQ(test::ReadAll(target), original);
  EXPECT_EQ(Entries(dir), std::vector<std::string>{"photo.jpg"});  // no temporary file left

}

// A failed write says "replace" only where a file was there to replace: a
// new file that could not be made (its name too long, a full disk, here a
// file size limit standing in for one) was never there.
TEST(SafeSave, TheReasonSaysReplaceOnlyWhereAFileWasThere) {
  const std::string dir = test::TempFolder();
  test::WriteAll(dir + "/old.bmp", {'B', 'M'});
  struct Case {
    const char* what;
    std::string target;
    CommitMode mode;
    const char* starts;
  } const cases[] = {
      {"a name too long", dir + "/" + std::string(300, 'n') + ".bmp", CommitMode::Replace, "cannot write "},
      {"a new file over the limit", dir + "/new.bmp", CommitMode::Replace, "cannot write "},
      {"a new file only, over the limit", dir + "/new.bmp", CommitMode::NewFileOnly, "cannot write "},
      {"a file there, over the limit", dir + "/old.bmp", CommitMode::Replace, "cannot replace "},
  };
  const std::vector<uint8_t> big(64 * 1024, 7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CodecResult r =
        UnderAFileSizeLimit([&] { return WriteFileSafely(c.target, big.data(), big.size(), c.mode); });
    EXPECT_EQ(r.status, CodecStatus::WriteError);
    EXPECT_EQ(r.reason.rfind(c.starts, 0), 0u) << r.reason;
  }
  EXPECT_EQ(Entries(dir), std::vector<std::string>{"old.bmp"});
}

// Under a file size limit (ulimit -f) the kernel ends a process whose write
// passes it with SIGXFSZ, unless the writer holds the signal off: then the
// write fails as on a full disk. A save must be that failure, the later saves
// unharmed, and never the end of the program with a half-written file left.
// Runs in a child process; answers 0 when all went as it should.
int SaveUnderAFileSizeLimit(const std::string& dir, const std::string& target) {
  std::signal(SIGXFSZ, SIG_DFL);
  struct rlimit limit {};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = 4096;
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
  const CodecResult big = SaveImageFile(ImageFormat::Bmp, test::MakePhoto(200, 200), target);
  if (big.status != CodecStatus::WriteError || big.reason.empty()) return 3;
  // Nothing left pending or held off that would end the program later.
  sigset_t pending, mask;
  ::sigpending(&pending);
  ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  if (::sigismember(&pending, SIGXFSZ) || ::sigismember(&mask, SIGXFSZ)) return 4;
  const CodecResult small = SaveImageFile(ImageFormat::Png, test::MakePhoto(4, 4), dir + "/small.png");
  return small.Succeeded() ? 0 : 5;
}

TEST(SafeSave, AFileSizeLimitIsAWriteErrorNotTheEndOfTheProgram) {
  const std::string dir = test::TempFolder(), target = dir + "/photo.bmp";
  const std::vector<uint8_t> original = {'B', 'M', 1, 2, 3};
  test::WriteAll(target, original);
  // Forked as it is, so that the child writes into this test's folder.
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(std::_Exit(SaveUnderAFileSizeLimit(dir, target)), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(test::ReadAll(target), original);
  EXPECT_EQ(Entries(dir), (std::vector<std::string>{"photo.bmp", "small.png"}));
}

// A name that is a symbolic link (a picture linked into an album from a
// photo store) stays a link for every writer: pictures, texts, copies and
// moves all replace the file it leads to, in its own folder, keep that
// file's permission bits (a copy takes its source's) and leave nothing
// beside either of them. A save that must not replace anything refuses the
// link as it refuses a file.
TEST(SafeSave, EveryWriterReplacesTheFileALinkLeadsTo) {
  const TBitmap32 photo = test::MakePhoto(12, 9);
  const auto save = [&photo](ImageFormat f) {
    return [&photo, f](const std::string& path, const std::string&) {
      return SaveImageFile(f, photo, path).Succeeded();
    };
  };
  const auto name = [](const std::string& path) { return QString::fromStdString(path); };
  const struct {
    const char* writer;
    std::function<bool(const std::string& path, const std::string& source)> write;
    bool copiesSource;  // the result is the source's bytes and permission bits
  } cases[] = {
      {"JPEG picture", save(ImageFormat::Jpeg), false},
      {"PNG picture", save(ImageFormat::Png), false},
      {"BMP picture", save(ImageFormat::Bmp), false},
      {"GIF picture", save(ImageFormat::Gif), false},
      {"TIFF picture", save(ImageFormat::Tiff), false},
      {"text", [&name](const std::string& path, const std::string&) {
         return plat::ReplaceFileContents(name(path), QByteArray("written text"));
       }, false},
      {"copy", [&name](const std::string& path, const std::string& source) {
         return plat::CopyFile(name(source), name(path), false);
       }, true},
      {"move", [&name](const std::string& path, const std::string& source) {
         return plat::MoveFile(name(source), name(path), true);
       }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.writer);
    const std::string dir = test::TempFolder();
    fs::create_directory(dir + "/store");
    fs::create_directory(dir + "/album");
    const std::string real = dir + "/store/real", link = dir + "/album/link", source = dir + "/source";
    test::WriteAll(real, {'o', 'l', 'd'});
    ::chmod(real.c_str(), 0640);
    test::WriteAll(source, {'s', 'o', 'u', 'r', 'c', 'e'});
    ::chmod(source.c_str(), 0604);
    ASSERT_EQ(::symlink("../store/real", link.c_str()), 0);

    // What the writer puts into a plain file of its own.
    std::vector<uint8_t> expected = test::ReadAll(source);
    if (!c.copiesSource) {
      ASSERT_TRUE(c.write(dir + "/plain", source));
      expected = test::ReadAll(dir + "/plain");
    }

    ASSERT_TRUE(c.write(link, source));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "../store/real");
    EXPECT_EQ(test::ReadAll(real), expected);
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.copiesSource ? 0604u : 0640u);
    EXPECT_EQ(Entries(dir + "/album"), std::vector<std::string>{"link"});
    EXPECT_EQ(Entries(dir + "/store"), std::vector<std::string>{"real"});
  }

  // A save that must make a new file: a link holds the name.
  const std::string dir = test::TempFolder();
  test::WriteAll(dir + "/real", {'o', 'l', 'd'});
  ASSERT_EQ(::symlink("real", (dir + "/link").c_str()), 0);
  const std::vector<uint8_t> bytes = {1, 2, 3};
  EXPECT_EQ(WriteFileSafely(dir + "/link", bytes.data(), bytes.size(), CommitMode::NewFileOnly).status,
            CodecStatus::TargetExists);
  EXPECT_TRUE(fs::is_symlink(dir + "/link"));
  EXPECT_EQ(test::ReadAll(dir + "/real"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(Entries(dir), (std::vector<std::string>{"link", "real"}));
}

// A new picture gets 0666 less the umask, as any file a program creates.
TEST(SafeSave, ANewPictureGetsTheUsualPermissions) {
  const std::string dir = test::TempFolder();
  const mode_t old = ::umask(027);
  const bool saved = SaveImageFile(ImageFormat::Png, test::MakePhoto(4, 4), dir + "/new.png").Succeeded();
  ::umask(old);
  ASSERT_TRUE(saved);
  struct stat st {};
  ASSERT_EQ(::stat((dir + "/new.png").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(SafeSave, UnwritableFolders) {
  const std::string dir = test::TempFolder();
  EXPECT_EQ(SaveImageFile(ImageFormat::Png, test::MakePhoto(4, 4), dir + "/no/such/folder/x.png").status,
            CodecStatus::WriteError);
  EXPECT_EQ(SaveImageFile(ImageFormat::Png, test::MakePhoto(4, 4), dir + "/").status, CodecStatus::InvalidArgument);
  EXPECT_TRUE(Entries(dir).empty());
  fs::create_directory(dir + "/sub");  // a folder where the file should go
  EXPECT_EQ(SaveImageFile(ImageFormat::Png, test::MakePhoto(4, 4), dir + "/sub").status, CodecStatus::WriteError);
  EXPECT_EQ(Entries(dir), std::vector<std::string>{"sub"});
  if (::geteuid() != 0) {  // permissions do not stop root
    ::chmod((dir + "/sub").c_str(), 0555);
    EXPECT_EQ(SaveImageFile(ImageFormat::Png, test::MakePhoto(4, 4), dir + "/sub/x.png").status,
              CodecStatus::WriteError);
    ::chmod((dir + "/sub").c_str(), 0755);
    EXPECT_TRUE(Entries(dir + "/sub").empty());
  }
}

}  // namespace
}  // namespace codecs
