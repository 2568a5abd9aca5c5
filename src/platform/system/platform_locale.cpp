/*
 * Keeps a locale object made from the environment and hands it to the C library's _l functions,
 * which leaves the process's own locale alone. If no object could be made, m_locale stays null and
 * the methods use the plain functions, which follow the process's current locale.
 */
#include "platform/system/platform_locale.h"

#include <wctype.h>

// The empty name means the environment's choice; newlocale fails when that locale is not
// installed, hence the second try with "C".
PlatformUserLocale::PlatformUserLocale() : m_locale(newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0))) {
    if (m_locale == static_cast<locale_t>(0))
        m_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
}

PlatformUserLocale::~PlatformUserLocale() {
    if (m_locale != static_cast<locale_t>(0)) freelocale(m_locale);
}

size_t PlatformUserLocale::FormatTime(char* out, size_t size, const char* format,
                                      const std::tm* fields) const {
    if (m_locale == static_cast<locale_t>(0)) return std::strftime(out, size, format, fields);
    return strftime_l(out, size, format, fields, m_locale);
}

bool PlatformUserLocale::IsUpper(uint32_t c) const {
    const wint_t w = static_cast<wint_t>(c);
    // The class test answers any nonzero value for yes, so it is compared with 0.
    return (m_locale != static_cast<locale_t>(0) ? iswupper_l(w, m_locale) : iswupper(w)) != 0;
}

bool PlatformUserLocale::IsLower(uint32_t c) const {
    const wint_t w = static_cast<wint_t>(c);
    return (m_locale != static_cast<locale_t>(0) ? iswlower_l(w, m_locale) : iswlower(w)) != 0;
}

uint32_t PlatformUserLocale::ToUpper(uint32_t c) const {
    const wint_t w = static_cast<wint_t>(c);
    return static_cast<uint32_t>(m_locale != static_cast<locale_t>(0) ? towupper_l(w, m_locale)
                                                                      : towupper(w));
}

uint32_t PlatformUserLocale::ToLower(uint32_t c) const {
    const wint_t w = static_cast<wint_t>(c);
    return static_cast<uint32_t>(m_locale != static_cast<locale_t>(0) ? towlower_l(w, m_locale)
                                                                      : towlower(w));
}
