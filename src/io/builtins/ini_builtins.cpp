/*
 * Lets scripts open, read, change and close one current ini file. Opening sets that file and
 * closing hands its text back as the result. The functions in between either fetch the file
 * through CurrentOr, which raises an error when none is open, or leave the lookup to Ini_ReadReal
 * and Ini_WriteReal. Those that hold the file pointer themselves are registered through
 * Arg_Settled, so that their texts are converted before the pointer is taken.
 */
#include "io/builtins/ini_builtins.h"

#include "io/ini_current.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/conversions/arg_settle.h"
#include "runtime/registries/code_function.h"
#include "runtime/semantics/value_text.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"
#include "storage/ini_file.h"

namespace {

// One message for each kind of use, so that the error tells a failed read from a failed write or
// delete.
constexpr const char* kNoFileToRead = "Trying to read from undefined INI file";
constexpr const char* kNoFileToWrite = "Trying to write to undefined INI file";
constexpr const char* kNoFileToChange = "Trying to change undefined INI file";

// The current ini file; null, with message raised, when there is none.
IniFile* CurrentOr(const char* message) {
    IniFile* ini = Ini_Current();
    // The raise may return, so each caller tests for null before it uses the file.
    if (ini == nullptr) Code_RaiseErrorText(message);
    return ini;
}

void F_IniOpen(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    Ini_Open(Arg_GetString(args, 0));
}

void F_IniOpenFromString(RValue*, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    // Without an argument the file is opened from an empty text.
    Ini_OpenFromString(argc > 0 ? Arg_GetString(args, 0) : "");
}

void F_IniClose(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetStringTaking(result, Ini_Close());
}

void F_IniReadString(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const char* section = Arg_GetString(args, 0);
    const char* name = Arg_GetString(args, 1);
    IniFile* ini = CurrentOr(kNoFileToRead);
    if (ini == nullptr) return;
    if (const IniKey* key = ini->FindKey(section, name)) {
        RValue_SetString(result, key->value);
        return;
    }
    // The default is converted only when the key was not found. The file is no longer used by
    // then, so a toString that closes it does no harm here, and kSectionAndKey can leave argument
    // 2 out.
    RValue_SetString(result, RValue_ToStdString(&args[2]).c_str());
}

void F_IniReadReal(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const char* section = Arg_GetString(args, 0);
    const char* key = Arg_GetString(args, 1);
    // No file pointer is held here while the arguments are converted, which is why this function
    // is registered without an ArgShape.
    RValue_SetReal(result, Ini_ReadReal(section, key, Arg_GetReal(args, 2)));
}

void F_IniWriteString(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const char* section = Arg_GetString(args, 0);
    const char* name = Arg_GetString(args, 1);
    const char* value = Arg_GetString(args, 2);
    IniFile* ini = CurrentOr(kNoFileToWrite);
    // A key that memory refuses leaves the file as it was; ini_write_string answers nothing of it.
    if (ini != nullptr) (void)ini->SetKey(section, name, value);
}

void F_IniWriteReal(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const char* section = Arg_GetString(args, 0);
    const char* key = Arg_GetString(args, 1);
    Ini_WriteReal(section, key, Arg_GetReal(args, 2));
}

void F_IniKeyExists(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const char* section = Arg_GetString(args, 0);
    const char* name = Arg_GetString(args, 1);
    IniFile* ini = CurrentOr(kNoFileToRead);
    // With no current file the result is left untouched, neither 0 nor 1.
    if (ini == nullptr) return;
    RValue_SetReal(result, ini->FindKey(section, name) != nullptr ? 1 : 0);
}

void F_IniSectionExists(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const char* section = Arg_GetString(args, 0);
    IniFile* ini = CurrentOr(kNoFileToRead);
    if (ini == nullptr) return;
    RValue_SetReal(result, ini->FindSection(section) != nullptr ? 1 : 0);
}

void F_IniKeyDelete(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const char* section = Arg_GetString(args, 0);
    const char* name = Arg_GetString(args, 1);
    IniFile* ini = CurrentOr(kNoFileToChange);
    if (ini != nullptr) ini->DeleteKey(section, name);
}

void F_IniSectionDelete(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const char* section = Arg_GetString(args, 0);
    IniFile* ini = CurrentOr(kNoFileToChange);
    if (ini != nullptr) ini->DeleteSection(section);
}

// The built-ins that take the current ini file read their section and key texts (and a written value)
// before it: a struct's toString may close it.
constexpr ArgShape kSection{0, ArgBits(0)};
// The numbers in ArgBits are argument positions: 0 is the section, 1 the key and 2 the value to
// write.
constexpr ArgShape kSectionAndKey{0, ArgBits(0, 1)};
constexpr ArgShape kSectionKeyAndValue{0, ArgBits(0, 1, 2)};

} // namespace

// A new built-in that converts arguments to text and also holds the pointer from CurrentOr needs
// an Arg_Settled wrapper whose shape names every text it reads before using the file.
void Ini_InitFunctions() {
    Function_Add("ini_open_from_string", F_IniOpenFromString, 1);
    Function_Add("ini_open", F_IniOpen, 1);
    Function_Add("ini_close", F_IniClose, 0);
    Function_Add("ini_read_string", Arg_Settled<F_IniReadString, kSectionAndKey>, 3);
    Function_Add("ini_read_real", F_IniReadReal, 3);
    Function_Add("ini_write_string", Arg_Settled<F_IniWriteString, kSectionKeyAndValue>, 3);
    Function_Add("ini_write_real", F_IniWriteReal, 3);
    Function_Add("ini_key_exists", Arg_Settled<F_IniKeyExists, kSectionAndKey>, 2);
    Function_Add("ini_section_exists", Arg_Settled<F_IniSectionExists, kSection>, 1);
    Function_Add("ini_key_delete", Arg_Settled<F_IniKeyDelete, kSectionAndKey>, 2);
    Function_Add("ini_section_delete", Arg_Settled<F_IniSectionDelete, kSection>, 1);
}
