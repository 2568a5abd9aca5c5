/*
 * Turns byte code into text, one line per instruction. The list loop hands each offset to the line
 * writer, which loads the instruction word, prints its bytes and mnemonic in padded columns, and
 * has the operand decoded last. Each line is gathered in a text buffer and sent to the console in
 * one call, and the returned offset drives the next step. Nothing is executed or changed in the
 * code buffer.
 */
#include "script/code/vm_listing.h"

#include <cinttypes>
#include <cstring>

#include "base/console/console.h"
#include "base/text/text_buffer.h"
#include "runtime/registries/code_function.h"
#include "runtime/registries/code_variable.h"
#include "script/code/byte_code.h"
#include "script/vm/vm_buffer.h"
#include "script/vm/vm_debugger.h"
#include "script/vm/vm_hooks.h"
#include "script/code/vm_names.h"
#include "script/vm/vm_stack.h"

const char* VM_OpcodeName(uint8_t opcode, uint32_t word) {
    switch (opcode) {
    case VMOP_POPV:
        return "popv";
    case VMOP_CONV:
        return "conv";
    case VMOP_MUL:
        return "mul";
    case VMOP_DIV:
        return "div";
    case VMOP_REM:
        return "rem";
    case VMOP_MOD:
        return "mod";
    case VMOP_ADD:
        return "add";
    case VMOP_SUB:
        return "sub";
    case VMOP_AND:
        return "and";
    case VMOP_OR:
        return "or";
    case VMOP_XOR:
        return "xor";
    case VMOP_NEG:
        return "neg";
    case VMOP_NOT:
        return "not";
    case VMOP_SHL:
        return "shl";
    case VMOP_SHR:
        return "shr";
    case VMOP_SET:
        return "set";
    case VMOP_POP:
        return "pop";
    case VMOP_PUSHV:
        return "pushv";
    case VMOP_PUSHI:
        return "push.i";
    case VMOP_DUP:
        return "dup";
    // VMOP_CALL below gives the same mnemonic, so the name alone does not tell the two opcodes
    // apart.
    case VMOP_CALLV:
        return "call";
    case VMOP_RET:
        return "ret";
    case VMOP_EXIT:
        return "exit";
    case VMOP_POPZ:
        return "popz";
    case VMOP_B:
        return "b";
    case VMOP_BT:
        return "bt";
    case VMOP_BF:
        return "bf";
    case VMOP_PUSHENV:
        return "pushenv";
    case VMOP_POPENV:
        return "popenv";
    case VMOP_PUSH:
        return "push";
    case VMOP_PUSHL:
        return "push.l";
    case VMOP_PUSHG:
        return "push.g";
    case VMOP_PUSHB:
        return "push.b";
    case VMOP_CALL:
        return "call";
    case VMOP_BREAK:
        // All special operations share one opcode and differ in the word's immediate; an immediate
        // without a case here lists as plain "break".
        switch (VM_Immediate(word)) {
        case VMBREAK_CHKINDEX:
            return "chkindex";
        case VMBREAK_PUSHAF:
            return "pushaf";
        case VMBREAK_POPAF:
            return "popaf";
        case VMBREAK_PUSHAC:
            return "pushac";
        case VMBREAK_SETOWNER:
            return "setowner";
        case VMBREAK_ISSTATICOK:
            return "isstaticok";
        case VMBREAK_SETSTATIC:
            return "setstatic";
        case VMBREAK_SAVEAREF:
            return "savearef";
        case VMBREAK_RESTOREAREF:
            return "restorearef";
        default:
            return "break";
        }
    default:
        return "unknown";
    }
}

const char* VM_TypeSuffix(uint8_t type) {
    // Indexed directly by the type number, so the order must follow the VMT_ values; types 10 to
    // 14 have no suffix.
    static const char* const kSuffixes[16] = {".d", ".f", ".i", ".l", ".b", ".v", ".s", ".ds",
                                              ".~", ".u", "",   "",   "",   "",   "",   ".e"};
    return type < 16 ? kSuffixes[type] : "";
}

namespace {

// Adds nothing when the column is already at or past the target, so an overlong field pushes the
// rest of the line right instead of being cut.
void Pad(TextBuffer* text, int32_t* column, int32_t to) {
    while (*column < to) {
        TextBuffer_Printf(text, " ");
        ++*column;
    }
}

// The caller must make sure the whole stored operand is present, because the loads below read its
// full width without a bounds check. The order of the tests matters: the first form that matches
// prints and returns, and an instruction matching none leaves the operand column blank.
void Operand(TextBuffer* text, uint32_t word, const uint8_t* operand, int32_t offset, const char* codeName) {
    const uint8_t opcode = VM_Opcode(word);
    const uint8_t type = VM_Type1(word);
    // Tested before the stored-operand forms because this value sits inside the instruction word
    // itself.
    if (opcode == VMOP_PUSHI) {
        TextBuffer_Printf(text, "%d", VM_Immediate(word));
        return;
    }
    if ((opcode & VMOP_HAS_OPERAND) != 0) {
        switch (type) {
        case VMT_DOUBLE:
            TextBuffer_Printf(text, "%f", VM_Load<double>(operand));
            return;
        case VMT_FLOAT:
            TextBuffer_Printf(text, "%f", static_cast<double>(VM_Load<float>(operand)));
            return;
        case VMT_INT32: {
            const int32_t value = VM_Load<int32_t>(operand);
            BuiltinFunction* record = nullptr;
            // Only ids below the script base are looked up as built-ins; script ids, and ids the
            // lookup does not know, are printed as numbers.
            if (opcode == VMOP_CALL && value >= 0 && value < FUNCTION_ID_SCRIPT_BASE &&
                Function_GetById(value, &record, nullptr, nullptr))
                TextBuffer_Printf(text, "%s", record->name);
            else
                TextBuffer_Printf(text, "%d", value);
            return;
        }
        case VMT_INT64:
            TextBuffer_Printf(text, "%" PRId64, VM_Load<int64_t>(operand));
            return;
        case VMT_BOOL:
            // A stored boolean takes a full 32-bit word, and any nonzero value counts as true.
            TextBuffer_Printf(text, "%s", VM_Load<int32_t>(operand) != 0 ? "true" : "false");
            return;
        case VMT_VARIABLE: {
            const VMVariableRef ref{VM_Load<uint32_t>(operand)};
            int32_t scope = VM_Immediate(word);
            // A local push overrides the scope in the immediate. Otherwise a reference marked as
            // an instance id has the base added, which turns the short immediate into the full
            // scope number that the name lookup takes.
            if (opcode == VMOP_PUSHL)
                scope = VMSCOPE_LOCAL;
            else if (ref.ScopeIsInstanceId())
                scope += VMSCOPE_INSTANCE_ID_BASE;
            if (ref.ScopeFromImmediate())
                TextBuffer_Printf(text, "$%s$", VM_VariableName(codeName, scope, ref.Id()));
            else
                TextBuffer_Printf(text, "$unknown$");
            return;
        }
        case VMT_STRING: {
            const char* string = nullptr;
            // The pointer starts as null, so a string that is not delivered prints as empty
            // quotes.
            VM_GameString(VM_Load<uint32_t>(operand), &string);
            TextBuffer_Printf(text, "\"%s\"", string != nullptr ? string : "");
            return;
        }
        default:
            break;
        }
    }
    // The low 16 bits of the word are handed to the debugger's hook, which supplies the text; with
    // no hook installed the operand prints as empty quotes.
    if (type == VMT_DEBUG_STRING && (opcode & VMOP_TYPED) != 0 && (opcode & VMOP_BRANCH_FORM) == 0) {
        const VMDebuggerHooks& hooks = VM_DebuggerHooks();
        const char* string =
            hooks.expressionString != nullptr ? hooks.expressionString(word & 0xFFFF) : nullptr;
        TextBuffer_Printf(text, "\"%s\"", string != nullptr ? string : "");
        return;
    }
    if (type == VMT_IMMEDIATE && (opcode & VMOP_BRANCH_FORM) == 0) {
        TextBuffer_Printf(text, "%d", VM_Immediate(word));
        return;
    }
    // Branch distances count 4-byte words from the branch instruction itself: at offset 0x20 a
    // distance of -3 gives 0x20 - 12 = 0x14.
    if ((opcode & VMOP_BRANCH_FORM) != 0)
        TextBuffer_Printf(text, "0x%08x", offset + VM_BranchOffset(word) * 4);
}

} // namespace

int32_t VM_ListInstruction(const VMBuffer* code, int32_t offset, tagIConsole* console, const char* codeName) {
    // A negative offset or a tail shorter than one instruction word writes no line and answers the
    // buffer size, which ends the list loop. Subtracting, rather than adding 4 to offset, keeps a
    // large offset from overflowing.
    if (offset < 0 || code->size - offset < 4) return code->size;
    const uint8_t* at = code->code + offset;
    const uint32_t word = VM_Load<uint32_t>(at);
    int32_t operandSize = VM_StoredOperandSize(word);
    // Cuts an operand that runs past the buffer's end down to the bytes present, so the dump below
    // stays in bounds.
    if (operandSize > code->size - offset - 4) operandSize = code->size - offset - 4;
    const int32_t bytes = 4 + operandSize;
    TextBuffer text;
    // The address is shortened to its low 32 bits to keep the field eight digits wide.
    TextBuffer_Printf(&text, "[%08x] %08x : ", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(at)),
                      static_cast<uint32_t>(offset));
    for (int32_t i = 0; i < bytes; ++i)
        TextBuffer_Printf(&text, "%02x", at[i]);
    // Columns are counted from the offset field, leaving out the bracketed address: eight digits
    // and " : " make 11, then two per byte. A 12-byte instruction reaches 35 and still gets one
    // space before the mnemonic at 36.
    int32_t column = 11 + 2 * bytes;
    Pad(&text, &column, 36);
    const uint8_t opcode = VM_Opcode(word);
    const char* name = VM_OpcodeName(opcode, word);
    TextBuffer_Printf(&text, "%s", name);
    column = 36 + static_cast<int32_t>(std::strlen(name));
    // Branches carry no type suffix. Typed opcodes show one type and the remaining ones show both,
    // as in "conv.i.v".
    if ((opcode & VMOP_BRANCH_FORM) == 0) {
        if ((opcode & VMOP_TYPED) != 0) {
            TextBuffer_Printf(&text, "%s", VM_TypeSuffix(VM_Type1(word)));
            column += 2;
        } else {
            TextBuffer_Printf(&text, "%s%s", VM_TypeSuffix(VM_Type1(word)), VM_TypeSuffix(VM_Type2(word)));
            column += 4;
        }
    }
    Pad(&text, &column, 46);
    // The sizes differ only when the operand was cut short above; the line then shows the bytes
    // but no decoded value.
    if (operandSize == VM_StoredOperandSize(word)) Operand(&text, word, at + 4, offset, codeName);
    TextBuffer_Printf(&text, "\n");
    // Passed as an argument and not as the format, so percent signs in listed strings or names
    // print unchanged.
    console->Output("%s", text.text != nullptr ? text.text : "");
    TextBuffer_Free(&text);
    return offset + bytes;
}

void VM_ListCode(const VMBuffer* code, tagIConsole* console, const char* codeName) {
    // Each step moves past the instruction word and its operand or jumps to the end, so the loop
    // finishes; an empty buffer lists nothing.
    for (int32_t offset = 0; offset < code->size;)
        offset = VM_ListInstruction(code, offset, console, codeName);
}
