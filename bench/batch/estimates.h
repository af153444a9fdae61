#pragma once
// The pool's estimate of each picture against what the program really
// holds for it: each file is worked on alone by a batch of one thread in a
// process of its own, whose peak resident memory above the batch's start
// is the picture's peak.
#include <QString>
#include <QStringList>

// Prints a line per file: its format and size, the estimate (with the
// decoder's step), the measured peak and their ratio. `self` is the bench
// run with --run-pictavo; `settings` are the job's.
void CompareEstimates(const QString& self, const QString& bin, const QString& work, const QStringList& files);
