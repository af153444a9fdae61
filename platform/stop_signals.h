#pragma once
// The signals that ask the program to stop: SIGTERM (kill, a shutting-down
// session), SIGINT (Ctrl+C) and SIGHUP (a closed terminal).
//
// The first of them is a request, not the end: its number is written to a
// pipe that the program's event loop watches, and the program stops as a
// cancel would (the current picture is finished or dropped, its temporary
// file removed, the log and the summary written). A second one ends the
// program at once, as its default action does, but first removes the
// temporary files being written (temp_files.h), so no half file stays.
//
// SIGPIPE is ignored: an error output whose reader went away makes writes
// to it fail instead of ending the program.
namespace plat {

// Installs the handlers; returns the pipe's read end (non-blocking; each
// first signal leaves one byte, the signal's number), or -1 when no pipe
// could be made (the signals then keep their default action). Call once,
// before other threads start.
//
// Until StopSignalsEndAtOnce(false), the first signal already ends the
// program at once, as a second one does: during the start-up there is no
// batch whose log and summary a stop would keep, and nothing reads the
// pipe while the start-up waits (for a display that does not answer, a
// folder of a million files, a question).
int CatchStopSignals();

// Whether the first signal ends the program at once (on after
// CatchStopSignals); off, it is a request through the pipe.
void StopSignalsEndAtOnce(bool on);

}  // namespace plat
