/*
 * Runs the trees of time sources below three static roots. Time is first gathered in a root's
 * delta, then handed down by PassTime, and each active source adds it to its own elapsed count.
 * The expiry check then walks the trees, fires what is due and removes what is marked for
 * destruction. Parents own their children through unique pointers, while the parent pointer only
 * looks back. Because a callback can change the trees and its own source, firing works on copies
 * and the walk on a snapshot.
 */
#include "runner/time/time_source.h"

#include "base/console/console.h"
#include "base/memory/memory_manager_control.h"
#include "runner/state/frame_state.h"
#include "runtime/values/code_error.h"
#include "runtime/gc/gc.h"
#include "runtime/gc/gc_generation.h"
#include "runtime/values/ref_array.h"
#include "script/calls/callable_args.h"
#include "script/vm/compiled_calls.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr int64_t kMicroseconds = 1000000;
constexpr double kMinimumSeconds = 1e-6;
constexpr double kLargestPeriod = 9223372036854774784.0; // the largest double below 2^63

CTimeSource s_root0(0, TS_KIND_PLAIN);
CStatefulTimeSource s_root1(1, TS_KIND_STATEFUL, TS_STATE_ACTIVE);
CTimeSource s_root2(2, TS_KIND_PLAIN);

// Counting starts at 3 because the static roots hold 0, 1 and 2.
CIdCounter s_sourceIds(3);
int32_t s_highestTaken = 2; // the largest id a created source took

// An id above every id handed out is held by no source: the trees are searched only once the ids have
// started again, so making a source stays cheap however many live.
bool IdInUse(int32_t id) {
    if (id > s_highestTaken) return false;
    return s_root0.FindById(id) != nullptr || s_root1.FindById(id) != nullptr ||
           s_root2.FindById(id) != nullptr;
}

int32_t NextSourceId() {
    const int32_t id = s_sourceIds.Take(IdInUse);
    if (id > s_highestTaken) s_highestTaken = id;
    return id;
}

// What the callbacks that run now hold, so that a reconfigure from inside a callback cannot free them.
struct InFlight {
    RValue callee;
    RefDynamicArrayOfRValue* arguments;
};
std::vector<InFlight> s_inFlight;

// The cast is unchecked and relies on AddChild, which makes children of this class alone.
CConfigurableTimeSource* Configurable(const std::unique_ptr<CTimeSource>& source) {
    return static_cast<CConfigurableTimeSource*>(source.get());
}

// The stored period: clipped to its minimum (NaN too), truncated, capped below 2^63.
int64_t StoredPeriod(double period, int32_t units) {
    // The comparisons are written so that NaN fails them and takes the minimum. 0.5 seconds is
    // stored as 500000 and 2.7 frames as 2.
    double value = units == TS_UNITS_SECONDS
                       ? (period >= kMinimumSeconds ? period : kMinimumSeconds) * kMicroseconds
                       : (period >= 1 ? period : 1);
    // Converting a double of 2^63 or more to int64_t is undefined, hence the cap before the cast.
    return value > kLargestPeriod ? static_cast<int64_t>(kLargestPeriod) : static_cast<int64_t>(value);
}

void WarnAboutPeriod(double period, int32_t units) {
    if (units == TS_UNITS_SECONDS) {
        // The negated comparison also warns for NaN, which a plain less-than would let through in
        // silence.
        if (!(period >= kMinimumSeconds))
            DebugConsole().Output(
                "Warning: Second-based time source period was too low and will be clipped (min: 1e-6).\n");
    } else if (units == TS_UNITS_FRAMES) {
        if (!(period >= 1))
            DebugConsole().Output(
                "Warning: Frame-based time source period was too low and will be clipped (min: 1).\n");
        else if (period != std::trunc(period))
            DebugConsole().Output("Warning: Non-integral period for a frame-based time source will be "
                                  "converted to an integer.\n");
    } else {
        DebugConsole().Output(
            "Error: Time source units were invalid and so the period could not be validated.\n");
        Code_RaiseError("Illegal time source unit type: %d", units);
    }
}

bool ArgumentsValid(const RValue* arguments) {
    // The length is read only once the array is known to exist; a non-empty array without items is
    // refused because the copy needs them.
    if (RValue_GetKind(arguments) != RVK_ARRAY || arguments->arr == nullptr) return false;
    return arguments->arr->length == 0 || arguments->arr->items != nullptr;
}

// A private copy of the arguments (its own count, no owner) and a pointer to each of its items; null,
// with nothing kept, when memory is refused.
RefDynamicArrayOfRValue* CopyArguments(RefDynamicArrayOfRValue* source, std::vector<RValue*>& pointers) {
    // Room is reserved before the copy exists, so the appends further down cannot throw and leak
    // it.
    pointers.reserve(static_cast<size_t>(source->length));
    RefArray_AddRef(source); // the copy takes this count back
    RefDynamicArrayOfRValue* copy = nullptr;
    try {
        copy = RefArray_CloneRange(source, nullptr, 0, REFARRAY_ALL);
    } catch (...) {
        RefArray_Release(source);
        throw;
    }
    // A copy shorter than its source counts as refused memory; calling with it would drop
    // arguments.
    if (copy->length != source->length) {
        RefArray_Release(copy);
        return nullptr;
    }
    // The pointers lead into the copy's own item block, so they hold only as long as that copy
    // does.
    for (int32_t i = 0; i < copy->length; ++i)
        pointers.push_back(&copy->items[i]);
    return copy;
}

// A new source of the kind appended to the parent's children once configure (source) answers true.
template <typename Configure>
CConfigurableTimeSource* AddChild(CTimeSource* parent, int32_t kind, const Configure& configure) {
    // Memory refused while the source is made is answered, not raised: the source is not made.
    const MemoryManagerUnraisedScope unraised;
    try {
        // The local pointer owns the source until it is configured. If configure refuses or
        // throws, the source is deleted here and the parent has not seen it.
        auto source = std::make_unique<CConfigurableTimeSource>(parent, kind);
        if (!configure(*source)) return nullptr;
        parent->children.push_back(std::move(source));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // The answer is a borrowed pointer; the parent's list keeps ownership.
    return Configurable(parent->children.back());
}

// Clears the firing flag and drops the in-flight hold, also when the callback raises.
class FiringGuard {
  public:
    explicit FiringGuard(CConfigurableTimeSource& source) : m_source(source) { m_source.firing = true; }
    // Popping the last entry is right because callbacks nest: an inner one ends, and drops its
    // hold, before the outer one does.
    ~FiringGuard() {
        m_source.firing = false;
        s_inFlight.pop_back();
    }
    FiringGuard(const FiringGuard&) = delete;
    FiringGuard& operator=(const FiringGuard&) = delete;

  private:
    CConfigurableTimeSource& m_source;
};

} // namespace

CTimeSource::CTimeSource(int32_t id, int32_t kind) : kind(kind), id(id) {}

CTimeSource::~CTimeSource() = default;

void CTimeSource::Destroy(CTimeSource* child) {
    if (child == this)
        children.clear();
    else
        RemoveChild(child);
}

CTimeSource* CTimeSource::GetParent() {
    return this;
}

void CTimeSource::Tick(int64_t microseconds) {
    // Time adds up here until PassTime hands it on, so several calls within a frame are not lost.
    delta += microseconds;
}

CTimeSource* CTimeSource::FindFiringSource() {
    for (const std::unique_ptr<CTimeSource>& child : children)
        if (CTimeSource* found = child->FindFiringSource()) return found;
    return nullptr;
}

void CTimeSource::MarkForDestruction(bool recursive) {
    // A root has no pending flag of its own, so without recursion there is nothing to mark.
    if (!recursive) return;
    for (const std::unique_ptr<CTimeSource>& child : children)
        child->MarkForDestruction(true);
}

void CTimeSource::PassTime() {
    for (const std::unique_ptr<CTimeSource>& child : children)
        child->Tick(delta);
    // Cleared after the hand-down; otherwise the next pass would count the same time again.
    delta = 0;
}

CConfigurableTimeSource* CTimeSource::AddConfigurableChild(double period, int32_t units,
                                                           const RValue* callback, const RValue* arguments,
                                                           int64_t repetitions, int32_t expiryType) {
    return AddChild(this, TS_KIND_CONFIGURABLE, [&](CConfigurableTimeSource& source) {
        return source.Configure(period, units, callback, arguments, repetitions, expiryType);
    });
}

CConfigurableTimeSource* CTimeSource::AddSelfDestructingChild(double period, int32_t units,
                                                              const RValue* callback, bool loop) {
    return AddChild(this, TS_KIND_SELF_DESTRUCTING, [&](CConfigurableTimeSource& source) {
        // A loop is stored as -1 repetitions, which Fire does not count down. Configure leaves the
        // source initialised, so it is made active only afterwards.
        if (!source.Configure(period, units, callback, nullptr, loop ? -1 : 1, 1)) return false;
        source.state = TS_STATE_ACTIVE;
        return true;
    });
}

void CTimeSource::RemoveChild(CTimeSource* child) {
    auto found =
        std::find_if(children.begin(), children.end(),
                     [child](const std::unique_ptr<CTimeSource>& entry) { return entry.get() == child; });
    // Erasing the entry deletes the child with its whole subtree and shifts its later siblings, so
    // a loop over the list must not call this directly.
    if (found != children.end()) children.erase(found);
}

bool CTimeSource::HasChild(const CTimeSource* child) const {
    return std::any_of(children.begin(), children.end(),
                       [child](const std::unique_ptr<CTimeSource>& entry) { return entry.get() == child; });
}

CTimeSource* CTimeSource::FindById(int32_t wanted) {
    if (id == wanted) return this;
    for (const std::unique_ptr<CTimeSource>& child : children)
        if (CTimeSource* found = child->FindById(wanted)) return found;
    return nullptr;
}

CStatefulTimeSource::CStatefulTimeSource(int32_t id, int32_t kind, int32_t state)
    : CTimeSource(id, kind), state(state) {}

void CStatefulTimeSource::SetState(int32_t newState) {
    state = newState;
    for (const std::unique_ptr<CTimeSource>& child : children)
        Configurable(child)->SetState(newState);
}

void CStatefulTimeSource::Start() {
    SetState(TS_STATE_ACTIVE);
}

void CStatefulTimeSource::Pause() {
    // Only an active source is paused, so that a later resume does not start one that was stopped
    // or not yet started. The children are visited whatever this state is.
    if (state == TS_STATE_ACTIVE) state = TS_STATE_PAUSED;
    for (const std::unique_ptr<CTimeSource>& child : children)
        Configurable(child)->Pause();
}

void CStatefulTimeSource::Resume() {
    if (state == TS_STATE_PAUSED) state = TS_STATE_ACTIVE;
    for (const std::unique_ptr<CTimeSource>& child : children)
        Configurable(child)->Resume();
}

CConfigurableTimeSource::CConfigurableTimeSource(CTimeSource* parent, int32_t kind)
    : CStatefulTimeSource(NextSourceId(), kind, TS_STATE_INITIALISED), parent(parent) {
    RValue_SetUnset(&callback);
}

// The children are still alive in this body; they are deleted afterwards, when the base class is
// destroyed.
CConfigurableTimeSource::~CConfigurableTimeSource() {
    parent = nullptr;
    RValue_Free(&callback);
    ReleaseArguments();
}

// Passing the source itself does nothing here, as it is not among its own children; a root would
// clear its list.
void CConfigurableTimeSource::Destroy(CTimeSource* child) {
    RemoveChild(child);
}

CTimeSource* CConfigurableTimeSource::GetParent() {
    return parent;
}

void CConfigurableTimeSource::Tick(int64_t latest) {
    // Kept as the estimate of the next frame's length, which Expired uses for the nearest rule.
    delta = latest;
    // A source that is not active keeps its elapsed count. Units that are neither seconds nor
    // frames, possible when errors are muted, add 0.
    if (state == TS_STATE_ACTIVE)
        elapsed += units == TS_UNITS_SECONDS ? latest : units == TS_UNITS_FRAMES ? 1 : 0;
    for (const std::unique_ptr<CTimeSource>& child : children)
        child->Tick(latest);
}

CTimeSource* CConfigurableTimeSource::FindFiringSource() {
    return firing ? this : CTimeSource::FindFiringSource();
}

void CConfigurableTimeSource::MarkForDestruction(bool recursive) {
    // Only a flag is set; the deletion is left to TimeSource_CheckExpiry, so a running callback
    // keeps its source.
    destroyPending = true;
    CTimeSource::MarkForDestruction(recursive);
}

void CConfigurableTimeSource::Start() {
    // Only a finished source starts over. One stopped with 2 of 3 repetitions left goes on with
    // those 2.
    if (repetitionsRemaining == 0) {
        repetitionsRemaining = repetitions;
        elapsed = 0;
    }
    SetState(TS_STATE_ACTIVE);
}

bool CConfigurableTimeSource::Configure(double newPeriod, int32_t newUnits, const RValue* newCallback,
                                        const RValue* newArguments, int64_t newRepetitions,
                                        int32_t newExpiryType) {
    if (newUnits != TS_UNITS_SECONDS && newUnits != TS_UNITS_FRAMES)
        Code_RaiseError("Illegal time source unit type: %d", newUnits);
    WarnAboutPeriod(newPeriod, newUnits);
    if (!RValue_IsCallable(newCallback)) Code_RaiseError("Time source callback must be a method or function");
    // The result is kept because a muted error lets the code run on; the invalid value is then
    // treated as no arguments.
    const bool argumentsValid = newArguments == nullptr || ArgumentsValid(newArguments);
    if (!argumentsValid) Code_RaiseError("Time source callback arguments must be an array");
    if (newRepetitions == 0 || newRepetitions < -1)
        Code_RaiseError("Illegal time source repetition value: %lld", static_cast<long long>(newRepetitions));
    if (newExpiryType != 0 && newExpiryType != 1)
        Code_RaiseError("Illegal time source expiry type: %d", newExpiryType);

    // The argument copy is made whole before anything is stored: a refused block leaves the source
    // as it was.
    RefDynamicArrayOfRValue* copy = nullptr;
    std::vector<RValue*> pointers;
    if (newArguments != nullptr && argumentsValid) {
        copy = CopyArguments(newArguments->arr, pointers);
        if (copy == nullptr) return false;
    }
    period = StoredPeriod(newPeriod, newUnits);
    units = newUnits;
    repetitions = newRepetitions;
    expiryType = newExpiryType;
    RValue_Free(&callback);
    RValue_Copy(&callback, newCallback);
    ReleaseArguments();
    arguments = copy;
    // Moving the vector does not disturb the pointers, since they lead into the array copy and not
    // into the vector.
    argumentPointers = std::move(pointers);
    // The descendants become initialised too, but the counters reset below are this source's
    // alone.
    SetState(TS_STATE_INITIALISED);
    elapsed = 0;
    repetitionsRemaining = repetitions;
    fireCount = 0;
    return true;
}

void CConfigurableTimeSource::Fire() {
    // All counting is done before the call, so the callback sees the new state and anything it
    // changes on its source is not overwritten afterwards.
    ++fireCount;
    // An endless source stays at -1 and so does not reach the 0 tested next.
    if (repetitionsRemaining > 0) --repetitionsRemaining;
    if (repetitionsRemaining == 0) {
        if (kind == TS_KIND_SELF_DESTRUCTING)
            destroyPending = true;
        else
            state = TS_STATE_STOPPED;
        // A full count makes the remaining time of a finished source read 0.
        elapsed = period;
    } else {
        // With period 100, firing early at 95 leaves -5, so the next wait is 105. Firing late at
        // 250 leaves 50: the missed period is dropped and not made up by a second call.
        elapsed = elapsed < period ? elapsed - period : elapsed % period;
    }
    // The call works on copies: the callback may reconfigure its own source.
    std::vector<RValue*> pointers = argumentPointers;
    const RValue callee = callback;
    // The hold is pushed before the guard exists, because the guard's destructor pops it. If the
    // push throws, there is nothing to undo.
    s_inFlight.push_back({callee, arguments});
    FiringGuard guard(*this);
    QXObjectBase* global = GC_GetGlobalObject();
    RValue result{};
    RValue_SetUndefined(&result);
    VM_CallMethodValue(global, global, &result, static_cast<int32_t>(pointers.size()), &callee,
                       pointers.data());
    RValue_Free(&result);
}

void CConfigurableTimeSource::Stop() {
    // A source not yet started or already finished is left alone, so a finished one keeps its full
    // elapsed count. The children are stopped in either case.
    if (state != TS_STATE_INITIALISED && repetitionsRemaining != 0) {
        state = TS_STATE_STOPPED;
        elapsed = 0;
    }
    for (const std::unique_ptr<CTimeSource>& child : children)
        Configurable(child)->Stop();
}

void CConfigurableTimeSource::Reset() {
    SetState(TS_STATE_INITIALISED);
    repetitionsRemaining = repetitions;
    elapsed = 0;
    fireCount = 0;
}

bool CConfigurableTimeSource::Expired() const {
    if (state != TS_STATE_ACTIVE) return false;
    if (elapsed >= period) return true;
    // Expiry type 0 picks the nearest frame, and only for seconds; otherwise the source waits for
    // its full period.
    if (expiryType != 0 || units != TS_UNITS_SECONDS) return false;
    const int64_t remaining = period - elapsed;
    // Fires now when that misses the period by less than the next frame would. With period 100 and
    // delta 16, elapsed 95 is 5 early against 11 late and fires; elapsed 90 is 10 early against 6
    // late and waits.
    return remaining <= delta && remaining < elapsed + delta - period;
}

double CConfigurableTimeSource::PeriodInUnits() const {
    return units == TS_UNITS_SECONDS ? static_cast<double>(period) / kMicroseconds
                                     : static_cast<double>(period);
}

double CConfigurableTimeSource::TimeRemainingInUnits() const {
    // After an early firing elapsed is negative, so this can exceed the period: 100 less -5 gives
    // 105.
    const int64_t remaining = period - elapsed;
    if (remaining < 1) return 0;
    return units == TS_UNITS_SECONDS ? static_cast<double>(remaining) / kMicroseconds
                                     : static_cast<double>(remaining);
}

namespace {

// The collector's object behind a value the source holds: a method or struct, or an array (which a
// callback that is no method can be when errors are muted).
QXObjectBase* HeldObject(const RValue& value) {
    const uint32_t kind = RValue_GetKind(&value);
    if (kind == RVK_OBJECT) return value.obj;
    if (kind == RVK_ARRAY) return value.arr;
    return nullptr;
}

} // namespace

// The state plays no part: a paused or stopped source can be started again and still needs its
// callback and arguments.
void CConfigurableTimeSource::AddRoots(GCGeneration& record) const {
    if (QXObjectBase* held = HeldObject(callback)) record.AddRoot(held);
    if (arguments != nullptr) record.AddRoot(arguments);
    for (const std::unique_ptr<CTimeSource>& child : children)
        static_cast<const CConfigurableTimeSource*>(child.get())->AddRoots(record);
}

void CConfigurableTimeSource::ReleaseArguments() {
    // The pointers go first, as releasing the array may free the items they lead to.
    argumentPointers.clear();
    if (arguments != nullptr) RefArray_Release(arguments);
    arguments = nullptr;
}

namespace {
int32_t CountBelow(const CTimeSource& source) {
    int32_t count = 0;
    for (const std::unique_ptr<CTimeSource>& child : source.children)
        count += 1 + CountBelow(*child);
    return count;
}
} // namespace

int32_t TimeSource_CountRootChildren() {
    return CountBelow(s_root0) + CountBelow(s_root1) + CountBelow(s_root2);
}

void TimeSource_FreeAll() {
    // The cast gives the list one common pointer type. Children are deleted at once and not merely
    // marked, so this belongs after their callbacks have returned.
    for (CTimeSource* root : {&s_root0, static_cast<CTimeSource*>(&s_root1), &s_root2}) {
        root->Destroy(root);
        root->delta = 0;
    }
    // A pause in the ended run would otherwise carry over. The id counter is not reset and runs
    // on.
    s_root1.state = TS_STATE_ACTIVE;
}

CIdCounter& TimeSource_Ids() {
    return s_sourceIds;
}

CTimeSource& TimeSource_Root(int32_t id) {
    // Any id other than 1 or 2 answers root 0, so a caller must check the range itself.
    return id == 1 ? s_root1 : id == 2 ? s_root2 : s_root0;
}

void TimeSource_AddRealTime(int64_t microseconds) {
    // This only stores the time; no source moves or fires until TimeSource_TickRoots.
    s_root0.Tick(microseconds);
    s_root2.Tick(microseconds);
}

void TimeSource_TickRoots() {
    // All three trees receive their time before any check runs, so a callback finds the sources of
    // every root already advanced to this frame.
    s_root0.PassTime();
    s_root2.PassTime();
    s_root1.Tick(g_RunFrame.stepDelta);
    s_root1.PassTime();
    TimeSource_CheckExpiry(&s_root0);
    TimeSource_CheckExpiry(&s_root2);
    TimeSource_CheckExpiry(&s_root1);
}

void TimeSource_CheckExpiry(CTimeSource* parent) {
    // Callbacks may add or remove siblings, which would invalidate iteration over the live list.
    // Siblings added meanwhile are not in the snapshot and wait for a later check.
    std::vector<CTimeSource*> snapshot;
    for (const std::unique_ptr<CTimeSource>& child : parent->children)
        snapshot.push_back(child.get());
    for (CTimeSource* entry : snapshot) {
        // Compares addresses without following the pointer, so an entry deleted by an earlier
        // callback is skipped without being read.
        if (!parent->HasChild(entry)) continue;
        auto* source = static_cast<CConfigurableTimeSource*>(entry);
        // A source marked before its turn is removed without firing, even if it is due.
        if (source->destroyPending) {
            parent->RemoveChild(source);
            continue;
        }
        if (source->Expired()) source->Fire();
        // The subtree is checked even when its source did not fire, since each child keeps its own
        // count.
        TimeSource_CheckExpiry(source);
        // Catches sources marked during this pass, such as a self-destructing one that has just
        // used its last repetition.
        if (source->destroyPending) parent->RemoveChild(source);
    }
}

void TimeSource_CollectRoots(GCGeneration& record) {
    // The roots hold no callback themselves, so the walk begins at their children.
    for (int32_t id = 0; id < 3; ++id)
        for (const std::unique_ptr<CTimeSource>& child : TimeSource_Root(id).children)
            Configurable(child)->AddRoots(record);
    // A callback that reconfigured its source has replaced the values stored there; the ones still
    // in use are reached only through this list.
    for (const InFlight& held : s_inFlight) {
        if (QXObjectBase* callee = HeldObject(held.callee)) record.AddRoot(callee);
        if (held.arguments != nullptr) record.AddRoot(held.arguments);
    }
}
