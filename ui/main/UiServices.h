#pragma once
// The main window's ways of asking the user or the desktop something:
// message boxes, the question before storing defaults, the beep, the colour,
// folder and open dialogs, opening a web page. One seam, so tests answer
// them without a box appearing; the program uses TQtUiServices.
#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// The program's name in message-box titles (never translated).
inline const QString kAppTitle = QStringLiteral("QEL Pictavo");

enum class TMsgIcon { None, Information, Warning, Question, Error };

enum TMsgButton : int { mbOK = 1, mbYes = 2, mbNo = 4, mbCancel = 8 };

struct TMessageBox {
  QWidget* owner = nullptr;  // nullptr: owned by no window
  QString title;             // empty: the platform's default title, the program's name
  QString text;
  TMsgIcon icon = TMsgIcon::None;
  int buttons = mbOK;        // TMsgButton flags
};

// A question with two answer buttons, a "do not ask again" box and the
// possibility to cancel it (Escape or the close box).
struct TTaskQuestion {
  QWidget* owner = nullptr;
  QString title;
  QString instruction;  // the main instruction, shown emphasised
  QString content;
  QString acceptText;   // first button
  QString rejectText;   // second button
  QString verificationText;
};

struct TTaskAnswer {
  enum Kind { Accepted, Rejected, Cancelled } kind = Cancelled;
  bool verificationChecked = false;
};

struct TSaveFileRequest {
  QWidget* owner = nullptr;
  QString title;
  QString fileName;     // offered name (a path or a bare name)
  QStringList filters;  // Qt form
};

struct TOpenFilesRequest {
  QWidget* owner = nullptr;
  QString folder;          // initial folder; empty: the dialog's choice
  QStringList filters;     // Qt form: "Name (*.a *.b)"
  int selectedFilter = 0;  // index into filters
  bool multiSelect = true;  // false: one file only
};

class TUiServices {
 public:
  virtual ~TUiServices() = default;
  // Returns the button pressed (mbCancel or mbNo when the box is closed
  // otherwise, mbOK for a box with only OK).
  virtual int ShowMessage(const TMessageBox& box) = 0;
  virtual TTaskAnswer AskTask(const TTaskQuestion& question) = 0;
  virtual void Beep() = 0;
  // The chosen colour, or nothing when cancelled.
  virtual std::optional<QColor> ChooseColor(QWidget* owner, const QColor& initial) = 0;
  // The chosen folder, or nothing when cancelled.
  virtual std::optional<QString> BrowseForFolder(QWidget* owner, const QString& title, const QString& start) = 0;
  // The chosen files (full paths, in the dialog's order); empty when cancelled.
  virtual QStringList OpenFiles(const TOpenFilesRequest& request) = 0;
  // The chosen file name to save to, or nothing when cancelled. The caller
  // asks before an existing file is replaced. Several names chosen at once
  // come back as one text, each name in double quotes, separated by blanks
  // (no absolute path, so a caller that wants one file refuses it).
  virtual std::optional<QString> SaveFile(const TSaveFileRequest& request) { return std::nullopt; }
  // Opens an http or https address in the desktop's browser; anything else
  // is refused (a link text may come from a language pack). False when it
  // could not be handed to a browser (none is set up, or it is refused).
  virtual bool OpenUrl(const QString& url) = 0;
  // Shows a local folder, or opens a local file, with the desktop's own
  // application for it. Only absolute paths; nothing is run as a command.
  // False when it could not be handed to an application (none is set up,
  // or the path is refused); what the application does then is not seen.
  virtual bool OpenLocalPath(const QString& path) = 0;
  // Draws the user's attention to a window that is not active (the taskbar
  // entry flashes where the desktop supports it).
  virtual void Flash(QWidget* window) = 0;
};

// The real thing: QMessageBox, the task dialog, QFileDialog, QColorDialog,
// the folder browser, QDesktopServices.
class TQtUiServices : public TUiServices {
 public:
  int ShowMessage(const TMessageBox& box) override;
  TTaskAnswer AskTask(const TTaskQuestion& question) override;
  void Beep() override;
  std::optional<QColor> ChooseColor(QWidget* owner, const QColor& initial) override;
  std::optional<QString> BrowseForFolder(QWidget* owner, const QString& title, const QString& start) override;
  QStringList OpenFiles(const TOpenFilesRequest& request) override;
  std::optional<QString> SaveFile(const TSaveFileRequest& request) override;
  bool OpenUrl(const QString& url) override;
  bool OpenLocalPath(const QString& path) override;
  void Flash(QWidget* window) override;
};

// A box owned by `owner` saying that nothing on this desktop opens `what` (a
// file, a folder or a web address): `text` is the translated
// "No program was found to open \"%s\".".
void TellNothingOpens(TUiServices& ui, QWidget* owner, const QString& what, const QString& text);
// Opens a web address, or says so (TellNothingOpens) when nothing opens it.
void OpenUrlOrTell(TUiServices& ui, QWidget* owner, const QString& url, const QString& text);

// Whether a link may be opened: an absolute http or https address.
bool IsWebLink(const QString& url);
