// The data-structure text format: its bytes, its readers of older versions and of the legacy map text,
// and the refusal of texts whose counts, lengths and positions do not fit their bytes.
#include "builtins/ds/ds_grid.h"
#include "builtins/ds/ds_list.h"
#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_priority.h"
#include "builtins/ds/ds_queue.h"
#include "builtins/ds/ds_stack.h"
#include "builtins/ds/ds_text_value.h"
#include "builtins/ds/ds_value.h"
#include "runtime/semantics/js_object.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"
#include "support/ds_world.h"
#include "support/test_bytes.h"

#include <cstring>
#include <string>
#include <vector>

using testvalues::Held;
using testvalues::Real;
using testvalues::TextOf;

namespace {

// A text built byte by byte: little-endian words, doubles and strings, spelled as upper-case hex.
class TextBytes {
  public:
    // Each appending method returns the builder, so a whole text can be written as one chain.
    // U32(303) adds the bytes 2F 01 00 00, which Hex spells as 2F010000.
    TextBytes& U32(uint32_t word) {
        const auto bytes = Words({word});
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // Copies the eight bytes as they lie in memory, so 1.0 becomes 000000000000F03F on a
    // little-endian machine.
    TextBytes& Double(double number) {
        uint8_t bytes[8];
        std::memcpy(bytes, &number, 8);
        m_bytes.insert(m_bytes.end(), bytes, bytes + 8);
        return *this;
    }
    // A length word and then the bytes, with no terminator: "ab" gives 020000006162.
    TextBytes& String(const std::string& text) {
        U32(static_cast<uint32_t>(text.size()));
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        return *this;
    }
    // A complete number item as the text holds it, the kind word followed by the double.
    TextBytes& Number(double number) { return U32(RVK_NUMBER).Double(number); }
    std::string Hex() const {
        static const char digits[] = "0123456789ABCDEF";
        std::string text;
        for (uint8_t byte : m_bytes) {
            // The high half of the byte comes first, so 0x2F is written as "2F".
            text.push_back(digits[byte >> 4]);
            text.push_back(digits[byte & 15]);
        }
        return text;
    }

  private:
    std::vector<uint8_t> m_bytes;
};

// Takes over a text returned by a writer: copies it and frees the original, so a call can be used
// inside an expression. A null text gives an empty string.
std::string Written(char* text) {
    std::string copy = text != nullptr ? text : "";
    MemoryManager_Free(text);
    return copy;
}

std::vector<std::string> DsTextItems(const CDS_List& list) {
    std::vector<std::string> items;
    for (int32_t i = 0; i < list.count; ++i)
        items.push_back(TextOf(list.items[i]));
    return items;
}

class DsText : public DsWorld {};

} // namespace

TEST_F(DsText, ListAndEmptyMapAreWrittenByteForByte) {
    CDS_List list;
    const RValue one = Real(1);
    Held ab = Held::Text("ab");
    list.Add(&one);
    list.Add(ab.get());
    // In order: version 303 (2F010000), count 2, kind 0 with the double 1, then kind 1 with length
    // 2 and the bytes of "ab".
    EXPECT_EQ(Written(list.WriteString()), "2F0100000200000000000000000000000000F03F01000000020000006162");
    CDS_Map map;
    // Version 403 and a count of 0, with nothing after them.
    EXPECT_EQ(Written(map.WriteString()), "9301000000000000");

    // The versions as they start a text, one per kind.
    CDS_Stack stack;
    CDS_Queue queue;
    CDS_Priority priority;
    CDS_Grid grid(0, 0);
    // The first eight digits are the version word, low byte first: 103 for a stack, 203 for a
    // queue, 503 for a priority queue and 603 for a grid.
    EXPECT_EQ(Written(stack.WriteString()).substr(0, 8), "67000000");
    EXPECT_EQ(Written(queue.WriteString()).substr(0, 8), "CB000000");
    EXPECT_EQ(Written(priority.WriteString()).substr(0, 8), "F7010000");
    EXPECT_EQ(Written(grid.WriteString()).substr(0, 8), "5B020000");
}

TEST_F(DsText, EveryKindRoundTripsWithoutItsMarks) {
    CDS_List list;
    Held text = Held::Text("x");
    RValue row = testvalues::Make(RVK_UNDEFINED);
    const RValue elements[] = {Real(1), Real(2)};
    for (int32_t i = 0; i < 2; ++i)
        EXPECT_TRUE(RValue_ArraySetValue(&row, &elements[i], nullptr, i));
    RValue table = testvalues::Make(RVK_UNDEFINED);
    // Puts the row [1, 2] inside another array, so the list also carries a nested one.
    EXPECT_TRUE(RValue_ArraySetValue(&table, &row, nullptr, 0));
    RValue marked = Real(3);
    // The mark is set straight in the kind bits, which is enough to see whether the writer lets it
    // through.
    marked.kind |= DS_MARK_MAP;
    const RValue values[] = {Real(1.5),
                             *text,
                             testvalues::Int32(-7),
                             testvalues::Int64(int64_t{1} << 40),
                             testvalues::Bool(1),
                             testvalues::Make(RVK_UNDEFINED),
                             testvalues::Ref(9),
                             table,
                             marked};
    for (const RValue& value : values)
        list.Add(&value);
    // The list has to keep the arrays by itself from here on, since the text is written after both
    // locals are released.
    RValue_FreeAndSetUndefined(&row);
    RValue_FreeAndSetUndefined(&table);

    CDS_List copy;
    // The false selects the versioned format; true makes the reader take every value in the legacy
    // layout.
    ASSERT_TRUE(copy.ReadString(Written(list.WriteString()).c_str(), false));
    ASSERT_EQ(copy.count, 9);
    EXPECT_EQ(DsTextItems(copy), (std::vector<std::string>{"1.50", "x", "-7", "1099511627776", "1", "undefined",
                                                     "ref 9", "[ [ 1,2 ] ]", "3"}));
    const uint32_t kinds[] = {RVK_NUMBER,    RVK_STRING, RVK_INT32, RVK_INT64, RVK_BOOL,
                              RVK_UNDEFINED, RVK_REF,    RVK_ARRAY, RVK_NUMBER};
    for (int32_t i = 0; i < 9; ++i)
        EXPECT_EQ(copy.items[i].kind, kinds[i]) << i << ": marks are not written";

    // The other kinds keep their own order: a stack bottom first, a priority queue's pairs, a grid.
    CDS_Priority priority;
    const RValue low = Real(1), high = Real(9);
    // The text "x" gets priority 9 and the number 1 gets priority 1. A reader that swapped values
    // and priorities would fail the two checks below.
    priority.Add(text.get(), &high);
    priority.Add(&low, &low);
    CDS_Priority priorityCopy;
    ASSERT_TRUE(priorityCopy.ReadString(Written(priority.WriteString()).c_str(), false));
    EXPECT_EQ(TextOf(*priorityCopy.FindMax()), "x");
    EXPECT_EQ(TextOf(*priorityCopy.FindMin()), "1");

    CDS_Grid grid(2, 3);
    const RValue cell = Real(5);
    grid.StoreCell(grid.Cell(1, 2), &cell);
    // Starts at another size, so reading has to replace both the dimensions and the cells.
    CDS_Grid gridCopy(1, 1);
    ASSERT_TRUE(gridCopy.ReadString(Written(grid.WriteString()).c_str(), false));
    EXPECT_EQ(gridCopy.width, 2);
    EXPECT_EQ(gridCopy.height, 3);
    EXPECT_EQ(gridCopy.Cell(1, 2)->val, 5);
    // A cell that was never stored holds 0 and comes back as 0.
    EXPECT_EQ(gridCopy.Cell(0, 2)->val, 0);
}

TEST_F(DsText, AQueueRoundTripsItsHeadEndAndStaleSlots) {
    CDS_Queue queue;
    for (int i = 1; i <= 5; ++i) {
        const RValue value = Real(i);
        queue.Enqueue(&value);
    }
    RValue out = Real(0);
    // Two dequeues move head to 2 while end stays at 5. Slots 0 and 1 are then stale but still
    // part of the storage that gets written.
    queue.Dequeue(&out);
    queue.Dequeue(&out);
    const std::string text = Written(queue.WriteString());
    // The first 32 digits are four words: version 203, end 5, head 2 and 16 slots.
    EXPECT_EQ(text.substr(0, 32), TextBytes().U32(203).U32(5).U32(2).U32(16).Hex())
        << "version, end, head and every slot of the storage";

    CDS_Queue copy;
    ASSERT_TRUE(copy.ReadString(text.c_str(), false));
    EXPECT_EQ(copy.head, 2);
    EXPECT_EQ(copy.end, 5);
    EXPECT_EQ(copy.capacity, 16);
    // The size is end minus head, 5 - 2 = 3, so the next value out is 3 and not 1.
    EXPECT_EQ(copy.Size(), 3);
    copy.Dequeue(&out);
    EXPECT_EQ(out.val, 3);
    // A dequeue from the copy moves only its head, from 2 to 3; end and the slot count stay as
    // they were.
    EXPECT_EQ(Written(copy.WriteString()).substr(0, 32), TextBytes().U32(203).U32(5).U32(3).U32(16).Hex());
}

TEST_F(DsText, AStructIsWrittenAsItsKindAloneAndTheItemsAfterItReadBack) {
    CDS_List list;
    RValue object = testvalues::Make(RVK_UNDEFINED);
    JS_NewObject(&object);
    const RValue before = Real(1), after = Real(2);
    list.Add(&before);
    list.Add(&object);
    list.Add(&after);
    // Output printed while the struct is being written is caught here and dropped, to keep it out
    // of the test log.
    testing::internal::CaptureStdout();
    const std::string text = Written(list.WriteString());
    testing::internal::GetCapturedStdout();
    // The struct takes up its kind word and nothing more, so the kind word of the number 2 follows
    // directly. A reader expecting further bytes would lose its place there.
    EXPECT_EQ(text, TextBytes().U32(303).U32(3).Number(1).U32(RVK_OBJECT).Number(2).Hex());
    CDS_List copy;
    ASSERT_TRUE(copy.ReadString(text.c_str(), false));
    EXPECT_EQ(DsTextItems(copy), (std::vector<std::string>{"1", "undefined", "2"}));
}

TEST_F(DsText, OlderVersionsAndTheLegacyFlag) {
    // Version 302 wrote arrays as rows: one row reads back as a plain array, two as an array of rows.
    const std::string v302 = TextBytes()
                                 .U32(302)
                                 .U32(2)
                                 .U32(RVK_ARRAY)
                                 .U32(1)
                                 .U32(2)
                                 .Number(1)
                                 .Number(2)
                                 .U32(RVK_ARRAY)
                                 .U32(2)
                                 .U32(1)
                                 .Number(3)
                                 .U32(1)
                                 .Number(4)
                                 .Hex();
    CDS_List list;
    // After its kind, each array has a row count, then a length and the values for each row. The
    // first is one row of two values, the second two rows of one value each.
    ASSERT_TRUE(list.ReadString(v302.c_str(), false));
    EXPECT_EQ(DsTextItems(list), (std::vector<std::string>{"[ 1,2 ]", "[ [ 3 ],[ 4 ] ]"}));

    // Version 301: strings of length 0 have no text, other kinds keep their kind and read nothing.
    const std::string v301 = TextBytes().U32(301).U32(3).U32(RVK_STRING).U32(0).U32(RVK_BOOL).Number(8).Hex();
    // Reads into the list that still holds the two arrays; the count of 3 shows that they are
    // replaced and not added to.
    ASSERT_TRUE(list.ReadString(v301.c_str(), false));
    ASSERT_EQ(list.count, 3);
    EXPECT_EQ(list.items[0].kind, RVK_STRING);
    // The item is still a string, but with a null text and not an empty one, so code reading such
    // items has to allow for null.
    EXPECT_EQ(list.items[0].str->text, nullptr);
    EXPECT_EQ(list.items[1].kind, RVK_BOOL);
    // The bool has no bytes of its own, so this number is found only if the reader goes straight
    // on to the next kind word.
    EXPECT_EQ(list.items[2].val, 8);

    // Legacy: every value a kind, a double and a string, read as the string whatever the kind, so the
    // eight bytes after a string, array or struct kind are never taken as a reference.
    const std::string legacy = TextBytes()
                                   .U32(303)
                                   .U32(3)
                                   .U32(RVK_ARRAY)
                                   .U32(0xDEADBEEF)
                                   .U32(0xDEADBEEF)
                                   .String("12")
                                   .U32(RVK_OBJECT)
                                   .Double(1)
                                   .String("")
                                   .U32(RVK_NUMBER)
                                   .Double(5)
                                   .String("five")
                                   .Hex();
    ASSERT_TRUE(list.ReadString(legacy.c_str(), true));
    ASSERT_EQ(list.count, 3);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(list.items[i].kind, RVK_STRING) << i;
    EXPECT_EQ(TextOf(list.items[0]), "12");
    // An empty legacy string also ends up as a string with a null text.
    EXPECT_EQ(list.items[1].str->text, nullptr);
    // The double 5 stored beside this string is skipped.
    EXPECT_EQ(TextOf(list.items[2]), "five");
}

TEST_F(DsText, TheMapReaderEmptiesItsMapAndReadsTheLegacyText) {
    const int32_t map = static_cast<int32_t>(CallBuiltinNumber("ds_map_create"));
    CallBuiltin("ds_map_add", {Real(map), Text("old"), Real(1)});
    // An entry is a digit, a key and a value in hex. Digit 1 stands before a text key and a number
    // value: 6162 is "ab", and 3FF8000000000000 is 1.5 with its high byte first, unlike the
    // doubles in the versioned text. The size of 1 afterwards shows that "old" is gone.
    CallBuiltin("ds_map_read", {Real(map), Text("1:6162:3FF8000000000000")});
    EXPECT_EQ(CallBuiltinNumber("ds_map_size", {Real(map)}), 1);
    EXPECT_EQ(CallBuiltinNumber("ds_map_find_value", {Real(map), Text("ab")}), 1.5);

    // Several entries, number keys and text values; a repeated key keeps its first value.
    CallBuiltin("ds_map_read", {Real(map), Text("2:3FF0000000000000:6F6E65,3:6B:76,3:6B:77")});
    // Three entries give two keys: the number 1 with "one", and "k", whose first value "v" (76) is
    // kept over the later "w" (77).
    EXPECT_EQ(CallBuiltinNumber("ds_map_size", {Real(map)}), 2);
    EXPECT_EQ(TextResult("ds_map_find_value", {Real(map), Real(1)}), "one");
    EXPECT_EQ(TextResult("ds_map_find_value", {Real(map), Text("k")}), "v");

    CDS_Map* container = DS_MapTable.Get(map);
    // Called on the container itself, because this way the reader's true or false can be checked.
    EXPECT_FALSE(container->ReadString("garbage"));
    EXPECT_TRUE(container->Empty()) << "a text that is no map still empties the map";
    // A digit with no key or value after it is refused too.
    EXPECT_FALSE(container->ReadString("7"));
    CallBuiltin("ds_map_read", {Real(map), Text("9301000000000000"), Real(1)});
    EXPECT_TRUE(container->Empty());
}

TEST_F(DsText, TextsWhoseNumbersDoNotFitTheirBytesAreRefusedAndTheContainerKept) {
    CDS_List list;
    const RValue kept = Real(42);
    list.Add(&kept);
    const std::string refused[] = {
        TextBytes().U32(303).U32(1000).Number(1).Hex(),                      // count past the bytes
        TextBytes().U32(303).U32(0xFFFFFFFF).Hex(),                          // negative count
        TextBytes().U32(303).U32(1).U32(RVK_STRING).U32(500).Hex() + "6162", // string past the text
        TextBytes().U32(303).U32(1).U32(RVK_ARRAY).U32(400).Number(1).Hex(), // array past the text
        TextBytes().U32(301).U32(1).U32(RVK_ARRAY).U32(2).U32(900).Hex(),    // row past the text
        TextBytes().U32(304).U32(0).Hex(),                                   // another version
    };
    for (const std::string& text : refused) {
        // The text has to be checked before the old items are let go: after each refusal the list
        // still holds its 42. The map reader differs, as it empties its map first.
        EXPECT_FALSE(list.ReadString(text.c_str(), false)) << text;
        ASSERT_EQ(list.count, 1) << text;
        EXPECT_EQ(list.items[0].val, 42) << text;
    }

    // Arrays nested past the cap are refused as well.
    TextBytes deep;
    deep.U32(303).U32(1);
    // The loop includes the cap itself, so there is one array level more than allowed. Each level
    // holds exactly one element and the innermost a number, so every count fits and only the depth
    // is at fault.
    for (int i = 0; i <= kDsTextMaxNesting; ++i)
        deep.U32(RVK_ARRAY).U32(1);
    deep.Number(1);
    EXPECT_FALSE(list.ReadString(deep.Hex().c_str(), false));
    EXPECT_EQ(list.count, 1);

    CDS_Queue queue;
    // The words after the version are end, head and the slot count. The first text has head 2
    // beyond end 1, the second has end 3 with only 2 slots.
    const std::string badQueues[] = {
        TextBytes().U32(203).U32(1).U32(2).U32(2).Number(1).Number(2).Hex(), // head past the end
        TextBytes().U32(203).U32(3).U32(0).U32(2).Number(1).Number(2).Hex(), // end past the slots
    };
    for (const std::string& text : badQueues)
        EXPECT_FALSE(queue.ReadString(text.c_str(), false)) << text;
    CDS_Grid grid(2, 2);
    // Both sides read as -1 when signed, and their product is 1, so each side has to be checked by
    // itself and not just the number of cells.
    EXPECT_FALSE(grid.ReadString(TextBytes().U32(603).U32(0xFFFFFFFF).U32(0xFFFFFFFF).Hex().c_str(), false))
        << "a negative size";
    // 30000 by 30000 is 900,000,000 cells, which still fits in 32 bits, but the text holds a
    // single value. The size has to be measured against the bytes present.
    EXPECT_FALSE(grid.ReadString(TextBytes().U32(603).U32(30000).U32(30000).Number(1).Hex().c_str(), false));
    EXPECT_EQ(grid.width, 2);
    CDS_Map map;
    // Four entries are announced, but the bytes hold a single key and value.
    EXPECT_FALSE(map.ReadString(TextBytes().U32(403).U32(4).Number(1).Number(2).Hex().c_str()));
}

TEST_F(DsText, AnArrayHoldingItselfIsWrittenAsUndefined) {
    RValue array = testvalues::Make(RVK_UNDEFINED);
    const RValue one = Real(1);
    EXPECT_TRUE(RValue_ArraySetValue(&array, &one, nullptr, 0));
    EXPECT_TRUE(RValue_ArraySetValue(&array, &one, nullptr, 1));
    // Slot 1 first gets a number and is then replaced by the array itself, which closes the loop.
    EXPECT_TRUE(RValue_ArraySetElement(&array, &array, nullptr, 1));
    CDS_List list;
    list.Add(&array);
    CDS_List copy;
    // The writer has to notice that it is already inside this array and write undefined in its
    // place; following the element would never come to an end.
    ASSERT_TRUE(copy.ReadString(Written(list.WriteString()).c_str(), false));
    EXPECT_EQ(TextOf(copy.items[0]), "[ 1,undefined ]");
    RValue_FreeAndSetUndefined(&array);
}
