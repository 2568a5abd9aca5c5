// Touch gestures over a simulated clock and scripted fingers, with a fake instance link that records
// the delivered events and their maps.
#include "input/builtins/gesture_builtins.h"
#include "input/gesture/gesture_events.h"
#include "input/gesture/gesture_settings.h"
#include "input/gesture/gestures.h"
#include "input_world.h"
#include "support/heap_countdown.h"
#include "runtime/registries/code_function.h"
#include "runtime/state/loaded_game.h"
#include "support/builtin_by_name.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <new>
#include <string>
#include <vector>

namespace {

struct Delivered {
    int32_t kind;
    std::map<std::string, double> map;
    std::vector<int32_t> ids;
};

// Rectangles standing for instances: an id, the window area and the instance event kinds it has.
struct FakeInstance {
    int32_t id;
    int32_t x1, y1, x2, y2;
    std::vector<int32_t> kinds;
};

int64_t g_now = 0;
int32_t g_objects = 1;
bool g_countRefused = false; // the next count of objects with gestures is refused its memory
std::vector<FakeInstance> g_instances;
std::map<int32_t, std::pair<uint64_t, std::map<std::string, double>>> g_maps;
std::vector<Delivered> g_delivered;
int32_t g_mapsMade = 0;
uint64_t g_serial = 0;
void (*g_duringDelivery)(int32_t map) = nullptr;

GestureLink FakeLink() {
    GestureLink link;
    link.objectsWithGestures = [] {
        if (g_countRefused) {
            g_countRefused = false;
            throw std::bad_alloc();
        }
        return g_objects;
    };
    link.collect = [](int32_t subtype, int32_t x, int32_t y, std::vector<int32_t>* ids, bool append) {
        if (!append) ids->clear();
        for (const FakeInstance& i : g_instances) {
            bool has = false;
            for (const int32_t kind : i.kinds)
                has = has || kind == subtype;
            if (!has || x < i.x1 || x >= i.x2 || y < i.y1 || y >= i.y2) continue;
            bool listed = false;
            for (const int32_t id : *ids)
                listed = listed || id == i.id;
            if (!listed) ids->push_back(i.id);
        }
    };
    link.makeMap = [](const GesturePair* pairs, int32_t count, uint64_t* serial) {
        int32_t id = 0;
        while (g_maps.count(id) != 0)
            ++id;
        // Made aside and kept whole, as the engine's maps are: a refusal on the way keeps nothing.
        std::map<std::string, double> made;
        for (int32_t i = 0; i < count; ++i)
            made.emplace(pairs[i].first, pairs[i].second);
        auto& map = g_maps[id];
        map.second.swap(made);
        map.first = *serial = ++g_serial;
        ++g_mapsMade;
        return id;
    };
    link.destroyMap = [](int32_t id, uint64_t serial) {
        auto it = g_maps.find(id);
        if (it != g_maps.end() && it->second.first == serial) g_maps.erase(it);
    };
    link.deliver = [](int32_t kind, int32_t map, const int32_t* ids, int32_t count) {
        g_delivered.push_back({kind, g_maps.at(map).second, std::vector<int32_t>(ids, ids + count)});
        if (g_duringDelivery != nullptr) g_duringDelivery(map);
    };
    return link;
}

class Gestures : public InputWorld {
  protected:
    void SetUp() override {
        InputWorld::SetUp();
        g_now = 1000000;
        m_newer = g_LoadedGame.newerLayout;
        g_LoadedGame.newerLayout = true;
        g_objects = 1;
        g_countRefused = false;
        g_instances.clear();
        g_maps.clear();
        g_delivered.clear();
        g_mapsMade = 0;
        g_duringDelivery = nullptr;
        Gesture_Settings() = GestureSettings{};
        Gesture_FreeAll();
        Gesture_SetLink(FakeLink());
    }
    void TearDown() override {
        Gesture_FreeAll();
        Gesture_SetLink({});
        Gesture_Settings() = GestureSettings{};
        g_LoadedGame.newerLayout = m_newer;
        InputWorld::TearDown();
    }
    bool m_newer = false;

    // One step milliseconds after the last, with the fingers (device -> position) down.
    static std::vector<Delivered> Step(int milliseconds, const std::map<int32_t, std::pair<int, int>>& fingers) {
        g_now += milliseconds * 1000;
        for (int32_t device = 0; device < IO_DEVICE_COUNT; ++device) {
            const auto it = fingers.find(device);
            g_IOState.buttons[device].held[0] = it != fingers.end();
            if (it != fingers.end()) {
                g_IOState.deviceX[device] = it->second.first;
                g_IOState.deviceY[device] = it->second.second;
            }
        }
        g_delivered.clear();
        Gesture_ProcessTouchesAt(g_now);
        return g_delivered;
    }
    static std::vector<int32_t> Kinds(const std::vector<Delivered>& events) {
        std::vector<int32_t> kinds;
        for (const Delivered& d : events)
            kinds.push_back(d.kind);
        return kinds;
    }
};

using KindList = std::vector<int32_t>;

TEST_F(Gestures, APressReleasedWithoutMovingIsATapUnderTheFinger) {
    g_instances = {{7, 90, 90, 110, 110, {GESTURE_TAP}}, {8, 0, 0, 50, 50, {GESTURE_TAP}}};
    EXPECT_TRUE(Step(0, {{0, {100, 100}}}).empty());
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(Step(20, {{0, {100, 100}}}).empty());
    const auto events = Step(20, {});
    ASSERT_EQ(Kinds(events), KindList{GESTURE_TAP});
    EXPECT_EQ(events[0].map.at("tapcount"), 1);
    EXPECT_EQ(events[0].map.at("posX"), 100);
    EXPECT_EQ(events[0].map.at("touch"), 0);
    EXPECT_EQ(events[0].map.size(), 21u);
    EXPECT_EQ(events[0].ids, std::vector<int32_t>{7});
    // The step's maps live until the next step.
    EXPECT_EQ(g_maps.size(), 1u);
    Step(200, {});
    EXPECT_TRUE(g_maps.empty());
}

TEST_F(Gestures, GestureAndTouchIdsPastTheLargestStartAgainAtZero) {
    Gesture_Ids().SetNext(INT32_MAX);
    Gesture_TouchIds().SetNext(INT32_MAX);
    Step(0, {{0, {100, 100}}});
    ASSERT_EQ(Gesture_Touches().size(), 1u);
    EXPECT_EQ(Gesture_Touches()[0]->id, INT32_MAX);
    const auto events = Step(20, {});
    ASSERT_EQ(Kinds(events), KindList{GESTURE_TAP});
    EXPECT_EQ(events[0].map.at("gesture"), 0) << "the press's gesture took the largest";
    Step(500, {{1, {100, 100}}});
    EXPECT_EQ(Gesture_Touches().back()->id, 0);
}

TEST_F(Gestures, AFingerHeldStillStartsADragOnceTheDragTimeHasPassed) {
    Step(0, {{3, {40, 60}}});
    int64_t pressed = g_now;
    std::vector<Delivered> events;
    while (events.empty())
        events = Step(20, {{3, {40, 60}}});
    EXPECT_GT(g_now - pressed, Gesture_Settings().dragTime);
    EXPECT_LE(g_now - 20000 - pressed, Gesture_Settings().dragTime);
    ASSERT_EQ(Kinds(events), KindList{GESTURE_DRAG_START});
    EXPECT_EQ(events[0].map.at("rawposX"), 40);
    EXPECT_EQ(events[0].map.at("rawstartposY"), 60);
}

TEST_F(Gestures, AFastLiftEndsADragAsAFlickWhoseListDoesNotMoveTheDragEnds) {
    g_instances = {{1, 0, 0, 150, 150, {GESTURE_DRAG_START, GESTURE_DRAG_END}},
                   {2, 200, 0, 400, 400, {GESTURE_FLICK}}};
    Step(0, {{0, {100, 100}}});
    EXPECT_EQ(Kinds(Step(20, {{0, {130, 100}}})), KindList{GESTURE_DRAG_START}); // 0.3 inch in a step
    EXPECT_EQ(Kinds(Step(20, {{0, {180, 100}}})), KindList{GESTURE_DRAGGING});
    EXPECT_EQ(Kinds(Step(20, {{0, {250, 100}}})), KindList{GESTURE_DRAGGING});
    const auto events = Step(20, {});
    ASSERT_EQ(Kinds(events), (KindList{GESTURE_DRAG_END, GESTURE_FLICK}));
    EXPECT_EQ(events[0].map.at("isflick"), 1);
    EXPECT_EQ(events[0].ids, std::vector<int32_t>{1});
    EXPECT_EQ(events[1].ids, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(events[1].map.at("rawdiffX"), 70);

    Step(100, {{0, {100, 100}}});
    Step(20, {{0, {130, 100}}});
    Step(200, {{0, {131, 100}}});
    EXPECT_EQ(Step(20, {})[0].map.at("isflick"), 0);
}

TEST_F(Gestures, ASecondQuickTapCountsAndDoubleTaps) {
    Step(0, {{0, {100, 100}}});
    EXPECT_EQ(Kinds(Step(20, {})), KindList{GESTURE_TAP});
    EXPECT_TRUE(Step(40, {{0, {102, 101}}}).empty());
    const auto events = Step(20, {});
    ASSERT_EQ(Kinds(events), (KindList{GESTURE_TAP, GESTURE_DOUBLE_TAP}));
    EXPECT_EQ(events[0].map.at("tapcount"), 2);

    // Without tap counting one tap waits out the double-tap time and two give the double tap alone.
    Gesture_Settings().tapCount = false;
    Step(500, {{0, {100, 100}}});
    EXPECT_TRUE(Step(20, {}).empty());
    EXPECT_TRUE(Step(40, {}).empty());
    EXPECT_EQ(Kinds(Step(80, {})), KindList{GESTURE_TAP});
    Step(500, {{0, {100, 100}}});
    EXPECT_TRUE(Step(20, {}).empty());
    EXPECT_TRUE(Step(40, {{0, {101, 100}}}).empty());
    EXPECT_EQ(Kinds(Step(20, {})), KindList{GESTURE_DOUBLE_TAP});
}

TEST_F(Gestures, FingersMovingApartPinchOutUntilOneLifts) {
    Step(0, {{1, {200, 200}}, {2, {300, 200}}});
    std::vector<int32_t> all;
    std::vector<double> scales;
    for (int i = 1; i <= 5; ++i) {
        for (const Delivered& d : Step(20, {{1, {200 - 10 * i, 200}}, {2, {300 + 10 * i, 200}}})) {
            all.push_back(d.kind);
            if (d.kind == GESTURE_PINCH_OUT) scales.push_back(d.map.at("absolutescale"));
            if (d.kind == GESTURE_PINCH_START) {
                EXPECT_EQ(d.map.size(), 23u);
            }
        }
    }
    ASSERT_FALSE(scales.empty());
    EXPECT_NE(std::find(all.begin(), all.end(), GESTURE_PINCH_START), all.end());
    for (size_t i = 1; i < scales.size(); ++i)
        EXPECT_GT(scales[i], scales[i - 1]);
    const KindList end = Kinds(Step(20, {{1, {150, 200}}}));
    EXPECT_NE(std::find(end.begin(), end.end(), GESTURE_PINCH_END), end.end());
}

// A played recording may hold any positions: fingers jumping between the ends of the integer range drag,
// flick and pinch with their movements measured exactly.
TEST_F(Gestures, FingersAtTheEndsOfTheIntegerRangeMoveByTheirWholeDistance) {
    constexpr int kMax = INT32_MAX, kMin = INT32_MIN;
    Step(0, {{0, {kMax, 5}}});
    EXPECT_EQ(Kinds(Step(20, {{0, {kMin, kMin}}})), KindList{GESTURE_DRAG_START});
    const auto dragging = Step(20, {{0, {kMax, kMax}}});
    ASSERT_EQ(Kinds(dragging), KindList{GESTURE_DRAGGING});
    EXPECT_EQ(dragging[0].map.at("rawdiffX"), 4294967295.0);
    EXPECT_EQ(dragging[0].map.at("diffY"), 4294967295.0);
    EXPECT_EQ(Kinds(Step(20, {})), (KindList{GESTURE_DRAG_END, GESTURE_FLICK}));

    Step(500, {{1, {kMax, kMax}}, {2, {kMax - 2000, kMax}}});
    const Delivered* start = nullptr;
    std::vector<Delivered> events;
    for (int i = 1; i <= 5 && start == nullptr; ++i) {
        events = Step(20, {{1, {kMax, kMax}}, {2, {kMax - 2000 + 300 * i, kMax}}});
        for (const Delivered& d : events)
            if (d.kind == GESTURE_PINCH_START) start = &d;
    }
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->map.at("midpointY"), kMax) << "the midpoint's float stands for the largest position";
}

TEST_F(Gestures, ARotationKeepsItsSignAcrossTheWrapOfTheAngle) {
    auto fingers = [](float degrees) {
        const float a = degrees * 3.14159265f / 180;
        const int dx = static_cast<int>(std::lround(100 * std::sin(a))), dy = static_cast<int>(std::lround(100 * std::cos(a)));
        return std::map<int32_t, std::pair<int, int>>{{1, {300 - dx, 300 - dy}}, {2, {300 + dx, 300 + dy}}};
    };
    // The direction of the fingers' line crosses straight down, where its angle wraps from 2 pi to 0;
    // under 90 degrees in all, so that the fingers never count as pinching.
    Step(0, fingers(-80));
    std::vector<double> changes;
    bool started = false;
    for (int degrees = -75; degrees <= 5; degrees += 5) {
        for (const Delivered& d : Step(20, fingers(static_cast<float>(degrees)))) {
            started = started || d.kind == GESTURE_ROTATE_START;
            if (d.kind == GESTURE_ROTATING) changes.push_back(d.map.at("relativeangle"));
            EXPECT_NE(d.kind, GESTURE_PINCH_START);
        }
    }
    EXPECT_TRUE(started);
    ASSERT_GT(changes.size(), 3u);
    for (const double change : changes)
        EXPECT_GT(change * changes[0], 0) << change; // one sign throughout
    const auto end = Step(20, {});
    ASSERT_FALSE(end.empty());
}

TEST_F(Gestures, TheRotateWalkEndsWhereEitherFingersHistoryDoes) {
    // One finger turned around the other over 0.4 s; the other has one sample, from 10 ms ago: the walk
    // ends at once, too recent to count, whichever finger comes first in the list.
    for (const bool longFirst : {true, false}) {
        Gesture_FreeAll();
        auto longer = std::make_unique<GestureTouch>();
        longer->id = 1;
        longer->AddSample(g_now - 400000, 200, 250);
        longer->AddSample(g_now - 200000, 200, 275);
        longer->AddSample(g_now, 200, 300);
        auto shorter = std::make_unique<GestureTouch>();
        shorter->id = 2;
        shorter->device = 1;
        shorter->AddSample(g_now - 10000, 300, 300);
        auto& touches = Gesture_Touches();
        touches.push_back(longFirst ? std::move(longer) : std::move(shorter));
        touches.push_back(longFirst ? std::move(shorter) : std::move(longer));
        Gesture_DetectRotate(g_now);
        EXPECT_TRUE(Gesture_List().empty()) << longFirst;
    }
}

TEST_F(Gestures, WithoutGestureEventsNothingIsTrackedOrMapped) {
    g_objects = 0;
    Step(0, {{0, {10, 10}}});
    Step(200, {});
    EXPECT_EQ(g_mapsMade, 0);
    EXPECT_TRUE(Gesture_Touches().empty());
}

// The count of objects with gesture events refused its memory at the first step is taken at the next
// one: gestures are not switched off for the rest of the game.
TEST_F(Gestures, ACountRefusedItsMemoryIsTakenAgainAtTheNextStep) {
    g_instances = {{7, 90, 90, 110, 110, {GESTURE_TAP}}};
    g_countRefused = true;
    EXPECT_THROW(Step(0, {{0, {100, 100}}}), std::bad_alloc);
    EXPECT_TRUE(Step(20, {{0, {100, 100}}}).empty());
    const auto events = Step(20, {});
    ASSERT_EQ(Kinds(events), KindList{GESTURE_TAP});
    EXPECT_EQ(events[0].ids, std::vector<int32_t>{7});
}

// An event queued with one request refused at a time leaves no map behind that no queued event names
// (such a map is never destroyed).
TEST_F(Gestures, AnEventRefusedItsMemoryLeavesNoMapBehind) {
    const std::vector<GesturePair> pairs = {{"tapcount", 1}, {"posX", 100}};
    const std::vector<int32_t> ids = {7, 8};
    EXPECT_TRUE(heapcountdown::EachSingleRefusal([&] { Gesture_QueueEvent(GESTURE_TAP, pairs, ids); }, [&](bool) {
        EXPECT_EQ(g_maps.size(), Gesture_Queue().size());
        for (const GestureEvent& event : Gesture_Queue()) {
            EXPECT_EQ(g_maps.count(event.map), 1u);
            EXPECT_EQ(event.instances, ids);
        }
        Gesture_FreeAll();
    }));
}

TEST_F(Gestures, AMapDestroyedDuringDeliveryIsNotDestroyedAgainNorANewerOneUnderItsId) {
    g_duringDelivery = [](int32_t map) {
        g_maps.erase(map);
        g_maps[map] = {999, {{"script", 1}}}; // a script's own map under the same id
    };
    Step(0, {{0, {10, 10}}});
    Step(20, {});
    g_duringDelivery = nullptr;
    Step(20, {});
    ASSERT_EQ(g_maps.size(), 1u);
    EXPECT_EQ(g_maps.begin()->second.first, 999u);
}

TEST_F(Gestures, TheSettingBuiltinsKeepTheirUnits) {
    if (Function_FindBuiltin("gesture_tap_count") < 0) Gesture_InitFunctions();
    CallBuiltin("gesture_double_tap_time", Reals({0.25}));
    EXPECT_EQ(CallBuiltinNumber("gesture_get_double_tap_time"), 0.25);
    CallBuiltin("gesture_drag_distance", Reals({0.3}));
    EXPECT_FLOAT_EQ(static_cast<float>(CallBuiltinNumber("gesture_get_drag_distance")), 0.3f);
    CallBuiltin("gesture_tap_count", Reals({0}));
    EXPECT_EQ(CallBuiltinNumber("gesture_get_tap_count"), 0);
    EXPECT_EQ(CallBuiltinNumber("device_get_tilt_z"), 0);

    // Times that are no number of microseconds: NaN reads 0, huge ones the nearest end of the range.
    const struct {
        double seconds, read;
    } times[] = {{std::nan(""), 0},
                 {1e300, 9223372036854.775807},
                 {-1e300, -9223372036854.775808},
                 {-0.0000019, -0.000001}};
    for (const auto& t : times) {
        CallBuiltin("gesture_rotate_time", Reals({t.seconds}));
        EXPECT_DOUBLE_EQ(CallBuiltinNumber("gesture_get_rotate_time"), t.read) << t.seconds;
        // The rotate walk measures its window back from now with the setting, whatever it holds.
        Gesture_DetectRotate(g_now);
    }
}

} // namespace
