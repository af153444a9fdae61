#pragma once
// Record files written byte by byte in the tests: little-endian words and
// framed records, so fixtures spell out every byte the format has.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <initializer_list>

namespace packbytes {

inline QByteArray Le32(std::int32_t v) {
  const auto u = std::uint32_t(v);
  QByteArray b(4, '\0');
  b[0] = char(u & 0xFF);
  b[1] = char((u >> 8) & 0xFF);
  b[2] = char((u >> 16) & 0xFF);
  b[3] = char((u >> 24) & 0xFF);
  return b;
}

// length word n + 8, identifier, data, trailer n + 12.
inline QByteArray Rec(std::int32_t id, const QByteArray& data = {}) {
  return Le32(std::int32_t(data.size()) + 8) + Le32(id) + data + Le32(std::int32_t(data.size()) + 12);
}

inline QByteArray IntRec(std::int32_t id, std::int32_t value) { return Rec(id, Le32(value)); }

inline QByteArray File(const QByteArray& signature, std::int32_t count, std::initializer_list<QByteArray> records) {
  QByteArray out = signature + Le32(count);
  for (const QByteArray& r : records) out += r;
  return out;
}

inline bool Save(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QByteArray Load(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace packbytes
