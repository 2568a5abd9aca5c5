// The byte-code assembler: the listing's mnemonics and suffixes turned back into instruction words,
// for test fixtures and tools.
//
// One instruction per line; "name:" defines a label; ";" starts a comment; ".pos N" records a line
// table pair {offset of the next instruction, character position N}; ".word N" puts one raw word
// (for code that no form writes). Forms:
//   push.i K            the 16-bit immediate push (a K beyond 16 bits becomes push with an int32 operand)
//   push.d X, push.f X, push.l K, push.b true|false, push.e K
//   push.s N            string-table entry N;  push.v REF, pushv.v SCOPE
//   push.l.v REF, push.g.v REF, push.b.v REF (local, global, built-in by reference word)
//   pop.v.v REF, pop.i.v REF ...;  popv.v.v SCOPE;  pop.e.<t> M K (the swap form)
//   add.i.v, sub, mul, div, rem, mod, and, or, xor, shl, shr, neg.v, not.b, conv.i.v [IMMEDIATE]
//   set.v.v KIND        KIND: lt le eq ne ge gt, rlt rgt rle rge, in, leq lne, seq sne, or a number
//   dup.v N, dup.i swap A B
//   call NAME|ID ARGC   call by id (a built-in by its registered name);  call.v ARGC (a value)
//   b, bt, bf, pushenv LABEL (bit 23 with "pushenv.obj LABEL"); popenv LABEL; popenv exit
//   ret.v, exit.i, popz.v;  break, chkindex, pushaf, popaf, pushac, setowner, isstaticok, setstatic,
//   savearef, restorearef, isnullish
// REF is SCOPE.ID with SCOPE one of self other all noone global builtin local localself stack
// container arg unset argid static, a number, inst.N (an instance id), or "?" (popped from the
// stack); ID is a number or a variable's name (0 in the code, for the loader to bind); a trailing "[]"
// pops an index, a trailing "!" sets the write bit. Mistakes throw std::runtime_error naming the line.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct AssembledCode {
    std::vector<uint32_t> words;
    std::vector<uint32_t> lines;           // pairs {code offset, character position}
    std::map<std::string, int32_t> labels; // byte offsets
    // Each call by name: the built-in's name and the byte offset of the call's id word, which a FUNC
    // chunk's references name so that the loader binds the call to the game's own registration.
    std::vector<std::pair<std::string, uint32_t>> calls;
    // Each variable given by its name ("self.frame") rather than its id: the name and the byte offset of
    // the instruction that names it, which a VARI chunk's references name.
    std::vector<std::pair<std::string, uint32_t>> variables;
};

AssembledCode DataWin_Assemble(const std::string& source);

// A debug entry for the debug-information file: the line words (count, pairs) and the source text.
std::vector<uint8_t> DataWin_DebugEntry(const std::vector<uint32_t>& lines, const std::string& sourceText);
