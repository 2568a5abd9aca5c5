/*
 * Translates the gpu_* script calls into reads and writes of RenderStateManager, which holds
 * render states by number and sampler states by stage and number, as 32-bit words. Constant tables
 * describe the simple setters and getters, and templates indexed by row turn each row into a
 * function of its own to register. Calls with several values gather and convert them before
 * writing. The state map functions use two key tables to write the states out to a ds_map and to
 * read them back. Setters and getters must agree on how a state is encoded, above all for floats.
 */
#include "gfx/builtins/gpu_state_builtins.h"

#include "base/console/console.h"
#include "base/numbers/math_util.h"
#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_map_answer.h"
#include "builtins/ds/ds_tables.h"
#include "gfx/draw/draw_state.h"
#include "gfx/draw/render_state_manager.h"
#include "gfx/script_values.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/held_value.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using RSM = RenderStateManager;
// The number of sampler stages, valid ones being 0 to kStages - 1. The value itself also serves as
// a stage that WriteSampler skips.
constexpr int kStages = RSM::kStages;

// States are stored as 32-bit words, so a float goes in by its bit pattern and not by its numeric
// value: 1.0f becomes 0x3F800000.
uint32_t FloatBits(float value) {
    return std::bit_cast<uint32_t>(value);
}
// The inverse of FloatBits, meant only for states written through it. Used on an integer state it
// would give an unrelated number.
float BitsFloat(uint32_t bits) {
    return std::bit_cast<float>(bits);
}

// ---- Render-state setters of one value.

enum class Read { Int, Bool };

// One row for a setter of a single render state: read picks the conversion of the argument, and
// message is the error for a wrong argument count.
struct SimpleSetter {
    const char* name;
    int state;
    Read read;
    const char* message;
};

// Rows are addressed by position. GpuState_InitFunctions pairs F_SimpleSet<0> to F_SimpleSet<6>
// with script names by hand, so inserting or moving a row would bind names to the wrong state
// unless the indices there change too.
constexpr SimpleSetter kSimpleSetters[] = {
    {"gpu_set_blendenable", 12, Read::Int,
     "gpu_set_blendenable() - wrong number of parameters (takes a single true\\false parameter)"},
    {"gpu_set_ztestenable", 1, Read::Int,
     "gpu_set_ztestenable() - wrong number of parameters (takes a single true\\false parameter)"},
    {"gpu_set_zfunc", 9, Read::Int, "gpu_set_zfunc() - should be passed a single parameter"},
    {"gpu_set_zwriteenable", 4, Read::Bool,
     "gpu_set_zwriteenable() - wrong number of parameters (takes a single true\\false parameter)"},
    {"gpu_set_cullmode", 8, Read::Int, "gpu_set_cullmode() - should be passed a single parameter"},
    {"gpu_set_alphatestenable", 5, Read::Bool,
     "gpu_set_alphatestenable() - wrong number of parameters (takes a single true\\false parameter)"},
    {"gpu_set_alphatestref", 10, Read::Int,
     "gpu_set_alphatestref() - wrong number of parameters (takes a single alpha value (0-255) parameter)"},
};

// The signature has no room for a table row, so the row index is a template argument and each row
// gets its own function.
template <int I> void F_SimpleSet(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    const SimpleSetter& s = kSimpleSetters[I];
    RValue_SetReal(result, -1);
    if (argc != 1) {
        Code_RaiseErrorText(s.message);
        return;
    }
    // A Bool row stores exactly 1 or 0, while an Int row keeps the number's 32-bit pattern: 2
    // stays 2 and -1 becomes 0xFFFFFFFF.
    const uint32_t value = s.read == Read::Bool ? (Arg_GetBool(args, 0) ? 1u : 0u)
                                                : static_cast<uint32_t>(Arg_GetInt32(args, 0));
    RSM::SetRenderState(s.state, value);
}

// ---- Setters taking several values or one array of them.

// count values from the arguments, or from the one array argument (exactly count elements, or at least
// count with atLeast), each copied: converting one runs script code, which may resize the array. False
// after raising the matching error.
bool GatherValues(int32_t argc, const RValue* args, int count, bool atLeast, const char* countMessage,
                  const char* arrayMessage, HeldValue* values) {
    // Separate values are tried first. The callers ask for 2 or 4 values, so a lone argument can't
    // be mistaken for this form.
    if (argc == count) {
        for (int i = 0; i < count; ++i)
            RValue_Copy(&values[i].value, &args[i]);
        return true;
    }
    if (argc != 1) {
        Code_RaiseErrorText(countMessage);
        return false;
    }
    // A negative length is refused together with a wrong one. With atLeast and count 2, an array
    // of 3 passes and its third element is ignored; without it, only the exact length passes.
    const int length = Array_GetLengthOfValue(&args[0]);
    if (length < 0 || (atLeast ? length < count : length != count)) {
        Code_RaiseErrorText(arrayMessage);
        return false;
    }
    // The length check above guarantees that indices 0 to count - 1 exist, and no conversion takes
    // place between that check and these copies.
    for (int i = 0; i < count; ++i)
        RValue_Copy(&values[i].value, RefArray_GetItem(args[0].arr, i));
    return true;
}

void F_SetFog(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    HeldValue v[4];
    if (!GatherValues(
            argc, args, 4, false,
            "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))",
            "gpu_set_fog() - invalid array (must be 4 values)", v))
        return;
    const bool enable = Arg_GetBool(&v[0].value, 0);
    // Switching fog off writes this state alone: colour, start and end keep their earlier values,
    // and the other three arguments are not even converted.
    RSM::SetRenderState(13, enable ? 1 : 0);
    if (!enable) return;
    // The colour is stored with alpha 255 applied, and F_GetFog returns this word as stored, not
    // the number the script passed.
    RSM::SetRenderState(15, Colour_WithAlpha(static_cast<uint32_t>(Arg_GetInt32(&v[1].value, 0)), 255));
    // Start and end are stored as float bits, which F_GetFog and the fogstart and fogend keys of
    // the state map undo.
    RSM::SetRenderState(17, FloatBits(Arg_GetFloat(&v[2].value, 0)));
    RSM::SetRenderState(18, FloatBits(Arg_GetFloat(&v[3].value, 0)));
}

// Writes the colour factors, the alpha factors and the separate-alpha switch together. BlendMode
// compares the two pairs, so writing only one of them would make it see a mix of the old and the
// new mode.
void SetBlendFactors(uint32_t src, uint32_t dest, uint32_t srcAlpha, uint32_t destAlpha, uint32_t separate) {
    RSM::SetRenderState(6, src);
    RSM::SetRenderState(7, dest);
    RSM::SetRenderState(34, srcAlpha);
    RSM::SetRenderState(35, destAlpha);
    RSM::SetRenderState(33, separate);
}

void F_SetBlendMode(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    if (argc != 1) {
        Code_RaiseErrorText("gpu_set_blendmode() - should be passed a single parameter");
        return;
    }
    GR_SetBlendKind(Arg_GetInt32(args, 0));
    // Clears the separate-alpha switch, so that a 1 left by F_SetBlendModeExtSepAlpha does not
    // outlive the change to a plain mode.
    RSM::SetRenderState(33, 0);
}

void F_SetBlendModeExt(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    HeldValue v[2];
    // This is the one caller that passes atLeast as true: an array longer than two is accepted and
    // its first two elements are used.
    if (!GatherValues(argc, args, 2, true, "gpu_set_blendmode_ext() - should be passed two parameters",
                      "gpu_set_blendmode_ext() - invalid array (must be 2 values)", v))
        return;
    const auto src = static_cast<uint32_t>(Arg_GetInt32(&v[0].value, 0));
    const auto dest = static_cast<uint32_t>(Arg_GetInt32(&v[1].value, 0));
    // The alpha pair repeats the colour pair with the switch off. Factors 5 and 6 are thus stored
    // in both pairs, and BlendMode reports them as mode 0.
    SetBlendFactors(src, dest, src, dest, 0);
}

void F_SetBlendModeExtSepAlpha(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    HeldValue v[4];
    if (!GatherValues(argc, args, 4, false,
                      "gpu_set_blendmode_ext_sepalpha() - should be passed four parameters",
                      "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)", v))
        return;
    uint32_t f[4];
    // All four conversions finish before the first state is written, so script code run by one of
    // them doesn't meet half-changed blend factors. The order is source, destination, source
    // alpha, destination alpha.
    for (int i = 0; i < 4; ++i)
        f[i] = static_cast<uint32_t>(Arg_GetInt32(&v[i].value, 0));
    SetBlendFactors(f[0], f[1], f[2], f[3], 1);
}

void F_SetColourWriteEnable(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    HeldValue v[4];
    if (!GatherValues(argc, args, 4, false, "gpu_set_colourwriteenable() - should be passed four parameters",
                      "gpu_set_colourwriteenable() - invalid array (must be 4 values)", v))
        return;
    // Argument i sets bit i when it is not zero, so (1, 0, 1, 1) gives 1 + 4 + 8 = 13.
    // F_GetColourWriteEnable splits the mask in the same order.
    uint32_t mask = 0;
    for (int i = 0; i < 4; ++i)
        if (Arg_GetInt32(&v[i].value, 0) != 0) mask |= 1u << i;
    RSM::SetRenderState(24, mask);
}

// ---- Sampler setters: one form for all stages, one _ext form for a stage.

enum class SamplerValue { Filter, Repeat, Int, Float, Aniso };

// One row describes two functions, the form for all stages and the _ext form for one, with
// separate error messages. value picks the conversion in WriteSampler.
struct SamplerSetter {
    const char* name;
    const char* alias; // a second registered name, or null
    const char* extName;
    const char* extAlias;
    int state;
    SamplerValue value;
    const char* message;
    const char* extMessage;
};

// Keep the rows in the same order as kSamplerGetters, because AddAliasPair uses one index for both
// tables. Only the first two rows have aliases. Those two also own the state after the one listed:
// filter covers 0 and 1, repeat covers 2 and 3.
constexpr SamplerSetter kSamplerSetters[] = {
    {"gpu_set_texfilter", "gpu_set_tex_filter", "gpu_set_texfilter_ext", "gpu_set_tex_filter_ext", 0,
     SamplerValue::Filter, "gpu_set_texfilter() - should be passed a single parameter",
     "gpu_set_texfilter_ext() - incorrect number of parameters, should be (stage,linear)"},
    {"gpu_set_texrepeat", "gpu_set_tex_repeat", "gpu_set_texrepeat_ext", "gpu_set_tex_repeat_ext", 2,
     SamplerValue::Repeat, "gpu_set_texrepeat() - should be passed a single parameter",
     "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)"},
    {"gpu_set_tex_mip_filter", nullptr, "gpu_set_tex_mip_filter_ext", nullptr, 4, SamplerValue::Int,
     "gpu_set_texmipfilter() - should be passed a single parameter",
     "gpu_set_texmipfilter_ext() - incorrect number of parameters, should be (stage,filter)"},
    {"gpu_set_tex_mip_bias", nullptr, "gpu_set_tex_mip_bias_ext", nullptr, 7, SamplerValue::Float,
     "gpu_set_texmipbias() - should be passed a single parameter",
     "gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)"},
    {"gpu_set_tex_min_mip", nullptr, "gpu_set_tex_min_mip_ext", nullptr, 5, SamplerValue::Float,
     "gpu_set_texminmip() - should be passed a single parameter",
     "gpu_set_texminmip_ext() - incorrect number of parameters, should be (stage,minmip)"},
    {"gpu_set_tex_max_mip", nullptr, "gpu_set_tex_max_mip_ext", nullptr, 6, SamplerValue::Float,
     "gpu_set_texmaxmip() - should be passed a single parameter",
     "gpu_set_texmaxmip_ext() - incorrect number of parameters, should be (stage,maxmip)"},
    {"gpu_set_tex_max_aniso", nullptr, "gpu_set_tex_max_aniso_ext", nullptr, 8, SamplerValue::Aniso,
     "gpu_set_texmaxaniso() - should be passed a single parameter",
     "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)"},
    {"gpu_set_tex_mip_enable", nullptr, "gpu_set_tex_mip_enable_ext", nullptr, 9, SamplerValue::Int,
     "gpu_set_texmipenable() - should be passed a single parameter",
     "gpu_set_texmipenable_ext() - incorrect number of parameters, should be (stage,mipenable)"},
};

// Writes the setter's value (argument index) to one stage, or to all stages for stage -1. False (nothing
// written) for an anisotropy out of range.
bool WriteSampler(const SamplerSetter& s, const RValue* args, int index, int stage) {
    // The value is converted before the stage is looked at, so a bad value is reported even when
    // the stage turns out to be outside the range.
    uint32_t value = 0;
    switch (s.value) {
    case SamplerValue::Filter:
        value = Arg_GetBool(args, index) ? 1 : 0;
        break;
    case SamplerValue::Repeat:
        // Stored the other way round: repeat on is 0 and off is 1. Shown::RepeatOn turns it back
        // for the getters.
        value = Arg_GetBool(args, index) ? 0 : 1;
        break;
    case SamplerValue::Float:
        value = FloatBits(Arg_GetFloat(args, index));
        break;
    case SamplerValue::Int:
    case SamplerValue::Aniso: {
        const int32_t number = Arg_GetInt32(args, index);
        // Accepts 1 to 16 inclusive, so 0 and 17 leave the state as it was. This is a console
        // message and not a script error, and the script goes on.
        if (s.value == SamplerValue::Aniso && (number < 1 || number > 16)) {
            DebugConsole().Output("gpu_set_tex_max_aniso() - value must be between 1 and 16");
            return false;
        }
        value = static_cast<uint32_t>(number);
        break;
    }
    }
    // A stage past the last one is skipped silently and counts as success. F_SamplerSetExt relies
    // on this for negative stages.
    if (stage >= kStages) return true;
    // Filter and repeat each set two neighbouring states to one value; kSamplerKeys lists them as
    // magfilter and minfilter, addressu and addressv.
    const bool pair = s.value == SamplerValue::Filter || s.value == SamplerValue::Repeat;
    // Stage -1 runs over 0 to kStages - 1, while stage 3, for example, gives bounds 3 and 4 and so
    // a single pass.
    for (int t = stage < 0 ? 0 : stage; t < (stage < 0 ? kStages : stage + 1); ++t) {
        RSM::SetSamplerState(t, s.state, value);
        if (pair) RSM::SetSamplerState(t, s.state + 1, value);
    }
    return true;
}

template <int I> void F_SamplerSet(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    if (argc != 1) {
        Code_RaiseErrorText(kSamplerSetters[I].message);
        return;
    }
    // The outcome is not passed on: the script gets -1 whether or not the value was written.
    WriteSampler(kSamplerSetters[I], args, 0, -1);
}

template <int I>
void F_SamplerSetExt(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    if (argc != 2) {
        Code_RaiseErrorText(kSamplerSetters[I].extMessage);
        return;
    }
    const int stage = Arg_GetInt32(args, 0);
    // A negative stage from the script is turned into kStages, which WriteSampler skips. Passed
    // through unchanged, -1 would mean all stages, and a call for one bad stage would change every
    // one of them.
    WriteSampler(kSamplerSetters[I], args, 1, stage < 0 ? kStages : stage);
}

// ---- Getters.

enum class Shown { NotZero, Value, Float, FilterOn, RepeatOn };

// Turns a stored word into the number a script sees. The choice of Shown must mirror the setter's
// encoding, as the word itself doesn't tell whether it holds a float, a flag or a number.
double Show(uint32_t value, Shown shown) {
    switch (shown) {
    case Shown::NotZero:
        return value != 0 ? 1 : 0;
    case Shown::Float:
        return BitsFloat(value);
    case Shown::FilterOn:
        // Only the exact value 1 counts as on; a 2 written through the state map, for instance,
        // shows as 0.
        return value == 1 ? 1 : 0;
    case Shown::RepeatOn:
        return value == 0 ? 1 : 0;
    case Shown::Value:
        break;
    }
    // The word is converted as unsigned, so 0xFFFFFFFF shows as 4294967295 and not as -1.
    return value;
}

struct RenderGetter {
    const char* name;
    int state;
    Shown shown;
    const char* message;
};

// The script name is taken from the row here, so the order matters less than for kSimpleSetters,
// but each row needs its own AddRenderGetter call in GpuState_InitFunctions to be registered.
constexpr RenderGetter kRenderGetters[] = {
    {"gpu_get_blendenable", 12, Shown::NotZero, "gpu_get_blendenable() - shouldn't take any arguments"},
    {"gpu_get_ztestenable", 1, Shown::NotZero, "gpu_get_ztestenable() - shouldn't take any arguments"},
    {"gpu_get_zfunc", 9, Shown::Value, "gpu_get_zfunc() - shouldn't take any arguments"},
    {"gpu_get_zwriteenable", 4, Shown::NotZero, "gpu_get_zwriteenable() - shouldn't take any arguments"},
    {"gpu_get_cullmode", 8, Shown::Value, "gpu_get_cullmode() - shouldn't take any arguments"},
    {"gpu_get_blendmode_src", 6, Shown::Value, "gpu_get_blendmode_src() - shouldn't take any arguments"},
    {"gpu_get_blendmode_dest", 7, Shown::Value, "gpu_get_blendmode_dest() - shouldn't take any arguments"},
    {"gpu_get_blendmode_srcalpha", 34, Shown::Value,
     "gpu_get_blendmode_srcalpha() - shouldn't take any arguments"},
    {"gpu_get_blendmode_destalpha", 35, Shown::Value,
     "gpu_get_blendmode_destalpha() - shouldn't take any arguments"},
    {"gpu_get_alphatestenable", 5, Shown::NotZero,
     "gpu_get_alphatestenable() - shouldn't take any arguments"},
    {"gpu_get_alphatestref", 10, Shown::Value, "gpu_get_alphatestref() - shouldn't take any arguments"},
};

template <int I> void F_RenderGet(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue*) {
    const RenderGetter& g = kRenderGetters[I];
    // Set before the count check, so a call with arguments raises the error and leaves 0.
    RValue_SetReal(result, 0);
    if (argc != 0) {
        Code_RaiseErrorText(g.message);
        return;
    }
    RValue_SetReal(result, Show(RSM::GetRenderState(g.state), g.shown));
}

// A getter of several render states as an array; default on a wrong count.
template <int N>
void ReturnRenderArray(RValue* result, QXObjectBase* self, int32_t argc, const int (&states)[N],
                       double fallback, const char* message) {
    // N is deduced from the braced list of states at the call, so {6, 7} gives a two-element
    // array. The fallback stays as the result when the count is wrong.
    RValue_SetReal(result, fallback);
    if (argc != 0) {
        Code_RaiseErrorText(message);
        return;
    }
    double values[N];
    for (int i = 0; i < N; ++i)
        values[i] = RSM::GetRenderState(states[i]);
    Graphics_ReturnRealArray(result, self, values, N);
}

// Returns the values in the order F_SetFog takes them: enable, colour, start, end. Enable is
// reduced to 1 or 0, the colour is the stored word, and the last two are decoded from float bits.
void F_GetFog(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue*) {
    const double values[4] = {RSM::GetRenderState(13) != 0 ? 1.0 : 0.0, double(RSM::GetRenderState(15)),
                              BitsFloat(RSM::GetRenderState(17)), BitsFloat(RSM::GetRenderState(18))};
    Graphics_ReturnRealArray(result, self, values, 4);
}

// Works the blend mode number back out of the factors, since the number itself is not read from
// any state. The pairs (5, 6), (5, 2), (5, 4) and (1, 4) give 0, 1, 2 and 3; other pairs give -1,
// as does an alpha pair that differs from the colour pair. The separate-alpha switch plays no
// part.
int BlendMode() {
    const uint32_t s = RSM::GetRenderState(6), d = RSM::GetRenderState(7);
    if (s != RSM::GetRenderState(34) || d != RSM::GetRenderState(35)) return -1;
    if (s == 1) return d == 4 ? 3 : -1;
    if (s != 5) return -1;
    return d == 2 ? 1 : d == 4 ? 2 : d == 6 ? 0 : -1;
}

void F_GetBlendMode(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue*) {
    RValue_SetReal(result, -1);
    if (argc != 0) {
        Code_RaiseErrorText("gpu_get_blendmode() - shouldn't take any arguments");
        return;
    }
    // A -1 without an error means that the current factors match none of the four known modes.
    RValue_SetReal(result, BlendMode());
}

void F_GetBlendModeExt(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t argc, RValue*) {
    // Returns the colour factors only; an alpha pair set separately shows up only in the _sepalpha
    // form.
    ReturnRenderArray(result, self, argc, {6, 7}, -1,
                      "gpu_get_blendmode_ext() - shouldn't take any arguments");
}

void F_GetBlendModeExtSepAlpha(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t argc, RValue*) {
    // The states are listed in the order F_SetBlendModeExtSepAlpha takes its values, so the array
    // can be passed back to it.
    ReturnRenderArray(result, self, argc, {6, 7, 34, 35}, -1,
                      "gpu_get_blendmode_ext_sepalpha() - shouldn't take any arguments");
}

void F_GetColourWriteEnable(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t argc, RValue*) {
    RValue_SetReal(result, 0);
    if (argc != 0) {
        Code_RaiseErrorText("gpu_get_colorwriteenable_r() - shouldn't take any arguments");
        return;
    }
    const uint32_t mask = RSM::GetRenderState(24);
    double values[4];
    // Takes bit i as element i, the reverse of the setter: mask 13 gives 1, 0, 1, 1.
    for (int i = 0; i < 4; ++i)
        values[i] = (mask >> i) & 1;
    Graphics_ReturnRealArray(result, self, values, 4);
}

// The counterpart of SamplerSetter. fallback is the answer for a wrong argument count and, in the
// _ext form, for a stage out of range.
struct SamplerGetter {
    const char* name;
    const char* alias;
    const char* extName;
    const char* extAlias;
    int state;
    Shown shown;
    double fallback;
    const char* message;
    const char* extMessage;
};

// The order follows kSamplerSetters row by row, and shown must undo what WriteSampler stores for
// the same state, such as RepeatOn for the inverted repeat value.
constexpr SamplerGetter kSamplerGetters[] = {
    {"gpu_get_texfilter", "gpu_get_tex_filter", "gpu_get_texfilter_ext", "gpu_get_tex_filter_ext", 0,
     Shown::FilterOn, 0, "gpu_get_texfilter() - shouldn't take any arguments",
     "gpu_get_texfilter_ext() - wrong number of arguments - should take stage index"},
    {"gpu_get_texrepeat", "gpu_get_tex_repeat", "gpu_get_texrepeat_ext", "gpu_get_tex_repeat_ext", 2,
     Shown::RepeatOn, 0, "gpu_get_texrepeat() - shouldn't take any arguments",
     "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index"},
    {"gpu_get_tex_mip_filter", nullptr, "gpu_get_tex_mip_filter_ext", nullptr, 4, Shown::Value, -1,
     "gpu_get_texmipfilter() - shouldn't take any arguments",
     "gpu_get_texmipfilter_ext() - incorrect number of parameters, should take stage index"},
    {"gpu_get_tex_mip_bias", nullptr, "gpu_get_tex_mip_bias_ext", nullptr, 7, Shown::Float, -1,
     "gpu_get_texmipbias() - shouldn't take any parameters",
     "gpu_get_texmipbias_ext() - incorrect number of parameters, should take stage index"},
    {"gpu_get_tex_min_mip", nullptr, "gpu_get_tex_min_mip_ext", nullptr, 5, Shown::Float, -1,
     "gpu_get_texminmip() - shouldn't take any parameters",
     "gpu_get_texminmip_ext() - incorrect number of parameters, should take stage index"},
    {"gpu_get_tex_max_mip", nullptr, "gpu_get_tex_max_mip_ext", nullptr, 6, Shown::Float, -1,
     "gpu_get_texmaxmip() - shouldn't take any parameters",
     "gpu_get_texmaxmip_ext() - should take stage index"},
    {"gpu_get_tex_max_aniso", nullptr, "gpu_get_tex_max_aniso_ext", nullptr, 8, Shown::Value, -1,
     "gpu_get_texmaxaniso() - shouldn't take any parameters",
     "gpu_get_texmaxaniso_ext() - should take stage index"},
    {"gpu_get_tex_mip_enable", nullptr, "gpu_get_tex_mip_enable_ext", nullptr, 9, Shown::Value, -1,
     "gpu_get_texmipenable() - shouldn't take any parameters",
     "gpu_get_texmipenable_ext() - should take stage index"},
};

template <int I> void F_SamplerGet(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue*) {
    const SamplerGetter& g = kSamplerGetters[I];
    RValue_SetReal(result, g.fallback);
    if (argc != 0) {
        Code_RaiseErrorText(g.message);
        return;
    }
    // Stage 0 stands for all of them here. After the plain setter they agree, but a later _ext
    // call on another stage doesn't show in this answer.
    RValue_SetReal(result, Show(RSM::GetSamplerState(0, g.state), g.shown));
}

template <int I>
void F_SamplerGetExt(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    const SamplerGetter& g = kSamplerGetters[I];
    RValue_SetReal(result, g.fallback);
    if (argc != 1) {
        Code_RaiseErrorText(g.extMessage);
        return;
    }
    const int stage = Arg_GetInt32(args, 0);
    // The stage is checked before the manager is asked. A bad one returns the fallback without an
    // error, so a script can't tell -1 for a bad stage from a stored value shown as -1.
    if (stage < 0 || stage >= kStages) return;
    RValue_SetReal(result, Show(RSM::GetSamplerState(stage, g.state), g.shown));
}

// ---- The state stack and the state map.

void F_PushState(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, -1);
    RSM::PushStates();
}

void F_PopState(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, -1);
    RSM::PopStates();
}

// Links a map key to a state. isFloat must match how the setters store that state, since it
// decides between float bits and a plain number in both directions.
struct MapKey {
    const char* key;
    int state;
    bool isFloat;
};

// These keys are compared whole, so srcblend and srcblendalpha can stand side by side. F_GetState
// writes them and SetFromPair reads them from this one table, which keeps both directions in step.
constexpr MapKey kRenderKeys[] = {
    {"blendenable", 12, false},    {"ztestenable", 1, false},     {"zfunc", 9, false},
    {"zwriteenable", 4, false},    {"fogenable", 13, false},      {"fogcolor", 15, false},
    {"fogstart", 17, true},        {"fogend", 18, true},          {"cullmode", 8, false},
    {"srcblend", 6, false},        {"destblend", 7, false},       {"srcblendalpha", 34, false},
    {"destblendalpha", 35, false}, {"sepalphaenable", 33, false}, {"colorwriteenable", 24, false},
    {"alphatestenable", 5, false}, {"alphatestref", 10, false},   {"alphatestfunc", 11, false},
};

// In the map, a stage number follows each of these keys, as in mipbias3. SetFromPair matches them
// as prefixes and takes the first hit, so a new key must not begin with one already listed before
// it.
constexpr MapKey kSamplerKeys[] = {
    {"magfilter", 0, false}, {"minfilter", 1, false}, {"mipfilter", 4, false}, {"addressu", 2, false},
    {"addressv", 3, false},  {"mipmip", 5, true},     {"maxmip", 6, true},     {"mipbias", 7, true},
    {"maxaniso", 8, false},  {"mipenable", 9, false},
};

// A double holds each 32-bit integer and each float exactly, so nothing is lost on the way into
// the map.
double StateValue(uint32_t bits, bool isFloat) {
    return isFloat ? static_cast<double>(BitsFloat(bits)) : static_cast<double>(bits);
}

// An integer state takes the low 32 bits of the value's truncation, NaN giving 0 and values past the 64-bit
// range its nearest end.
uint32_t StateBits(double value, bool isFloat) {
    // Going through 64 bits keeps the upper half of the unsigned range: 4294967295, as StateValue
    // writes it, becomes 0xFFFFFFFF again, and so does -1.
    return isFloat ? FloatBits(Double_ToFloat(value)) : static_cast<uint32_t>(Math_DoubleToInt64(value));
}

void F_GetState(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, -1);
    DsMapAnswer answer;
    for (const MapKey& k : kRenderKeys)
        answer.Add(k.key, StateValue(RSM::GetRenderState(k.state), k.isFloat));
    // Large enough for the longest key, nine characters such as mipfilter, with the digits of an
    // int and the terminating zero.
    char key[32];
    for (const MapKey& k : kSamplerKeys)
        for (int stage = 0; stage < kStages; ++stage) {
            // Appends the stage in decimal, giving mipfilter0, mipfilter1 and so on, the form
            // SetFromPair takes apart.
            std::snprintf(key, sizeof key, "%s%d", k.key, stage);
            answer.Add(key, StateValue(RSM::GetSamplerState(stage, k.state), k.isFloat));
        }
    // Take hands over the finished map's id, which replaces the -1 set at the start.
    RValue_SetReal(result, answer.Take());
}

// One pair of a state map: a key that is not a string (null here) or names no state is skipped.
void SetFromPair(const char* key, double value) {
    // Render keys are tried first and as whole strings, then sampler keys as prefixes with a stage
    // number behind. A pair sets at most one state.
    if (key == nullptr) return;
    for (const MapKey& k : kRenderKeys)
        if (std::strcmp(key, k.key) == 0) {
            RSM::SetRenderState(k.state, StateBits(value, k.isFloat));
            return;
        }
    for (const MapKey& k : kSamplerKeys) {
        const size_t length = std::strlen(k.key);
        if (std::strncmp(key, k.key, length) != 0) continue;
        int stage = 0;
        // Builds the stage digit by digit: for 12 it holds 1, then 1 * 10 + 2. The loop stops once
        // the stage reaches kStages, so a long run of digits can't overflow the int. Without
        // digits the stage is 0, and reading ends at the first other character.
        for (const char* digit = key + length; *digit >= '0' && *digit <= '9' && stage < kStages; ++digit)
            stage = stage * 10 + (*digit - '0');
        // A stage beyond the range is ignored, like an unknown key.
        if (stage < kStages) RSM::SetSamplerState(stage, k.state, StateBits(value, k.isFloat));
        return;
    }
}

void F_SetState(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    if (argc != 1) {
        Code_RaiseErrorText("gpu_set_state() - wrong number of arguments - should take ds_map");
        return;
    }
    const int32_t id = Arg_GetInt32(args, 0);
    // The pairs are copied under the lock and converted after it: converting a struct value runs script
    // code, which may destroy or change the map.
    struct Pair {
        // Records whether the key was a string. An empty string and a key of another kind both
        // leave key empty, and only this flag keeps them apart.
        bool text;
        std::string key;
        RValue value;
    };
    std::vector<Pair> pairs;
    // Frees the copied values on every way out of the function, including an exception. It is
    // declared after pairs and therefore destroyed before it, while the vector is still alive.
    struct Release {
        std::vector<Pair>& pairs;
        ~Release() {
            for (Pair& pair : pairs)
                RValue_FreeAndSetUndefined(&pair.value);
        }
    } release{pairs};
    // Tells a missing map from an empty one: an empty map is valid and simply changes nothing.
    bool found = false;
    {
        // The inner block ends the lock before the error is raised and before any value is
        // converted.
        DsMutexLock lock;
        if (const CDS_Map* map = DS_GetMap(id)) {
            found = true;
            // Node by node: a walk by key (the script's find_next) goes round for ever between two keys
            // within the map's precision of each other.
            for (const CDS_Map::Table::Node* node = map->table->First(); node != nullptr;
                 node = map->table->Next(node)) {
                const DsPair& pair = node->data;
                const bool text = RValue_GetKind(&pair.key) == RVK_STRING;
                // The entry goes in with an empty value and is filled in place afterwards, so
                // Release already covers it when the copy is made.
                pairs.push_back({text, text ? RValue_StringOrEmpty(&pair.key) : "", RValue{}});
                RValue_Copy(&pairs.back().value, &pair.value);
            }
        }
    }
    if (!found) {
        Code_RaiseErrorText("gpu_set_state() - ds_map index is invalid");
        return;
    }
    // Each value is converted and written before the next one is converted, in the order in which
    // the table's nodes were walked.
    for (Pair& pair : pairs)
        SetFromPair(pair.text ? pair.key.c_str() : nullptr, RValue_ToReal(&pair.value));
}

// The _ext form is registered with one argument more, as the stage comes before the value.
template <int I> void AddSamplerSetter() {
    const SamplerSetter& s = kSamplerSetters[I];
    Function_Add(s.name, F_SamplerSet<I>, 1);
    Function_Add(s.extName, F_SamplerSetExt<I>, 2);
}

template <int I> void AddSamplerGetter() {
    const SamplerGetter& g = kSamplerGetters[I];
    Function_Add(g.name, F_SamplerGet<I>, 0);
    Function_Add(g.extName, F_SamplerGetExt<I>, 1);
}

// Registers the second names for functions that already have a first one. It may be used only for
// rows with aliases, which are 0 and 1; the other rows hold null there.
template <int I> void AddAliasPair(bool setter) {
    if (setter) {
        Function_Add(kSamplerSetters[I].alias, F_SamplerSet<I>, 1);
        Function_Add(kSamplerSetters[I].extAlias, F_SamplerSetExt<I>, 2);
    } else {
        Function_Add(kSamplerGetters[I].alias, F_SamplerGet<I>, 0);
        Function_Add(kSamplerGetters[I].extAlias, F_SamplerGetExt<I>, 1);
    }
}

template <int I> void AddRenderGetter() {
    Function_Add(kRenderGetters[I].name, F_RenderGet<I>, 0);
}

} // namespace

// The names of the simple setters are paired by hand with row numbers of kSimpleSetters, so check
// both when changing either. A count of -1 marks the setters that take separate values or one
// array and sort that out in GatherValues.
void GpuState_InitFunctions() {
    Function_Add("gpu_set_blendenable", F_SimpleSet<0>, 1);
    Function_Add("gpu_set_ztestenable", F_SimpleSet<1>, 1);
    Function_Add("gpu_set_zfunc", F_SimpleSet<2>, 1);
    Function_Add("gpu_set_zwriteenable", F_SimpleSet<3>, 1);
    Function_Add("gpu_set_fog", F_SetFog, -1);
    Function_Add("gpu_set_cullmode", F_SimpleSet<4>, 1);
    Function_Add("gpu_set_blendmode", F_SetBlendMode, 1);
    Function_Add("gpu_set_blendmode_ext", F_SetBlendModeExt, -1);
    Function_Add("gpu_set_blendmode_ext_sepalpha", F_SetBlendModeExtSepAlpha, -1);
    Function_Add("gpu_set_colorwriteenable", F_SetColourWriteEnable, -1);
    Function_Add("gpu_set_colourwriteenable", F_SetColourWriteEnable, -1);
    Function_Add("gpu_set_alphatestenable", F_SimpleSet<5>, 1);
    Function_Add("gpu_set_alphatestref", F_SimpleSet<6>, 1);
    AddSamplerSetter<0>();
    AddSamplerSetter<1>();
    // Rows 0 and 1, filter and repeat, are the ones with a second spelling.
    AddAliasPair<0>(true);
    AddAliasPair<1>(true);
    AddSamplerSetter<2>();
    AddSamplerSetter<3>();
    AddSamplerSetter<4>();
    AddSamplerSetter<5>();
    AddSamplerSetter<6>();
    AddSamplerSetter<7>();

    // The eleven rows of kRenderGetters are registered one by one, mixed with the getters that
    // return arrays or compute their answer.
    AddRenderGetter<0>();
    AddRenderGetter<1>();
    AddRenderGetter<2>();
    AddRenderGetter<3>();
    Function_Add("gpu_get_fog", F_GetFog, 0);
    AddRenderGetter<4>();
    Function_Add("gpu_get_blendmode", F_GetBlendMode, 0);
    Function_Add("gpu_get_blendmode_ext", F_GetBlendModeExt, 0);
    Function_Add("gpu_get_blendmode_ext_sepalpha", F_GetBlendModeExtSepAlpha, 0);
    AddRenderGetter<5>();
    AddRenderGetter<6>();
    AddRenderGetter<7>();
    AddRenderGetter<8>();
    Function_Add("gpu_get_colorwriteenable", F_GetColourWriteEnable, 0);
    Function_Add("gpu_get_colourwriteenable", F_GetColourWriteEnable, 0);
    AddRenderGetter<9>();
    AddRenderGetter<10>();
    AddSamplerGetter<0>();
    AddSamplerGetter<1>();
    // With false, the same two rows get their getter aliases.
    AddAliasPair<0>(false);
    AddAliasPair<1>(false);
    AddSamplerGetter<2>();
    AddSamplerGetter<3>();
    AddSamplerGetter<4>();
    AddSamplerGetter<5>();
    AddSamplerGetter<6>();
    AddSamplerGetter<7>();

    Function_Add("gpu_push_state", F_PushState, 0);
    Function_Add("gpu_pop_state", F_PopState, 0);
    Function_Add("gpu_get_state", F_GetState, 0);
    Function_Add("gpu_set_state", F_SetState, 1);
}
