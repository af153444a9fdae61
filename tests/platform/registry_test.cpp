/*
 * Tests Registry, a store of keys holding typed values (text, DWORD, binary) kept as text files
 * under a root folder, along with regfile, its parser and writer. Before each test RegistryTest
 * points the store at a temporary folder and keeps the machine root read-only; afterwards it
 * clears both. Reopen sets the same folder again, so later reads come from the file and not from
 * memory. The tests cover awkward text, names that compare without case, defaults for missing or
 * wrong-typed values, the machine and classes roots, and damaged files set aside as .damaged
 * copies. They also cover links, FIFOs, a full disk, unreadable files, and two helper processes
 * writing with reg-write.
 */
#include "platform/registry.h"

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/registry_file.h"
#include "platform/set_aside.h"
#include "tests/platform/test_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/platform/qt_print.h"

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using plat::RegRoot;
using plat::RegType;
using plat::RegValue;
using plat::Registry;

namespace {

// Most tests use this key, and some reach it through other cases of its levels.
const QString kKey = QStringLiteral("Software\\Qel\\Pictavo");

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    Registry::SetRootFolderForTests(dir_.path());
    // Writes to the machine roots stay refused unless a test turns them on. TearDown turns them
    // off again, so a test that fails midway leaves nothing writable for the next.
    Registry::SetMachineWritable(false);
  }
  void TearDown() override {
    Registry::SetMachineWritable(false);
    // An empty folder clears the test hook, so the store goes back to its usual place, as the test
    // of the config folder shows.
    Registry::SetRootFolderForTests(QString());
  }
  // A new "instance": nothing cached, everything read from the file.
  void Reopen() { Registry::SetRootFolderForTests(dir_.path()); }
  // The user store sits in user/registry under the root folder. Tests check it directly and write
  // damaged copies to it.
  QString UserFile() const { return dir_.path() + "/user/registry"; }
  static QByteArray ReadAll(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as empty, so a missing .damaged copy compares unequal to
    // any content that is not empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  static void WriteRaw(const QString& path, const QByteArray& bytes) {
    // Creates user/ first, so a test can write a raw store before the registry has written
    // anything.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }

  QTemporaryDir dir_;
};

struct NamedValue {
  const char* label;
  QString name;
  RegValue value;
};

// Each value targets a part of the file syntax: quotes, backslashes, line breaks, control
// characters, text that looks like key or value lines, an empty and an odd value name, DWORD
// limits, and binary of every byte.
std::vector<NamedValue> TrickyValues() {
  QByteArray allBytes;
  // Bytes 0 to 255, once each.
  for (int i = 0; i < 256; ++i) allBytes.append(char(i));
  QString loneHigh;
  // A high surrogate with no low one after it is not valid UTF-16. It still has to come back from
  // the file equal to what was written.
  loneHigh += QChar(char16_t(0xD800));
  loneHigh += QStringLiteral("x");
  return {
      {"empty text", "Empty", RegValue::FromString("")},
      {"quotes and backslashes", "Quote", RegValue::FromString("say \"hi\" \\ C:\\dir\\ \\\\")},
      {"line breaks and tabs", "Lines", RegValue::FromString("a\nb\r\nc\td")},
      {"control characters", "Ctl", RegValue::FromString(QString::fromUtf16(u"\u0001\u001f\u007f\u2028end"))},
      {"non-ASCII", "Unicode", RegValue::FromString(QString::fromUtf16(u"Grüße – 写真 \U0001F600"))},
      {"unpaired surrogate", "Lone", RegValue::FromString(loneHigh)},
      {"spaces at the ends", "Spaces", RegValue::FromString("  padded  ")},
      {"looks like syntax", "Syntax", RegValue::FromString("[Key]\n\"x\"=dword:1\n@=hex:00")},
      {"unnamed value", "", RegValue::FromString("default")},
      {"odd value name", "na\"me=\\ [x] %41 \n", RegValue::FromDWord(7)},
      {"dword zero", "Zero", RegValue::FromDWord(0)},
      {"dword max", "Max", RegValue::FromDWord(0xFFFFFFFFu)},
      {"binary empty", "BinEmpty", RegValue::FromBinary(QByteArray())},
      {"binary all bytes", "BinAll", RegValue::FromBinary(allBytes)},
  };
}

TEST_F(RegistryTest, EveryTypeAndTextRoundTripsThroughTheFile) {
  const auto values = TrickyValues();
  // Everything is written before Reopen, so every read that follows has to come from the file's
  // text.
  for (const auto& v : values) ASSERT_TRUE(Registry::WriteValue(RegRoot::CurrentUser, kKey, v.name, v.value)) << v.label;
  Reopen();
  for (const auto& v : values) {
    auto got = Registry::ReadValue(RegRoot::CurrentUser, kKey, v.name);
    ASSERT_TRUE(got.has_value()) << v.label;
    EXPECT_EQ(*got, v.value) << v.label;
  }
  // The count rules out extra or merged values. "Empty" and the unnamed value "" are separate
  // names.
  EXPECT_EQ(Registry::ValueNames(RegRoot::CurrentUser, kKey).size(), qsizetype(values.size()));
}

TEST_F(RegistryTest, KeyLevelsWithAnyCharacterRoundTrip) {
  // A key level holding a literal "%20", brackets, a line break, '=' and quotes must come back
  // exactly, not decoded or split.
  const QString odd = QStringLiteral("Odd%20 [name]\n=\"x\"");
  ASSERT_TRUE(Registry::WriteDWord(RegRoot::CurrentUser, "Software\\" + odd, "v", 5));
  Reopen();
  EXPECT_EQ(Registry::SubKeyNames(RegRoot::CurrentUser, "Software"), QStringList{odd});
  EXPECT_EQ(Registry::ReadDWord(RegRoot::CurrentUser, "Software\\" + odd, "v"), 5u);
}

TEST_F(RegistryTest, FileIsReadableText) {
  ASSERT_TRUE(Registry::WriteDWord(RegRoot::CurrentUser, kKey, "Width", 640));
  ASSERT_TRUE(Registry::WriteString(RegRoot::CurrentUser, kKey, "LastPath", "/home/me/Pictures"));
  const QByteArray text = ReadAll(UserFile());
  EXPECT_TRUE(text.contains("[Software\\Qel\\Pictavo]\n")) << text.constData();
  // DWORDs are written as eight hex digits: 640 = 0x280 gives 00000280.
  EXPECT_TRUE(text.contains("\"Width\"=dword:00000280\n")) << text.constData();
  EXPECT_TRUE(text.contains("\"LastPath\"=\"/home/me/Pictures\"\n")) << text.constData();
  struct stat st {};
  ASSERT_EQ(::stat(UserFile().toUtf8().constData(), &st), 0);
  // The store is created readable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(RegistryTest, NamesCompareWithoutCaseAndKeepTheirFirstCase) {
  ASSERT_TRUE(Registry::WriteDWord(RegRoot::CurrentUser, "Software\\Qel\\Pictavo", "Width", 1));
  // The same key and value in other cases overwrite 1 with 2 rather than adding a second value.
  ASSERT_TRUE(Registry::WriteDWord(RegRoot::CurrentUser, "SOFTWARE\\qel\\PICTAVO", "WIDTH", 2));
  EXPECT_EQ(Registry::ReadDWord(RegRoot::CurrentUser, "software\\QEL\\pictavo", "width"), 2u);
  // The name keeps the case of its first write, "Width", not "WIDTH".
  EXPECT_EQ(Registry::ValueNames(RegRoot::CurrentUser, kKey), QStringList{"Width"});
  EXPECT_EQ(Registry::SubKeyNames(RegRoot::CurrentUser, "Software"), QStringList{"Qel"});
  // Leading, trailing and doubled backslashes in a path still reach the same key.
  EXPECT_TRUE(Registry::KeyExists(RegRoot::CurrentUser, "\\software\\qel\\\\pictavo\\"));
}

TEST_F(RegistryTest, WrongTypeAndMissingReadsGiveTheDefault) {
  ASSERT_TRUE(Registry::WriteString(RegRoot::CurrentUser, kKey, "Text", "12"));
  ASSERT_TRUE(Registry::WriteDWord(RegRoot::CurrentUser, kKey, "Number", 12));
  ASSERT_TRUE(
      Registry::WriteValue(RegRoot::CurrentUser, kKey, "Bytes", RegValue::FromBinary(QByteArray("\x0c\0\0\0", 4))));
  struct Case {
    const char* name;
    QString key;
  };
  // Cases are a text value, a DWORD, binary, a missing value and a missing key.
  const Case cases[] = {{"Text", kKey}, {"Number", kKey}, {"Bytes", kKey}, {"Missing", kKey}, {"Text", "Software\\Nope"}};
  for (const Case& c : cases) {
    const RegType t = Registry::ValueType(RegRoot::CurrentUser, c.key, c.name);
    // Each read of the type the value does not have must give the default it was passed.
    if (t != RegType::String) {
      EXPECT_EQ(Registry::ReadString(RegRoot::CurrentUser, c.key, c.name, "def"), "def") << c.name;
    }
    if (t != RegType::DWord) {
      EXPECT_EQ(Registry::ReadDWord(RegRoot::CurrentUser, c.key, c.name, 99), 99u) << c.name;
    }
  }
  EXPECT_EQ(Registry::ValueType(RegRoot::CurrentUser, kKey, "Missing"), RegType::None);
  // A write of another type replaces the value.
  ASSERT_TRUE(Registry::WriteDWord(RegRoot::CurrentUser, kKey, "Text", 3));
  // The DWORD write replaced the text value; looking up "text" in lower case finds "Text".
  EXPECT_EQ(Registry::ValueType(RegRoot::CurrentUser, kKey, "text"), RegType::DWord);
}

TEST_F(RegistryTest, KeysAndValuesAreCreatedListedAndDeleted) {
  ASSERT_TRUE(Registry::CreateKey(RegRoot::CurrentUser, "Software\\Qel\\Empty"));
  ASSERT_TRUE(Registry::WriteString(RegRoot::CurrentUser, "Software\\Qel\\Pictavo\\NetUpdate", "V", "1.0"));
  ASSERT_TRUE(Registry::WriteString(RegRoot::CurrentUser, kKey, "B", "b"));
  ASSERT_TRUE(Registry::WriteString(RegRoot::CurrentUser, kKey, "A", "a"));
  Reopen();
  EXPECT_TRUE(Registry::KeyExists(RegRoot::CurrentUser, "Software\\Qel\\Empty"));  // empty keys persist
  // Sub-keys of Software\Qel are Empty and Pictavo. NetUpdate is a level deeper and is not listed
  // here.
  EXPECT_EQ(Registry::SubKeyNames(RegRoot::CurrentUser, "Software\\Qel"), (QStringList{"Empty", "Pictavo"}));
  // Value names come back in the order they were written, B before A, not sorted.
  EXPECT_EQ(Registry::ValueNames(RegRoot::CurrentUser, kKey), (QStringList{"B", "A"}));
  // The empty path names the root, which the test expects to exist.
  EXPECT_TRUE(Registry::KeyExists(RegRoot::CurrentUser, ""));

  EXPECT_TRUE(Registry::DeleteValue(RegRoot::CurrentUser, kKey, "b"));
  EXPECT_FALSE(Registry::ValueExists(RegRoot::CurrentUser, kKey, "B"));
  errno = 0;
  // Deleting a value that is already gone fails and sets ENOENT.
  EXPECT_FALSE(Registry::DeleteValue(RegRoot::CurrentUser, kKey, "B"));
  EXPECT_EQ(errno, ENOENT);

  // The key is deleted through a lower-case path together with its sub-key NetUpdate, and its
  // sibling Empty stays.
  EXPECT_TRUE(Registry::DeleteKey(RegRoot::CurrentUser, "software\\qel\\pictavo"));  // with its sub-key
  EXPECT_FALSE(Registry::KeyExists(RegRoot::CurrentUser, kKey));
  EXPECT_FALSE(Registry::KeyExists(RegRoot::CurrentUser, "Software\\Qel\\Pictavo\\NetUpdate"));
  EXPECT_TRUE(Registry::KeyExists(RegRoot::CurrentUser, "Software\\Qel\\Empty"));
  errno = 0;
  EXPECT_FALSE(Registry::DeleteKey(RegRoot::CurrentUser, kKey));
  EXPECT_EQ(errno, ENOENT);
  errno = 0;
  // The root itself cannot be deleted, and the call sets EINVAL.
  EXPECT_FALSE(Registry::DeleteKey(RegRoot::CurrentUser, "\\"));
  EXPECT_EQ(errno, EINVAL);
}

TEST_F(RegistryTest, RegKeyOpensOnlyExistingKeysAndCreatesOnRequest) {
  // Open finds only existing keys; Create makes the key when it is missing.
  EXPECT_FALSE(plat::RegKey::Open(RegRoot::CurrentUser, kKey).has_value());
  auto created = plat::RegKey::Create(RegRoot::CurrentUser, kKey);
  ASSERT_TRUE(created.has_value());
  EXPECT_TRUE(created->WriteDWord("X", 4));
  auto opened = plat::RegKey::Open(RegRoot::CurrentUser, "SOFTWARE\\QEL\\PICTAVO");
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->ReadDWord("x"), 4u);
}

TEST_F(RegistryTest, MachineRootIsReadOnlyOutsideInstallerMode) {
  errno = 0;
  EXPECT_FALSE(Registry::WriteString(RegRoot::LocalMachine, "Software\\Qel", "Pictavo", "/opt/x"));
  EXPECT_EQ(errno, EACCES);
  EXPECT_FALSE(Registry::WriteString(RegRoot::ClassesRoot, "CLSID", "", "x"));
  EXPECT_FALSE(QFile::exists(dir_.path() + "/machine/registry"));

  Registry::SetMachineWritable(true);
  // Only while machine writes are on can the classes root be written.
  ASSERT_TRUE(Registry::WriteString(RegRoot::ClassesRoot, "CLSID\\{C6193976}", "", "Shell Extension"));
  Registry::SetMachineWritable(false);
  Reopen();
  // Classes root is the machine's Software\Classes.
  EXPECT_EQ(Registry::ReadString(RegRoot::LocalMachine, "Software\\Classes\\CLSID\\{c6193976}", ""), "Shell Extension");
  EXPECT_EQ(Registry::ReadString(RegRoot::ClassesRoot, "clsid\\{C6193976}", ""), "Shell Extension");
  // The user store did not get the key.
  EXPECT_FALSE(Registry::KeyExists(RegRoot::CurrentUser, "CLSID"));
  // The classes root shares the machine store file.
  EXPECT_EQ(Registry::StoreFile(RegRoot::ClassesRoot), dir_.path() + "/machine/registry");
}

TEST_F(RegistryTest, WithoutTheTestHookTheUserStoreIsInTheConfigFolder) {
  Registry::SetRootFolderForTests(QString());
  // The user store lives in the config folder, and the machine store at a fixed system path.
  EXPECT_EQ(Registry::StoreFile(RegRoot::CurrentUser), plat::QelConfigFolder() + "/registry");
  EXPECT_EQ(Registry::StoreFile(RegRoot::LocalMachine), "/etc/xdg/Qel/registry");
}

TEST_F(RegistryTest, ChangesMadeByAnotherWriterAreSeen) {
  ASSERT_TRUE(Registry::WriteDWord(RegRoot::CurrentUser, kKey, "V", 1));
  EXPECT_EQ(Registry::ReadDWord(RegRoot::CurrentUser, kKey, "V"), 1u);  // now cached
  // Stands in for another process rewriting the file after this process cached it.
  WriteRaw(UserFile(), "[Software\\Qel\\Pictavo]\n\"V\"=dword:2\n");
  // The read must notice the file changed and give 2, not the cached 1.
  EXPECT_EQ(Registry::ReadDWord(RegRoot::CurrentUser, kKey, "V"), 2u);
}

TEST_F(RegistryTest, DamagedLinesAreSkippedAndTheOldFileIsKeptAside) {
  // Each line after Good is damaged in its own way. A key with a bad percent escape loses the
  // values under it, but the next good key section is read again.
  const QByteArray damaged =
      "[Software\\Qel\\Pictavo]\n"
      "\"Good\"=dword:0000000a\n"
      "\"Broken\"=dword:xyz\n"
      "\"Unterminated\"=\"abc\n"
      "garbage line\n"
      "\"Bad\xff\xfe utf8\"=\"x\"\n"
      "[Software\\Bad%zz]\n"
      "\"LostWithItsKey\"=dword:1\n"
      "[Software\\Qel\\Other]\n"
      "\"Text\"=\"kept\"\n";
  WriteRaw(UserFile(), damaged);
  EXPECT_EQ(Registry::ReadDWord(RegRoot::CurrentUser, kKey, "Good"), 10u);
  EXPECT_EQ(Registry::ReadString(RegRoot::CurrentUser, "Software\\Qel\\Other", "Text"), "kept");
  // Only Good is left under kKey; every damaged line was dropped.
  EXPECT_EQ(Registry::ValueNames(RegRoot::CurrentUser, kKey), QStringList{"Good"});

  ASSERT_TRUE(Registry::WriteDWord(RegRoot::CurrentUser, kKey, "New", 1));
  // The first write after damage leaves the original bytes, unchanged, in registry.damaged.
  EXPECT_EQ(ReadAll(UserFile() + ".damaged"), damaged);
  Reopen();
  // After Reopen the rewritten file holds both the saved good value and the new one.
  EXPECT_EQ(Registry::ReadDWord(RegRoot::CurrentUser, kKey, "Good"), 10u);
  EXPECT_EQ(Registry::ReadDWord(RegRoot::CurrentUser, kKey, "New"), 1u);

  // A second damage keeps the first copy and adds another.
  WriteRaw(UserFile(), "\x01\x02 not a registry \xff\n");
  // Nothing in this text can be parsed, so the key is gone.
  EXPECT_FALSE(Registry::KeyExists(RegRoot::CurrentUser, kKey));
  ASSERT_TRUE(Registry::WriteDWord(RegRoot::CurrentUser, kKey, "After", 2));
  EXPECT_EQ(ReadAll(UserFile() + ".damaged"), damaged);
  // The first copy is not overwritten. The second damaged file goes to the next free name,
  // .damaged.2.
  EXPECT_EQ(ReadAll(UserFile() + ".damaged.2"), QByteArray("\x01\x02 not a registry \xff\n"));
}

// Every copy kept aside is told, with its name, so the program can log it.
TEST_F(RegistryTest, KeepingADamagedStoreAsideIsTold) {
  plat::SetSetAsideListener([](const QString&, const QString&) {});  // copies of earlier tests
  QStringList told;
  plat::SetSetAsideListener([&told](const QString& file, const QString& copy) { told << file + " -> " + copy; });
  WriteRaw(UserFile(), "garbage line\n");
  ASSERT_TRUE(Registry::WriteDWord(RegRoot::CurrentUser, kKey, "New", 1));
  plat::SetSetAsideListener({});
  // Exactly one notice arrives, naming the store and its copy.
  EXPECT_EQ(told, QStringList{UserFile() + " -> " + UserFile() + ".damaged"});
}

// A store kept in a dotfiles repository is a link to it: a write replaces
// the file the link leads to, atomically, and the link stays a link.
TEST_F(RegistryTest, AStoreThatIsALinkIsWrittenThroughTheLink) {
  WriteRaw(dir_.path() + "/dotfiles/registry", "[Software\\Qel\\Pictavo]\n\"Old\"=dword:00000001\n");
  QDir().mkpath(dir_.path() + "/user");
  // The link target is relative, resolved from user/, and leads to dotfiles/registry.
  ASSERT_TRUE(QFile::link("../dotfiles/registry", UserFile()));
  EXPECT_EQ(Registry::ReadDWord(RegRoot::CurrentUser, kKey, "Old"), 1u);
  ASSERT_TRUE(Registry::WriteDWord(RegRoot::CurrentUser, kKey, "New", 2));
  EXPECT_TRUE(QFileInfo(UserFile()).isSymLink());
  // After the write the link still leads to the same file.
  EXPECT_EQ(QFileInfo(UserFile()).symLinkTarget(), dir_.path() + "/dotfiles/registry");
  Reopen();
  EXPECT_EQ(Registry::ReadDWord(RegRoot::CurrentUser, kKey, "Old"), 1u);
  EXPECT_EQ(Registry::ReadDWord(RegRoot::CurrentUser, kKey, "New"), 2u);
  // The new value was written into the file the link leads to.
  EXPECT_TRUE(ReadAll(dir_.path() + "/dotfiles/registry").contains("\"New\"=dword:00000002"));
  // Nothing was left beside either of them.
  EXPECT_EQ(QDir(dir_.path() + "/dotfiles").entryList(QDir::Files | QDir::Hidden), QStringList{"registry"});
}

// A FIFO at the store's path (or at its lock) is no store: reading it must
// not wait for a writer that never comes, and nothing replaces it.
TEST_F(RegistryTest, AFifoAtTheStoresPathIsRefusedWithoutWaiting) {
  QDir().mkpath(dir_.path() + "/user");
  // The same check runs once with the store itself as a FIFO and once with its lock file as a
  // FIFO.
  for (const QString& fifo : {UserFile(), UserFile() + ".lock"}) {
    SCOPED_TRACE(fifo.toStdString());
    Reopen();
    ::unlink(QFile::encodeName(fifo).constData());
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The read returns its default instead of blocking on a FIFO no one writes to.
    EXPECT_EQ(Registry::ReadDWord(RegRoot::CurrentUser, kKey, "Missing", 7), 7u);
    EXPECT_FALSE(Registry::WriteDWord(RegRoot::CurrentUser, kKey, "New", 1));
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ::unlink(QFile::encodeName(fifo).constData());
  }
}

TEST_F(RegistryTest, BinaryGarbageReadsAsEmptyWithoutCrashing) {
  QByteArray junk;
  // Fixed, unreadable bytes: each is the low byte of i * 7919. For i = 1 that is 7919 & 0xff =
  // 239.
  for (int i = 0; i < 5000; ++i) junk.append(char((i * 7919) & 0xff));
  WriteRaw(UserFile(), junk);
  EXPECT_EQ(Registry::ReadDWord(RegRoot::CurrentUser, kKey, "X", 5), 5u);
  (void)Registry::SubKeyNames(RegRoot::CurrentUser, "");
  ASSERT_TRUE(Registry::WriteDWord(RegRoot::CurrentUser, kKey, "X", 6));
  // The unreadable file is still kept whole as .damaged when the write replaces it.
  EXPECT_EQ(ReadAll(UserFile() + ".damaged"), junk);
}

TEST_F(RegistryTest, AFileTooBigToReadIsKeptWholeBeforeItIsReplaced) {
  // Past the size the store reads; sparse, so it costs no disk.
  const QByteArray head = "[Software\\Qel\\Pictavo]\n\"Old\"=dword:00000001\n";
  WriteRaw(UserFile(), head);
  // One page and one byte past what the store will read. truncate grows the file sparsely.
  const qint64 size = plat::regfile::kMaxStoreBytes + 4097;
  ASSERT_EQ(::truncate(UserFile().toUtf8().constData(), size), 0);
  {
    QFile f(UserFile());
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(size - 4));
    // A few bytes at the very end, so the test can check that the copy reaches the end and is not
    // cut short.
    f.write("tail");
  }
  ASSERT_TRUE(Registry::WriteDWord(RegRoot::CurrentUser, kKey, "New", 2));
  QFile copy(UserFile() + ".damaged");
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  // The copy keeps the full size, so no byte of the oversized file was lost.
  EXPECT_EQ(copy.size(), size);
  EXPECT_EQ(copy.read(head.size()), head);
  ASSERT_TRUE(copy.seek(size - 4));
  EXPECT_EQ(copy.read(4), QByteArray("tail"));
  Reopen();
  EXPECT_EQ(Registry::ReadDWord(RegRoot::CurrentUser, kKey, "New"), 2u);
}

// A write of one value under a file size limit of 8 KiB, which stands in
// for a full disk: writes past it fail (EFBIG). errno as the write left it.
bool WriteDWordOnAFullDisk(const QString& name, uint32_t value) {
  rlimit old {};
  EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the test
  // process.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Only the current limit drops to 8192 bytes; the maximum stays, so setrlimit can put the old
  // limit back.
  small.rlim_cur = 8192;
  EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  errno = 0;
  const bool written = Registry::WriteDWord(RegRoot::CurrentUser, kKey, name, value);
  // errno is saved before setrlimit and signal run, since they could change it.
  const int err = errno;
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  errno = err;
  return written;
}

// The values the store keeps come to more than that limit, so that the
// write over the damaged store fails.
QByteArray DamagedStoreOfManyValues() {
  // The garbage line marks the store as damaged. The loop then adds lines of about 24 bytes until
  // the text reaches 20000 bytes, well over the 8192-byte limit.
  QByteArray damaged = "[Software\\Qel\\Pictavo]\ngarbage line\n";
  for (int i = 0; damaged.size() < 20000; ++i) damaged += "\"Value" + QByteArray::number(i) + "\"=dword:00000001\n";
  return damaged;
}

TEST_F(RegistryTest, AFailedCopyOfADamagedFileLeavesNoCutOffCopy) {
  const QByteArray damaged = DamagedStoreOfManyValues();
  WriteRaw(UserFile(), damaged);

  EXPECT_FALSE(WriteDWordOnAFullDisk("New", 1));
  // The failed write leaves the damaged store byte for byte as it was.
  EXPECT_EQ(ReadAll(UserFile()), damaged);
  const QStringList left = QDir(dir_.path() + "/user").entryList(QDir::Files | QDir::Hidden);
  // No partial .damaged copy and no temporary file is left; only the store and its lock remain.
  EXPECT_EQ(left, (QStringList{"registry", "registry.lock"}));

  // Once there is room the copy is made whole under the first name.
  ASSERT_TRUE(Registry::WriteDWord(RegRoot::CurrentUser, kKey, "New", 1));
  EXPECT_EQ(ReadAll(UserFile() + ".damaged"), damaged);
}

// A damaged store is set aside by name, never copied: a sparse file of
// 2 GiB (the same as 10 GiB, only smaller) is not read nor written again,
// and takes no more disk beside its replacement than it took before.
TEST_F(RegistryTest, ABigDamagedStoreIsSetAsideWithoutACopy) {
  const QByteArray head = "[Software\\Qel\\Pictavo]\n\"Old\"=dword:00000001\n";
  WriteRaw(UserFile(), head);
  // 2 GiB, made by truncate without writing data.
  const off_t size = off_t(2) << 30;
  ASSERT_EQ(::truncate(QFile::encodeName(UserFile()).constData(), size), 0);
  struct stat before {};
  ASSERT_EQ(::stat(QFile::encodeName(UserFile()).constData(), &before), 0);

  ASSERT_TRUE(Registry::WriteDWord(RegRoot::CurrentUser, kKey, "New", 2));
  struct stat aside {}, store {};
  ASSERT_EQ(::stat(QFile::encodeName(UserFile() + ".damaged").constData(), &aside), 0);
  ASSERT_EQ(::stat(QFile::encodeName(UserFile()).constData(), &store), 0);
  // The very file, under its new name: not a byte was copied.
  EXPECT_EQ(aside.st_ino, before.st_ino);
  EXPECT_EQ(aside.st_size, size);
  // It uses no more blocks than before, so the sparse file was not filled in.
  EXPECT_LE(aside.st_blocks, before.st_blocks);
  // One name only: the store's path now names a new, small file.
  EXPECT_EQ(aside.st_nlink, 1u);
  EXPECT_NE(store.st_ino, before.st_ino);
  EXPECT_LT(store.st_size, 4096);
  QFile kept(UserFile() + ".damaged");
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.read(head.size()), head);
  Reopen();
  EXPECT_EQ(Registry::ReadDWord(RegRoot::CurrentUser, kKey, "New"), 2u);
}

// Whether the damaged file gets a second name (a hard link) or, on a file
// system without hard links, is renamed: the write that follows either
// succeeds with the old file kept whole under the name told, or fails and
// leaves the store where and as it was, with nothing beside it.
TEST_F(RegistryTest, ADamagedStoreIsSetAsideOnlyWithItsReplacement) {
  plat::SetSetAsideListener([](const QString&, const QString&) {});  // names of earlier tests
  // The same checks run with hard links and again with renaming, each pass on a fresh user folder.
  for (const bool hardLinks : {true, false}) {
    SCOPED_TRACE(hardLinks ? "hard links" : "no hard links");
    Reopen();
    QDir(dir_.path() + "/user").removeRecursively();
    plat::SetNoHardLinksForTests(!hardLinks);
    const QByteArray damaged = DamagedStoreOfManyValues();
    WriteRaw(UserFile(), damaged);
    // Mode 0640 differs from the store's usual 0600, so the test can see the failed write left the
    // file's mode alone.
    ASSERT_EQ(::chmod(QFile::encodeName(UserFile()).constData(), 0640), 0);
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(UserFile()).constData(), &before), 0);
    QStringList told;
    plat::SetSetAsideListener([&told](const QString& file, const QString& copy) { told << file + " -> " + copy; });

    EXPECT_FALSE(WriteDWordOnAFullDisk("New", 1));
    // errno is the one the failed write left behind.
    EXPECT_EQ(errno, EFBIG);
    struct stat now {};
    ASSERT_EQ(::stat(QFile::encodeName(UserFile()).constData(), &now), 0);
    EXPECT_EQ(now.st_ino, before.st_ino);
    // One link only, so no second name was left after the failed write.
    EXPECT_EQ(now.st_nlink, 1u);
    EXPECT_EQ(now.st_mode & 0777, 0640u);
    EXPECT_EQ(QDir(dir_.path() + "/user").entryList(QDir::Files | QDir::Hidden),
              (QStringList{"registry", "registry.lock"}));
    // A failed write sets nothing aside, so the listener is told nothing.
    EXPECT_TRUE(told.isEmpty());

    ASSERT_TRUE(Registry::WriteDWord(RegRoot::CurrentUser, kKey, "New", 1));
    struct stat aside {};
    ASSERT_EQ(::stat(QFile::encodeName(UserFile() + ".damaged").constData(), &aside), 0);
    // The damaged file itself, same inode, is kept under .damaged, and the listener is told its
    // name.
    EXPECT_EQ(aside.st_ino, before.st_ino);
    EXPECT_EQ(ReadAll(UserFile() + ".damaged"), damaged);
    EXPECT_EQ(told, QStringList{UserFile() + " -> " + UserFile() + ".damaged"});
    EXPECT_EQ(Registry::ReadDWord(RegRoot::CurrentUser, kKey, "New"), 1u);
  }
  // Restores the global test switches so later tests see the usual behavior.
  plat::SetNoHardLinksForTests(false);
  plat::SetSetAsideListener({});
}

// A damaged store linked in from elsewhere: the file the link leads to is
// what is set aside (beside the link), and the link stays a link.
TEST_F(RegistryTest, ADamagedStoreBehindALinkIsSetAsideAndStaysLinked) {
  const QByteArray damaged = "[Software\\Qel\\Pictavo]\n\"Old\"=dword:00000001\ngarbage line\n";
  WriteRaw(dir_.path() + "/dotfiles/registry", damaged);
  QDir().mkpath(dir_.path() + "/user");
  ASSERT_TRUE(QFile::link("../dotfiles/registry", UserFile()));
  ASSERT_TRUE(Registry::WriteDWord(RegRoot::CurrentUser, kKey, "New", 2));
  EXPECT_TRUE(QFileInfo(UserFile()).isSymLink());
  // The damaged bytes are set aside in user/, beside the link, as a plain file rather than a
  // second link.
  EXPECT_EQ(ReadAll(UserFile() + ".damaged"), damaged);
  EXPECT_FALSE(QFileInfo(UserFile() + ".damaged").isSymLink());
  Reopen();
  EXPECT_EQ(Registry::ReadDWord(RegRoot::CurrentUser, kKey, "Old"), 1u);
  EXPECT_EQ(Registry::ReadDWord(RegRoot::CurrentUser, kKey, "New"), 2u);
  // The rewritten store is the dotfiles file the link leads to, and it keeps the old good value.
  EXPECT_TRUE(ReadAll(dir_.path() + "/dotfiles/registry").contains("\"New\"=dword:00000002"));
}

TEST_F(RegistryTest, AFileThatCannotBeReadIsNeverReplaced) {
  // For root, mode 0 does not stop reading, so the test cannot fail the read.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
  ASSERT_TRUE(Registry::WriteDWord(RegRoot::CurrentUser, kKey, "Keep", 1));
  const QByteArray before = ReadAll(UserFile());
  // Mode 0 makes the store unreadable. The write has to fail with EACCES rather than replace data
  // it could not read.
  ASSERT_EQ(::chmod(UserFile().toUtf8().constData(), 0), 0);
  errno = 0;
  EXPECT_FALSE(Registry::WriteDWord(RegRoot::CurrentUser, kKey, "Other", 2));
  EXPECT_EQ(errno, EACCES);
  ASSERT_EQ(::chmod(UserFile().toUtf8().constData(), 0600), 0);
  EXPECT_EQ(ReadAll(UserFile()), before);
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceKeepEveryValue) {
  constexpr int kEach = 100;
  // Two processes each write 100 values one call at a time, so their read-modify-write steps
  // overlap.
  const pid_t a = ptvtest::SpawnHelper({"reg-write", dir_.path(), "A", QString::number(kEach)});
  const pid_t b = ptvtest::SpawnHelper({"reg-write", dir_.path(), "B", QString::number(kEach)});
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  EXPECT_EQ(ptvtest::WaitExit(a), 0);
  EXPECT_EQ(ptvtest::WaitExit(b), 0);
  Reopen();
  const QString key = "Software\\Qel\\Race";
  // 200 names: no write by one process overwrote the other's values.
  EXPECT_EQ(Registry::ValueNames(RegRoot::CurrentUser, key).size(), 2 * kEach);
  for (int i = 0; i < kEach; ++i) {
    // The default 9999 lies outside 0 to 99, so a missing value cannot pass.
    EXPECT_EQ(Registry::ReadDWord(RegRoot::CurrentUser, key, "A" + QString::number(i), 9999), uint32_t(i));
    EXPECT_EQ(Registry::ReadDWord(RegRoot::CurrentUser, key, "B" + QString::number(i), 9999), uint32_t(i));
  }
  // No temporary files are left behind.
  const QStringList left = QDir(dir_.path() + "/user").entryList(QDir::Files | QDir::Hidden);
  // Nothing is left but the store and its lock file.
  EXPECT_EQ(left, (QStringList{"registry", "registry.lock"}));
}

// The lock file may be taken away while others write (an uninstall does):
// a writer that waited on the old file locks the new one, so no two write
// at once and no value is lost.
TEST_F(RegistryTest, TheLockFileTakenAwayMidWriteLosesNoValue) {
  constexpr int kEach = 100;
  // The store exists before the writers start.
  ASSERT_TRUE(Registry::WriteDWord(RegRoot::CurrentUser, kKey, "Start", 1));
  const pid_t a = ptvtest::SpawnHelper({"reg-write", dir_.path(), "A", QString::number(kEach)});
  const pid_t b = ptvtest::SpawnHelper({"reg-write", dir_.path(), "B", QString::number(kEach)});
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  int drops = 0;
  int status[2] = {-1, -1};
  bool running[2] = {true, true};
  const pid_t pids[2] = {a, b};
  // Polls both children without blocking, and between polls removes the lock file as often as it
  // can.
  while (running[0] || running[1]) {
    for (int i = 0; i < 2; ++i)
      if (running[i] && ::waitpid(pids[i], &status[i], WNOHANG) == pids[i]) running[i] = false;
    // DropLockFile returns true when it removed a lock file.
    if (Registry::DropLockFile(RegRoot::CurrentUser)) ++drops;
  }
  for (int st : status) EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  // At least one removal happened while the writers were running, so the case was really tested.
  EXPECT_GT(drops, 0);
  Reopen();
  const QString key = "Software\\Qel\\Race";
  for (int i = 0; i < kEach; ++i) {
    EXPECT_EQ(Registry::ReadDWord(RegRoot::CurrentUser, key, "A" + QString::number(i), 9999), uint32_t(i));
    EXPECT_EQ(Registry::ReadDWord(RegRoot::CurrentUser, key, "B" + QString::number(i), 9999), uint32_t(i));
  }
  // After the last drop, only the store file remains.
  ASSERT_TRUE(Registry::DropLockFile(RegRoot::CurrentUser));
  EXPECT_EQ(QDir(dir_.path() + "/user").entryList(QDir::Files | QDir::Hidden), QStringList{"registry"});
}

TEST_F(RegistryTest, WritingSeveralValuesAtOnce) {
  ASSERT_TRUE(Registry::WriteValues(RegRoot::CurrentUser, kKey,
                                    {{"W", RegValue::FromDWord(640)}, {"H", RegValue::FromDWord(480)}}));
  EXPECT_EQ(Registry::ReadDWord(RegRoot::CurrentUser, kKey, "H"), 480u);
  errno = 0;
  // An empty RegValue makes the whole batch fail with EINVAL, and Z, first in the batch, is not
  // written either.
  EXPECT_FALSE(Registry::WriteValues(RegRoot::CurrentUser, kKey, {{"Z", RegValue::FromDWord(1)}, {"N", RegValue{}}}));
  EXPECT_EQ(errno, EINVAL);
  EXPECT_FALSE(Registry::ValueExists(RegRoot::CurrentUser, kKey, "Z"));
}

// A store of very many keys and values once took a search per line; each
// is still found, and a name written twice keeps its last value under the
// case it was first written in.
TEST(RegistryFile, StoreOfVeryManyKeysAndValuesParsesWhole) {
  constexpr int kValues = 100000, kKeys = 30000;
  QByteArray text = "[Software\\Qel\\Pictavo]\n";
  for (int i = 0; i < kValues; ++i) text += "\"V" + QByteArray::number(i) + "\"=dword:00000001\n";
  // "v7" repeats V7 in another case. Its value 7 replaces 1, and the name stays V7.
  text += "\"v7\"=dword:00000007\n";
  for (int i = 0; i < kKeys; ++i) text += "[Software\\Qel\\K" + QByteArray::number(i) + "]\n@=\"x\"\n";
  // A lower-case k5 section reopens K5 and adds y to it. K5 keeps its name and now has two values,
  // @ and y.
  text += "[software\\QEL\\k5]\n\"y\"=\"z\"\n";
  // The text stays under the store's size limit, so Parse reads all of it.
  ASSERT_LT(text.size(), plat::regfile::kMaxStoreBytes);
  const plat::regfile::ParseResult r = plat::regfile::Parse(text);
  EXPECT_FALSE(r.damaged);
  const plat::regfile::Key* pictavo = r.root->Find({"software", "qel", "PICTAVO"});
  ASSERT_TRUE(pictavo);
  // Still 100000 values, so v7 did not add a value of its own.
  EXPECT_EQ(pictavo->values.size(), std::size_t(kValues));
  // Values keep the order they were written in: index 7 is V7.
  EXPECT_EQ(pictavo->values[7].first, QStringLiteral("V7"));
  EXPECT_EQ(pictavo->Value("v7")->dword, 7u);
  EXPECT_EQ(pictavo->Value(QStringLiteral("V%1").arg(kValues - 1))->dword, 1u);
  const plat::regfile::Key* qel = r.root->Find({"Software", "Qel"});
  ASSERT_TRUE(qel);
  // The 30000 K keys plus Pictavo.
  EXPECT_EQ(qel->subkeys.size(), std::size_t(kKeys + 1));
  const plat::regfile::Key* k5 = qel->Child("K5");
  ASSERT_TRUE(k5);
  EXPECT_EQ(k5->name, QStringLiteral("K5"));
  EXPECT_EQ(k5->values.size(), 2u);
}

TEST(RegistryFile, ParseOfSerializeGivesTheSameTree) {
  plat::regfile::Key root;
  root.SetValue("AtRoot", RegValue::FromDWord(1));
  // Make creates the levels A and B and returns the innermost key.
  plat::regfile::Key* k = root.Make({"A", "B"});
  for (const auto& v : TrickyValues()) k->SetValue(v.name, v.value);
  const QByteArray text = plat::regfile::Serialize(root);
  auto parsed = plat::regfile::Parse(text);
  EXPECT_FALSE(parsed.damaged);
  // Writing out the parsed tree gives the same text, so the file format is stable through a round
  // trip.
  EXPECT_EQ(plat::regfile::Serialize(*parsed.root), text);
  ASSERT_NE(parsed.root->Find({"a", "b"}), nullptr);
  // Values at the root are found without regard to case, too.
  EXPECT_EQ(*parsed.root->Value("atroot"), RegValue::FromDWord(1));
}

}  // namespace
