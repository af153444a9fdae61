// The README's command-line reference against the program itself: every
// option the program knows has its row, spelt as the program spells it,
// with the values, range and default of the option table; and every name
// mask placeholder names what the naming of a batch makes of it. Reference
// and program cannot drift apart unseen.
#include "core/settings/OptionTable.h"
#include "engine/naming/OutputNaming.h"
#include "tests/ui/main/MainWindowFixture.h"
#include "ui/main/CmdLine.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>

#include <climits>

namespace {

// The cells of a Markdown table row, "\|" read as '|'.
QStringList Cells(const QString& line) {
  QStringList cells;
  QString cell;
  for (qsizetype i = 1; i < line.size(); ++i) {
    if (line[i] == u'\\' && i + 1 < line.size() && line[i + 1] == u'|') {
      cell += u'|';
      ++i;
    } else if (line[i] == u'|') {
      cells << cell.trimmed();
      cell.clear();
    } else {
      cell += line[i];
    }
  }
  return cells;
}

// The rows of the README's table whose header starts with `header`, by
// their first cell.
QList<QStringList> Table(const QString& header) {
  QFile f(QStringLiteral(PTV_SOURCE_DIR "/README.md"));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  QList<QStringList> rows;
  bool inside = false;
  for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n')) {
    if (line.startsWith(header)) {
      inside = true;
      continue;
    }
    if (!inside) continue;
    if (!line.startsWith(u'|')) break;
    if (line.startsWith(QStringLiteral("|---"))) continue;
    rows << Cells(line);
  }
  return rows;
}

// The text between the first pair of backticks of `cell`, from `from` on;
// `end` (when given) is set past it.
QString Quoted(const QString& cell, qsizetype from = 0, qsizetype* end = nullptr) {
  const qsizetype a = cell.indexOf(u'`', from);
  const qsizetype b = a < 0 ? -1 : cell.indexOf(u'`', a + 1);
  if (b < 0) return {};
  if (end) *end = b + 1;
  return cell.mid(a + 1, b - a - 1);
}

// The options at their defaults, as a first start has them.
TBatchOptions Defaults() {
  TBatchOptions o;
  for (const TOptionInfo& row : OptionTable()) SetOption(o, row.Id, OptionDefault(row.Id));
  return o;
}

TEST(ReadmeReference, EveryOptionHasItsRowWithTheTablesValuesAndDefault) {
  const QList<QStringList> rows = Table(QStringLiteral("| option | values | default | meaning |"));
  ASSERT_FALSE(rows.isEmpty());
  QMap<QString, QStringList> byName;
  for (const QStringList& r : rows) {
    ASSERT_EQ(r.size(), 4) << r.join(u'|').toStdString();
    const QString name = Quoted(r[0]);
    ASSERT_TRUE(name.startsWith(u'-')) << r[0].toStdString();
    EXPECT_FALSE(byName.contains(name.mid(1))) << "twice: " << name.toStdString();
    EXPECT_FALSE(r[3].isEmpty()) << name.toStdString();
    byName[name.mid(1)] = r;
  }
  // Spelt as the program spells them, none missing, none the program lacks.
  QStringList known = TCmdLine::KnownOptions();
  QStringList documented = byName.keys();
  known.sort();
  documented.sort();
  EXPECT_EQ(documented, known);

  const TBatchOptions defaults = Defaults();
  for (const TOptionInfo& row : OptionTable()) {
    if (!row.CmdName) continue;
    const QString name = QString::fromLatin1(row.CmdName);
    SCOPED_TRACE(name.toStdString());
    if (!byName.contains(name)) continue;
    const QString values = byName[name][1], def = byName[name][2];
    const QString text = OptionToCommandLine(defaults, row.Id);
    EXPECT_EQ(def, text.isEmpty() ? QStringLiteral("none") : u'`' + text + u'`');
    const auto range = [&](int min, int max) {
      EXPECT_TRUE(values.contains(QStringLiteral("%1 to %2").arg(min).arg(max))) << values.toStdString();
    };
    switch (row.Kind) {
      case TOptionKind::Flag: EXPECT_EQ(values, QStringLiteral("flag")); break;
      case TOptionKind::Choice:
        for (const TOptionName& n : row.CmdNames)
          EXPECT_TRUE(values.contains(u'`' + QString::fromLatin1(n.Text) + u'`')) << n.Text;
        break;
      case TOptionKind::Size:
      case TOptionKind::Number:
      case TOptionKind::Position: range(row.Min, row.Max); break;
      // The command line gives the opacity in per cent.
      case TOptionKind::Opacity: range(0, 100); break;
      case TOptionKind::Color: EXPECT_TRUE(values.contains(QStringLiteral("`#RRGGBB`"))); break;
      case TOptionKind::Folder:
        for (const char* v : {"`same`", "`desktop`"}) EXPECT_TRUE(values.contains(QLatin1String(v))) << v;
        break;
      case TOptionKind::Profile:
        for (const char* v : {"`original`", "`desktop`"}) EXPECT_TRUE(values.contains(QLatin1String(v))) << v;
        break;
      default: EXPECT_FALSE(values.isEmpty()); break;
    }
  }
  // The switches take no value and are off unless given.
  for (const char* name : {"run", "co", "minimized", "details", "autoclose"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(byName.contains(QLatin1String(name)));
    EXPECT_FALSE(TCmdLine::TakesValue(QLatin1String(name)));
    EXPECT_EQ(byName[QLatin1String(name)][1], QStringLiteral("none"));
    EXPECT_EQ(byName[QLatin1String(name)][2], QStringLiteral("off"));
  }
}

class ReadmeMask : public MainWindowTest {};

// Each placeholder's example is what a batch names that output: the mask,
// with the source's extension after it, for the first picture of a batch,
// with the profile "Web", on 5 March 2024, resized to 800 x 533. Every tag
// the mask help of the main window offers is among them.
TEST_F(ReadmeMask, EveryPlaceholderNamesWhatABatchMakesOfIt) {
  const QList<QStringList> rows = Table(QStringLiteral("| placeholder | stands for | example |"));
  ASSERT_FALSE(rows.isEmpty());
  QStringList placeholders;
  for (const QStringList& r : rows) {
    ASSERT_EQ(r.size(), 3) << r.join(u'|').toStdString();
    const QString tag = Quoted(r[0]);
    SCOPED_TRACE(tag.toStdString());
    placeholders << tag.toUpper();
    qsizetype end = 0;
    const QString mask = Quoted(r[2], 0, &end);
    const QString expected = Quoted(r[2], end);
    ASSERT_FALSE(mask.isEmpty());
    EXPECT_TRUE(mask.contains(tag.section(u'=', 0, 0), Qt::CaseInsensitive)) << mask.toStdString();
    const TCounterTag counter = ParseCounterTag(mask);
    const QString name = BuildOutputName(mask + QStringLiteral(".%ext"), QStringLiteral("/photos/IMG_0042.jpg"),
                                         counter, counter.Start, QStringLiteral("Web"),
                                         [] { return QDate(2024, 3, 5); });
    EXPECT_EQ(FillSizeTags(name, 800, 533), expected) << mask.toStdString();
  }
  TfrmMain& w = Create();
  const QRegularExpression helpTag(QStringLiteral("\\r\\n(%[A-Za-z=]+)\\t"));
  int offered = 0;
  for (auto m = helpTag.globalMatch(w.MaskHelpText()); m.hasNext(); ++offered) {
    const QString tag = m.next().captured(1);
    EXPECT_TRUE(placeholders.contains(tag.toUpper())) << tag.toStdString();
  }
  EXPECT_GE(offered, 8);
}

}  // namespace
