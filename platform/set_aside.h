#pragma once
// Settings files (the registry store, the profiles) that are found damaged
// are kept aside before the program writes over them: a user must be able
// to get back what the program could not read, and must learn that it
// happened.
#include <QByteArray>
#include <QString>

#include <functional>

namespace plat {

// Keeps the damaged `file` beside it as "<file>.damaged" (or
// "<file>.damaged.N" when that name is taken): `bytes` when given (what was
// read of it), else a copy of the file itself. A copy cut short (a full
// disk) is removed, never left to pass for the old file. Returns the copy's
// path, or empty (errno) when no copy could be made; tells the listener.
QString KeepDamagedCopy(const QString& file, const QByteArray* bytes = nullptr);

// Who is told of each copy kept (from the thread that kept it): the damaged
// file and its copy. Copies kept before a listener is set are told to it
// when it is set. An empty function stops the telling.
using SetAsideListener = std::function<void(const QString& file, const QString& copy)>;
void SetSetAsideListener(SetAsideListener listener);

}  // namespace plat
