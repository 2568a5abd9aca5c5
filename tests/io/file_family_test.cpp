/*
 * Drives the file, CSV, zip and parameter built-ins by name through the built-in table, as a
 * script would, on files in a save area. The fixture fills the table and links it to a fixed
 * argument list and the unzip command; the tests then check answers, written files, console text
 * or the table itself. The link, the built-in table and the data-structure tables are global, so
 * teardown clears them. The CSV row splitter is tested on its own at the end, without the fixture.
 */
#include "io/builtins/file_family.h"

#include "builtins/ds/ds_grid.h"
#include "builtins/ds/ds_tables.h"
#include "io/csv_row.h"
#include "runner/functions/unzip_file.h"
#include "runtime/registries/code_function.h"
#include "runtime/semantics/value_text.h"
#include "support/builtin_by_name.h"
#include "support/console_capture.h"
#include "support/save_area_world.h"
#include "support/script_error.h"
#include "support/test_values.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::vector<std::string>>;

const std::vector<std::string> kArguments = {"hornclash", "-game", "my game.win"};

class FileFamily : public SaveAreaWorld {
  protected:
    void SetUp() override {
        SaveAreaWorld::SetUp();
        Function_File_Init();
        // The second callback indexes the list with no range check, so the built-in has to reject
        // an index such as -1 or 3 before it asks the link.
        FileFamily_SetLink({[] { return static_cast<int32_t>(kArguments.size()); },
                            [](int32_t index) { return kArguments[static_cast<size_t>(index)].c_str(); },
                            Command_UnzipFile});
    }
    // An empty link is set first, so these callbacks do not outlast the test. DS_FreeAll also
    // releases grids a test leaves in the table, such as the one loaded from bundled.csv.
    void TearDown() override {
        FileFamily_SetLink({});
        Function_FreeTable();
        DS_FreeAll();
        SaveAreaWorld::TearDown();
    }

    // The Held stays in m_texts until the fixture goes, because the RValue is handed back by value
    // and must stay usable until the built-in that receives it is done.
    RValue Text(const std::string& text) {
        m_texts.push_back(testvalues::Held::Text(text.c_str()));
        return *m_texts.back().get();
    }

    // The grid of load_csv on a save-area file of those bytes, as texts (numbers print as numbers).
    Rows LoadCsv(const std::string& bytes) {
        Write(Prefix() / "table.csv", bytes);
        const int32_t id = static_cast<int32_t>(CallBuiltinNumber("load_csv", {Text("table.csv")}));
        Rows rows;
        const CDS_Grid* grid = DS_GridTable.Get(id);
        if (grid == nullptr) return rows;
        for (int32_t y = 0; y < grid->height; ++y) {
            rows.emplace_back();
            for (int32_t x = 0; x < grid->width; ++x) {
                const RValue* cell = grid->Cell(x, y);
                // Strings get single quotes and numbers do not, so a text field '0' can be told
                // from the number 0 that fills up a short row.
                rows.back().push_back(RValue_GetKind(cell) == RVK_STRING ? "'" + RValue_ToStdString(cell) + "'"
                                                                         : RValue_ToStdString(cell));
            }
        }
        delete DS_GridTable.Take(id);
        return rows;
    }

    std::string Archive(const std::vector<std::pair<std::string, std::string>>& entries) {
        const std::string path = (Prefix() / "pack.zip").string();
        std::filesystem::create_directories(Prefix());
        int error = 0;
        zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        for (const auto& [name, contents] : entries) {
            // The last argument 0 leaves the bytes with the caller. libzip reads them only in
            // zip_close, so entries has to outlive that call, as it does here.
            zip_source_t* source = zip_source_buffer(zip, contents.data(), contents.size(), 0);
            EXPECT_GE(zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_RAW), 0) << name;
        }
        EXPECT_EQ(zip_close(zip), 0);
        return path;
    }

  private:
    std::vector<testvalues::Held> m_texts;
};

// The first row sets the grid's width. With long and short rows the width is 2, so 1,2,3,4 is cut
// to 1,2 and the lone z is followed by the number 0. A trailing comma counts as one more field, so
// a,b, makes the grid three wide.
TEST_F(FileFamily, CsvTable) {
    struct Case {
        const char* name;
        std::string bytes;
        Rows rows;
    };
    // The zero-byte case passes its length of 12, since a string built from the bare literal would
    // stop at the zero and lose the bytes the loader has to ignore.
    const std::vector<Case> cases = {
        {"CR LF", "a,b,c\r\n1,2,3\r\n", {{"'a'", "'b'", "'c'"}, {"'1'", "'2'", "'3'"}}},
        {"blank lines anywhere", "\n\r\nx\r\r\n\ny\n\n", {{"'x'"}, {"'y'"}}},
        {"long and short rows", "a,b\n1,2,3,4\nz\n", {{"'a'", "'b'"}, {"'1'", "'2'"}, {"'z'", "0"}}},
        {"quotes", "1,\"x\"\"y\",3\na,\"b,c\",d\n", {{"'1'", "'x\"y'", "'3'"}, {"'a'", "'b,c'", "'d'"}}},
        {"trailing comma", "a,b,\n1,2,3\n", {{"'a'", "'b'", "''"}, {"'1'", "'2'", "'3'"}}},
        {"zero byte ends the data", std::string("a,b\nc,d\0e,f\n", 12), {{"'a'", "'b'"}, {"'c'", "'d'"}}},
        {"numbers stay strings", "12,-3.5\n", {{"'12'", "'-3.5'"}}},
        {"blanks kept", " a , b \n", {{"' a '", "' b '"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(LoadCsv(c.bytes), c.rows) << c.name;
}

TEST_F(FileFamily, CsvOfNothingIsMinusOne) {
    for (const std::string& bytes : {std::string(), std::string("\0a,b\n", 5), std::string("\r\n\n")}) {
        Write(Prefix() / "empty.csv", bytes);
        EXPECT_EQ(CallBuiltinNumber("load_csv", {Text("empty.csv")}), -1);
    }
    EXPECT_EQ(CallBuiltinNumber("load_csv", {Text("missing.csv")}), -1);
    // The game's folder answers when the save area has no such file.
    Write(Game() / "bundled.csv", "g\n");
    const int32_t id = static_cast<int32_t>(CallBuiltinNumber("load_csv", {Text("bundled.csv")}));
    ASSERT_NE(DS_GridTable.Get(id), nullptr);
    EXPECT_EQ(RValue_ToStdString(DS_GridTable.Get(id)->Cell(0, 0)), "g");
}

// A grid is bounded by the file's size: a first row of 2,000 fields over 2,000 one-character lines
// (6 KB) would be 4,000,000 cells and is refused; as many fields in rows as wide as the first load.
TEST_F(FileFamily, CsvWhoseGridWouldOutgrowTheFileIsRefused) {
    const std::string wide = std::string(1999, ',') + "\n";
    std::string narrow;
    for (int i = 0; i < 2000; ++i)
        narrow += "x\n";
    Write(Prefix() / "wide.csv", wide + narrow);
    EXPECT_EQ(CallBuiltinNumber("load_csv", {Text("wide.csv")}), -1);

    std::string square;
    for (int i = 0; i < 100; ++i)
        square += std::string(99, ',') + "\n";
    // A line is 99 commas and a line end, 100 bytes for 100 fields, so the file's 10,000 bytes
    // match its 10,000 cells and the load has to pass.
    const Rows rows = LoadCsv(square);
    ASSERT_EQ(rows.size(), 100u);
    EXPECT_EQ(rows[99].size(), 100u);
}

TEST_F(FileFamily, CsvOfANumberIsAnError) {
    EXPECT_EQ(testvalues::ErrorOf([] { CallBuiltin("load_csv", {testvalues::Real(3)}); }),
              "load_csv - parameter should be a filename");
}

TEST_F(FileFamily, UnzipWritesNothingOutsideTheDestination) {
    // From the folder out, both ../x and a/../../y lead to x and y in the save folder itself: the
    // second enters a, then climbs two levels.
    Archive({{"../x", "escape"}, {"/abs", "absolute"}, {"a/../../y", "up"}, {"in/ok.txt", "kept"}, {"empty", ""}});
    std::string printed;
    double count = 0;
    printed = DebugConsoleOutput([&] { count = CallBuiltinNumber("zip_unzip", {Text("pack.zip"), Text("out")}); });
    // The count covers the refused entries and the one without bytes too, so 5 does not mean that
    // five files were written.
    EXPECT_EQ(count, 5);
    EXPECT_EQ(Read(Prefix() / "out" / "in" / "ok.txt"), "kept");
    EXPECT_FALSE(std::filesystem::exists(Prefix() / "x"));
    EXPECT_FALSE(std::filesystem::exists(Prefix() / "y"));
    EXPECT_FALSE(std::filesystem::exists("/abs"));
    EXPECT_FALSE(std::filesystem::exists(Prefix() / "out" / "empty"));
    EXPECT_NE(printed.find("UNZIP: refused entry ../x"), std::string::npos) << printed;
    EXPECT_NE(printed.find("UNZIP: refused entry /abs"), std::string::npos) << printed;
}

TEST_F(FileFamily, UnzipOfNoArchiveOrARefusedFolderIsZero) {
    EXPECT_EQ(CallBuiltinNumber("zip_unzip", {Text("none.zip"), Text("out")}), 0);
    Archive({{"a.txt", "a"}});
    DebugConsoleOutput([&] { EXPECT_EQ(CallBuiltinNumber("zip_unzip", {Text("pack.zip"), Text("/etc/hc_unzip")}), 0); });
    EXPECT_FALSE(std::filesystem::exists("/etc/hc_unzip"));
    EXPECT_FALSE(std::filesystem::exists("/a.txt"));
}

TEST_F(FileFamily, ParametersAreTheKeptTokens) {
    EXPECT_EQ(CallBuiltinNumber("parameter_count"), 3);
    std::vector<std::string> texts;
    for (double index : {-1.0, 0.0, 2.0, 3.0})
        texts.push_back(testvalues::TextOf(*CallBuiltin("parameter_string", {testvalues::Real(index)}).get()));
    EXPECT_EQ(texts, (std::vector<std::string>{"", "hornclash", "my game.win", ""}));
}

TEST_F(FileFamily, RegisteredOnceInOrder) {
    const std::vector<std::pair<const char*, int32_t>> order = {
        {"file_bin_open", 2}, {"file_bin_write_byte", 2}, {"file_text_open_from_string", 1},
        {"file_text_writeln", 1}, {"file_exists", 1}, {"file_attributes", 2}, {"filename_name", 1},
        {"filename_change_ext", 2}, {"parameter_count", 0}, {"parameter_string", 1},
        {"environment_get_variable", 1}, {"ini_open_from_string", 1}, {"ini_open", 1},
        {"ini_section_delete", 1}, {"http_post_string", 2}, {"http_get", 1}, {"http_get_file", 2},
        {"http_request", 4}, {"http_get_request_crossorigin", 0}, {"http_set_request_crossorigin", 1},
        {"json_encode", -1}, {"json_parse", 1}, {"zip_unzip", 2}, {"load_csv", 1}};
    // Ids have to rise along the list, though not by one, since it names 24 of the 64 built-ins.
    // Starting from -1 lets the first name have id 0.
    int32_t previous = -1;
    for (const auto& [name, arguments] : order) {
        const int32_t id = Function_FindBuiltin(name);
        EXPECT_GT(id, previous) << name;
        previous = id;
        // No entry in the list expects -2, so a lookup that leaves the variable untouched fails
        // the comparison, even for json_encode with its -1.
        int32_t count = -2;
        ASSERT_TRUE(Function_GetById(id, nullptr, nullptr, &count)) << name;
        EXPECT_EQ(count, arguments) << name;
    }
    EXPECT_EQ(previous, g_BuiltinFunctions.count - 1);
    EXPECT_EQ(g_BuiltinFunctions.count, 64);
}

} // namespace

TEST(CsvRow, SplitsByTheQuoteRules) {
    // A quote that is followed by neither a comma nor the row's end leaves the quoted field open.
    EXPECT_EQ(CSV_SplitRow("\"a,b\"c,d"), (std::vector<std::string>{"a,bc,d"}));
    // A doubled quote gives one quote even in a field that does not start with one, while a field
    // of just two quotes opens and closes at once.
    EXPECT_EQ(CSV_SplitRow("a\"\"b,\"\""), (std::vector<std::string>{"a\"b", ""}));
    EXPECT_EQ(CSV_SplitRow(""), (std::vector<std::string>{""}));
}
