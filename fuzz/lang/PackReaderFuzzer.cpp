// Language packs from any bytes: the record walk both ways and by number,
// the pack reader, applying what it read to components, and writing it
// again. Nothing may hang, read outside the bytes or crash; a walk takes at
// most one step per record, and a pack that reads is written and reads
// again.
#include "support/CodePages.h"
#include "support/LanguagePack.h"
#include "support/RecordFile.h"
#include "support/TextStorage.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

struct Component : TPackComponent {
  QString caption, hint;
  QStringList lines{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
  QString ClassName() const override { return QStringLiteral("TFuzz"); }
  bool HasCaption() const override { return true; }
  QString Caption() const override { return caption; }
  void SetCaption(const QString& t) override { caption = t; }
  bool HasHint() const override { return true; }
  QString Hint() const override { return hint; }
  void SetHint(const QString& t) override { hint = t; }
  bool HasStrings() const override { return true; }
  QStringList Strings() const override { return lines; }
  void ApplyStrings(const QStringList& l) override {
    for (qsizetype i = 0; i < qMin(l.size(), lines.size()); ++i) lines[i] = l[i];
  }
  bool HasFont() const override { return true; }
};

class Root : public TTranslationRoot {
 public:
  Root() : store_(nullptr, {QStringLiteral("%s - %d images"), QStringLiteral("Close")}) {
    storeComponent_ = std::make_unique<TStorePackComponent>(&store_, QStringLiteral("frmMain.Ts"));
  }
  QList<TPackTarget> Components() const override {
    return {{QStringLiteral("frmMain"), const_cast<Component*>(&form_)},
            {QStringLiteral("frmMain.lbProfile"), const_cast<Component*>(&label_)},
            {QStringLiteral("frmMain.Ts"), storeComponent_.get()}};
  }
  QString MainFontName() const override { return {}; }

 private:
  Component form_, label_;
  TTextStorage store_;
  std::unique_ptr<TStorePackComponent> storeComponent_;
};

void Walk(const QByteArray& bytes) {
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  TStorefile f(kPackSignature);
  if (!f.OpenDevice(&buffer)) return;
  const int count = f.RecordCount();
  if (std::int64_t(count) * 12 > bytes.size()) std::abort();
  int steps = 0;
  for (f.First(); !f.Eof(); f.Next())
    if (++steps > count) std::abort();
  steps = 0;
  f.Last();
  while (f.Prior())
    if (++steps > count) std::abort();
  for (int n : {count / 2, count - 1, 0}) {
    f.GotoRecord(n);
    QByteArray text;
    f.ReadString(&text, false);
    std::int32_t v = 0;
    f.ReadInteger(&v, true);
    std::int64_t max = -1;
    std::vector<char> buf(std::size_t(qMax<std::int64_t>(f.DataSize(), 0)) + 1);
    if (!f.Eof() && f.DataSize() <= std::int64_t(buf.size())) f.ReadBuffer(buf.data(), &max, true);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (SetLocalizationMessageHandler([](const QString&) {}), true);
  (void)quiet;
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  Walk(bytes);
  // Also as a pack, whatever the first bytes say.
  QByteArray copy = kPackSignature + bytes.mid(qMin<qsizetype>(bytes.size(), kPackSignature.size()));
  Walk(copy);

  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  TStorefile f(kPackSignature);
  if (!f.OpenDevice(&buffer)) return 0;
  TPackContents pack;
  QString problem;
  if (!ReadPack(f, &pack, &problem, LanguageCodePage)) return 0;
  Root root;
  const QStringList excluded{QStringLiteral("frmMain.cbFolder")};
  TLanguageRecord record(kPackRevision, &root, &excluded);
  record.Apply(pack);
  (void)record.CurrentEntries();

  QByteArray written;
  QString error;
  if (!PackBytes(pack.Header, pack.Entries, pack.CodePage, false, &written, &error)) std::abort();
  QBuffer again(&written);
  again.open(QIODevice::ReadOnly);
  TStorefile g(kPackSignature);
  TPackContents reread;
  if (!g.OpenDevice(&again) || g.Damaged()) std::abort();
  // Texts may grow when written again (an undecodable byte becomes a
  // three-byte replacement character in UTF-8) past what a text record may
  // hold; nothing else may stop the pack from reading.
  if (!ReadPack(g, &reread, &problem, LanguageCodePage) && !g.Problem().contains(QStringLiteral("more than a text")))
    std::abort();
  return 0;
}
