// The context-menu extension: the selection, the menu entry and its
// painting, the list file's bytes, and starting the program.
#include "core/common/picture_extensions.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "shell64/ptvshell64/ClassFactory.h"
#include "shell64/ptvshell64/DesktopFiles.h"
#include "shell64/ptvshell64/Identifiers.h"
#include "shell64/ptvshell64/ListFile.h"
#include "shell64/ptvshell64/MenuItemPainter.h"
#include "shell64/ptvshell64/Module.h"
#include "shell64/ptvshell64/ProgramPath.h"
#include "shell64/ptvshell64/ShellExt.h"
#include "shell64/ptvshell64/SupportedItems.h"
#include "shell64/ptvshell64/host/MenuModel.h"
#include "shell64/ptvshell64/host/PathDataObject.h"

#include "tests/shell64/ShellTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using namespace ptvcom;
using namespace ptvshell;
using ptvhost::TMenuModel;
using ptvhost::TPathDataObject;

// Remembers the boxes shown for it.
struct RecordingWindow final : IHostWindow {
  struct Box {
    QString title, text;
    MessageIcon icon;
  };
  QList<Box> boxes;
  void ShowMessage(const QString& title, const QString& text, MessageIcon icon) override {
    boxes.push_back({title, text, icon});
  }
};

// An object of the extension, created as a host creates it, with "Resize"
// a recording stand-in beside the library.
class Extension : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    CPtvShell64Module::Instance().SetModulePathForTests(Path("app/libPtvShell64.so"));
    WriteRecordingProgram(Path("app/Resize"), Path("calls"));
  }
  void TearDown() override {
    for (IContextMenu3* o : objects_) o->Release();
    CPtvShell64Module::Instance().SetModulePathForTests({});
    ShellTest::TearDown();
  }
  Cshellext* New() {
    void* p = nullptr;
    EXPECT_EQ(CShellextFactory::Instance().CreateInstance(nullptr, IID_IContextMenu3, &p), S_OK);
    objects_ << static_cast<IContextMenu3*>(p);
    return static_cast<Cshellext*>(static_cast<IContextMenu3*>(p));
  }
  HRESULT Init(Cshellext* o, const QStringList& paths, bool offerFiles = true) {
    TPathDataObject* data = TPathDataObject::Create(paths, offerFiles);
    const HRESULT hr = o->Initialize(nullptr, data, nullptr);
    data->Release();
    return hr;
  }
  // Picks the entry.
  void Pick(Cshellext* o, IHostWindow* owner = nullptr) {
    InvokeCommandInfo info;
    info.verb = InvokeCommandInfo::Offset(0);
    info.owner = owner;
    EXPECT_EQ(o->InvokeCommand(&info), S_OK);
  }
  QStringList ListFiles() const { return QDir(Path("data/Qel")).entryList({"Images-*.fl"}, QDir::Files); }

  QList<IContextMenu3*> objects_;
};

QByteArray Utf16le(const QString& s) {
  QByteArray b;
  for (const QChar c : s) b.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
  return b;
}

TEST_F(Extension, InitializeNeedsADataObjectTheProgramAndAFileList) {
  Cshellext* o = New();
  EXPECT_EQ(o->Initialize(nullptr, nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(Init(o, {Path("a.jpg")}, false), E_INVALIDARG) << "a data object without a file list";
  QFile::remove(Path("app/Resize"));
  EXPECT_EQ(Init(o, {Path("a.jpg")}), E_FAIL) << "without the program the entry must not appear";
}

TEST_F(Extension, WhichSelectionsShowTheEntry) {
  QDir().mkpath(Path("my.photos"));
  QDir().mkpath(Path("plain"));
  ASSERT_TRUE(QFile::link(Path("plain"), Path("link-to-folder")));
  WriteFile(Path("notes.txt"), "x");
  struct Case {
    QStringList paths;
    bool shown;
  } const cases[] = {
      {{Path("notes.txt"), Path("b.jpg")}, true},
      {{Path("notes.txt"), Path("readme")}, false},
      {{Path("my.photos")}, true},             // a folder, whatever its name
      {{Path("link-to-folder")}, true},        // as the file manager shows it
      {{Path("PHOTO.JPG")}, true},
      {{Path("photo.jpeg.txt")}, false},
      {{Path("raw.Cr2"), Path("x.txt")}, true},
      {{}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paths.join(" | ").toStdString());
    Cshellext* o = New();
    ASSERT_EQ(Init(o, c.paths), S_OK);
    TMenuModel menu;
    EXPECT_EQ(o->QueryContextMenu(&menu, 0, 7, 99, CMF_NORMAL), SuccessCode(c.shown ? 2 : 0));
    EXPECT_EQ(menu.Items().size(), c.shown ? 2 : 0);
  }
}

TEST_F(Extension, MenuFlagsDecideWhereTheEntryGoes) {
  struct Case {
    uint32_t flags;
    bool inserted;
  } const cases[] = {
      {CMF_NORMAL, true},
      {CMF_EXPLORE, true},
      {CMF_EXPLORE | CMF_NOVERBS, true},
      {CMF_VERBSONLY, false},
      {CMF_NOVERBS, false},
      {CMF_DEFAULTONLY, false},
      {CMF_EXPLORE | CMF_DEFAULTONLY, false},
      {0x0100, true},  // flags above the low four bits do not matter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    Cshellext* o = New();
    ASSERT_EQ(Init(o, {Path("a.png")}), S_OK);
    TMenuModel menu;
    menu.InsertOwnerDrawnItem(0, 1);
    menu.InsertOwnerDrawnItem(1, 2);
    EXPECT_EQ(o->QueryContextMenu(&menu, 1, 40, 99, c.flags), SuccessCode(c.inserted ? 2 : 0));
    if (!c.inserted) {
      EXPECT_EQ(menu.Items().size(), 2);
      continue;
    }
    // A separator at the index and the entry after it, with the first id.
    ASSERT_EQ(menu.Items().size(), 4);
    EXPECT_TRUE(menu.Items()[1].separator);
    EXPECT_TRUE(menu.Items()[2].ownerDrawn);
    EXPECT_EQ(menu.Items()[2].commandId, 40u);
    EXPECT_EQ(menu.Items()[3].commandId, 2u);
  }
}

TEST(SupportedItem, ExtensionsAfterLowerCasingFoldersAlways) {
  struct Case {
    const char* path;
    bool supported;
  } const cases[] = {
      {"/x/a.jpg", true},       {"/x/a.JPEG", true},      {"/x/a.Tiff", true},   {"/x/a.mef", true},
      {"/x/a.sr2", true},       {"/x/a.JPE", true},       {"/x/a.webp", false},  {"/x/a", false},
      {"/x/a.jpg.txt", false},  {"/x.y/readme", false},   {"/x/.jpg", true},     {"/x/a.jpg ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Cshellext::IsSupportedItem(c.path), c.supported);
  }
  EXPECT_EQ(GetExtension("/x.y/readme"), ".y/readme");
  EXPECT_EQ(GetExtension("/x/readme"), "");
  EXPECT_TRUE(Cshellext::IsSupportedItem(QDir::tempPath()));
}

// The menu entry takes what the program reads, from the table both share:
// every extension of it in either letter case, and nothing the program
// does not read. "Open with" offers the program for the same pictures.
TEST(SupportedItem, EveryExtensionTheProgramReadsAndOnlyThose) {
  // Those that were once refused although the program reads them.
  for (const char* e : {".jpe", ".jfif", ".ico", ".cur", ".jp2", ".j2k", ".j2c", ".jpf", ".jpx", ".apng", ".cr3",
                        ".rw2"})
    EXPECT_TRUE(ReadPictureExtensions().contains(QLatin1String(e))) << e;
  for (const TExtensionGroupInfo& g : ExtensionGroups())
    for (const char* e : g.Extensions) {
      const QString ext = QString::fromLatin1(e);
      SCOPED_TRACE(e);
      EXPECT_EQ(Cshellext::IsSupportedItem("/x/photo" + ext), g.Read);
      EXPECT_EQ(Cshellext::IsSupportedItem("/x/PHOTO" + ext.toUpper()), g.Read);
    }
  QStringList mime = HandledMimeTypes();
  for (const TExtensionGroupInfo& g : ExtensionGroups())
    for (const char* m : g.MimeTypes) EXPECT_EQ(mime.contains(QLatin1String(m)), g.Read) << m;
  for (const char* m : {"image/jpeg", "image/vnd.microsoft.icon", "image/x-win-bitmap", "image/jp2",
                        "image/x-jp2-codestream", "image/apng", "inode/directory"})
    EXPECT_TRUE(mime.contains(QLatin1String(m))) << m;
  EXPECT_EQ(mime.removeDuplicates(), 0);
}

TEST_F(Extension, CommandStringsAreTheEmptyHelpText) {
  Cshellext* o = New();
  ASSERT_EQ(Init(o, {Path("a.jpg")}), S_OK);
  TMenuModel menu;
  o->QueryContextMenu(&menu, 0, 1, 9, CMF_NORMAL);
  char narrow[8];
  char16_t wide[8];
  struct Case {
    uint32_t type;
    uintptr_t offset;
    HRESULT answer;
    bool writes;
  } const cases[] = {
      {GCS_VERBA, 0, E_FAIL, false},     {GCS_VALIDATEA, 0, E_FAIL, false}, {GCS_VALIDATEW, 0, S_OK, false},
      {GCS_HELPTEXTA, 0, S_OK, true},    {GCS_HELPTEXTW, 0, S_OK, true},    {GCS_VERBW, 0, S_OK, true},
      {GCS_HELPTEXTW, 1, S_OK, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    std::fill(std::begin(narrow), std::end(narrow), 'x');
    std::fill(std::begin(wide), std::end(wide), u'x');
    void* buffer = c.type == GCS_HELPTEXTA || c.type == GCS_VERBA || c.type == GCS_VALIDATEA
                       ? static_cast<void*>(narrow)
                       : static_cast<void*>(wide);
    EXPECT_EQ(o->GetCommandString(c.offset, c.type, nullptr, buffer, 8), c.answer);
    const bool wrote = buffer == narrow ? narrow[0] == '\0' : wide[0] == u'\0';
    EXPECT_EQ(wrote, c.writes);
  }
  EXPECT_EQ(o->GetCommandString(0, GCS_HELPTEXTW, nullptr, wide, 0), S_OK);
}

// A camera folder's picture comes with sidecars: the list holds the
// pictures and folders of the selection, in its order, and nothing else.
TEST_F(Extension, OnlyPicturesAndFoldersAreListed) {
  QDir().mkpath(Path("sub.xmp"));
  const QStringList selection = {Path("IMG_1.xmp"), Path("IMG_1.JPG"), Path("notes.txt"), Path("sub.xmp"),
                                 Path("IMG_2.cr2"), Path("IMG_2.cr2.xmp")};
  Cshellext* o = New();
  ASSERT_EQ(Init(o, selection), S_OK);
  TMenuModel menu;
  EXPECT_EQ(o->QueryContextMenu(&menu, 0, 7, 99, CMF_NORMAL), SuccessCode(2));
  Pick(o);
  ASSERT_EQ(ListFiles().size(), 1);
  QByteArray expected("\xFF\xFE", 2);
  for (const QString& p : {Path("IMG_1.JPG"), Path("sub.xmp"), Path("IMG_2.cr2")})
    expected += Utf16le(p) + QByteArray("\x28\x20", 2);
  EXPECT_EQ(ReadFile(Path("data/Qel/") + ListFiles()[0]), expected);
}

// The list file's bytes: FF FE, each path in UTF-16LE and U+2028, nothing
// else; paths whole however long.
TEST_F(Extension, ListFileBytes) {
  const QString longName = Path(QString(300, u'n') + ".jpg");
  const QStringList paths = {Path("one.jpg"), longName, Path("spa ce/\"quo'te\".png"), Path("ünï ✓ 😀.tif")};
  Cshellext* o = New();
  ASSERT_EQ(Init(o, paths), S_OK);
  Pick(o);
  ASSERT_EQ(ListFiles().size(), 1);
  const QByteArray bytes = ReadFile(Path("data/Qel/") + ListFiles()[0]);
  QByteArray expected("\xFF\xFE", 2);
  qsizetype units = 0;
  for (const QString& p : paths) {
    expected += Utf16le(p) + QByteArray("\x28\x20", 2);
    units += p.size();
  }
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(bytes.size(), 2 + 2 * units + 2 * paths.size());
  EXPECT_GT(longName.size(), 259);
  EXPECT_TRUE(bytes.endsWith(QByteArray("\x28\x20", 2)));
}

// A name with a line break would become two lines: it is written as a file
// URI, which holds no such character.
TEST_F(Extension, PathsWithLineBreaksAreWrittenAsFileUris) {
  const QString odd = Path("a\nb\rc") + QChar(0x2028) + "d" + QChar(0x0B) + QChar(0x0C) + QChar(0x2029) + "%.jpg";
  EXPECT_EQ(ListFileLine(Path("plain.jpg")), Path("plain.jpg"));
  const QString line = ListFileLine(odd);
  EXPECT_TRUE(line.startsWith("file:///"));
  EXPECT_FALSE(HoldsLineBreak(line));
  EXPECT_EQ(QUrl(line, QUrl::StrictMode).toLocalFile(), odd);
}

TEST_F(Extension, PickingStartsTheProgramWithTheListFileAsItsArgument) {
  Cshellext* o = New();
  ASSERT_EQ(Init(o, {Path("a.jpg"), Path("b c.jpg")}), S_OK);
  Pick(o);
  const QList<QStringList> calls = RecordedCalls(Path("calls"), 1);
  ASSERT_EQ(calls.size(), 1);
  ASSERT_EQ(calls[0].size(), 2);
  EXPECT_EQ(calls[0][0], "-fl");
  const QString list = calls[0][1];
  EXPECT_EQ(QFileInfo(list).path(), Path("data/Qel"));
  EXPECT_TRUE(QFileInfo(list).fileName().contains(QRegularExpression("^Images-[A-Za-z0-9]{6}\\.fl$")));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(list).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(ReadFile(list), QByteArray("\xFF\xFE", 2) + Utf16le(Path("a.jpg") + QChar(0x2028) + Path("b c.jpg") + QChar(0x2028)));

  // A verb given as text and other offsets start nothing.
  InvokeCommandInfo info;
  info.verb = "open";
  EXPECT_EQ(o->InvokeCommand(&info), E_FAIL);
  info.verb = InvokeCommandInfo::Offset(1);
  EXPECT_EQ(o->InvokeCommand(&info), S_OK);
  EXPECT_EQ(ListFiles().size(), 1);
}

// Two picks close together: each gets a list of its own, and each start
// names its own list; nothing is replaced.
TEST_F(Extension, TwoPicksNeverShareAList) {
  Cshellext* first = New();
  Cshellext* second = New();
  ASSERT_EQ(Init(first, {Path("first.jpg")}), S_OK);
  ASSERT_EQ(Init(second, {Path("second.jpg")}), S_OK);
  Pick(first);
  Pick(second);
  Pick(first);  // the same menu picked twice: a third list
  const QList<QStringList> calls = RecordedCalls(Path("calls"), 3);
  ASSERT_EQ(calls.size(), 3);
  QStringList lists;
  int firsts = 0, seconds = 0;
  for (const QStringList& c : calls) {
    lists << c.value(1);
    const QByteArray bytes = ReadFile(c.value(1));
    if (bytes.contains(Utf16le(Path("first.jpg")))) ++firsts;
    if (bytes.contains(Utf16le(Path("second.jpg")))) ++seconds;
    EXPECT_FALSE(bytes.contains(Utf16le(Path("first.jpg"))) && bytes.contains(Utf16le(Path("second.jpg"))));
  }
  lists.removeDuplicates();
  EXPECT_EQ(lists.size(), 3);
  EXPECT_EQ(firsts, 2);
  EXPECT_EQ(seconds, 1);
}

// The list goes into the user's data folder, never beside the selection:
// folders may be links or read-only, and nothing new appears in them.
TEST_F(Extension, NothingIsWrittenBesideTheSelection) {
  WriteFile(Path("ro/a.jpg"), "x");
  WriteFile(Path("real/b.jpg"), "x");
  ASSERT_TRUE(QFile::link(Path("real"), Path("linked")));
  ASSERT_TRUE(QFile::setPermissions(Path("ro"), QFile::ReadOwner | QFile::ExeOwner));
  const auto before = Snapshot(Root(), {"data", "calls", "registry"});
  Cshellext* o = New();
  ASSERT_EQ(Init(o, {Path("ro/a.jpg"), Path("ro"), Path("linked"), Path("linked/b.jpg")}), S_OK);
  Pick(o);
  ASSERT_EQ(RecordedCalls(Path("calls"), 1).size(), 1);
  EXPECT_EQ(Snapshot(Root(), {"data", "calls", "registry"}), before);
  EXPECT_EQ(ListFiles().size(), 1);
  QFile::setPermissions(Path("ro"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The program cannot be started: the system's reason is shown to the owner
// window, and the list that no one will read is removed.
TEST_F(Extension, ProgramThatCannotStartIsReportedAndItsListRemoved) {
  ASSERT_TRUE(QFile::setPermissions(Path("app/Resize"), QFile::ReadOwner | QFile::WriteOwner));
  Cshellext* o = New();
  ASSERT_EQ(Init(o, {Path("a.jpg")}), S_OK);
  RecordingWindow window;
  Pick(o, &window);
  ASSERT_EQ(window.boxes.size(), 1);
  EXPECT_EQ(window.boxes[0].title, "Error launching Pictavo");
  EXPECT_EQ(window.boxes[0].text, plat::ErrorText(EACCES));
  EXPECT_EQ(window.boxes[0].icon, MessageIcon::Error);
  EXPECT_TRUE(ListFiles().isEmpty());
  // Without an owner there is no one to tell; the pick still answers S_OK.
  Pick(o, nullptr);
  EXPECT_TRUE(ListFiles().isEmpty());
}

// A list that cannot be written whole is no list: nothing is started and
// nothing is left behind.
TEST_F(Extension, ListThatCannotBeWrittenStartsNothing) {
  Cshellext* o = New();
  ASSERT_EQ(Init(o, {Path(QString(2000, u'x') + ".jpg")}), S_OK);
  InvokeCommandInfo info;
  info.verb = InvokeCommandInfo::Offset(0);

  // The data folder is a file.
  WriteFile(Path("data/Qel"), "not a folder");
  EXPECT_EQ(o->InvokeCommand(&info), E_FAIL);
  QFile::remove(Path("data/Qel"));

  // The disk (here: the file size limit) is full half-way.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit small = old;
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const HRESULT hr = o->InvokeCommand(&info);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(hr, E_FAIL);
  EXPECT_TRUE(ListFiles().isEmpty());
  EXPECT_TRUE(QDir(Path("calls")).entryList({"call-*"}).isEmpty());
}

TEST_F(Extension, ProgramIsFoundByTheInstallersValueThenBesideTheLibrary) {
  WriteRecordingProgram(Path("elsewhere/Resize"), Path("calls"));
  WriteRecordingProgram(Path("wow/Resize"), Path("calls"));
  QDir().mkpath(Path("folder-not-file"));
  plat::Registry::SetMachineWritable(true);
  const QString module = Path("app/libPtvShell64.so");
  struct Case {
    const char* name;
    QString qel, wow;  // the two values; empty: not set
    QString found;
    bool exists;
  } const cases[] = {
      {"installer's value", Path("elsewhere/Resize"), Path("wow/Resize"), Path("elsewhere/Resize"), true},
      {"a value for a file that is gone", Path("gone/Resize"), Path("wow/Resize"), Path("wow/Resize"), true},
      {"a folder", Path("folder-not-file"), {}, Path("app/Resize"), true},
      {"a relative value", "elsewhere/Resize", {}, Path("app/Resize"), true},
      {"nothing registered", {}, {}, Path("app/Resize"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::Registry::DeleteKey(plat::RegRoot::LocalMachine, "SOFTWARE\\Qel");
    plat::Registry::DeleteKey(plat::RegRoot::LocalMachine, "SOFTWARE\\Wow6432Node\\Qel");
    if (!c.qel.isEmpty()) plat::Registry::WriteString(plat::RegRoot::LocalMachine, "SOFTWARE\\Qel", "Pictavo", c.qel);
    if (!c.wow.isEmpty())
      plat::Registry::WriteString(plat::RegRoot::LocalMachine, "SOFTWARE\\Wow6432Node\\Qel", "Pictavo", c.wow);
    QString exe;
    EXPECT_EQ(FindProgramPath(module, &exe), c.exists);
    EXPECT_EQ(exe, c.found);
  }
  // Nothing beside the library either: the path stays, the answer is false.
  QFile::remove(Path("app/Resize"));
  QString exe;
  EXPECT_FALSE(FindProgramPath(module, &exe));
  EXPECT_EQ(exe, Path("app/Resize"));
  EXPECT_FALSE(FindProgramPath({}, &exe));
  EXPECT_TRUE(exe.isEmpty());
}

// ---- the owner-drawn entry ----------------------------------------------------

class MenuEntry : public Extension {
 protected:
  void SetUp() override {
    Extension::SetUp();
    GuiApp();
    object_ = New();
    ASSERT_EQ(Init(object_, {Path("a.jpg")}), S_OK);
    TMenuModel menu;
    object_->QueryContextMenu(&menu, 0, 1, 9, CMF_NORMAL);
    font_.setPixelSize(12);
    font_.setStyleStrategy(QFont::NoAntialias);  // exact colours to look for
    palette_.setColor(QPalette::Active, QPalette::Window, QColor(0xEE, 0xEE, 0xEE));
    palette_.setColor(QPalette::Active, QPalette::Highlight, QColor(0x30, 0x60, 0xC0));
    palette_.setColor(QPalette::Active, QPalette::HighlightedText, QColor(0xFF, 0xFF, 0x00));
    palette_.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x99, 0x99, 0x99));
    image_ = QImage(200, 40, QImage::Format_RGB32);
    image_.fill(QColor(1, 2, 3));
    dc_.image = &image_;
    dc_.font = font_;
    dc_.textColor = QColor(0x10, 0x20, 0x30);
    dc_.colors = palette_;
  }
  // Paints the entry at (0, 10), 150 x 20, and answers the colours found in
  // the text area.
  QSet<QRgb> Draw(uint32_t action, uint32_t state) {
    DrawItemStruct d;
    d.itemAction = action;
    d.itemState = state;
    d.dc = &dc_;
    d.rcItem = QRect(0, 10, 150, 20);
    EXPECT_EQ(object_->HandleMenuMsg(WM_DRAWITEM, 0, reinterpret_cast<intptr_t>(&d)), S_OK);
    QSet<QRgb> colours;
    for (int y = 10; y < 30; ++y)
      for (int x = 18; x < 150; ++x) colours.insert(image_.pixel(x, y) & 0xFFFFFF);
    return colours;
  }
  QRgb At(int x, int y) const { return image_.pixel(x, y) & 0xFFFFFF; }

  Cshellext* object_ = nullptr;
  QFont font_;
  QPalette palette_;
  QImage image_;
  DeviceContext dc_;
};

TEST_F(MenuEntry, MeasuredByItsTextPlus30By20) {
  MeasureItemStruct m;
  m.dc = &dc_;
  intptr_t result = 1234;
  EXPECT_EQ(object_->HandleMenuMsg2(WM_MEASUREITEM, 0, reinterpret_cast<intptr_t>(&m), &result), S_OK);
  EXPECT_EQ(result, 1234) << "the result is left untouched";
  EXPECT_EQ(m.itemWidth, uint32_t(QFontMetrics(font_).horizontalAdvance("QEL Pictavo") + 30));
  EXPECT_EQ(m.itemHeight, 20u);
  // Other messages are answered S_OK and do nothing.
  EXPECT_EQ(object_->HandleMenuMsg(0x0100, 0, reinterpret_cast<intptr_t>(&m)), S_OK);
}

TEST_F(MenuEntry, PaintedInTheMenusColoursWithItsPicture) {
  // Not selected: the menu colour, the picture with its black left
  // transparent, the text in the surface's colour.
  QSet<QRgb> text = Draw(ODA_DRAWENTIRE, 0);
  EXPECT_EQ(At(149, 29), 0xEEEEEEu);
  EXPECT_EQ(At(0, 12), 0xEEEEEEu) << "the picture's black corner is transparent";
  EXPECT_EQ(At(1, 13), 0x404040u) << "the picture's frame, 2 pixels below the top";
  EXPECT_EQ(At(0, 9), qRgb(1, 2, 3) & 0xFFFFFF) << "nothing outside the item";
  EXPECT_TRUE(text.contains(0x102030));

  // Selected: the highlight colours.
  text = Draw(ODA_SELECT, ODS_SELECTED);
  EXPECT_EQ(At(149, 29), 0x3060C0u);
  EXPECT_TRUE(text.contains(0xFFFF00));

  // Grayed: engraved, white below and right of gray.
  text = Draw(ODA_DRAWENTIRE, ODS_GRAYED);
  EXPECT_TRUE(text.contains(0x808080));
  EXPECT_TRUE(text.contains(0xFFFFFF));
  EXPECT_FALSE(text.contains(0x102030));

  // A focus change, or an item that is no menu item, is not painted.
  image_.fill(QColor(1, 2, 3));
  Draw(ODA_FOCUS, ODS_SELECTED);
  EXPECT_EQ(At(149, 29), qRgb(1, 2, 3) & 0xFFFFFF);
  DrawItemStruct notMenu;
  notMenu.ctlType = 4;
  notMenu.dc = &dc_;
  notMenu.rcItem = QRect(0, 10, 150, 20);
  object_->HandleMenuMsg(WM_DRAWITEM, 0, reinterpret_cast<intptr_t>(&notMenu));
  EXPECT_EQ(At(149, 29), qRgb(1, 2, 3) & 0xFFFFFF);
}

TEST(MenuPicture, SixteenBySixteenIn24Bits) {
  const QImage p = MenuPicture();
  EXPECT_EQ(p.size(), QSize(16, 16));
  EXPECT_EQ(p.format(), QImage::Format_RGB888);
  EXPECT_EQ(p.pixel(0, 0) & 0xFFFFFF, 0u);
}

}  // namespace
