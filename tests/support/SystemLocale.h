#pragma once
// The C library's locale for the scope of a test, as Qt sets it from the
// system's when an application starts: what printf, strtod and sscanf write
// and read numbers with. A locale the system lacks leaves the C locale as it
// was; the test then skips (scripts/setup makes de_DE.UTF-8).
#include <clocale>
#include <string>

class TSystemLocale {
 public:
  explicit TSystemLocale(const char* name) {
    if (const char* now = std::setlocale(LC_ALL, nullptr)) previous_ = now;
    active_ = std::setlocale(LC_ALL, name) != nullptr;
  }
  ~TSystemLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
  TSystemLocale(const TSystemLocale&) = delete;
  TSystemLocale& operator=(const TSystemLocale&) = delete;

  bool Active() const { return active_; }

 private:
  std::string previous_ = "C";
  bool active_ = false;
};

// The German locale with a comma as its decimal point.
inline constexpr char kGermanSystemLocale[] = "de_DE.UTF-8";
