#pragma once
// Opening a picture file for the metadata readers.
#include <QFile>
#include <QString>

// Opens path read-only into file through the codec layer's opener
// (ByteSource.h: OpenRegularFile), so a named pipe, device or socket given as
// a picture is refused at once instead of blocking the reader until a writer
// comes. False when the file is not opened.
bool OpenPictureFile(const QString& path, QFile& file);
