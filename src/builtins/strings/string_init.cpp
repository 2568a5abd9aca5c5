/*
 * Binds the script names of the string built-ins to their bodies in stringfn through one
 * Function_Add call per name, each with a number for its arguments. The bodies share the signature
 * (result, self, other, argc, args) and no entry depends on another, so their order here carries
 * no meaning.
 */
#include "builtins/strings/string_builtins.h"
#include "builtins/strings/string_functions.h"

void String_AddFunctions() {
    using namespace stringfn;
    // The number has to agree with what the body reads: StringExt looks at args[0] and args[1],
    // and Copy at args[0] to args[2], without testing argc first.
    Function_Add("string_ext", StringExt, 2);
    Function_Add("string_length", Length, 1);
    Function_Add("string_byte_length", ByteLength, 1);
    Function_Add("string_pos", Pos, 2);
    Function_Add("string_pos_ext", PosExt, 3);
    Function_Add("string_last_pos", LastPos, 2);
    Function_Add("string_last_pos_ext", LastPosExt, 3);
    Function_Add("string_copy", Copy, 3);
    Function_Add("string_char_at", CharAt, 2);
    Function_Add("string_ord_at", OrdAt, 2);
    Function_Add("string_byte_at", ByteAt, 2);
    Function_Add("string_set_byte_at", SetByteAt, 3);
    Function_Add("string_delete", Delete, 3);
    Function_Add("string_insert", Insert, 3);
    Function_Add("string_lower", Lower, 1);
    Function_Add("string_upper", Upper, 1);
    Function_Add("string_repeat", Repeat, 2);
    Function_Add("string_letters", Letters, 1);
    Function_Add("string_digits", Digits, 1);
    Function_Add("string_lettersdigits", LettersDigits, 1);
    Function_Add("string_replace", Replace, 3);
    Function_Add("string_replace_all", ReplaceAll, 3);
    Function_Add("string_count", Count, 2);
    Function_Add("string_hash_to_newline", HashToNewline, 1);
    Function_Add("string_trim_start", TrimStart, 1);
    Function_Add("string_trim_end", TrimEnd, 1);
    Function_Add("string_trim", Trim, 1);
    Function_Add("string_starts_with", StartsWith, 2);
    Function_Add("string_ends_with", EndsWith, 2);
    // The bodies entered with -1 have optional or repeated arguments and test argc themselves
    // before they read args.
    Function_Add("string_split", Split, -1);
    Function_Add("string_split_ext", SplitExt, -1);
    Function_Add("string_join", Join, -1);
    Function_Add("string_join_ext", JoinExt, -1);
    Function_Add("string_concat", Concat, -1);
    Function_Add("string_concat_ext", ConcatExt, -1);
    Function_Add("string_foreach", Foreach, -1);
}
