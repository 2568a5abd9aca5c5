// Time sources: trees of sources that call a script function after a period of seconds or frames,
// once, a number of times or for ever. Three built-in roots receive time from the frame: 0 (global
// real time), 1 (game time, only while Update runs; pausable) and 2 (the parent of call_later
// sources). Created sources take ids from one counter starting at 3; after the largest id it starts
// again at 3 and passes over the ids of live sources, so no two live sources share an id. A source
// whose callback runs (firing) is never deleted under it: destroying it marks it destroy pending and
// its parent's next expiry check removes it. Main thread only.
#pragma once

#include "base/numbers/counters.h"
#include "runtime/values/rvalue.h"

#include <cstdint>
#include <memory>
#include <vector>

class RefDynamicArrayOfRValue;
struct GCGeneration;

enum TimeSourceKind : int32_t {
    TS_KIND_PLAIN = 0,
    TS_KIND_STATEFUL = 1,
    TS_KIND_CONFIGURABLE = 2,
    TS_KIND_SELF_DESTRUCTING = 3,
};

enum TimeSourceState : int32_t {
    TS_STATE_INITIALISED = 0,
    TS_STATE_ACTIVE = 1,
    TS_STATE_PAUSED = 2,
    TS_STATE_STOPPED = 3,
};

enum TimeSourceUnits : int32_t { TS_UNITS_SECONDS = 0, TS_UNITS_FRAMES = 1 };

class CConfigurableTimeSource;

class CTimeSource {
  public:
    CTimeSource(int32_t id, int32_t kind);
    virtual ~CTimeSource();
    CTimeSource(const CTimeSource&) = delete;
    CTimeSource& operator=(const CTimeSource&) = delete;

    // Destroy(this) deletes every child (a root keeps itself); else RemoveChild.
    virtual void Destroy(CTimeSource* child);
    // The source itself for a root, else the parent.
    virtual CTimeSource* GetParent();
    // A root adds delta to its accumulated time.
    virtual void Tick(int64_t delta);
    // The first source of the subtree (depth first, in child order) whose callback runs, else null.
    virtual CTimeSource* FindFiringSource();
    // Marks the source (a configurable one) and, when recursive, every descendant destroy pending.
    virtual void MarkForDestruction(bool recursive);

    // Each child gets Tick (the accumulated time), which becomes 0.
    void PassTime();
    // A new configured source appended to the children (Configure's errors are raised); null, with
    // nothing added, when memory is refused.
    [[nodiscard]] CConfigurableTimeSource* AddConfigurableChild(double period, int32_t units, const RValue* callback,
                                                  const RValue* arguments, int64_t repetitions,
                                                  int32_t expiryType);
    // A new self-destructing source, active at once, firing once or (loop) for ever; null, with nothing
    // added, when memory is refused.
    [[nodiscard]] CConfigurableTimeSource* AddSelfDestructingChild(double period, int32_t units, const RValue* callback,
                                                     bool loop);
    // Deletes a direct child; nothing when absent.
    void RemoveChild(CTimeSource* child);
    bool HasChild(const CTimeSource* child) const;
    // The source itself or its first descendant with that id (pre-order), else null.
    CTimeSource* FindById(int32_t wanted);

    int64_t delta = 0;
    std::vector<std::unique_ptr<CTimeSource>> children;
    int32_t kind;
    int32_t id;
};

class CStatefulTimeSource : public CTimeSource {
  public:
    CStatefulTimeSource(int32_t id, int32_t kind, int32_t state);
    // The state of the source and of every descendant.
    void SetState(int32_t newState);
    // Active; every descendant active.
    virtual void Start();
    // Active becomes paused (resume: paused becomes active), on the source and every descendant.
    void Pause();
    void Resume();

    int32_t state;
};

class CConfigurableTimeSource : public CStatefulTimeSource {
  public:
    CConfigurableTimeSource(CTimeSource* parent, int32_t kind);
    ~CConfigurableTimeSource() override;

    void Destroy(CTimeSource* child) override;
    CTimeSource* GetParent() override;
    // Stores delta as the latest; an active source counts it (seconds) or one frame; then every child
    // gets Tick (delta) whatever the state.
    void Tick(int64_t latest) override;
    CTimeSource* FindFiringSource() override;
    void MarkForDestruction(bool recursive) override;
    // Reloads the repetitions (and elapsed 0) when none remain; active, with every descendant.
    void Start() override;

    // Validates and stores; raises "Illegal time source unit type: %d", "Time source callback must
    // be a method or function", "Time source callback arguments must be an array", "Illegal time
    // source repetition value: %lld" and "Illegal time source expiry type: %d"; warns on the debug
    // console of a period clipped or made whole. When errors are muted the value is stored unchanged.
    // Resets state (with the descendants), elapsed, repetitions and fire count. False, with the source
    // as it was, when memory for the argument copy is refused.
    bool Configure(double period, int32_t newUnits, const RValue* newCallback, const RValue* newArguments,
                   int64_t newRepetitions, int32_t newExpiryType);
    // Counts one repetition, carries the deficit or overshoot into the next period, then calls the
    // callback with the global object as self and other. An error raised by the callback passes on.
    void Fire();
    // When started and repetitions remain: stopped, elapsed 0; recursively.
    void Stop();
    // Initialised (with the descendants), repetitions reloaded, elapsed and fire count 0.
    void Reset();
    // Whether the expiry check fires it now (active, and expired or, for nearest seconds, nearer now).
    bool Expired() const;
    // Period and period - elapsed (0 below one unit), in its units (seconds as a fraction).
    double PeriodInUnits() const;
    double TimeRemainingInUnits() const;
    // Adds the callback's method and the argument copy to the collection's roots.
    void AddRoots(GCGeneration& record) const;

    int64_t elapsed = 0;
    int64_t period = 1;
    bool destroyPending = false;
    CTimeSource* parent;
    RValue callback{};
    RefDynamicArrayOfRValue* arguments = nullptr;
    std::vector<RValue*> argumentPointers;
    int32_t units = TS_UNITS_SECONDS;
    int64_t repetitions = 1;
    int64_t repetitionsRemaining = 1;
    int64_t fireCount = 0;
    int32_t expiryType = 1;
    bool firing = false;

  private:
    void ReleaseArguments();
};

// The built-in roots: 0 and 2 plain, 1 stateful and active.
CTimeSource& TimeSource_Root(int32_t id);
// The counter of the ids of created sources (tests set it).
CIdCounter& TimeSource_Ids();
// The end of a run: every source below the roots goes, with its callback and arguments, so that none
// fires into a relaunched game; the roots' accumulated time is 0 and root 1 is active.
void TimeSource_FreeAll();
// The sources below the three built-in roots, at any depth.
int32_t TimeSource_CountRootChildren();
// Per frame: real microseconds for roots 0 and 2.
void TimeSource_AddRealTime(int64_t microseconds);
// The time-source phase of Update: roots 0 and 2 pass their time, root 1 gets the step's time and
// passes it, then the expiry checks of roots 0, 2 and 1.
void TimeSource_TickRoots();
// Walks a snapshot of parent's children: removes destroy-pending ones, fires the expired, checks each
// subtree after its source. The snapshot is freed and nothing stays firing when a callback raises.
void TimeSource_CheckExpiry(CTimeSource* parent);
// The collector's root source for callbacks and argument copies, also of callbacks that run now.
void TimeSource_CollectRoots(GCGeneration& record);
