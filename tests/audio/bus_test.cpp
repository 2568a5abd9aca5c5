// Buses through their script members and through the mixer: the member errors, "effects" as a copy,
// one struct in two slots, buses that stand still, a bypassed main bus, and buses the collector frees.
#include "audio/audio_bus.h"
#include "audio/audio_bus_manager.h"
#include "audio/builtins/audio_variables.h"
#include "audio/effects/delay_effect.h"
#include "audio/effects/effect_struct.h"
#include "audio/emitter.h"
#include "base/memory/memory_manager_control.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/variable_access.h"
#include "support/audio_world.h"
#include "support/heap_countdown.h"
#include "support/script_error.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <limits>
#include <new>
#include <thread>
#include <vector>

namespace {

using audiotest::AudioWorld;
using testvalues::ErrorOf;

// Arrays have a value kind of their own, so the tag follows objectKind. The tests pass both effect
// structs and plain arrays through here.
RValue ObjectValue(QXObjectBase* object) {
    RValue value{};
    value.obj = object;
    value.kind = object->objectKind == OBJECT_KIND_ARRAY ? RVK_ARRAY : RVK_OBJECT;
    return value;
}

class Buses : public AudioWorld {
  protected:
    static int32_t Id(const char* name) { return Code_Variable_FindOrAdd(name); }

    // The member read as a whole (through its getter).
    static RValue Read(QXObjectBase* object, const char* name) { return *object->GetSlot(Id(name)); }
    // One element goes through Variable_GetValue with its index, the path on which the index is
    // checked; Read above has no index to check.
    static RValue ReadElement(QXObjectBase* object, const char* name, int32_t index) {
        RValue out{};
        Variable_GetValue(object, Id(name), index, &out, false, false);
        return out;
    }
    // With the default index the whole member is written, which "effects" refuses; with an index a
    // single element is. The value is taken by copy because Variable_SetValue wants its address.
    static void Write(QXObjectBase* object, const char* name, RValue value,
                      int32_t index = ARRAY_INDEX_NONE) {
        Variable_SetValue(object, Id(name), index, &value);
    }

    // The struct is stored in the test's global at once, so a full collection later in the test
    // does not free it.
    AudioEffectStruct* Effect(int32_t type) {
        AudioEffectStruct* effect = AudioEffectStruct_Create(type, nullptr);
        gctest::Store(global, 10 + kept++, effect); // kept alive by the test's global
        return effect;
    }

    // Kept alive in the same way as Effect. A test that wants its bus collected calls
    // registry->CreateBus() itself and stores it nowhere.
    AudioBus* Bus() {
        AudioBus* bus = registry->CreateBus();
        gctest::Store(global, 10 + kept++, bus);
        return bus;
    }

    // Effect and Bus share this counter, so no object overwrites another's entry in the global:
    // the first goes to 10, the next to 11, whichever function made it.
    int32_t kept = 0;
};

// Slot 0 is filled by a valid write first, so that the refused writes have something they could
// damage.
TEST_F(Buses, MemberMisuseRaisesItsErrorAndChangesNothing) {
    AudioBus* bus = registry->mainBus;
    AudioEffectStruct* delay = Effect(AUDIO_EFFECT_DELAY);
    Write(bus, "effects", ObjectValue(delay), 0);
    // The valid indexes are 0 to 7, so 8 is the first one past the end. Reads and writes out of
    // range raise the same message.
    EXPECT_EQ(ErrorOf([&] { ReadElement(bus, "effects", 8); }), "Invalid index 8 for array of size 8.");
    EXPECT_EQ(ErrorOf([&] { ReadElement(bus, "effects", -1); }), "Invalid index -1 for array of size 8.");
    EXPECT_EQ(ErrorOf([&] { Write(bus, "effects", testvalues::Real(1), 9); }),
              "Invalid index 9 for array of size 8.");
    // A script array is an object too, but not an effect struct: it is refused both as the whole
    // member and as a single element.
    RefDynamicArrayOfRValue* array = RefArray_New();
    EXPECT_EQ(ErrorOf([&] { Write(bus, "effects", ObjectValue(array)); }),
              "Cannot overwrite AudioBus.effects - access elements by index.");
    EXPECT_EQ(ErrorOf([&] { Write(bus, "effects", testvalues::Real(1), 0); }),
              "Elements in AudioBus.effects must be either an AudioEffect struct or undefined.");
    EXPECT_EQ(ErrorOf([&] { Write(bus, "effects", ObjectValue(array), 1); }),
              "Elements in AudioBus.effects must be either an AudioEffect struct or undefined.");
    EXPECT_EQ(bus->slots[0].effect, delay);
    EXPECT_EQ(bus->slots[1].effect, nullptr);
    // One instance, from the first write: the refused writes to slot 0 neither made another nor
    // destroyed this one.
    EXPECT_EQ(delay->instances.size(), 1u);
}

// A reverb that cannot be built for a slot (the heap refuses one of its filters midway) leaves the slot
// as it was, frees the filters made so far, and leaves the mixer's lock free for the mixing thread.
TEST_F(Buses, AnEffectThatCannotBeBuiltLeavesTheSlotAndTheMixerLockAsTheyWere) {
    AudioBus* bus = Bus();
    AudioEffectStruct* gain = Effect(AUDIO_EFFECT_GAIN);
    bus->SetEffect(0, gain);
    // This local hides the fixture's counter of the same name inside the test body; Effect() below
    // still advances the member. It remembers the instance itself, to show later that it was not
    // rebuilt.
    AudioEffect* kept = bus->slots[0].instance;
    AudioEffectStruct* reverb = Effect(AUDIO_EFFECT_REVERB1);
    // Static because the handler is a lambda without captures and can only reach static data. It
    // is reset by hand since it keeps its value if the test is run again in one process.
    static int s_refusals = 0;
    s_refusals = 0;
    MemoryManager_SetOutOfMemoryHandler([](const char*, int) {
        // The handler returns from the first four refusals and throws on the fifth, so the
        // reverb's construction is cut short partway.
        if (++s_refusals == 5) throw std::bad_alloc();
    });
    MemoryManager_SetThreadHeapFailure(true);
    EXPECT_THROW(bus->SetEffect(0, reverb), std::bad_alloc);
    MemoryManager_SetThreadHeapFailure(false);
    MemoryManager_SetOutOfMemoryHandler(nullptr);
    EXPECT_EQ(bus->slots[0].effect, gain);
    EXPECT_EQ(bus->slots[0].instance, kept);
    EXPECT_TRUE(reverb->instances.empty());
    // The lock is tried from a second thread, so a lock left held blocks that thread and not the
    // test itself.
    std::atomic<bool> taken{false};
    std::thread mixer([&taken] {
        AudioBusManager::Lock();
        taken = true;
        AudioBusManager::Unlock();
    });
    // Waiting has a limit: without it a held lock would hang the run instead of failing the check.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!taken && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(taken) << "the mixer's lock was left held";
    // If the thread is still blocked, the lock is released here on its behalf. Otherwise join()
    // would never return, and the thread must end before `taken`, which it refers to, goes out of
    // scope.
    if (!taken) AudioBusManager::Unlock();
    mixer.join();
}

TEST_F(Buses, EffectsReadAsAWholeIsACopy) {
    AudioBus* bus = Bus();
    AudioEffectStruct* gain = Effect(AUDIO_EFFECT_GAIN);
    Write(bus, "effects", ObjectValue(gain), 2);
    const RValue effects = Read(bus, "effects");
    // Fatal checks, because the loop below follows the array pointer and reads eight items.
    ASSERT_EQ(RValue_GetKind(&effects), RVK_ARRAY);
    ASSERT_EQ(effects.arr->length, 8);
    for (int32_t i = 0; i < 8; ++i) {
        const RValue& element = effects.arr->items[i];
        if (i == 2)
            EXPECT_EQ(element.obj, gain);
        else
            EXPECT_EQ(RValue_GetKind(&element), RVK_UNDEFINED) << i;
    }
    // Slot 0 of the bus is empty, so an effect appearing there could only have come through the
    // array.
    effects.arr->items[0] = ObjectValue(gain);
    EXPECT_EQ(bus->slots[0].effect, nullptr) << "the copy does not write back";
    const RValue element = ReadElement(bus, "effects", 2);
    EXPECT_EQ(element.obj, gain);
    // Writing undefined is how a script clears a slot: both the struct and the instance made from
    // it go.
    Write(bus, "effects", testvalues::Make(RVK_UNDEFINED), 2);
    EXPECT_EQ(bus->slots[2].effect, nullptr);
    EXPECT_EQ(bus->slots[2].instance, nullptr);
}

// The struct holds the member values and a list of its instances, one for each slot it sits in. A
// write to the struct has to reach them all, even on different buses.
TEST_F(Buses, OneStructInTwoSlotsHasTwoInstancesThatFollowItsWrites) {
    AudioBus* bus = Bus();
    AudioEffectStruct* delay = Effect(AUDIO_EFFECT_DELAY);
    Write(registry->mainBus, "effects", ObjectValue(delay), 0);
    Write(bus, "effects", ObjectValue(delay), 3);
    ASSERT_EQ(delay->instances.size(), 2u);
    Write(delay, "mix", testvalues::Real(0.9));
    for (AudioEffect* instance : delay->instances)
        EXPECT_FLOAT_EQ(static_cast<DelayEffect*>(instance)->mix.target, 0.9f);
    // The old pointer is only compared with the list afterwards, never followed, since the write
    // below replaces that instance.
    AudioEffect* old = bus->slots[3].instance;
    Write(bus, "effects", ObjectValue(delay), 3);
    EXPECT_EQ(delay->instances.size(), 2u) << "the same struct again replaces the slot's instance";
    EXPECT_NE(bus->slots[3].instance, nullptr);
    EXPECT_EQ(std::count(delay->instances.begin(), delay->instances.end(), old), 0);
}

TEST_F(Buses, ABusWithoutEmittersStandsStillAndAddsSilence) {
    AudioBus* bus = Bus();
    AudioEffectStruct* delay = Effect(AUDIO_EFFECT_DELAY);
    Write(bus, "effects", ObjectValue(delay), 0);
    Write(delay, "mix", testvalues::Real(1.0));
    auto* instance = static_cast<DelayEffect*>(bus->slots[0].instance);
    // Writing "mix" to a struct already in a slot starts a ramp of 720 frames. The ramp only
    // advances when the effect processes audio, which makes it a gauge of whether the bus ran.
    ASSERT_EQ(instance->mix.framesRemaining, 720u);
    Render16(100);
    EXPECT_EQ(instance->mix.framesRemaining, 720u) << "not processed without emitters";
    CEmitter emitter;
    registry->SetEmitterBus(&emitter, bus);
    registry->SetEmitterBus(&emitter, bus);
    EXPECT_EQ(bus->emitters.size(), 1u) << "routed twice, listed once";
    Render16(100);
    // Now that an emitter is listed, the 100 rendered frames count: 720 - 100 = 620. The earlier
    // 100 left no trace.
    EXPECT_EQ(instance->mix.framesRemaining, 620u);
}

TEST_F(Buses, ABypassedMainBusPassesThePlainSumOfItsVoicesAndTheProcessedBuses) {
    const std::vector<int16_t> ones(4000, 1000);
    const uint32_t buffer = NewBuffer(ones, AL_FORMAT_MONO16, 48000);
    PlayUnpanned(buffer);
    // The first voice stays on the main bus; this one is sent to the second bus below.
    const uint32_t routed = PlayUnpanned(buffer);
    AudioBus* bus = Bus();
    // The emitter is there only to make the bus run, as a bus without emitters is not processed.
    // The source is routed separately.
    CEmitter emitter;
    registry->SetEmitterBus(&emitter, bus);
    alSourceSetBus(routed, bus);
    AudioEffectStruct* half = Effect(AUDIO_EFFECT_GAIN);
    // Set before the struct enters a slot, so the instance is made with this value. A write to a
    // live instance may ramp, as the delay's mix does above, and the first samples would not show
    // the final gain.
    Write(half, "gain", testvalues::Real(0.5));
    Write(bus, "effects", ObjectValue(half), 0);
    AudioEffectStruct* mute = Effect(AUDIO_EFFECT_GAIN);
    Write(mute, "gain", testvalues::Real(0.0));
    Write(registry->mainBus, "effects", ObjectValue(mute), 0);
    EXPECT_EQ(Render16(4)[6], 0) << "the main bus's chain mutes everything";
    // Bypass skips the main bus's own effects but not those of the other bus: the mute no longer
    // applies, while the routed voice is still halved.
    Write(registry->mainBus, "bypass", testvalues::Bool(1));
    const std::vector<int16_t> block = Render16(4);
    EXPECT_EQ(block[6], 1500) << "1000 + 1000 x 0.5";
}

TEST_F(Buses, ACollectedBusHandsItsEmittersAndSourcesToTheMainBus) {
    CEmitter emitter;
    EXPECT_EQ(emitter.bus, registry->mainBus) << "a new emitter starts on the main bus";
    // Not stored in the global, so the collection below frees it: neither the emitter nor the
    // source that names a bus keeps it alive.
    AudioBus* bus = registry->CreateBus();
    registry->SetEmitterBus(&emitter, bus);
    const std::vector<int16_t> ones(4000, 1000);
    const uint32_t source = PlayUnpanned(NewBuffer(ones, AL_FORMAT_MONO16, 48000));
    alSourceSetBus(source, bus);
    GC_FullCollect();
    EXPECT_EQ(emitter.bus, registry->mainBus);
    EXPECT_EQ(std::count(registry->mainBus->emitters.begin(), registry->mainBus->emitters.end(), &emitter), 1)
        << "listed by the bus it names";
    // A collected bus leaves a null in its place and the list keeps its length. The main bus is
    // not in this list, or an entry would remain.
    EXPECT_EQ(std::count(registry->buses.begin(), registry->buses.end(), nullptr),
              static_cast<std::ptrdiff_t>(registry->buses.size()));
    EXPECT_EQ(Render16(4)[6], 1000) << "the source plays on through the main bus";
    EXPECT_EQ(Source(source)->bus, registry->mainBus);
    AudioBus* next = registry->CreateBus();
    EXPECT_EQ(registry->buses.size(), 1u) << "the freed entry is reused";
    EXPECT_EQ(registry->buses[0], next);
}

// An emitter moved to another bus while the heap refuses (each request in turn) is listed by exactly the
// bus it names, the old one or the new: never dropped from the old list while still naming it.
TEST_F(Buses, AnEmitterMovedWhileRefusedIsListedByTheBusItNames) {
    CEmitter emitter;
    AudioBus* from = Bus();
    AudioBus* to = Bus();
    registry->SetEmitterBus(&emitter, from);
    // The move is tried with a different heap request refused each time. Nothing puts the emitter
    // back between runs, so a run that throws must leave it on `from` for the next one to be a
    // real move.
    EXPECT_TRUE(heapcountdown::EachSingleRefusal([&] { registry->SetEmitterBus(&emitter, to); },
                                                 [&](bool threw) {
                                                     EXPECT_EQ(emitter.bus, threw ? from : to);
                                                     // Both lists are checked, so an emitter listed twice
                                                     // or by the wrong bus fails as well as one that was
                                                     // lost.
                                                     for (AudioBus* bus : {from, to})
                                                         EXPECT_EQ(std::count(bus->emitters.begin(),
                                                                              bus->emitters.end(), &emitter),
                                                                   bus == emitter.bus ? 1 : 0);
                                                 }));
}

// A collected bus takes the instances made for its slots with it: the struct, still kept, no longer holds
// them or passes its members on to them.
TEST_F(Buses, ACollectedBusDestroysItsSlotsInstances) {
    AudioEffectStruct* reverb = Effect(AUDIO_EFFECT_REVERB1);
    AudioBus* held = Bus();
    held->SetEffect(0, reverb);
    // Two of the three instances belong to a bus nothing keeps, in slots that are not adjacent, so
    // all its slots must be cleared and not just the first.
    AudioBus* dropped = registry->CreateBus();
    dropped->SetEffect(2, reverb);
    dropped->SetEffect(5, reverb);
    ASSERT_EQ(reverb->instances.size(), 3u);
    GC_FullCollect();
    EXPECT_EQ(std::count(registry->buses.begin(), registry->buses.end(), held), 1);
    ASSERT_EQ(reverb->instances.size(), 1u);
    // The survivor has to be the one in the kept bus's slot; the size alone would not show that
    // the right two were removed.
    EXPECT_EQ(reverb->instances[0], held->slots[0].instance);
}

TEST_F(Buses, GainAndBypassMembersClampAndConvert) {
    AudioBus* bus = Bus();
    struct Case {
        RValue written;
        double read;
    };
    // Negative values and NaN become 0, values beyond float range become FLT_MAX, and a bool is
    // read back as a number.
    const Case cases[] = {
        {testvalues::Real(-1), 0.0},        {testvalues::Real(std::numeric_limits<double>::quiet_NaN()), 0.0},
        {testvalues::Real(1e300), FLT_MAX}, {testvalues::Real(0.25), 0.25},
        {testvalues::Bool(1), 1.0},
    };
    for (const Case& c : cases) {
        Write(bus, "gain", c.written);
        const RValue read = Read(bus, "gain");
        EXPECT_EQ(RValue_GetKind(&read), RVK_NUMBER);
        // The gain is compared at float precision, hence the expected value's trip through float.
        EXPECT_EQ(read.val, static_cast<double>(static_cast<float>(c.read)));
    }
    // 0.5 itself counts as false and 0.75 as true. The getter returns a bool although a real was
    // written.
    Write(bus, "bypass", testvalues::Real(0.5));
    EXPECT_EQ(Read(bus, "bypass").val, 0.0);
    Write(bus, "bypass", testvalues::Real(0.75));
    const RValue bypass = Read(bus, "bypass");
    EXPECT_EQ(RValue_GetKind(&bypass), RVK_BOOL);
    EXPECT_EQ(bypass.val, 1.0);
}

TEST_F(Buses, TheMainBusVariableNeedsARegistry) {
    RValue out{};
    GV_AudioBusMain(nullptr, ARRAY_INDEX_NONE, &out);
    EXPECT_EQ(RValue_GetKind(&out), RVK_OBJECT);
    EXPECT_EQ(out.obj, registry->mainBus);
    EXPECT_STREQ(out.obj->className, "AudioBus");
    delete registry;
    registry = nullptr;
    GV_AudioBusMain(nullptr, ARRAY_INDEX_NONE, &out);
    EXPECT_EQ(RValue_GetKind(&out), RVK_UNDEFINED);
    // The block is filled with 5 and not 0, so that a block left alone can be told from one filled
    // with silence.
    std::vector<int16_t> block(8, 5);
    MixUpdate(device.get(), block.data(), 4, true);
    EXPECT_EQ(block[0], 5) << "no registry, no mixing";
    // A registry is put back so that the test ends with one, as it began.
    registry = new AudioBusManager();
}

} // namespace
