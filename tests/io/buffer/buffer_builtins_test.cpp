/*
 * Checks the buffer built-ins as a script sees them: slots and ids, refused arguments, reads and
 * writes at the edges, copies, files, digests, compression and deletion. A test calls a built-in
 * by name, takes its answer as a number, a text or a raised message, and then looks at the IBuffer
 * behind the id for bytes, kind or used size. Where a failure has both a message and an answer,
 * the call is repeated with errors muted to see the answer. Some tests repeat a call while the
 * heap refuses its requests and check that nothing half done remains. Literal ids such as 0 rely
 * on an empty table at the start.
 */
#include "buffer_world.h"

#include "io/buffer/buffer.h"
#include "support/console_capture.h"
#include "support/heap_countdown.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

using testvalues::Held;

namespace {

class BufferBuiltins : public BufferWorld {};

// Copies the whole allocated size, not the used size, so gaps and bytes that were not written are
// compared too, and a buffer larger than expected is noticed.
std::vector<uint8_t> Bytes(const IBuffer& buffer) {
    return std::vector<uint8_t>(buffer.data, buffer.data + buffer.size);
}

} // namespace

// The table is the process's: it starts at 32 slots and doubles when full, and keeps its size when
// buffers go, so a program whose earlier tests held more buffers starts this one with a larger table.
TEST_F(BufferBuiltins, IdsAreTheLowestFreeSlotAndTheThirtyThirdBufferGrowsTheTable) {
    int32_t highest = 0, capacity = 0;
    // The ids below follow from an empty table, so a buffer left from elsewhere ends the test at
    // once.
    ASSERT_EQ(Buffer_Count(&highest, &capacity), 0);
    // A capacity of 0 means that the table has not been made yet; the first buffer will give it 32
    // slots.
    const int32_t full = capacity == 0 ? 32 : capacity;
    EXPECT_EQ(Call("buffer_create", {Number(4), Number(buffer_fixed), Number(1)}), 0);
    EXPECT_EQ(Call("buffer_create", {Number(4), Number(buffer_grow), Number(1)}), 1);
    // Frees slot 0 while 1 is still in use: the next buffer gets 0 and not 2.
    CallBuiltin("buffer_delete", {Number(0)});
    EXPECT_EQ(Call("buffer_create", {Number(4), Number(buffer_wrap), Number(1)}), 0);
    for (int id = 2; id < full; ++id)
        ASSERT_EQ(Call("buffer_create", {Number(1), Number(buffer_fixed), Number(1)}), id);
    // A table filled to its last slot has not grown yet; growth waits for the buffer that finds no
    // free slot.
    EXPECT_EQ(Buffer_Count(&highest, &capacity), full);
    EXPECT_EQ(capacity, full);
    // With 32 slots, this buffer is the 33rd: it gets id 32, the count is 33, the highest index 32
    // and the capacity 64.
    EXPECT_EQ(Call("buffer_create", {Number(1), Number(buffer_fast), Number(1)}), full);
    EXPECT_EQ(Buffer_Count(&highest, &capacity), full + 1);
    EXPECT_EQ(highest, full);
    EXPECT_EQ(capacity, 2 * full);
    // Asks for the type through the new id, which shows that the first slot beyond the old
    // capacity is usable.
    EXPECT_EQ(Call("buffer_get_type", {Number(full)}), buffer_fast);
}

TEST_F(BufferBuiltins, CreationRefusesBadKindsSizesAndAlignmentsAndTakesNoSlot) {
    EXPECT_EQ(ErrorOf("buffer_create", {Number(8), Number(7), Number(1)}),
              "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
              "buffer_vbuffer");
    // The refusals check kind, size and alignment with the other arguments valid, so each message
    // has one cause. Size 0 is allowed elsewhere in these tests, whereas -1 is not.
    EXPECT_EQ(ErrorOf("buffer_create", {Number(-1), Number(0), Number(1)}), "buffer_create: Illegal size -1");
    EXPECT_EQ(ErrorOf("buffer_create", {Number(8), Number(0), Number(0)}),
              "buffer_create: Illegal alignment size 0");
    EXPECT_EQ(ErrorOf("buffer_create", {Number(8), Number(0), Number(2048)}),
              "buffer_create: Illegal alignment size 2048");
    {
        // Muting lets the call return, which makes its answer of -1 visible; raising hides it. The
        // block restores raising at its end.
        testvalues::MutedErrors muted;
        EXPECT_EQ(Call("buffer_create", {Number(8), Number(7), Number(1)}), -1);
    }
    int32_t highest = 0, capacity = 0;
    EXPECT_EQ(Buffer_Count(&highest, &capacity), 0);
    // buffer_vbuffer can be created like the other kinds, and its id 0 shows again that the
    // refusals used up no slot.
    EXPECT_EQ(Call("buffer_create", {Number(8), Number(buffer_vbuffer), Number(1)}), 0);
}

TEST_F(BufferBuiltins, ReadingPastTheEndRaisesAndPeekingOutsideAnswersUndefined) {
    const double id = Call("buffer_create", {Number(2), Number(buffer_fixed), Number(1)});
    // The u16 fills both bytes and leaves the position at 2, so the following u8 has no room and a
    // fixed buffer answers -2 instead of growing.
    EXPECT_EQ(Call("buffer_write", {Number(id), Number(buffer_u16), Number(258)}), 0);
    EXPECT_EQ(Call("buffer_write", {Number(id), Number(buffer_u8), Number(1)}), -2);
    // Moves to offset 1, where one byte is left: enough for a u8, too little for the u16 read
    // next.
    EXPECT_EQ(Call("buffer_seek", {Number(id), Number(0), Number(1)}), 1);
    EXPECT_EQ(ErrorOf("buffer_read", {Number(id), Number(buffer_u16)}),
              "Attempting to read from outside the buffer, returning 0");
    {
        testvalues::MutedErrors muted;
        EXPECT_EQ(Call("buffer_read", {Number(id), Number(buffer_u16)}), 0);
    }
    // A peek names its own offset and does not use the position, which is why offset 0 still gives
    // 258 while the position is 1. Outside the buffer it answers undefined, where a read raises
    // and gives 0.
    EXPECT_EQ(CallText("buffer_peek", {Number(id), Number(1), Number(buffer_u16)}), "undefined");
    EXPECT_EQ(CallText("buffer_peek", {Number(id), Number(0), Number(buffer_u16)}), "258");
    EXPECT_EQ(Call("buffer_read", {Number(id), Number(99)}), 0) << "an invalid type reads 0";
    EXPECT_EQ(Call("buffer_tell", {Number(id)}), 1) << "failed reads keep the position";
    EXPECT_EQ(ErrorOf("buffer_write", {Number(5), Number(1), Number(1)}), "Illegal Buffer Index 5");
    {
        // The answer for a missing buffer differs by built-in: -1 from the write and the size,
        // undefined from the read.
        testvalues::MutedErrors muted;
        EXPECT_EQ(Call("buffer_write", {Number(5), Number(1), Number(1)}), -1);
        EXPECT_EQ(Call("buffer_get_size", {Number(5)}), -1);
        EXPECT_EQ(CallText("buffer_read", {Number(5), Number(1)}), "undefined");
    }
    // Unlike the calls above, these two raise nothing for a missing buffer, even though errors are
    // not muted here.
    EXPECT_EQ(Call("buffer_get_alignment", {Number(5)}), -1) << "no error";
    EXPECT_EQ(ErrorOf("buffer_get_type", {Number(5)}), "");
}

TEST_F(BufferBuiltins, ResizeRefusesANegativeSizeAndUsedSizeNeverShrinks) {
    const double id = Call("buffer_create", {Number(8), Number(buffer_grow), Number(1)});
    EXPECT_EQ(ErrorOf("buffer_resize", {Number(id), Number(-4)}), "buffer_resize: Illegal size -4");
    EXPECT_EQ(Call("buffer_get_size", {Number(id)}), 8) << "nothing changed";
    // Used size goes up to 6 and stays there when 2 is asked for; the 60 asked for later is cut to
    // the allocated 8.
    CallBuiltin("buffer_set_used_size", {Number(id), Number(6)});
    CallBuiltin("buffer_set_used_size", {Number(id), Number(2)});
    EXPECT_EQ(BufferOf(id).usedSize, 6);
    CallBuiltin("buffer_set_used_size", {Number(id), Number(60)});
    EXPECT_EQ(BufferOf(id).usedSize, 8);
    EXPECT_EQ(ErrorOf("buffer_set_used_size", {Number(id), Number(-1)}),
              "Illegal size passed to buffer_set_used_size -1");
    // Resizing, unlike setting the used size, may shrink: the buffer goes from 8 to 3 bytes
    // although all 8 counted as used.
    CallBuiltin("buffer_resize", {Number(id), Number(3)});
    EXPECT_EQ(Call("buffer_get_size", {Number(id)}), 3);
}

TEST_F(BufferBuiltins, ExistsAcceptsNumberLikeValuesOnly) {
    // Takes id 0, so that the conversions below have a buffer to hit.
    Call("buffer_create", {Number(1), Number(buffer_fixed), Number(1)});
    // Checks on the way that the answer is a real boolean and not a number, for hits and misses
    // alike.
    auto exists = [](RValue value) {
        Held result = CallBuiltin("buffer_exists", {value});
        EXPECT_EQ(RValue_GetKind(result.get()), RVK_BOOL);
        return result.get()->val != 0;
    };
    EXPECT_TRUE(exists(Number(0)));
    // The text is converted to the number 0 and finds the buffer, as the 64-bit integer does.
    EXPECT_TRUE(exists(Text("0")));
    EXPECT_TRUE(exists(testvalues::Int64(0)));
    EXPECT_FALSE(exists(Number(1)));
    // Undefined must not be converted to 0, since that would find the existing buffer. Null is
    // checked for raising nothing.
    EXPECT_FALSE(exists(testvalues::Make(RVK_UNDEFINED)));
    EXPECT_EQ(ErrorOf("buffer_exists", {testvalues::Make(RVK_NULL)}), "");
}

TEST_F(BufferBuiltins, SizesCopiesAndFills) {
    // The string and text types have no fixed size and give 0, as does type 0, which names no type
    // with a size.
    const std::map<int, double> sizes = {{buffer_u8, 1},   {buffer_u16, 2}, {buffer_f16, 2},
                                         {buffer_f64, 8},  {buffer_u64, 8}, {buffer_string, 0},
                                         {buffer_text, 0}, {0, 0}};
    for (const auto& [type, size] : sizes)
        EXPECT_EQ(Call("buffer_sizeof", {Number(type)}), size) << type;

    const double source = Call("buffer_create", {Number(4), Number(buffer_fixed), Number(1)});
    const double target = Call("buffer_create", {Number(0), Number(buffer_grow), Number(1)});
    // The size -1 fills up to the end. The value 0x0102 is stored low byte first, so two elements
    // give 2, 1, 2, 1.
    CallBuiltin("buffer_fill", {Number(source), Number(0), Number(buffer_u16), Number(0x0102), Number(-1)});
    EXPECT_EQ(Bytes(BufferOf(source)), (std::vector<uint8_t>{2, 1, 2, 1}));
    // Takes the bytes 1 and 2 from offset 1 and puts them at offset 3 of an empty buffer, which
    // grows to 5 bytes with zeros in the gap.
    EXPECT_EQ(Call("buffer_copy", {Number(source), Number(1), Number(2), Number(target), Number(3)}), 0);
    EXPECT_EQ(Bytes(BufferOf(target)), (std::vector<uint8_t>{0, 0, 0, 1, 2}));
    EXPECT_EQ(ErrorOf("buffer_copy", {Number(source), Number(0), Number(1), Number(source), Number(0)}),
              "Source and Destination buffers can't be the same");
    EXPECT_EQ(ErrorOf("buffer_copy", {Number(9), Number(0), Number(1), Number(source), Number(0)}),
              "Illegal Source Buffer Index 9");
    EXPECT_EQ(ErrorOf("buffer_copy", {Number(source), Number(0), Number(1), Number(9), Number(0)}),
              "Illegal Destination Buffer Index 9");
    // The pointer is the buffer's own storage and not a copy, so it must not be kept across
    // anything that reallocates the buffer.
    Held address = CallBuiltin("buffer_get_address", {Number(source)});
    EXPECT_EQ(RValue_GetKind(address.get()), RVK_PTR);
    EXPECT_EQ(address.get()->ptr, BufferOf(source).data);
}

TEST_F(BufferBuiltins, FilesDigestsAndBase64ThroughTheBuiltIns) {
    const double id = Call("buffer_create", {Number(8), Number(buffer_grow), Number(1)});
    // Three of the 8 allocated bytes are used. The save and the encoding with size -1 go by the
    // used size, as the file "abc" and the unpadded "YWJj" show.
    CallBuiltin("buffer_write", {Number(id), Number(buffer_text), Text("abc")});
    EXPECT_EQ(Call("buffer_save", {Number(id), Text("out.bin")}), 0);
    EXPECT_EQ(Read(Prefix() / "out.bin"), "abc");
    // The answer of buffer_save does not reveal a refusal, so a script cannot rely on it to learn
    // whether the file was written.
    EXPECT_EQ(Call("buffer_save", {Number(id), Text("/elsewhere/out.bin")}), 0) << "refused, still 0";
    // The usual CRC-32 of "abc" is 0x352441C2. The value here is its bitwise complement, so a
    // script comparing with other tools has to invert one of them. The MD5 below is the usual one.
    EXPECT_EQ(Call("buffer_crc32", {Number(id), Number(0), Number(3)}), 0xCADBBE3Du);
    EXPECT_EQ(CallText("buffer_md5", {Number(id), Number(0), Number(3)}), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(CallText("buffer_base64_encode", {Number(id), Number(0), Number(-1)}), "YWJj");

    const double loaded = Call("buffer_load", {Text("out.bin")});
    ASSERT_GE(loaded, 0);
    // A loaded file becomes a grow buffer of exactly the file's length, here 3 bytes.
    EXPECT_EQ(BufferOf(loaded).kind, buffer_grow);
    EXPECT_EQ(Bytes(BufferOf(loaded)), (std::vector<uint8_t>{'a', 'b', 'c'}));
    EXPECT_EQ(DebugConsoleOutput([&] { EXPECT_EQ(Call("buffer_load", {Text("none.bin")}), -1); }),
              "ERROR!!! :: Failed to open file: none.bin for buffer_load()\n");
    // Reads 1 byte from offset 1 of the file, the "b", into offset 0 of the buffer. The other two
    // bytes keep their values, so "abc" becomes "bbc".
    CallBuiltin("buffer_load_partial", {Number(loaded), Text("out.bin"), Number(1), Number(1), Number(0)});
    EXPECT_EQ(Bytes(BufferOf(loaded)), (std::vector<uint8_t>{'b', 'b', 'c'}));

    const double decoded = Call("buffer_base64_decode", {Text("aGk=")});
    EXPECT_EQ(Bytes(BufferOf(decoded)), (std::vector<uint8_t>{'h', 'i'}));
    EXPECT_EQ(Call("buffer_base64_decode", {Text("")}), -1);
    // Writes into an existing buffer at the given offset instead of making one: the decoded "x"
    // replaces the "i" at 1.
    CallBuiltin("buffer_base64_decode_ext", {Number(decoded), Text("eA=="), Number(1)});
    EXPECT_EQ(Bytes(BufferOf(decoded)), (std::vector<uint8_t>{'h', 'x'}));
}

// Buffers answered filled from a file or a text, the heap refused at each request, muted and raising:
// the answer is a buffer holding every byte, or -1 (or a raise) with no buffer kept.
TEST_F(BufferBuiltins, FilledAnswersRefusedMemoryAreWholeOrKeepNothing) {
    Write(Prefix() / "whole.bin", "abc");
    const struct {
        const char* name;
        RValue arg;
        std::vector<uint8_t> bytes;
    } rows[] = {
        {"buffer_load", Text("whole.bin"), {'a', 'b', 'c'}},
        {"buffer_base64_decode", Text("aGk="), {'h', 'i'}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // One call with a working heap goes first, so the table already has its slots when the
        // refused runs begin. Its buffer is deleted to start them from a count of 0.
        CallBuiltin("buffer_delete", {Number(Call(row.name, {row.arg}))});
        double answered = -1;
        for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError})
            heapcountdown::EachRefusal([&] { answered = Call(row.name, {row.arg}); },
                                       [&](const heapcountdown::Run& run) {
                                           int32_t highest = 0, capacity = 0;
                                           // A run that gave a buffer is checked byte for byte,
                                           // whether or not a request was refused on the way. The
                                           // buffer is then deleted, so that the count below must
                                           // be 0 in both branches.
                                           if (answered >= 0) {
                                               EXPECT_EQ(Bytes(BufferOf(answered)), row.bytes);
                                               CallBuiltin("buffer_delete", {Number(answered)});
                                           } else {
                                               // Giving no buffer is acceptable only in a run where
                                               // memory was really refused.
                                               EXPECT_TRUE(run.refused);
                                           }
                                           EXPECT_EQ(Buffer_Count(&highest, &capacity), 0);
                                           // A raise skips the assignment, so the answer is set
                                           // back to -1; otherwise the next run would be judged by
                                           // a buffer already deleted.
                                           answered = -1;
                                       },
                                       answer);
    }
}

// A copy into a grow buffer whose room the heap refuses, muted and raising: the bytes are copied and 0
// answered, or the target is left as it was and the call answers -1 (or raises).
TEST_F(BufferBuiltins, ACopyRefusedItsRoomIsAFailure) {
    const double source = Call("buffer_create", {Number(4), Number(buffer_fixed), Number(1)});
    CallBuiltin("buffer_fill", {Number(source), Number(0), Number(buffer_u8), Number(7), Number(-1)});
    // With 2 bytes, the target must grow to 5 to take 4 bytes at offset 1, so the copy cannot
    // succeed without asking for memory.
    const double target = Call("buffer_create", {Number(2), Number(buffer_grow), Number(1)});
    for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError}) {
        // Starts at 1, which is neither success nor the failure answer, so a raised run is not
        // mistaken for either.
        double answered = 1;
        heapcountdown::EachRefusal(
            [&] { answered = Call("buffer_copy", {Number(source), Number(0), Number(4), Number(target), Number(1)}); },
            [&](const heapcountdown::Run& run) {
                if (answered == 0) {
                    EXPECT_EQ(Bytes(BufferOf(target)), (std::vector<uint8_t>{0, 7, 7, 7, 7}));
                } else {
                    EXPECT_TRUE(run.refused);
                    // The target still has 2 bytes, both zero: a refused copy does not write the
                    // part that would have fitted.
                    EXPECT_EQ(Bytes(BufferOf(target)), (std::vector<uint8_t>{0, 0}));
                    // The answer counts only when the call returned; after a raise the variable
                    // still holds 1.
                    if (run.ending == heapcountdown::Ending::Completed) {
                        EXPECT_EQ(answered, -1) << "at request " << run.allowed;
                    }
                }
                IBuffer& back = BufferOf(target);
                // Shrinks the target to its first state before the next run. With the 5 bytes of a
                // successful copy still there, the call would need no more room and the refusal
                // would test nothing.
                EXPECT_TRUE(back.Reallocate(2));
                std::memset(back.data, 0, 2);
                back.usedSize = 0;
                answered = 1;
            },
            answer);
    }
}

// Buffers answered compressed or decompressed, of a fast and of a grow source, the heap refused at each
// request, muted and raising: the answer is a buffer of the source's kind holding every byte, or -1 (or
// a raise) with no buffer and no block kept.
TEST_F(BufferBuiltins, CompressedAnswersRefusedMemoryAreWholeOrKeepNothing) {
    for (const int32_t kind : {buffer_fast, buffer_grow}) {
        SCOPED_TRACE(kind);
        const double source = Call("buffer_create", {Number(64), Number(kind), Number(1)});
        // The values repeat every five bytes, which gives the compressor something to shorten.
        for (int i = 0; i < 64; ++i)
            CallBuiltin("buffer_write", {Number(source), Number(buffer_u8), Number(i % 5)});
        // Packed with a working heap, this result is the reference for the refused runs and also
        // the input for decompressing.
        const double packed = Call("buffer_compress", {Number(source), Number(0), Number(-1)});
        // Copies taken before the heap starts to refuse. The rows refer to them, so they must
        // outlive the loop over the rows.
        const std::vector<uint8_t> packedBytes = Bytes(BufferOf(packed)),
                                   plainBytes = Bytes(BufferOf(source));
        const struct {
            const char* name;
            std::vector<RValue> args;
            const std::vector<uint8_t>& bytes;
        } rows[] = {
            {"buffer_compress", {Number(source), Number(0), Number(-1)}, packedBytes},
            {"buffer_decompress", {Number(packed)}, plainBytes},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(row.name);
            double answered = -1;
            for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError})
                heapcountdown::EachRefusal([&] { answered = Call(row.name, row.args); },
                                           [&](const heapcountdown::Run& run) {
                                               int32_t highest = 0, capacity = 0;
                                               if (answered >= 0) {
                                                   // The answer takes its kind from the buffer it was
                                                   // made from. For decompressing that is packed, which
                                                   // got its own kind from source.
                                                   EXPECT_EQ(BufferOf(answered).kind, kind);
                                                   EXPECT_EQ(Bytes(BufferOf(answered)), row.bytes);
                                                   CallBuiltin("buffer_delete", {Number(answered)});
                                               } else {
                                                   EXPECT_TRUE(run.refused);
                                               }
                                               // Source and packed stay alive during the runs, so 2
                                               // is the count with nothing left behind.
                                               EXPECT_EQ(Buffer_Count(&highest, &capacity), 2);
                                               answered = -1;
                                           },
                                           answer);
        }
        // Both go before the next kind, whose runs expect a count of 2 again.
        CallBuiltin("buffer_delete", {Number(source)});
        CallBuiltin("buffer_delete", {Number(packed)});
    }
}

TEST_F(BufferBuiltins, CompressedBuffersKeepTheSourceKindAndAlignment) {
    // An alignment of 8 differs from the 1 used elsewhere, so a result with a default alignment
    // would be noticed.
    const double fast = Call("buffer_create", {Number(64), Number(buffer_fast), Number(8)});
    for (int i = 0; i < 64; ++i)
        CallBuiltin("buffer_write", {Number(fast), Number(buffer_u8), Number(i % 3)});
    const double packed = Call("buffer_compress", {Number(fast), Number(0), Number(-1)});
    ASSERT_GE(packed, 0);
    EXPECT_EQ(BufferOf(packed).kind, buffer_fast);
    EXPECT_EQ(BufferOf(packed).alignment, 8);
    EXPECT_EQ(BufferOf(packed).position, BufferOf(packed).size) << "a fast buffer's position is at its end";
    const double unpacked = Call("buffer_decompress", {Number(packed)});
    ASSERT_GE(unpacked, 0);
    // Decompressing gives back all 64 bytes, and the size is part of the comparison because Bytes
    // copies the whole buffer.
    EXPECT_EQ(Bytes(BufferOf(unpacked)), Bytes(BufferOf(fast)));
    // These messages name the built-in but not the index, unlike the "Illegal Buffer Index 5" of
    // reads and writes.
    EXPECT_EQ(ErrorOf("buffer_compress", {Number(99), Number(0), Number(-1)}),
              "Error in buffer_compress(): Illegal Buffer Index");
    EXPECT_EQ(ErrorOf("buffer_decompress", {Number(99)}),
              "Error in buffer_decompress(): Illegal Buffer Index");
}

TEST_F(BufferBuiltins, NativeWritersAndTheDeleteOfABufferInUse) {
    const double id = Call("buffer_create", {Number(4), Number(buffer_fixed), Number(1)});
    const RValue value = Number(0x0201);
    // Two of the 4 bytes are taken, so the block of 3 would end at 5; like the script's write, the
    // native one answers -2 and raises nothing.
    EXPECT_EQ(Buffer_WriteByIndex(static_cast<int32_t>(id), buffer_u16, &value), 0);
    EXPECT_EQ(Buffer_WriteBlockByIndex(static_cast<int32_t>(id), "xyz", 3), -2);
    // A missing buffer, in contrast, raises from native code as well, with the message that
    // scripts get.
    EXPECT_EQ(testvalues::ErrorOf([] { Buffer_WriteBlockByIndex(3, "x", 1); }), "Illegal Buffer Index 3");
    // Sets the count directly in place of real holders. It must be back at 0 before the delete
    // below, which refuses while the count stands.
    BufferOf(id).users = 2;
    EXPECT_EQ(ErrorOf("buffer_delete", {Number(id)}), "Cannot delete buffer, it's in use by 2 others");
    BufferOf(id).users = 0;
    CallBuiltin("buffer_delete", {Number(id)});
    EXPECT_EQ(Buffer_GetFromIndex(static_cast<int32_t>(id)), nullptr);
    EXPECT_EQ(ErrorOf("buffer_delete", {Number(id)}), "") << "a missing buffer is no error";
}
