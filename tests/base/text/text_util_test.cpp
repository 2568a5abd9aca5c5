/*
 * Checks helpers that answer newly allocated text, and a text buffer that grows in place. The
 * helpers' results belong to the caller and go back through MemoryManager_Free, which the local
 * Take does after copying them. The buffer is different: its memory is released with std::free.
 */
#include "base/memory/memory_manager.h"
#include "base/text/text_buffer.h"
#include "base/text/text_util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Takes ownership of a text answered by the helpers.
std::string Take(char* text) {
    EXPECT_NE(text, nullptr);
    if (text == nullptr) return "<null>";
    // The copy has to be made before the block is released.
    std::string copy = text;
    MemoryManager_Free(text);
    return copy;
}

TEST(TextUtil, PathGetDirectory) {
    // The cut is at the last separator of either kind, and the flag decides whether that separator
    // stays. For "/file" this leaves either nothing or "/".
    const struct {
        const char* path;
        bool keep;
        const char* expected;
    } cases[] = {{"file.txt", false, ""},
                 {"file.txt", true, ""},
                 {"a/b/c.txt", false, "a/b"},
                 {"a/b/c.txt", true, "a/b/"},
                 {"a\\b/c\\d.txt", false, "a\\b/c"},
                 {"/file", false, ""},
                 {"/file", true, "/"},
                 {"dir/", false, "dir"},
                 {"", true, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(Take(Path_GetDirectory(c.path, c.keep)), c.expected) << c.path;
    // A null path still answers an allocated empty text, which the caller must release.
    EXPECT_EQ(Take(Path_GetDirectory(nullptr, true)), "");
}

TEST(TextUtil, WideToNarrowKeepsTheLowByteOfEachUnit) {
    EXPECT_EQ(Take(Text_WideToNarrow(u"abc")), "abc");
    // U+0141 keeps only 0x41, which is 'A', so the conversion loses information outside Latin-1.
    EXPECT_EQ(Take(Text_WideToNarrow(u"\u00e9\u0141x")), "\xe9\x41x");
    EXPECT_EQ(Take(Text_WideToNarrow(u"")), "");
    EXPECT_EQ(Text_WideToNarrow(nullptr), nullptr);
}

TEST(TextUtil, GetEnvCopiesTheValueOrAnswersNull) {
    ASSERT_EQ(setenv("HC_TEXT_UTIL_TEST", "v\xc3\xa4lue", 1), 0);
    EXPECT_EQ(Take(Platform_GetEnvUTF8("HC_TEXT_UTIL_TEST")), "v\xc3\xa4lue");
    // A variable set to nothing gives an empty text, unlike an unset one, which gives null.
    ASSERT_EQ(setenv("HC_TEXT_UTIL_TEST", "", 1), 0);
    EXPECT_EQ(Take(Platform_GetEnvUTF8("HC_TEXT_UTIL_TEST")), "");
    unsetenv("HC_TEXT_UTIL_TEST");
    EXPECT_EQ(Platform_GetEnvUTF8("HC_TEXT_UTIL_TEST"), nullptr);
    EXPECT_EQ(Platform_GetEnvUTF8(nullptr), nullptr);
}

TEST(TextBuffer, GrowsByHalfOrToFitAndKeepsTheContents) {
    TextBuffer buffer;
    ASSERT_TRUE(TextBuffer_Grow(&buffer, 10));
    EXPECT_EQ(buffer.capacity, 15u);
    std::memcpy(buffer.text, "0123456789", 10);
    buffer.length = 10;

    // The second argument is the room wanted beyond length. The new capacity is one and a half
    // times the larger of the old capacity and the total needed. Here 10 + 4 would fit in 15, yet
    // the buffer grows to 22; next, 10 + 100 gives 165.
    ASSERT_TRUE(TextBuffer_Grow(&buffer, 4));
    EXPECT_EQ(buffer.capacity, 22u);
    EXPECT_EQ(std::memcmp(buffer.text, "0123456789", 10), 0);

    ASSERT_TRUE(TextBuffer_Grow(&buffer, 100));
    EXPECT_EQ(buffer.capacity, 165u);
    EXPECT_EQ(std::memcmp(buffer.text, "0123456789", 10), 0);

    char* before = buffer.text;
    // Adding the length of 10 would pass SIZE_MAX, so the call fails and leaves text and capacity
    // as they were.
    EXPECT_FALSE(TextBuffer_Grow(&buffer, SIZE_MAX - 5));
    EXPECT_EQ(buffer.text, before);
    EXPECT_EQ(buffer.capacity, 165u);
    std::free(buffer.text);
}

} // namespace
