// Line lists and line splitting.
#include "base/console/console.h"
#include "base/memory/memory_manager.h"
#include "base/text/code_point.h"
#include "sprite/font/font.h"
#include "sprite/font/text.h"

#include <new>

namespace {

constexpr uint32_t kCR = 13, kLF = 10;

bool IsBreak(uint32_t c) {
    return c == kCR || c == kLF;
}

// CR after LF or LF after CR, when nothing was passed since the break before: one break with it.
bool PairsWithPrevious(uint32_t c, uint32_t previous) {
    return (c == kLF && previous == kCR) || (c == kCR && previous == kLF);
}

} // namespace

void TextLineList::Clear() {
    for (TextLine* line = head; line != nullptr;) {
        // Read before the line is freed. The destructor is called by hand because Append builds
        // the line in a memory manager block.
        TextLine* next = line->next;
        line->~TextLine();
        MemoryManager_Free(line);
        line = next;
    }
    head = tail = nullptr;
    count = 0;
    MemoryManager_Free(buffer);
    buffer = nullptr;
}

TextLine* TextLineList::Append(uint32_t* text) {
    void* block = MemoryManager_Alloc(sizeof(TextLine), __FILE__, __LINE__, true);
    if (block == nullptr) {
        // A fresh record each time, so nothing written for an earlier dropped line remains. Its
        // text is null, and the drawing loops read text[0], so it must never be linked in.
        m_dropped = TextLine();
        return &m_dropped;
    }
    auto* line = new (block) TextLine();
    line->text = text;
    if (tail != nullptr)
        tail->next = line;
    else
        head = line;
    tail = line;
    ++count;
    return line;
}

int32_t TextLineList::Decode(const char* text) {
    // Two passes: the first counts code points to size the buffer, the second stores them. An old
    // buffer pointer is overwritten, not freed, so Clear must come first, as in both callers.
    int32_t n = 0;
    for (const char* cursor = text; *cursor != '\0'; ++n)
        CodePoint_FromUtf8(&cursor);
    buffer = static_cast<uint32_t*>(
        MemoryManager_Alloc(sizeof(uint32_t) * (static_cast<size_t>(n) + 1), __FILE__, __LINE__, false));
    if (buffer == nullptr) return 0;
    const char* cursor = text;
    for (int32_t i = 0; i < n; ++i)
        buffer[i] = CodePoint_FromUtf8(&cursor);
    buffer[n] = 0;
    return n;
}

// Counting 0 as a space lets the forward scan in GR_Text_SplitLines stop at the end of the buffer.
bool GR_Text_IsSpace(uint32_t c) {
    return c == 0 || (c >= 9 && c <= 13) || c == 0x20 || c == 0x85 || c == 0x1680 || c == 0x180E ||
           (c >= 0x2000 && c <= 0x2006) || (c >= 0x2008 && c <= 0x200D) || c == 0x2028 || c == 0x2029 ||
           c == 0x205F || c == 0x3000;
}

void GR_Text_SplitLines(const char* text, int32_t wrapWidth, TextLineList& list) {
    if (text == nullptr) return;
    list.Clear();
    const int32_t n = list.Decode(text);
    if (n == 0) return;
    uint32_t* buf = list.buffer;
    const int32_t width = wrapWidth < 0 ? kTextNoWrap : wrapWidth;
    CFontKV* font = width == kTextNoWrap ? nullptr : GR_Text_SelectFont();
    int32_t start = 0;
    uint32_t previous = buf[0];
    while (start < n) {
        int32_t q = start;
        if (font == nullptr) {
            while (q < n && !IsBreak(buf[q]))
                previous = buf[++q];
            // Once a character is passed, previous equals buf[q], so no pair is found. In "a", CR,
            // LF, "b", the CR ends "a" and is kept in previous; the LF that follows at once pairs
            // with it and is skipped, then "b" is read.
            if (PairsWithPrevious(buf[q], previous)) {
                start = q + 1;
                continue;
            }
            previous = buf[q];
            buf[q] = 0;
            list.Append(buf + start);
            start = q + 1;
            continue;
        }
        while (q < n && buf[q] == ' ')
            ++q;
        int64_t sum = 0;
        // Stops at the character that reaches the width. At width 30, advances of 10 stop after
        // three with sum 30, which fits; advances of 8 stop after four with 32, and the step back
        // below leaves three.
        while (q < n && sum < width && !IsBreak(buf[q])) {
            sum += font->GetAdvance(static_cast<int32_t>(buf[q]));
            previous = buf[++q];
        }
        if (PairsWithPrevious(buf[q], previous)) {
            start = q + 1;
            continue;
        }
        if (sum > width) --q;
        if (!IsBreak(buf[q])) {
            if (q == start) {
                // The lines found so far stay in the list.
                ReleaseConsole().Output("string \"%s\" with width %d - unable to fit\ncallstack - %s\n", text,
                                        width, "");
                return;
            }
            // The width ends inside a word, so the line goes back to the last space after start.
            // Without one the word stays whole and q runs on to its end, past the width. "one two
            // three" with advances of 10 and width 80 reaches q = 8, goes back to 7 and gives "one
            // two", then "three".
            if (q != n && !GR_Text_IsSpace(buf[q])) {
                int32_t k = q - 1;
                while (k > start && buf[k] != ' ')
                    --k;
                if (k > start) {
                    q = k;
                } else {
                    while (!GR_Text_IsSpace(buf[q]))
                        ++q;
                }
            }
            // Trims spaces before the cut from the line's text; the next line still starts after
            // q.
            int32_t cut = q;
            while (cut > start && GR_Text_IsSpace(buf[cut - 1]))
                --cut;
            if (cut < q) buf[cut] = 0;
        }
        buf[q] = 0;
        list.Append(buf + start);
        start = q + 1;
    }
}
