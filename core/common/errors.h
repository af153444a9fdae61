#pragma once
// The errors the common helpers raise to their callers.
#include <QString>

#include <stdexcept>

class ECommonError : public std::runtime_error {
 public:
  explicit ECommonError(const QString& message) : std::runtime_error(message.toStdString()), message_(message) {}
  const QString& Message() const { return message_; }

 private:
  QString message_;
};

// A registry write that failed (the text names the value and the reason).
class ERegistryException : public ECommonError {
 public:
  using ECommonError::ECommonError;
};

// A text that should have held a number and did not.
class EConvertError : public ECommonError {
 public:
  using ECommonError::ECommonError;
};
