#include "ui/main/QtLanguage.h"

#include "support/Languages.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QMap>
#include <QTranslator>

#include <memory>

namespace {

// The buttons Qt names are translated in this context (QPlatformTheme's
// standard button texts, which QMessageBox and QDialogButtonBox use).
constexpr char kButtonContext[] = "QPlatformTheme";

QMap<QString, std::function<QString()>>& ButtonTexts() {
  static QMap<QString, std::function<QString()>> texts;
  return texts;
}

// Answers the buttons from the language pack; everything else (and a
// button the pack leaves English) falls through to Qt's own translation,
// which is installed before it and so asked after it.
class TPackButtonTranslator : public QTranslator {
 public:
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* sourceText, const char* disambiguation,
                    int n) const override {
    Q_UNUSED(disambiguation);
    Q_UNUSED(n);
    if (!context || !sourceText || qstrcmp(context, kButtonContext) != 0) return {};
    const QString source = QString::fromUtf8(sourceText);
    const auto it = ButtonTexts().constFind(source);
    if (it == ButtonTexts().constEnd() || !*it) return {};
    const QString text = (*it)();
    return text == source ? QString() : text;
  }
};

struct TInstalled {
  std::unique_ptr<QTranslator> qt;
  std::unique_ptr<TPackButtonTranslator> buttons;
};

TInstalled& Installed() {
  static TInstalled installed;
  return installed;
}

}  // namespace

QLocale LocaleForLanguage(std::uint16_t langId, const QLocale& user) {
  constexpr std::uint16_t kPrimary = 0x03FF;
  if (langId == 0) return user;
  const std::uint16_t userId = LangIdFromLocaleName(user.name());
  if ((userId & kPrimary) == (langId & kPrimary)) return user;
  const QList<QLocale> all = QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
  for (const QLocale& l : all)
    if (LangIdFromLocaleName(l.name()) == langId) return l;
  for (const QLocale& l : all)
    if ((LangIdFromLocaleName(l.name()) & kPrimary) == (langId & kPrimary)) return l;
  return user;
}

bool TQtLanguage::Use(std::uint32_t code) {
  TInstalled& in = Installed();
  const QLocale locale = LocaleForLanguage(std::uint16_t(code & 0xFFFF), QLocale::system());
  QLocale::setDefault(locale);
  if (in.qt) QCoreApplication::removeTranslator(in.qt.get());
  if (in.buttons) QCoreApplication::removeTranslator(in.buttons.get());
  in.qt.reset();
  if (code == 0) return false;

  auto qt = std::make_unique<QTranslator>();
  const bool found = qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  if (found) {
    QCoreApplication::installTranslator(qt.get());
    in.qt = std::move(qt);
  }
  // Asked first, so the pack's words come before Qt's.
  if (!in.buttons) in.buttons = std::make_unique<TPackButtonTranslator>();
  QCoreApplication::installTranslator(in.buttons.get());
  return found;
}

void TQtLanguage::SetButtonText(const QString& source, std::function<QString()> text) {
  ButtonTexts().insert(source, std::move(text));
}

void TQtLanguage::ClearButtonTexts() { ButtonTexts().clear(); }
