/*
 * Exercises the file handles directly, without the built-ins: how they open, read, write, seek and
 * close. The tests put files into the game's folder or the save area, work on them through a
 * handle, and look at the disk again after the close, because that is when written data is saved.
 * Reads of numbers and positions use a handle over memory instead. The last two tests use sparse
 * files of 2 and 4 GiB to show that a refused open leaves the file as it was.
 */
#include "io/file/load_save_file.h"

#include "io/buffer/buffer.h"
#include "base/memory/memory_manager_control.h"
#include "storage/ini_file.h"
#include "support/save_area_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

namespace {

class LoadSaveFileTest : public SaveAreaWorld {
  protected:
    // Gives the full path in the save area. Tests that pass a bare name instead rely on the
    // lookup, which tries the game's folder first.
    std::string SavePath(const char* name) const { return (Prefix() / name).string(); }

    // Opens, lets body work on the handle, closes.
    template <typename F> void With(const std::string& path, const char* mode, F&& body) {
        LoadSaveFile* file = LoadSave_fopen(path.c_str(), mode);
        // A failed assertion returns from With only: the body is skipped and the calling test goes
        // on.
        ASSERT_NE(file, nullptr) << path << " " << mode;
        body(file);
        EXPECT_TRUE(LoadSave_fclose(file));
    }
};

} // namespace

TEST_F(LoadSaveFileTest, TextModeSkipsAByteOrderMarkAndBinaryModeKeepsIt) {
    Write(Game() / "bom.txt", "\xEF\xBB\xBFhi");
    With("bom.txt", "rt", [](LoadSaveFile* file) { EXPECT_EQ(LoadSave_fgetc(file), 'h'); });
    // Bytes come back unsigned, so the first byte of the mark reads as 0xEF and not as a negative
    // number.
    With("bom.txt", "rb", [](LoadSaveFile* file) { EXPECT_EQ(LoadSave_fgetc(file), 0xEF); });
    Write(Game() / "mark.txt", "\xEF\xBB\xBF");
    With("mark.txt", "rt", [](LoadSaveFile* file) { EXPECT_TRUE(LoadSave_feof(file)) << "a mark alone"; });
    EXPECT_EQ(LoadSave_fopen("missing.txt", "r"), nullptr);
}

TEST_F(LoadSaveFileTest, WrittenTextGetsCarriageReturnsBeforeLoneLineFeeds) {
    With(SavePath("lines.txt"), "w", [](LoadSaveFile* file) {
        // The result counts the bytes written, including added carriage returns: three characters
        // give 4. The next text already has its "\r\n" and stays at 4.
        EXPECT_EQ(LoadSave_fputs(file, "a\nb"), 4);
        EXPECT_EQ(LoadSave_fputs(file, "c\r\nd"), 4);
        EXPECT_EQ(LoadSave_fputs(file, "\n"), 2);
        EXPECT_EQ(LoadSave_fputs(file, ""), 0);
    });
    EXPECT_EQ(Read(Prefix() / "lines.txt"), "a\r\nbc\r\nd\r\n");
}

TEST_F(LoadSaveFileTest, WhatIsSavedAtCloseDependsOnTheModeAndOnWhatWasWritten) {
    const std::string ten = SavePath("ten.bin");
    Write(ten, "0123456789");
    // Appending starts at the end of the loaded ten bytes, so 13 are saved.
    With(ten, "a", [](LoadSaveFile* file) { LoadSave_fwrite("abc", 1, 3, file); });
    EXPECT_EQ(Read(ten), "0123456789abc");

    Write(ten, "0123456789");
    // Writing starts at position 0 and reaches 2, so the other eight old bytes are dropped at
    // close.
    With(ten, "r+", [](LoadSaveFile* file) { LoadSave_fwrite("xy", 1, 2, file); });
    EXPECT_EQ(Read(ten), "xy") << "saved up to the furthest byte written";

    Write(ten, "0123456789");
    With(ten, "r+", [](LoadSaveFile* file) {
        char out[10];
        EXPECT_EQ(LoadSave_fread(out, 1, 10, file), 10);
    });
    EXPECT_EQ(Read(ten), "0123456789") << "a loaded handle only read is not saved";

    // Nothing is written here either, yet the close saves an empty file, unlike the loaded handle
    // above.
    With(ten, "w", [](LoadSaveFile*) {});
    EXPECT_EQ(Read(ten), "") << "w starts empty";

    Write(Game() / "both.txt", "game");
    Write(Prefix() / "both.txt", "save");
    With("both.txt", "r",
         [](LoadSaveFile* file) { EXPECT_EQ(LoadSave_fgetc(file), 'g') << "the game's folder first"; });
}

TEST_F(LoadSaveFileTest, CharacterNumberAndLineEndReads) {
    LoadSaveFile* file = LoadSave_OpenFromMemory("  12.5e1x\r\n+3 inf", 17);
    double value = 0;
    // Leading blanks are skipped but not counted: "12.5e1" is 6 characters. The position is then
    // 8, at the 'x'.
    EXPECT_EQ(LoadSave_freadReal(file, &value), 6);
    EXPECT_EQ(value, 125);
    EXPECT_EQ(LoadSave_fgetc(file), 'x');
    EXPECT_TRUE(LoadSave_feoln(file));
    // The line end before "+3" is skipped like a blank, and the sign counts as part of the number.
    EXPECT_EQ(LoadSave_freadReal(file, &value), 2);
    EXPECT_EQ(value, 3);
    EXPECT_EQ(LoadSave_freadReal(file, &value), 3);
    EXPECT_EQ(value, INFINITY);
    EXPECT_TRUE(LoadSave_feof(file));
    EXPECT_EQ(LoadSave_freadReal(file, &value), 0);
    EXPECT_EQ(value, 0);
    // A real byte 0xFF would read the same, so only LoadSave_feof tells the end apart. The read
    // still moves the position, from 17 to 18.
    EXPECT_EQ(LoadSave_fgetc(file), 0xFF);
    EXPECT_EQ(LoadSave_ftell(file), 18) << "one past the size";
    EXPECT_TRUE(LoadSave_feof(file));
    EXPECT_TRUE(LoadSave_feoln(file));
    EXPECT_EQ(LoadSave_fseek(file, 1, 7), 18) << "an unknown origin stays";
    // Origin 2 counts back from the end, 17 - 3 = 14, where the C library's fseek would add the
    // offset. The result is the new position, not 0.
    EXPECT_EQ(LoadSave_fseek(file, 3, 2), 14);
    EXPECT_TRUE(LoadSave_fclose(file));

    LoadSaveFile* words = LoadSave_OpenFromMemory("x 1", 3);
    // Only blanks are skipped in search of a number, so the 1 further on is not found and the
    // position stays at 0.
    EXPECT_EQ(LoadSave_freadReal(words, &value), 0) << "no number starts at x";
    EXPECT_EQ(LoadSave_ftell(words), 0);
    EXPECT_TRUE(LoadSave_fclose(words));
}

// A file too big for a handle (a sparse one past 4 GiB here) is not opened in any mode: a writing handle
// would start empty, and its close would cut the file down to what was written.
TEST_F(LoadSaveFileTest, AFileTooBigForAHandleIsNotOpened) {
    const std::string big = SavePath("big.bin");
    // Cut to 32 bits this size would be 16, and the file would pass for a tiny one. The shift is
    // done in uintmax_t because it would overflow an int.
    const uintmax_t size = (uintmax_t{4} << 30) + 16;
    Write(big, "head");
    std::filesystem::resize_file(big, size);
    for (const char* mode : {"a", "r+", "rw", "r"}) {
        LoadSaveFile* file = LoadSave_fopen(big.c_str(), mode);
        EXPECT_EQ(file, nullptr) << mode;
        // The handle is null here, and closing null answers true.
        EXPECT_TRUE(LoadSave_fclose(file));
    }
    EXPECT_EQ(std::filesystem::file_size(big), size);
}

// Nor is one between 2 and 4 GiB, refused for its size before a block is asked for it: not as memory
// running out, which the game reports as a script error. An ini file of that size is refused the same way.
TEST_F(LoadSaveFileTest, AFileTooBigForAHandleIsRefusedForItsSizeAndNotAsMemoryRunningOut) {
    const std::string big = SavePath("big.ini");
    // This is 2147483664, just past the largest int32_t but still within 32 unsigned bits.
    const uintmax_t size = (uintmax_t{2} << 30) + 16;
    Write(big, "[a]\nb=1\n");
    std::filesystem::resize_file(big, size);
    // Static so that the handler below can count without capturing anything. It is set to 0
    // separately because a static keeps its value if the test runs again in the same process.
    static int s_reports = 0;
    s_reports = 0;
    MemoryManager_SetOutOfMemoryHandler([](const char*, int) { ++s_reports; });
    for (const char* mode : {"r", "a"}) {
        LoadSaveFile* file = LoadSave_fopen(big.c_str(), mode);
        EXPECT_EQ(file, nullptr) << mode;
        EXPECT_TRUE(LoadSave_fclose(file));
    }
    // Built while the counting handler is still set, so a failed allocation in it would be counted
    // too.
    IniFile ini(big.c_str());
    MemoryManager_SetOutOfMemoryHandler(nullptr);
    // The file does begin with this section and key, so finding nothing shows that it was not
    // loaded.
    EXPECT_EQ(ini.FindKey("a", "b"), nullptr);
    EXPECT_EQ(s_reports, 0);
    EXPECT_EQ(std::filesystem::file_size(big), size);
}
