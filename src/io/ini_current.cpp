#include "io/ini_current.h"

#include "base/memory/memory_manager.h"
#include "runtime/values/code_error.h"
#include "storage/ini_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace {

IniFile* s_current = nullptr;

// A number whose value is out of range: infinity when its magnitude is large, else zero. text to end
// is the number without its sign, as the conversion matched it.
double OutOfRange(const char* text, const char* end) {
    int64_t integerDigits = 0, leading = -1, index = 0;
    bool point = false;
    const char* at = text;
    for (; at < end && *at != 'e' && *at != 'E'; ++at) {
        if (*at == '.') {
            point = true;
            continue;
        }
        if (!point) ++integerDigits;
        if (leading < 0 && *at != '0') leading = index;
        ++index;
    }
    int64_t exponent = 0;
    if (at < end) {
        at += at[1] == '+' ? 2 : 1;
        if (std::from_chars(at, end, exponent).ec == std::errc::result_out_of_range)
            exponent = *at == '-' ? INT32_MIN : INT32_MAX;
    }
    if (leading < 0) return 0.0;
    // The decimal exponent of the leading digit decides.
    return integerDigits - leading - 1 + exponent >= 0 ? HUGE_VAL : 0.0;
}

void RaiseWithoutFile(const char* message) {
    Code_RaiseErrorText(message);
}

// A file left unopened because memory was refused for it (answered null) fails the open as a raised
// refusal does, not as a missing file would at the next read.
void AnswerRefusal(const IniFile& file) {
    if (file.Refused()) throw std::bad_alloc();
}

} // namespace

IniFile* Ini_Current() {
    return s_current;
}

char* Ini_Close() {
    if (s_current == nullptr) return nullptr;
    char* text = s_current->GetText();
    // Changes whose text could not be built were not written: the file stays current with them, for a
    // later close to write.
    if (text == nullptr && s_current->Modified()) return nullptr;
    delete s_current;
    s_current = nullptr;
    return text;
}

void Ini_Open(const char* fileName) {
    if (fileName == nullptr || *fileName == '\0') return;
    MemoryManager_Free(Ini_Close());
    if (s_current != nullptr) return; // the current file could not be closed: it stays current
    auto file = std::make_unique<IniFile>(fileName);
    if (file->Whole())
        s_current = file.release();
    else
        AnswerRefusal(*file);
}

void Ini_OpenFromString(const char* text) {
    MemoryManager_Free(Ini_Close());
    if (s_current != nullptr) return;
    auto file = std::make_unique<IniFile>();
    (void)file->SetText(text != nullptr ? text : ""); // false only for a null text
    if (file->Whole())
        s_current = file.release();
    else
        AnswerRefusal(*file);
}

double Ini_ReadReal(const char* section, const char* key, double fallback) {
    if (s_current == nullptr) {
        RaiseWithoutFile("Trying to read from undefined INI file");
        return fallback;
    }
    const IniKey* found = s_current->FindKey(section, key);
    return found != nullptr ? Ini_TextToReal(found->value) : fallback;
}

void Ini_WriteReal(const char* section, const char* key, double value) {
    if (s_current == nullptr) {
        RaiseWithoutFile("Trying to write to undefined INI file");
        return;
    }
    // Large enough for every double in fixed notation with six decimals (the largest has 309 digits).
    char text[400];
    const std::to_chars_result written =
        std::to_chars(text, text + sizeof text - 1, value, std::chars_format::fixed, 6);
    *written.ptr = '\0';
    // A key that memory refuses leaves the file as it was; ini_write_real answers nothing of it.
    (void)s_current->SetKey(section, key, text);
}

double Ini_TextToReal(const char* text) {
    if (text == nullptr) return 0;
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    if (*text == '+' || *text == '-') return 0;
    const char* end = text + std::strlen(text);
    double value = 0;
    const std::from_chars_result read = std::from_chars(text, end, value, std::chars_format::general);
    if (read.ec == std::errc::invalid_argument) return 0;
    if (read.ec == std::errc::result_out_of_range) value = OutOfRange(text, read.ptr);
    return negative ? -value : value;
}
