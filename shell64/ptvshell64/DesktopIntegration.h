#pragma once
// The files that put the extension into the file managers and the program
// into "Open with", installed with the server's registration and removed
// with it.
//
// For the current user ($XDG_DATA_HOME = D, $XDG_CONFIG_HOME = C):
//   D/Qel/shell/ptvshell64-launch        the launcher (a copy of the one
//                                        beside the library)
//   D/Qel/shell/ptvshell64.manifest      what registration wrote (below)
//   D/applications/qel-pictavo.desktop   the program, for menus and "Open with"
//   D/kio/servicemenus/qel-pictavo-resize.desktop   Dolphin (executable, as
//                                        Dolphin wants for a user's menus)
//   D/nemo/actions/qel-pictavo.nemo_action          Nemo
//   D/nautilus/scripts/QEL Pictavo       Nautilus: a link to the launcher
//   C/Thunar/uca.xml                     Thunar: our action spliced in; a
//                                        user without the file gets the
//                                        system's default actions with ours
// For every user, under a prefix P:
//   P/libexec/pictavo/ptvshell64-launch (and the manifest beside it)
//   P/share/applications/qel-pictavo.desktop
//   P/share/kio/servicemenus/qel-pictavo-resize.desktop
//   P/share/nemo/actions/qel-pictavo.nemo_action
// (Nautilus and Thunar read no system-wide folder beside the user's own, so
// their users add the per-user integration.)
//
// Removal takes away exactly what registration wrote: the files it recorded
// that still carry its mark (a file someone replaced is left alone), its
// action from uca.xml (the whole file when registration created it and no
// one has changed it since), and the folders it created, when empty. A file
// of that name that is not ours is never replaced: its entry is left out.
#include "shell64/ptvshell64/ComTypes.h"

#include <QString>
#include <QStringList>

namespace ptvshell {

struct IntegrationTarget {
  bool perUser = true;
  QString launcherFolder;
  QString applicationsFolder;
  QString serviceMenuFolder;
  QString nemoActionsFolder;
  QString nautilusScriptsFolder;  // empty: none
  QString thunarActionsFile;      // empty: none

  static IntegrationTarget CurrentUser();
  static IntegrationTarget System(const QString& prefix);

  QString LauncherPath() const;
  QString ManifestPath() const;
  QString ProgramEntryPath() const;
  QString ServiceMenuPath() const;
  QString NemoActionPath() const;
  QString NautilusScriptPath() const;  // empty when there is none
};

// Installs the files; `launcherSource` is the launcher beside the library.
// Each entry is installed on its own: one that cannot be (a file of that
// name that is not ours, an actions file that does not read as one, a
// folder that takes no file) is left out and named in `problems` as
// "<file>: <reason>", and the others are installed; the answer is then
// S_OK. When the launcher or every entry fails, what was written is taken
// back and the first failure is answered.
ptvcom::HRESULT InstallIntegration(const IntegrationTarget& target, const QString& launcherSource,
                                   QStringList* problems = nullptr);

// Removes what InstallIntegration wrote; goes on past a failure and answers
// the first one.
ptvcom::HRESULT RemoveIntegration(const IntegrationTarget& target);

}  // namespace ptvshell
