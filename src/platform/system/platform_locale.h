// The user's locale (the one the environment names now, as setlocale(LC_ALL, "") would choose), held
// for the life of the object, so that date texts and case mapping follow it without switching the
// process's locale: other threads never see a change. The "C" locale when the environment names none
// that exists. Any thread; an object is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <locale.h>

class PlatformUserLocale {
  public:
    PlatformUserLocale();
    ~PlatformUserLocale();
    PlatformUserLocale(const PlatformUserLocale&) = delete;
    PlatformUserLocale& operator=(const PlatformUserLocale&) = delete;

    // strftime in the locale: the length written (without the terminating zero), 0 when the text
    // does not fit.
    size_t FormatTime(char* out, size_t size, const char* format, const std::tm* fields) const;

    // The wide-character class tests and case maps of the locale, for a code point.
    bool IsUpper(uint32_t c) const;
    bool IsLower(uint32_t c) const;
    uint32_t ToUpper(uint32_t c) const;
    uint32_t ToLower(uint32_t c) const;

  private:
    locale_t m_locale;
};
