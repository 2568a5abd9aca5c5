/*
 * Writes extension chunks with CDataWinWriter, loads them through Extension_LoadPackages and
 * checks the resulting tree of packages, files, functions and options. One test builds the chunk
 * by hand to give many list slots the same target; the others describe packages in info structures
 * and let DataWin_WriteExtensions lay them out. The loaded packages live in one global table,
 * which has to be freed before the next load. The last test repeats the load under refused memory
 * and accepts a complete table or an empty one.
 */
#include "base/data/data_image.h"
#include "datawin/extension_chunk.h"
#include "datawin/image.h"
#include "datawin/writer.h"
#include "script/extensions/extension_package.h"
#include "support/heap_countdown.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Freeing here clears the global table even when a test stops early at a failed ASSERT.
class ExtensionChunk : public ::testing::Test {
  protected:
    void TearDown() override { Extension_FreePackages(); }
};

// A file whose function list names one small record many times: each slot makes a whole function
// record, which the load's budget pays for, so a list far longer than the file could fill is refused.
TEST_F(ExtensionChunk, ListSlotsAreChargedTheRecordsTheyMake) {
    // One slot is the control: the same chunk loads when the function list is honest, so the
    // refusal at 10000 comes from the length of the list.
    for (const uint32_t slots : {1u, 10000u}) {
        CDataWinWriter w;
        w.BeginChunk("EXTN");
        // The loader is given the offset of the chunk's body, so the position is taken after the
        // chunk header has been written.
        const uint32_t body = w.Pos();
        CDataWinWriter::List packages = w.BeginList(1);
        w.EntryHere(packages);
        w.String("owner");
        w.String("package");
        w.String(nullptr);
        // The package record ends with the offsets of its file list and its option list. Both are
        // reserved now and filled in when the lists are written.
        const uint32_t fileList = w.Slot();
        const uint32_t optionList = w.Slot();
        w.PatchHere(fileList);
        CDataWinWriter::List files = w.BeginList(1);
        w.EntryHere(files);
        w.String("lib.so");
        w.String(nullptr);
        w.String(nullptr);
        w.I32(1);
        // This is the length of the function list, and as many slots must follow it.
        w.U32(slots);
        std::vector<uint32_t> functionSlots;
        for (uint32_t i = 0; i < slots; ++i)
            functionSlots.push_back(w.Slot());
        // The slots are all patched to the same position, so the single function record below
        // serves the whole list. 10000 slots add 40000 bytes to the file yet ask for 10000
        // function records in memory.
        for (const uint32_t slot : functionSlots)
            w.PatchHere(slot);
        // The record holds the name, the id, the calling convention, the return kind, the external
        // name and an argument count of 0.
        w.String("fn");
        w.I32(0);
        w.I32(0);
        w.I32(0);
        w.String("fn");
        w.U32(0);
        w.PatchHere(optionList);
        w.U32(0);
        w.EndChunk();
        const std::unique_ptr<CDataImage> image = DataWin_ToImage(w.Finish());
        // The image is passed as third argument so that a refusal is marked on it: Failed must be
        // set exactly when the load returns false.
        EXPECT_EQ(Extension_LoadPackages(image->View(), body, image.get()), slots == 1) << slots;
        EXPECT_EQ(image->Failed(), slots != 1) << slots;
    }
}

TEST_F(ExtensionChunk, PackagesFilesFunctionsAndOptionsComeBackAsWritten) {
    std::vector<int32_t> manyKinds(18, 2);
    // Index 15 is the last kind that is stored and index 16 the first that is dropped. Both differ
    // from the surrounding 2, so a list cut one place too early would show.
    manyKinds[15] = 1;
    manyKinds[16] = 1; // past the stored sixteen

    ExtensionFileInfo library;
    library.fileName = "store.dll";
    library.kind = 1;
    library.functions = {{"store_buy", 4, 12, 1, "StoreBuy", {1, 2, 1}},
                         {"store_many", 9, 0, 2, "StoreMany", manyKinds}};
    ExtensionFileInfo emptyFile;
    // An entry that is not present is written as an empty slot. It still takes its place in the
    // list, so the script file after it stays at index 2.
    emptyFile.present = false;
    ExtensionFileInfo script;
    script.fileName = "store.kvl";
    script.kind = 2;
    script.initFunction = "store_init";
    script.finalFunction = "store_final";

    ExtensionOptionInfo emptyOption;
    emptyOption.present = false;
    ExtensionPackageInfo store;
    store.owner = "Studio";
    store.name = "Store";
    store.thirdText = "notes";
    store.files = {library, emptyFile, script};
    // The option values are plain text to the loader and must come back character for character.
    store.options = {{true, "Currency", "R0JQ", 2}, emptyOption, {true, "Sandbox", "VHJ1ZQ==", 0}};
    ExtensionPackageInfo emptyPackage;
    emptyPackage.present = false;
    ExtensionPackageInfo core;
    core.owner = "ZorlikGames";
    core.name = "Core";

    CDataWinWriter w;
    // The chunk's name and length take 8 bytes, so the body starts that far behind the current
    // position.
    const uint32_t body = w.Pos() + 8;
    DataWin_WriteExtensions(w, {store, emptyPackage, core});
    const std::vector<uint8_t> bytes = w.Finish();
    ASSERT_TRUE(Extension_LoadPackages(DataImage{bytes.data(), bytes.size()}, body));

    ASSERT_EQ(Extension_PackageCount(), 3);
    // An empty package slot counts towards the 3 but reads null, whereas empty file and option
    // slots below give default objects.
    EXPECT_EQ(Extension_GetPackage(1), nullptr);
    const CExtensionPackage* first = Extension_GetPackage(0);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->owner, "Studio");
    EXPECT_STREQ(first->name, "Store");
    EXPECT_STREQ(first->thirdText, "notes");

    ASSERT_EQ(first->fileCount, 3);
    const CExtensionFile* dll = first->files[0];
    EXPECT_STREQ(dll->fileName, "store.dll");
    EXPECT_EQ(dll->kind, 1);
    // A name left out of the info comes back as null, not as an empty string.
    EXPECT_EQ(dll->initFunctionName, nullptr);
    EXPECT_EQ(dll->finalFunctionName, nullptr);
    ASSERT_EQ(dll->functionCount, 2);
    const CExtensionFunction* buy = dll->functions[0];
    EXPECT_STREQ(buy->name, "store_buy");
    EXPECT_STREQ(buy->externalName, "StoreBuy");
    EXPECT_EQ(buy->id, 4);
    EXPECT_EQ(buy->callingConvention, 12);
    EXPECT_EQ(buy->returnKind, 1);
    EXPECT_EQ(buy->argumentCount, 3);
    // The function has three arguments, and the fourth, unused kind reads 2.
    EXPECT_EQ(std::vector<int32_t>(buy->argumentKinds, buy->argumentKinds + 4),
              (std::vector<int32_t>{1, 2, 1, 2}));
    const CExtensionFunction* many = dll->functions[1];
    EXPECT_STREQ(many->name, "store_many");
    EXPECT_EQ(many->id, 9);
    // The count keeps the full 18 although just 16 kinds are stored, so code that walks the kinds
    // must stop at 16.
    EXPECT_EQ(many->argumentCount, 18);
    EXPECT_EQ(std::vector<int32_t>(many->argumentKinds, many->argumentKinds + 16),
              std::vector<int32_t>(manyKinds.begin(), manyKinds.begin() + 16));

    EXPECT_EQ(first->files[1]->fileName, nullptr) << "an empty slot keeps a default file";
    EXPECT_EQ(first->files[1]->functionCount, 0);
    const CExtensionFile* kvl = first->files[2];
    EXPECT_STREQ(kvl->fileName, "store.kvl");
    EXPECT_EQ(kvl->kind, 2);
    EXPECT_STREQ(kvl->initFunctionName, "store_init");
    EXPECT_STREQ(kvl->finalFunctionName, "store_final");
    EXPECT_EQ(kvl->functionCount, 0);

    ASSERT_EQ(first->optionCount, 3);
    EXPECT_STREQ(first->options[0]->name, "Currency");
    EXPECT_STREQ(first->options[0]->value, "R0JQ");
    EXPECT_EQ(first->options[0]->type, 2);
    EXPECT_EQ(first->options[1]->name, nullptr) << "an empty slot keeps a default option";
    EXPECT_STREQ(first->options[2]->name, "Sandbox");
    EXPECT_STREQ(first->options[2]->value, "VHJ1ZQ==");
    EXPECT_EQ(first->options[2]->type, 0);

    const CExtensionPackage* last = Extension_GetPackage(2);
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last->owner, "ZorlikGames");
    EXPECT_STREQ(last->name, "Core");
    EXPECT_EQ(last->thirdText, nullptr);
    EXPECT_EQ(last->fileCount, 0);
    EXPECT_EQ(last->optionCount, 0);

    // The lookup goes by function name across the packages and gives the id from the file, not a
    // position in a list.
    EXPECT_EQ(Extension_FindFunctionId("store_many"), 9);
}

} // namespace

// The chunk read with the heap refused at each request, muted and raising: the read fails (std::bad_alloc
// or the out-of-memory error) with the table empty and nothing kept, or reads every package, file,
// function and text; never a table missing the functions the game calls by name.
TEST_F(ExtensionChunk, ARefusedReadFailsWithTheTableEmpty) {
    ExtensionFileInfo library;
    library.fileName = "store.dll";
    library.kind = 1;
    // Two functions are needed here: the second one shows whether a refusal late in the list cut
    // it short.
    library.functions = {{"store_buy", 4, 12, 1, "StoreBuy", {1}}, {"store_sell", 5, 12, 1, "StoreSell", {1}}};
    ExtensionPackageInfo store;
    store.owner = "Studio";
    store.name = "Store";
    store.files = {library};
    store.options = {{true, "Currency", "R0JQ", 2}};
    CDataWinWriter w;
    const uint32_t body = w.Pos() + 8;
    DataWin_WriteExtensions(w, {store});
    const std::vector<uint8_t> bytes = w.Finish();
    // A refused request is answered once with null and once with a raised error, so both ways out
    // of the loader are covered.
    for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError})
        heapcountdown::EachRefusal(
            [&] { EXPECT_TRUE(Extension_LoadPackages(DataImage{bytes.data(), bytes.size()}, body)); },
            [](const heapcountdown::Run& run) {
                // A run that did not complete must leave no package behind, not even one that was
                // fully read before the refusal.
                if (run.ending != heapcountdown::Ending::Completed) {
                    EXPECT_EQ(Extension_PackageCount(), 0) << "refused from " << run.allowed;
                    return;
                }
                ASSERT_EQ(Extension_PackageCount(), 1) << "refused from " << run.allowed;
                const CExtensionPackage* package = Extension_GetPackage(0);
                ASSERT_EQ(package->fileCount, 1);
                ASSERT_EQ(package->optionCount, 1);
                EXPECT_STREQ(package->options[0]->value, "R0JQ");
                const CExtensionFile* file = package->files[0];
                // Checking the count and then the texts of the last function catches both a
                // shortened list and a record without its names.
                ASSERT_EQ(file->functionCount, 2) << "refused from " << run.allowed;
                EXPECT_STREQ(file->functions[1]->name, "store_sell");
                EXPECT_STREQ(file->functions[1]->externalName, "StoreSell");
                // A completed run leaves its packages loaded, so they are freed here and the next
                // run starts from an empty table.
                Extension_FreePackages();
            },
            answer);
}
