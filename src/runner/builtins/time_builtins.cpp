/*
 * Script calls on time sources are checked here before they reach the tree of source objects. A
 * call looks up its id, tests the source's kind and only then casts to the class whose method it
 * needs. Roots 0 and 1 are searched for the time_source names, while root 2 holds the sources made
 * by call_later and is searched by call_cancel alone. Refusals are written to the debug console,
 * but a wrong argument count raises a script error. Since conversions can run script code,
 * creating and reconfiguring look the source up a second time afterwards.
 */
#include "runner/builtins/time_builtins.h"

#include "base/console/console.h"
#include "runner/time/time_source.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/ref_array.h"

#include <array>
#include <initializer_list>
#include <limits>

namespace {

// Slot 0 is the parent or source id, followed by period, units, callback, arguments, repetitions
// and expiry type. call_later uses only the first four slots, in an order of its own.
constexpr int32_t kMaxArguments = 7;

// The arguments with the missing ones unset, so that optional ones are never read past the caller's.
struct Padded {
    // Arguments after the seventh are dropped, so slots 0 to 6 can be read whatever argc was.
    Padded(int32_t argc, const RValue* args) {
        for (int32_t i = 0; i < kMaxArguments; ++i) {
            if (i < argc)
                values[i] = args[i];
            else
                RValue_SetUnset(&values[i]);
        }
    }
    std::array<RValue, kMaxArguments> values;
};

bool KindIn(const CTimeSource* source, std::initializer_list<int32_t> kinds) {
    for (int32_t kind : kinds)
        if (source->kind == kind) return true;
    return false;
}

// The visible source, or null after the index message.
CTimeSource* Found(int32_t id) {
    // A source that waits for its destruction is hidden by TimeSource_Find and so gets the same
    // message as an unknown id.
    CTimeSource* source = TimeSource_Find(id);
    if (source == nullptr)
        DebugConsole().Output("Error: Index %d does not correspond to an existing time source\n", id);
    return source;
}

// The visible source of an allowed kind, or null after the message.
CTimeSource* FoundOfKind(int32_t id, std::initializer_list<int32_t> kinds, const char* refusal) {
    // Null covers both refusals, and each has been reported by then, so callers simply return.
    CTimeSource* source = Found(id);
    if (source != nullptr && !KindIn(source, kinds)) {
        DebugConsole().Output("%s", refusal);
        return nullptr;
    }
    return source;
}

constexpr const char* kStateless = "Error: Cannot change the state of a stateless built-in time source\n";
constexpr const char* kCannotStop = "Error: Cannot stop a built-in time source\n";
constexpr const char* kCannotReset = "Error: Cannot reset a built-in time source\n";
constexpr const char* kCannotDestroy = "Error: Cannot destroy a built-in time source\n";

// The cast is unchecked, so the kind must have been tested before; null stays null.
CConfigurableTimeSource* AsConfigurable(CTimeSource* source) {
    return static_cast<CConfigurableTimeSource*>(source);
}

// A configurable source that runs now is marked, any other is destroyed by its parent.
void DestroyOne(CConfigurableTimeSource* source) {
    // While it fires, the code that runs its callback still needs the object, so destruction has
    // to wait. The mark already hides it from TimeSource_Find.
    if (source->firing)
        source->destroyPending = true;
    else
        source->GetParent()->Destroy(source);
}

void Answer(RValue* result, double value) {
    // The result may hold an earlier value, as in F_Create, which answers -1 first and the id
    // later.
    RValue_Free(result);
    RValue_SetReal(result, value);
}

// The new source's id, or -1 when it could not be made.
void AnswerMade(RValue* result, const CConfigurableTimeSource* source) {
    if (source == nullptr) {
        DebugConsole().Output("Error: Failed to create the time source\n");
        Answer(result, -1);
        return;
    }
    Answer(result, source->id);
}

// A getter's answer: undefined for -1.
void AnswerOrUndefined(RValue* result, double value) {
    // -1 serves as the mark for no answer, so a value that happens to be -1 also comes out as
    // undefined.
    if (value == -1)
        RValue_FreeAndSetUndefined(result);
    else
        Answer(result, value);
}

bool ArgumentCountValid(const char* name, int32_t argc) {
    // The id, period, units and callback are required; the other three have defaults.
    if (argc >= 4 && argc <= kMaxArguments) return true;
    Code_RaiseError("%s: 4-7 arguments are required", name);
    return false;
}

// The two pointers lead into the Padded the values were read from, which must live until the
// configuration has been used.
struct Configuration {
    double period;
    int32_t units;
    const RValue* callback;
    const RValue* arguments;
    int64_t repetitions;
    int32_t expiryType;
};

Configuration ConfigurationOf(int32_t argc, const Padded& padded) {
    const RValue* args = padded.values.data();
    // Braces evaluate their items from left to right, so conversions run in argument order. With
    // five arguments the source gets its callback arguments, 1 repetition and expiry type 1.
    return {Arg_GetReal(args, 1),
            Arg_GetInt32(args, 2),
            &args[3],
            argc > 4 ? &args[4] : nullptr,
            argc > 5 ? Arg_GetInt64(args, 5) : 1,
            argc > 6 ? Arg_GetInt32(args, 6) : 1};
}

void F_Create(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    // Answered first, so that each early return below leaves -1.
    Answer(result, -1);
    if (!ArgumentCountValid("time_source_create", argc)) return;
    const Padded padded(argc, args);
    const int32_t parentId = Arg_GetInt32(args, 0);
    // The pointer is not kept, only the id: this lookup is there to report a bad parent before the
    // other arguments are converted.
    if (Found(parentId) == nullptr) return;
    const Configuration c = ConfigurationOf(argc, padded);
    // Reading a struct argument runs script code, which may have destroyed the parent.
    CTimeSource* parent = TimeSource_Find(parentId);
    if (parent == nullptr) return;
    CConfigurableTimeSource* source =
        parent->AddConfigurableChild(c.period, c.units, c.callback, c.arguments, c.repetitions, c.expiryType);
    AnswerMade(result, source);
}

void F_Reconfigure(RValue*, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    if (!ArgumentCountValid("time_source_reconfigure", argc)) return;
    const Padded padded(argc, args);
    const int32_t id = Arg_GetInt32(args, 0);
    // Checks and reports, but keeps no pointer across the conversions below. The refusal text is
    // the one time_source_reset uses.
    if (FoundOfKind(id, {TS_KIND_CONFIGURABLE, TS_KIND_SELF_DESTRUCTING}, kCannotReset) == nullptr) return;
    const Configuration c = ConfigurationOf(argc, padded);
    // Reading a struct argument runs script code, which may have destroyed the source.
    CTimeSource* source = TimeSource_Find(id);
    if (source == nullptr) return;
    AsConfigurable(source)->Configure(c.period, c.units, c.callback, c.arguments, c.repetitions,
                                      c.expiryType);
}

void F_Destroy(RValue*, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    const Padded padded(argc, args);
    // Read from the padded copy, because argc may be 0 and args must not be read past its end.
    const int32_t id = Arg_GetInt32(padded.values.data(), 0);
    // With a true second argument the source goes together with its children, and no kind is
    // tested.
    if (argc > 1 && Arg_GetBool(args, 1)) {
        CTimeSource* source = Found(id);
        if (source == nullptr) return;
        // If a source in this tree is firing, the tree is marked instead of being destroyed under
        // the running callback.
        if (source->FindFiringSource() != nullptr)
            source->MarkForDestruction(true);
        else
            source->GetParent()->Destroy(source);
        return;
    }
    CTimeSource* source = FoundOfKind(id, {TS_KIND_CONFIGURABLE, TS_KIND_SELF_DESTRUCTING}, kCannotDestroy);
    if (source == nullptr) return;
    // Without the flag, children keep their parent alive: a source with one child is refused until
    // that child is gone.
    if (!source->children.empty()) {
        DebugConsole().Output(
            "Error: Cannot destroy the time source (index %d) until its children have been destroyed\n", id);
        return;
    }
    DestroyOne(AsConfigurable(source));
}

// Starting, pausing and resuming also work on TS_KIND_STATEFUL sources, which ConfigurableOrRefuse
// turns away. Self-destructing sources are refused here but accepted there.
CStatefulTimeSource* Stateful(RValue* args) {
    return static_cast<CStatefulTimeSource*>(
        FoundOfKind(Arg_GetInt32(args, 0), {TS_KIND_STATEFUL, TS_KIND_CONFIGURABLE}, kStateless));
}

CConfigurableTimeSource* ConfigurableOrRefuse(RValue* args, const char* refusal) {
    return AsConfigurable(
        FoundOfKind(Arg_GetInt32(args, 0), {TS_KIND_CONFIGURABLE, TS_KIND_SELF_DESTRUCTING}, refusal));
}

void F_Start(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (CStatefulTimeSource* source = Stateful(args)) source->Start();
}

void F_Pause(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (CStatefulTimeSource* source = Stateful(args)) source->Pause();
}

void F_Resume(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (CStatefulTimeSource* source = Stateful(args)) source->Resume();
}

void F_Stop(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (CConfigurableTimeSource* source = ConfigurableOrRefuse(args, kCannotStop)) source->Stop();
}

void F_Reset(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    if (CConfigurableTimeSource* source = ConfigurableOrRefuse(args, kCannotReset)) source->Reset();
}

// A getter of configurable sources: the value, or -1 at a refusal.
template <double (*Read)(const CConfigurableTimeSource&)>
void F_Get(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // An unknown id writes a message, while a source of the wrong kind gives undefined silently.
    const CTimeSource* source = Found(Arg_GetInt32(args, 0));
    const bool allowed =
        source != nullptr && KindIn(source, {TS_KIND_CONFIGURABLE, TS_KIND_SELF_DESTRUCTING});
    // Read is reached only after the kind test, which is what makes the cast to the configurable
    // class valid.
    AnswerOrUndefined(result, allowed ? Read(*static_cast<const CConfigurableTimeSource*>(source)) : -1);
}

double Period(const CConfigurableTimeSource& source) {
    return source.PeriodInUnits();
}
double RepsCompleted(const CConfigurableTimeSource& source) {
    return static_cast<double>(source.fireCount);
}
double RepsRemaining(const CConfigurableTimeSource& source) {
    return static_cast<double>(source.repetitionsRemaining);
}
double Units(const CConfigurableTimeSource& source) {
    return source.units;
}
double TimeRemaining(const CConfigurableTimeSource& source) {
    return source.TimeRemainingInUnits();
}
double Parent(const CConfigurableTimeSource& source) {
    // Relies on a configurable source having a parent; there is no null test.
    return source.parent->id;
}

void F_GetState(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const CTimeSource* source = Found(Arg_GetInt32(args, 0));
    // The two kinds allowed are those cast to CStatefulTimeSource; others answer undefined without
    // a message.
    const bool allowed = source != nullptr && KindIn(source, {TS_KIND_STATEFUL, TS_KIND_CONFIGURABLE});
    AnswerOrUndefined(result, allowed ? static_cast<const CStatefulTimeSource*>(source)->state : -1);
}

void F_GetChildren(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const CTimeSource* source = Found(Arg_GetInt32(args, 0));
    // For an unknown id the result is left as the caller set it.
    if (source == nullptr) return;
    RValue_Free(result);
    // Made before the loop, so a source without children answers an empty array and not undefined.
    result->arr = RefArray_New();
    result->flags = 0;
    result->kind = RVK_ARRAY;
    // The last id first: its write sizes the array, and a refused one leaves the array empty.
    bool written = true;
    // The index is lowered within the test: three children are written at 2, 1 and 0, and with
    // none the body does not run.
    for (size_t i = source->children.size(); written && i-- > 0;) {
        RValue element{};
        RValue_SetReal(&element, source->children[i]->id);
        // hazards: no-script: the array is new: neither it nor its items hold an accessor.
        written = RValue_ArraySetValue(result, &element, nullptr, static_cast<int32_t>(i));
    }
}

void F_Exists(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // Uses the silent lookup, since a missing source is a normal answer here. A source marked for
    // destruction already counts as gone.
    RValue_ReplaceWithBool(result, TimeSource_Find(Arg_GetInt32(args, 0)) != nullptr);
}

void F_SecondsToBpm(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const double x = Arg_GetReal(args, 0);
    // Dividing 60 by the value is its own inverse, so this also serves time_bpm_to_seconds: 0.5
    // seconds give 120 beats per minute, and 120 give 0.5. Zero, negative and NaN input answer
    // infinity.
    Answer(result, x > 0 ? 60 / x : std::numeric_limits<double>::infinity());
}

void F_CallLater(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    const Padded padded(argc, args);
    const RValue* values = padded.values.data();
    // Without a fourth argument the call does not loop.
    const bool loop = argc > 3 && Arg_GetBool(values, 3);
    // The new source hangs under root 2, which TimeSource_Find does not search, so the id answered
    // is of use to call_cancel but unknown to the time_source names.
    CConfigurableTimeSource* source = TimeSource_Root(2).AddSelfDestructingChild(
        Arg_GetReal(values, 0), Arg_GetInt32(values, 1), &values[2], loop);
    AnswerMade(result, source);
}

void F_CallCancel(RValue*, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    const int32_t id = Arg_GetInt32(args, 0);
    // Searches root 2 directly and so also finds a source already marked. Cancelling twice from
    // within the callback just sets the same mark again.
    CTimeSource* source = TimeSource_Root(2).FindById(id);
    if (source == nullptr)
        DebugConsole().Output("Error: Index %d does not correspond to an existing time source\n", id);
    else if (!KindIn(source, {TS_KIND_CONFIGURABLE, TS_KIND_SELF_DESTRUCTING}))
        DebugConsole().Output("%s", kCannotDestroy);
    else
        DestroyOne(AsConfigurable(source));
}

} // namespace

CTimeSource* TimeSource_Find(int32_t id) {
    // Root 0 is asked first, and root 1 only when the id is not found there.
    CTimeSource* source = TimeSource_Root(0).FindById(id);
    if (source == nullptr) source = TimeSource_Root(1).FindById(id);
    // The cast needs kinds from TS_KIND_CONFIGURABLE upwards to be configurable sources, so a new
    // kind of another class must be numbered below it.
    if (source != nullptr && source->kind >= TS_KIND_CONFIGURABLE && AsConfigurable(source)->destroyPending)
        return nullptr;
    return source;
}

// Names registered with -1 have optional arguments, and their handlers deal with argc themselves;
// the others read fixed positions without looking at it.
void Function_Time_Init() {
    Function_Add("time_source_create", F_Create, -1);
    Function_Add("time_source_destroy", F_Destroy, -1);
    Function_Add("time_source_start", F_Start, 1);
    Function_Add("time_source_stop", F_Stop, 1);
    Function_Add("time_source_pause", F_Pause, 1);
    Function_Add("time_source_resume", F_Resume, 1);
    Function_Add("time_source_reset", F_Reset, 1);
    Function_Add("time_source_reconfigure", F_Reconfigure, -1);
    Function_Add("time_source_get_period", F_Get<Period>, 1);
    Function_Add("time_source_get_reps_completed", F_Get<RepsCompleted>, 1);
    Function_Add("time_source_get_reps_remaining", F_Get<RepsRemaining>, 1);
    Function_Add("time_source_get_units", F_Get<Units>, 1);
    Function_Add("time_source_get_time_remaining", F_Get<TimeRemaining>, 1);
    Function_Add("time_source_get_state", F_GetState, 1);
    Function_Add("time_source_get_parent", F_Get<Parent>, 1);
    Function_Add("time_source_get_children", F_GetChildren, 1);
    Function_Add("time_source_exists", F_Exists, 1);
    Function_Add("time_seconds_to_bpm", F_SecondsToBpm, 1);
    Function_Add("time_bpm_to_seconds", F_SecondsToBpm, 1);
    Function_Add("call_later", F_CallLater, -1);
    Function_Add("call_cancel", F_CallCancel, 1);
}
