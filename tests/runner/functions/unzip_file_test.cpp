// Extracting zip archives made here with libzip.
#include "runner/functions/unzip_file.h"

#include "base/console/console.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

class UnzipTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test programs that run at the same time apart, and the remove_all
        // below clears what an earlier process with the same id may have left.
        m_root = fs::temp_directory_path() / ("unzip_" + std::to_string(getpid()));
        fs::remove_all(m_root);
        // With the target two levels below m_root, a name that climbs out by one level, such as
        // ../evil, would still land under m_root, where the refusal test looks for it.
        fs::create_directories(m_root / "save" / "target");
    }
    void TearDown() override { fs::remove_all(m_root); }

    // An archive of (name, contents) entries; an entry added under exactly its name.
    std::string Archive(const std::vector<std::pair<std::string, std::string>>& entries) {
        const std::string path = (m_root / "archive.zip").string();
        int error = 0;
        zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        EXPECT_NE(zip, nullptr);
        for (const auto& [name, contents] : entries) {
            // The last argument 0 leaves the buffer with the caller. libzip does not copy it
            // either, so the strings in entries have to live until zip_close has read them.
            zip_source_t* source = zip_source_buffer(zip, contents.data(), contents.size(), 0);
            EXPECT_GE(zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_RAW), 0) << name;
        }
        // zip_close writes the archive to disk. Before it the entries are only queued, so a bad
        // source may show up here first.
        EXPECT_EQ(zip_close(zip), 0);
        return path;
    }

    // A file that cannot be opened reads as an empty string, just like an empty file, so a test
    // for absence needs fs::exists instead.
    static std::string Read(const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    fs::path m_root;
};

} // namespace

TEST_F(UnzipTest, EntriesLandInTheFolderWithTheirFolders) {
    const std::string big(300000, 'x'); // several pieces
    const std::string archive = Archive({{"a.txt", "alpha"}, {"levels/one/b.bin", big}, {"empty.txt", ""}});
    const std::string folder = (m_root / "save" / "target").string();
    char names[3][64] = {};
    // The answer counts all three entries although only two name slots are offered. The slots lie
    // one after another from &names[0][0], 64 bytes apart.
    EXPECT_EQ(Command_UnzipFile(archive.c_str(), folder.c_str(), 2, sizeof names[0], &names[0][0]), 3);
    EXPECT_EQ(Read(m_root / "save" / "target" / "a.txt"), "alpha");
    EXPECT_EQ(Read(m_root / "save" / "target" / "levels" / "one" / "b.bin"), big);
    EXPECT_FALSE(fs::exists(m_root / "save" / "target" / "empty.txt")); // counted, no file
    EXPECT_EQ(std::string(names[0]), folder + "/a.txt");
    // A slot holds 63 characters and the terminator. With /tmp and a seven-digit process id this
    // path takes 47.
    EXPECT_EQ(std::string(names[1]), folder + "/levels/one/b.bin");
    EXPECT_EQ(std::string(names[2]), ""); // beyond the slots

    // Slots cut their names short.
    char small[2][8] = {};
    EXPECT_GT(Command_UnzipFile(archive.c_str(), folder.c_str(), 2, sizeof small[0], &small[0][0]), 0);
    // Eight bytes keep seven characters and the terminator, so a folder under /tmp/unzip_ comes
    // back as /tmp/un.
    EXPECT_EQ(std::string(small[0]), folder.substr(0, 7));
}

// Names that would leave the folder are refused; nothing is written outside it.
TEST_F(UnzipTest, NamesThatLeaveTheFolderAreRefused) {
    // Five names leave the folder in different ways: by a leading or an inner climb, a root, a
    // drive prefix and a backslash. The last has two dots inside an ordinary name and has to pass.
    const std::string archive = Archive({{"../evil", "1"},
                                         {"sub/../../evil2", "2"},
                                         {"/tmp/evil3", "3"},
                                         {"C:evil4", "4"},
                                         {"..\\evil5", "5"},
                                         {"good..name", "6"}});
    const std::string folder = (m_root / "save" / "target").string();
    DebugConsole().SetAvailable(true);
    testing::internal::CaptureStdout();
    // The answer counts refused entries too, so it cannot show a refusal; the message and the
    // files on disk do.
    EXPECT_EQ(Command_UnzipFile(archive.c_str(), folder.c_str(), 0, 0, nullptr), 6);
    const std::string output = testing::internal::GetCapturedStdout();
    DebugConsole().SetAvailable(false);
    EXPECT_NE(output.find("UNZIP: refused entry ../evil\n"), std::string::npos) << output;
    std::vector<std::string> written;
    // The walk starts at m_root, not at the target, so that files written above the target are
    // found as well.
    for (const auto& entry : fs::recursive_directory_iterator(m_root))
        if (entry.is_regular_file() && entry.path().filename() != "archive.zip")
            written.push_back(fs::relative(entry.path(), m_root).string());
    EXPECT_EQ(written, std::vector<std::string>{"save/target/good..name"});
    EXPECT_FALSE(fs::exists("/tmp/evil3"));
}

TEST_F(UnzipTest, AnArchiveThatCannotBeOpenedGivesZero) {
    DebugConsole().SetAvailable(true);
    testing::internal::CaptureStdout();
    const std::string missing = (m_root / "missing.zip").string();
    EXPECT_EQ(Command_UnzipFile(missing.c_str(), m_root.c_str(), 0, 0, nullptr), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unable to open " + missing + " for decompression\n");
    DebugConsole().SetAvailable(false);
}

// The archive's bytes together are bounded as well as each entry's ratio: the entry that passes the
// total is dropped whole and the answer is 0, the entries before it stay.
TEST_F(UnzipTest, TheTotalLimitStopsTheArchive) {
    std::string noise(40000, ' ');
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>((i * 2654435761u) >> 13); // compresses poorly, so no ratio bound
    const std::string archive = Archive({{"one", noise}, {"two", noise}, {"three", noise}});
    const std::string folder = (m_root / "save" / "target").string();
    // The first number is the total for the archive. Two entries of 40000 bytes make 80000 and
    // fit; the third would make 120000.
    const UnzipLimits limits{100000, 1000, 1u << 20};
    DebugConsole().SetAvailable(true);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Command_UnzipFileWithin(archive.c_str(), folder.c_str(), 0, 0, nullptr, limits), 0);
    const std::string output = testing::internal::GetCapturedStdout();
    DebugConsole().SetAvailable(false);
    // The limit in the message is what the earlier entries left over: 100000 - 80000 = 20000.
    EXPECT_NE(output.find("UNZIP: three extracts past the limit of 20000 bytes"), std::string::npos) << output;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(m_root / "save" / "target"))
        left.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(Read(m_root / "save" / "target" / "two"), noise);
}
