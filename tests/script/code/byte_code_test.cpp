/*
 * Checks byte code at the level of single 32-bit words: converting the old opcode numbering in
 * place, decoding the fields of an instruction, the sizes of operands and stack items, and reading
 * stack items as values. The parts depend on each other, because the converter must know how long
 * each operand is to find the next instruction. Most tests build words by hand, with the opcode in
 * the top byte and the two type nibbles below it.
 */
#include "script/code/byte_code.h"
#include "support/test_bytes.h"

#include "runtime/values/rvalue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The index counts words, not bytes, and is not checked against the size. memcpy avoids reading a
// word through a byte pointer that may not be aligned for it.
uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t index) {
    uint32_t word;
    std::memcpy(&word, bytes.data() + 4 * index, 4);
    return word;
}

TEST(OldByteCode, OpcodesTakeTheNewNumbering) {
    // The shift is not uniform: the lower opcodes listed go up by 4, most of those from 0x9D on go
    // down by 1, and 0x9F and 0xFF keep their number.
    const struct {
        uint8_t old;
        uint8_t now;
    } cases[] = {
        {0x41, 0x45}, {0x82, 0x86}, {0x9D, 0x9C}, {0x9E, 0x9D}, {0x9F, 0x9F}, {0xB7, 0xB6},
        {0xB8, 0xB7}, {0xB9, 0xB8}, {0xDA, 0xD9}, {0xFF, 0xFF}, {0x01, 0x05}, {0x10, 0x14},
    };
    for (const auto& c : cases) {
        // Type 9 carries no operand, so every word is an instruction of its own.
        std::vector<uint8_t> code = Words({static_cast<uint32_t>(c.old) << 24 | 0x00091234u});
        VM_ConvertOldByteCode(code.data(), code.size());
        EXPECT_EQ(VM_Opcode(WordAt(code, 0)), c.now) << std::hex << int(c.old);
        EXPECT_EQ(WordAt(code, 0) & 0x00FFFFFFu, 0x00091234u);
    }
}

TEST(OldByteCode, ComparisonsBecomeSetWithTheirKind) {
    // Six old opcodes fold into one, and the comparison moves into a field of the word: 0x11
    // becomes kind 1 and 0x16 kind 6. The type byte 0x52 must survive this, with 2 as the first
    // type and 5 as the second.
    for (uint8_t old = 0x11; old <= 0x16; ++old) {
        std::vector<uint8_t> code = Words({static_cast<uint32_t>(old) << 24 | 0x00520000u});
        VM_ConvertOldByteCode(code.data(), code.size());
        EXPECT_EQ(VM_Opcode(WordAt(code, 0)), VMOP_SET);
        EXPECT_EQ(VM_CompareKind(WordAt(code, 0)), old - 0x10);
        EXPECT_EQ(VM_Type1(WordAt(code, 0)), 2);
        EXPECT_EQ(VM_Type2(WordAt(code, 0)), 5);
    }
}

TEST(OldByteCode, OperandsAreSkippedNotConverted) {
    // push.d with an 8-byte operand whose words look like opcodes, then an old ret.
    std::vector<uint8_t> code = Words({0xC0000000u, 0x41000000u, 0x9D000000u, 0x9D050000u});
    // Word 0 has type 0, whose operand is 8 bytes, so the walk goes from word 0 straight to word
    // 3. A walk that stopped at each word would turn 0x41 into 0x45.
    VM_ConvertOldByteCode(code.data(), code.size());
    EXPECT_EQ(WordAt(code, 0), 0xC0000000u);
    EXPECT_EQ(WordAt(code, 1), 0x41000000u);
    EXPECT_EQ(WordAt(code, 2), 0x9D000000u);
    EXPECT_EQ(WordAt(code, 3), 0x9C050000u);

    // An operand that would run past the end ends the walk without touching anything beyond.
    std::vector<uint8_t> cut = Words({0xC0000000u});
    VM_ConvertOldByteCode(cut.data(), cut.size());
    EXPECT_EQ(WordAt(cut, 0), 0xC0000000u);
}

TEST(InstructionWord, FieldsDecode) {
    // The immediate is the low 16 bits and the branch offset the low 23 bits, both sign-extended.
    // The slot is the low five bits of the opcode byte, so 0x45 gives 5.
    EXPECT_EQ(VM_Immediate(0x8402FFFFu), -1) << "push.i of 0xFFFF pushes -1";
    EXPECT_EQ(VM_BranchOffset(0xB67FFFFFu), -1) << "a branch of 0x7FFFFF goes one word back";
    EXPECT_EQ(VM_BranchOffset(0xB6000003u), 3);
    EXPECT_EQ(VM_Slot(0xFF000000u), 31);
    EXPECT_EQ(VM_Slot(0x45000000u), 5);

    const VMVariableRef both{0x90000007u};
    EXPECT_TRUE(both.PushPopsIndex()) << "bits 31 and 28 make push pop an index";
    EXPECT_FALSE(both.PopPopsIndex()) << "but pop takes none";
    EXPECT_EQ(both.Id(), 7);
    const VMVariableRef scoped{0x60000203u};
    EXPECT_TRUE(scoped.ScopeFromImmediate());
    EXPECT_TRUE(scoped.ScopeIsInstanceId());
    EXPECT_TRUE(scoped.PopPopsIndex());
    // Both come from the low part 0x203: the slot is its low byte, 3, and the levels are the 2
    // above it.
    EXPECT_EQ(scoped.ArgumentSlot(), 3);
    EXPECT_EQ(scoped.ArgumentLevelsUp(), 2);
}

TEST(InstructionWord, OperandAndStackSizes) {
    // The two sizes differ for some types: type 5 has a 4-byte operand but fills 16 bytes on the
    // stack, and type 15 has no operand but takes 4.
    const int operand[16] = {8, 4, 4, 8, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const int stack[16] = {8, 4, 4, 8, 4, 16, 8, 8, 0, 0, 0, 0, 0, 0, 0, 4};
    for (uint8_t type = 0; type < 16; ++type) {
        EXPECT_EQ(VM_OperandSize(type), operand[type]) << int(type);
        EXPECT_EQ(VM_StackItemSize(type), stack[type]) << int(type);
    }
    EXPECT_EQ(VM_InstructionOperandSize(0xC0030000u), 8);
    // Type 2 otherwise has a 4-byte operand; here the value is in the word's low 16 bits, so the
    // opcode has to be looked at before the type.
    EXPECT_EQ(VM_InstructionOperandSize(0x84020001u), 0) << "push.i has no operand";
}

TEST(StackOperand, ItemsReadAsValues) {
    alignas(16) uint8_t stack[64] = {};
    const double d = 2.5;
    const float f = 0.5f;
    const int32_t i = -3;
    const int64_t l = 1LL << 40;
    const int32_t b = 7;
    // The items are packed without gaps, at offsets 0, 8, 12, 16 and 24, so the last one ends at
    // 28.
    std::memcpy(stack, &d, 8);
    std::memcpy(stack + 8, &f, 4);
    std::memcpy(stack + 12, &i, 4);
    std::memcpy(stack + 16, &l, 8);
    std::memcpy(stack + 24, &b, 4);

    RValue out{};
    // Each read returns the address just after its item, which the next read starts from. One
    // wrong size would therefore spoil all later values.
    const uint8_t* at = VM_ReadStackOperand(&out, VMT_DOUBLE, stack);
    EXPECT_EQ(out.kind, RVK_NUMBER);
    EXPECT_EQ(out.val, 2.5);
    at = VM_ReadStackOperand(&out, VMT_FLOAT, at);
    EXPECT_EQ(out.val, 0.5);
    at = VM_ReadStackOperand(&out, VMT_INT32, at);
    EXPECT_EQ(out.val, -3);
    at = VM_ReadStackOperand(&out, VMT_INT64, at);
    EXPECT_EQ(out.val, 1099511627776.0);
    at = VM_ReadStackOperand(&out, VMT_BOOL, at);
    EXPECT_EQ(out.kind, RVK_BOOL);
    // The stored 7 is reduced to 1.
    EXPECT_EQ(out.val, 1.0);
    EXPECT_EQ(at, stack + 28);

    at = VM_ReadStackOperand(&out, VMT_UNDEFINED, at);
    EXPECT_EQ(out.kind, RVK_UNDEFINED);
    EXPECT_EQ(at, stack + 28);

    // A known value is put in first, so that a read which writes anything would show.
    out.kind = RVK_INT32;
    out.v32 = 5;
    EXPECT_EQ(VM_ReadStackOperand(&out, VMT_DELETE, at), at);
    EXPECT_EQ(out.kind, RVK_INT32) << "types without a value leave the destination";
}

} // namespace
