#pragma once
// The English texts of the main window's text stores, in their fixed order.
// Language packs translate a store line by line, so the order is part of
// the pack format: new texts go at the end, never in between.
#include <QString>
#include <QStringList>

// "Ts": the messages of the main window, the progress window and the batch
// worker.
const QStringList& MainTsTexts();
// "TsHint": the name-mask help.
const QStringList& MainTsHintTexts();
// "TsLinks": the maker's web address.
const QStringList& MainTsLinksTexts();
// "TsOvr": the overwrite question.
const QStringList& OverwriteTsOvrTexts();

// The maker's home page (the one entry of "TsLinks").
inline const QString kHomePageLink = QStringLiteral("https://www.qel-pictavo.example/");
// The download page and the correction library's page: asked through
// "TsLinks" too, which does not hold them, so a pack may add them.
inline const QString kDownloadPageLink = QStringLiteral("https://www.qel-pictavo.example/download/");
inline const QString kAutoEnhanceInfoLink = QStringLiteral("https://www.qel-pictavo.example/autoenhance/");

// A translated caption made into a button's: its '&' shown as such and the
// first letter or digit underlined as the mnemonic ("More..." -> "&More...").
// The stores hold no mnemonics, so every language gets one.
QString WithMnemonic(const QString& text);
