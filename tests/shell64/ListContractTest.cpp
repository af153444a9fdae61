// The list file is the only thing the extension and the program share: what
// the extension writes for a selection, the program's reader reads back as
// the same paths, in the same order, and then removes.
#include "platform/names.h"
#include "shell64/ptvshell64/ClassFactory.h"
#include "shell64/ptvshell64/Module.h"
#include "shell64/ptvshell64/ShellExt.h"
#include "shell64/ptvshell64/host/PathDataObject.h"
#include "ui/main/ImageList.h"

#include "tests/shell64/ShellTestSupport.h"

#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace ptvcom;

class ListContract : public ShellTest {
 protected:
  // Picks `picked` in the file manager, runs the menu entry, and answers
  // the list file the recorded start of the program named (empty when the
  // program was not started once).
  QString PickAndRun(const QStringList& picked) {
    void* p = nullptr;
    if (ptvshell::CShellextFactory::Instance().CreateInstance(nullptr, IID_IContextMenu, &p) != S_OK) {
      ADD_FAILURE() << "no menu object";
      return {};
    }
    auto* menu = static_cast<IContextMenu*>(p);
    auto* object = static_cast<ptvshell::Cshellext*>(menu);
    ptvhost::TPathDataObject* data = ptvhost::TPathDataObject::Create(picked);
    EXPECT_EQ(object->Initialize(nullptr, data, nullptr), S_OK);
    data->Release();
    InvokeCommandInfo info;
    info.verb = InvokeCommandInfo::Offset(0);
    EXPECT_EQ(menu->InvokeCommand(&info), S_OK);
    menu->Release();
    ptvshell::CPtvShell64Module::Instance().SetModulePathForTests({});
    const QList<QStringList> calls = RecordedCalls(Path("calls"), 1);
    EXPECT_EQ(calls.size(), 1);
    return calls.size() == 1 ? calls[0].value(1) : QString();
  }
};

TEST_F(ListContract, WhatTheExtensionWritesTheProgramReadsBackWhole) {
  ptvshell::CPtvShell64Module::Instance().SetModulePathForTests(Path("app/libPtvShell64.so"));
  WriteRecordingProgram(Path("app/Resize"), Path("calls"));

  // Long, deep and odd names; every one a picture that exists.
  QString deep = Path("deep");
  while (deep.size() < 700) deep += QStringLiteral("/a folder of forty characters, roughly..");
  const QStringList picked = {
      Path("plain.jpg"),
      deep + "/" + QString(200, u'l') + ".JPG",
      Path("spaces  and 'single' \"double\" quotes.png"),
      Path("-leading dash.jpg"),
      Path(";semicolon first.jpg"),
      Path("new\nline.jpg"),
      Path("carriage\rreturn.jpg"),
      Path("separator") + QChar(0x2028) + "line.tif",
      Path("tab\there.gif"),
      Path("wild * and ? marks.bmp"),
      Path("percent %41 %% and back\\slash.psd"),
      Path("file:not a uri.jpg"),
      Path("ünïcødé ✓ 写真 😀.tga"),
      Path("trailing space .jpg"),
      Path("equals=sign.dng"),
  };
  for (const QString& p : picked) WriteFile(p, "x");
  WriteFile(Path("wild Z and X marks.bmp"), "x");  // what the pattern would also take

  const QString list = PickAndRun(picked);
  ASSERT_FALSE(list.isEmpty());
  ASSERT_TRUE(QFileInfo::exists(list));

  TImageList reader;
  QStringList notFound;
  reader.SetNotFoundHandler([&](const QString& t) { notFound << t; });
  ASSERT_TRUE(reader.LoadFileList(list));
  EXPECT_EQ(reader.FileList, picked);
  EXPECT_TRUE(notFound.isEmpty()) << notFound.join(" | ").toStdString();
  EXPECT_FALSE(QFileInfo::exists(list)) << "the program removes the list once read";
}

// Names are bytes: a selection holding a name that is no UTF-8 is taken
// whole, and the program reads back the same files, byte for byte.
TEST_F(ListContract, ANameThatIsNoUtf8IsCarriedAsItsBytes) {
  ptvshell::CPtvShell64Module::Instance().SetModulePathForTests(Path("app/libPtvShell64.so"));
  WriteRecordingProgram(Path("app/Resize"), Path("calls"));
  const QStringList picked = {Path("plain.jpg"), Path("") + plat::NameFromSystem(QByteArray("caf\xe9 100%.jpg")),
                              Path("") + plat::NameFromSystem(QByteArray("\xff\xfe.png"))};
  for (const QString& p : picked) {
    const int fd = ::open(plat::SystemName(p).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << plat::DisplayName(p).toStdString();
    ::close(fd);
  }

  const QString list = PickAndRun(picked);
  ASSERT_FALSE(list.isEmpty());
  TImageList reader;
  QStringList notFound;
  reader.SetNotFoundHandler([&](const QString& t) { notFound << t; });
  ASSERT_TRUE(reader.LoadFileList(list));
  EXPECT_EQ(reader.FileList, picked);
  EXPECT_TRUE(notFound.isEmpty());
}

}  // namespace
