#pragma once
// The OK button's checks, in their fixed order, and what a start that passed
// them stores.
//
// Each check that fails shows its message, puts the focus on the control to
// mend (switching to its options page) and refuses the start; the window,
// its options and the registry stay as they were. In order: resolution,
// quality (only while the quality field is shown), destination (offering
// to create a missing folder), name mask, watermark file, nothing to do,
// and the question before the sources themselves are changed. Then the
// state of the Save-as-default box is stored as "DefaultSettings" (not for
// the batch that the option "run" starts: its options hold for one run and
// the box shows what "run" reset), the options become the new defaults
// when the box asks for it (possibly after a question, which may cancel the
// start), and the destination and mask go into the recent lists.
//
// Registry writes that fail here are logged as warnings; the batch starts
// all the same.
class TfrmMain;

// True when the batch may start now with the window's options.
bool PrepareBatchStart(TfrmMain& w);
