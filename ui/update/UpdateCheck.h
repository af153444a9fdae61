#pragma once
// TUpdateCheck: the program's side of the background update check. It sets
// the checker up as the program runs it, answers the checker's question and
// shows its result, all on the UI thread; and WriteUpdateControlFile is the
// release step of the option "co".
//
// Settings (current user's registry store):
//   Software\Qel\Pictavo            "NoUpdatePrompt" (Boolean, default false):
//                                   the question is not asked again, and
//                                   "UpdateCheck" (Boolean, default true)
//                                   answers it
//   Software\Qel\Pictavo\NetUpdate  "WebBaseForUpdateFiles" (text): the
//                                   server's update folder, where the control
//                                   file "pictavo.htm" is fetched from;
//                                   missing: the row's default
//                                   (kDefaultUpdateAddress); empty: no
//                                   check at all. Only http and https (an
//                                   address without a scheme is http).
//                                   "NetUpdate_LastCheck",
//                                   "NetUpdate_LastVersion": the checker's
//                                   bookkeeping
//
// The question ("Check for Update", Yes / No, "Do not ask again") and the
// result boxes go through TUiServices, owned by no window, titled
// "QEL Pictavo" (the question by its own caption). The question's texts live
// in the text store "TsUpdateCheck" of this object, the result texts in the
// main window's "Ts", the web site's address in its "TsLinks"; a link is
// opened only when it is an http or https address, by the desktop, never
// through a shell. Failures of the check are not shown (the checker logs
// them).
#include "core/settings/ProgramSettings.h"
#include "support/NetUpdater.h"
#include "ui/main/UiServices.h"

#include <QObject>
#include <QString>

class TTextStorage;

// The update address's row of the program settings names them.
inline const QString kNetUpdateKey = ProgramSettingKey(psUpdateAddress);
inline const QString kUpdateAddressValue = QString::fromLatin1(ProgramSettingInfo(psUpdateAddress).RegName);
inline const QString kDefaultUpdateAddress = ProgramSettingDefault(psUpdateAddress).toString();
inline const QString kUpdateControlFile = QStringLiteral("pictavo.htm");

// Sets an updater up as the program runs it: control file "pictavo.htm",
// 3 days between checks, the bookkeeping key kNetUpdateKey, the update
// address from the registry store.
void ConfigureProgramUpdater(TNetUpdater& updater);

class TUpdateCheck : public QObject {
  Q_OBJECT
 public:
  // `ts` and `tsLinks`: the main window's text stores (the result's texts
  // and the web site's address); not owned, may be null (English, built-in
  // address).
  TUpdateCheck(TUiServices& ui, TTextStorage* ts, TTextStorage* tsLinks, QObject* parent = nullptr);
  ~TUpdateCheck() override;

  TNetUpdater& Updater() { return updater_; }
  TTextStorage* Texts() const { return texts_; }

  // Starts the background check (not forced): it decides itself whether a
  // check is due, after its start delay; the call returns at once.
  void Start();
  // Ends a running check at once; nothing of it is shown afterwards.
  void Stop();

  // The user answered the question with Yes during this run.
  bool UpdateAnswered() const { return updateAnswered_; }

  // The checker's events (UI thread).
  void Request(bool& canUpdate);
  void Report(bool updateAvail);
  void Failure(const QString& reason, int code);

 private:
  QString T(const QString& text) const;

  TUiServices& ui_;
  TTextStorage* ts_;
  TTextStorage* tsLinks_;
  TTextStorage* texts_;
  bool stopped_ = false;
  TNetUpdater updater_;
  bool updateAnswered_ = false;
};

// The option "co": the program's version on top of the control file
// "pictavo.htm" in `folder` (empty: the program's folder). When the file
// already names this version or a newer one, says so in a box and leaves it
// unchanged (true). False when it could not be written; a box says why.
bool WriteUpdateControlFile(TUiServices& ui, const QString& folder = {});
