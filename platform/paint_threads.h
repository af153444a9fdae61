#pragma once
// Qt's raster painting (and its image conversions) splits a large fill over
// the global thread pool and waits until every slice has run. A pool thread
// that cannot be started - memory short under a limit (ulimit -v) while a
// batch holds it - leaves its slice unrun, and the UI thread waits for it
// for ever, with the batch's worker waiting for the UI thread in its
// progress call. KeepPaintThreads starts the pool's threads at once, while
// memory is still free, and keeps them: painting then never starts a thread.
//
// UI thread, once, after the application object exists. Returns the number
// of threads kept (fewer than the pool's maximum when some could not start:
// the pool is then held to those).
namespace plat {

int KeepPaintThreads();

}  // namespace plat
