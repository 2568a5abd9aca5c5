/*
 * Sizes and decodes the typed items of byte code and of the interpreter stack, and renumbers old
 * opcodes in place. The size functions are separate because a type can be wider on the stack than
 * in the code: a string is 4 bytes there and an 8-byte pointer here.
 */
#include "script/code/byte_code.h"

#include <cstring>

#include "runtime/values/rvalue.h"

namespace {

// New operation slot for each old one.
constexpr uint8_t kOldSlotTable[32] = {0,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                       20, 21, 21, 21, 21, 21, 21, 22, 23, 24, 25, 26, 27, 28, 29, 31};

// Copies bytes because position need not be aligned for T.
template <typename T> T Load(const uint8_t* position) {
    T value;
    std::memcpy(&value, position, sizeof value);
    return value;
}

uint32_t LoadWord(const uint8_t* position) {
    return static_cast<uint32_t>(position[0]) | static_cast<uint32_t>(position[1]) << 8 |
           static_cast<uint32_t>(position[2]) << 16 | static_cast<uint32_t>(position[3]) << 24;
}

void StoreWord(uint8_t* position, uint32_t word) {
    for (int i = 0; i < 4; ++i)
        position[i] = static_cast<uint8_t>(word >> (8 * i));
}

} // namespace

int32_t VM_OperandSize(uint8_t type) {
    switch (type) {
    case VMT_DOUBLE:
    case VMT_INT64:
        return 8;
    case VMT_FLOAT:
    case VMT_INT32:
    case VMT_BOOL:
    case VMT_VARIABLE:
    case VMT_STRING:
        return 4;
    default:
        return 0;
    }
}

int32_t VM_StackItemSize(uint8_t type) {
    switch (type) {
    case VMT_DOUBLE:
    case VMT_INT64:
    case VMT_STRING:
    case VMT_DEBUG_STRING:
        return 8;
    case VMT_FLOAT:
    case VMT_INT32:
    case VMT_BOOL:
    case VMT_IMMEDIATE:
        return 4;
    case VMT_VARIABLE:
        // Must equal sizeof(RValue): VM_ReadStackOperand copies that many bytes but advances by
        // this size.
        return 16;
    default:
        return 0;
    }
}

const uint8_t* VM_ReadStackOperand(RValue* out, uint8_t type, const uint8_t* position) {
    switch (type) {
    case VMT_DOUBLE:
        out->val = Load<double>(position);
        out->kind = RVK_NUMBER;
        break;
    case VMT_FLOAT:
        out->val = Load<float>(position);
        out->kind = RVK_NUMBER;
        break;
    case VMT_INT32:
        out->val = Load<int32_t>(position);
        out->kind = RVK_NUMBER;
        break;
    case VMT_INT64:
        // Integers beyond 2^53 in magnitude may be rounded here.
        out->val = static_cast<double>(Load<int64_t>(position));
        out->kind = RVK_NUMBER;
        break;
    case VMT_BOOL:
        out->val = Load<int32_t>(position) != 0 ? 1.0 : 0.0;
        out->kind = RVK_BOOL;
        break;
    case VMT_VARIABLE:
        std::memcpy(out, position, sizeof(RValue));
        break;
    case VMT_STRING:
        out->str = Load<RefCountedString*>(position);
        out->kind = RVK_STRING;
        break;
    case VMT_UNDEFINED:
        out->ptr = nullptr;
        out->kind = RVK_UNDEFINED;
        break;
    default:
        return position + VM_StackItemSize(type);
    }
    // A variable item brought its own flags with the bitwise copy, so clearing them would lose
    // them.
    if (type != VMT_VARIABLE) out->flags = 0;
    return position + VM_StackItemSize(type);
}

// Run it once only: old 0x03 becomes 0x07 (VMOP_CONV), and a second pass would turn that into
// 0x0B.
void VM_ConvertOldByteCode(uint8_t* code, size_t size) {
    size_t position = 0;
    // The size test comes first because size - 4 would wrap around for a shorter buffer.
    while (size >= 4 && position <= size - 4) {
        uint32_t word = LoadWord(code + position);
        const uint8_t old = VM_Opcode(word);
        const uint8_t slot = kOldSlotTable[old & 0x1F];
        const uint8_t opcode = static_cast<uint8_t>((old & 0xE0) | slot);
        word = (word & 0x00FFFFFFu) | static_cast<uint32_t>(opcode) << 24;
        // Old slots 17 to 22 all map to VMOP_SET, so the kind is taken from the old number: 0x13
        // gives 19 - 16 = 3, VMCMP_EQ.
        if (slot == (VMOP_SET & 0x1F))
            word = (word & 0xFFFF00FFu) | static_cast<uint32_t>(static_cast<uint8_t>(old - 16)) << 8;
        StoreWord(code + position, word);
        // The operand bit and type fields survive the conversion, so the new word still gives the
        // right step, and operand bytes are not mistaken for instructions.
        position += 4 + static_cast<size_t>(VM_StoredOperandSize(word));
    }
}
