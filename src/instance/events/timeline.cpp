/*
 * Keeps the table of time lines and the moments of each, loaded from the game data or added by
 * code. A time line holds two parallel arrays, times in ascending order and actions, where an
 * action is either an owned event or a script id. The step phase turns positions into moment
 * indexes with the two binary searches and then fetches each moment by index. An id is a position
 * in the table, and a slot may be empty, so callers go through TimeLine_Data and test for null.
 */
#include "instance/events/timeline.h"

#include "base/data/data_image.h"
#include "instance/instances/event.h"
#include "instance/instances/event_dispatch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// An empty line pointer marks an id without a time line. The CTimeLine lives on the heap, so
// growing the table moves the slots but leaves pointers from TimeLine_Data valid.
struct TimeLineSlot {
    std::unique_ptr<CTimeLine> line;
    std::string name;
};

std::vector<TimeLineSlot> g_TimeLines;

// Doubling, as an insert would, so that many moments added one by one copy little.
template <typename T> void RoomForOneMore(std::vector<T>& items) {
    if (items.size() == items.capacity()) items.reserve(std::max<size_t>(8, 2 * items.capacity()));
}

} // namespace

int32_t g_CurrentTimeLine = -1;

// The actions hold plain event pointers, which clearing the vectors would not release.
CTimeLine::~CTimeLine() {
    DeleteMoments();
}

bool CTimeLine::LoadFromChunk(CDataImage& image, CDataReader& entry) {
    DeleteMoments();
    // A moment takes eight bytes here, a 32-bit time and a 32-bit value for its code.
    const uint32_t count = entry.Count(8);
    m_actions.resize(count);
    m_times.resize(count);
    for (uint32_t i = 0; i < count && !image.Failed(); ++i) {
        m_times[i] = entry.I32();
        const uint32_t actions = entry.U32();
        if (image.Failed()) break;
        // The look-ups search the times by halves: a file whose times go back is refused.
        if (i > 0 && m_times[i] < m_times[i - 1]) {
            image.SetFault("moment %u of a time line, at step %d, comes before the moment ahead of it, at step %d",
                           i, m_times[i], m_times[i - 1]);
            return false;
        }
        auto* event = new CEvent();
        // Stored before the code is set, so that on failure the event already belongs to the time
        // line and is released with it.
        m_actions[i].event = event;
        if (!event->SetCode(image, actions)) return false;
    }
    return !image.Failed();
}

// Answers the first of several moments that share a time.
int32_t CTimeLine::FindMoment(int32_t time) const {
    for (int32_t i = 0; i < Size(); ++i)
        if (m_times[i] == time) return i;
    return -1;
}

void CTimeLine::AddMomentScript(int32_t time, int32_t scriptId) {
    // Room for the moment in both arrays first: a refusal then leaves them as they were, of one length,
    // and the inserts that follow cannot be refused.
    RoomForOneMore(m_actions);
    RoomForOneMore(m_times);
    // A new moment goes behind those of the same time and so runs after them. With times 0, 5, 5,
    // 10 a new 5 gets index 3; in an empty time line -1 + 1 gives 0.
    const int32_t index = LastMomentAtOrBefore(time) + 1;
    TimeLineAction action;
    action.scriptId = scriptId;
    m_actions.insert(m_actions.begin() + index, action);
    m_times.insert(m_times.begin() + index, time);
}

void CTimeLine::SetMomentScript(int32_t time, int32_t scriptId) {
    const int32_t index = FindMoment(time);
    if (index < 0) return;
    CEvent::Release(m_actions[index].event);
    // Both fields are reset first because a moment with an event runs that event and ignores its
    // script id.
    m_actions[index] = TimeLineAction{};
    m_actions[index].scriptId = scriptId;
}

// The arrays keep their length: later moments move down and the last slot keeps its time with an
// empty action, which the dispatch skips. Clearing 5 from 0, 5, 10 leaves the times 0, 10, 10,
// still in order.
void CTimeLine::ClearMoment(int32_t time) {
    if (m_times.empty()) return;
    int32_t index = FirstMomentAtOrAfter(time);
    // A time past the last moment gives an index of Size(); it is pulled back so that the
    // comparison below stays within the array.
    if (index >= Size()) index = Size() - 1;
    if (m_times[index] != time) return;
    CEvent::Release(m_actions[index].event);
    for (int32_t i = index; i + 1 < Size(); ++i) {
        m_actions[i] = m_actions[i + 1];
        m_times[i] = m_times[i + 1];
    }
    m_actions.back() = TimeLineAction{};
}

void CTimeLine::DeleteMoments() {
    for (TimeLineAction& action : m_actions)
        CEvent::Release(action.event);
    m_actions.clear();
    m_times.clear();
}

int32_t CTimeLine::GetMomentTime(int32_t n) const {
    return n >= 0 && n < Size() ? m_times[n] : 0;
}

// An index out of range gives an empty action, so a step still counting through moments runs
// nothing for those its own code has just deleted.
TimeLineAction CTimeLine::GetMomentEvent(int32_t n) const {
    return n >= 0 && n < Size() ? m_actions[n] : TimeLineAction{};
}

// For times 0, 5, 5, 10 position 5 gives 1, 5.5 gives 3, and 11 gives 4, the size, which serves as
// an end bound.
int32_t CTimeLine::FirstMomentAtOrAfter(double position) const {
    if (m_times.empty()) return 0;
    if (position > m_times.back()) return Size();
    return static_cast<int32_t>(std::lower_bound(m_times.begin(), m_times.end(), position,
                                                 [](int32_t t, double p) { return t < p; }) -
                                m_times.begin());
}

// For the same times position 5 gives 2, the later of the two equal ones; a position before the
// first time gives -1.
int32_t CTimeLine::LastMomentAtOrBefore(double position) const {
    if (m_times.empty() || position < m_times.front()) return -1;
    return static_cast<int32_t>(std::upper_bound(m_times.begin(), m_times.end(), position,
                                                 [](double p, int32_t t) { return p < t; }) -
                                m_times.begin()) -
           1;
}

void TimeLine_Init() {
    g_TimeLines.clear();
}

void TimeLine_Load(CDataReader& body) {
    CDataImage& image = body.Image();
    TimeLine_Init();
    const uint32_t count = body.Count(4);
    g_TimeLines.resize(count);
    for (uint32_t i = 0; i < count && !image.Failed(); ++i) {
        const uint32_t offset = body.U32();
        // An offset of 0 leaves the slot empty instead of dropping it, so the time lines after it
        // keep their ids.
        if (image.Failed() || offset == 0) continue;
        CDataReader entry = image.At(offset);
        const char* name = entry.String();
        auto line = std::make_unique<CTimeLine>();
        if (!line->LoadFromChunk(image, entry)) break;
        g_TimeLines[i].line = std::move(line);
        g_TimeLines[i].name = name ? name : "";
    }
    // A fault in one entry empties the whole table, so no partly loaded set remains.
    if (image.Failed()) TimeLine_Init();
}

bool TimeLine_Prepare() {
    const EventDispatchState savedEvent = g_CurrentEvent;
    const int32_t savedTimeLine = g_CurrentTimeLine;
    for (int32_t id = 0; id < TimeLine_Number(); ++id) {
        const CTimeLine* line = TimeLine_Data(id);
        if (line == nullptr) continue;
        g_CurrentTimeLine = id;
        for (int32_t m = 0; m < line->Size(); ++m)
            g_CurrentEvent = {id, EVENT_TIMELINE_MOMENT, line->GetMomentTime(m)};
    }
    g_CurrentEvent = savedEvent;
    g_CurrentTimeLine = savedTimeLine;
    return true;
}

CTimeLine* TimeLine_Data(int32_t id) {
    return id >= 0 && id < TimeLine_Number() ? g_TimeLines[id].line.get() : nullptr;
}

int32_t TimeLine_CountLive() {
    int32_t count = 0;
    for (const TimeLineSlot& slot : g_TimeLines)
        if (slot.line != nullptr) ++count;
    return count;
}

bool TimeLine_Exists(int32_t id) {
    return TimeLine_Data(id) != nullptr;
}

// Counts slots, empty ones included, and so bounds the ids; TimeLine_CountLive leaves the empty
// ones out.
int32_t TimeLine_Number() {
    return static_cast<int32_t>(g_TimeLines.size());
}

// The text belongs to the slot: adding or deleting a time line can invalidate the pointer.
const char* TimeLine_GetName(int32_t id) {
    return TimeLine_Exists(id) ? g_TimeLines[id].name.c_str() : "<undefined>";
}

int32_t TimeLine_Find(const char* name) {
    if (!name) return -1;
    for (int32_t i = 0; i < TimeLine_Number(); ++i)
        if (g_TimeLines[i].line && g_TimeLines[i].name == name) return i;
    return -1;
}

// The new id is the old table size: with three slots it is 3 and the name is "__newtimeline3".
int32_t TimeLine_Add() {
    const int32_t id = TimeLine_Number();
    char name[32];
    std::snprintf(name, sizeof name, "__newtimeline%d", id);
    g_TimeLines.push_back({std::make_unique<CTimeLine>(), name});
    return id;
}

// Later time lines move down, so their ids drop by one, while the table keeps its size and ends in
// an empty slot. Deleting 0 of three makes 1 and 2 into 0 and 1 and leaves 2 without a time line.
// The deleted one is freed, so pointers to it end here.
bool TimeLine_Delete(int32_t id) {
    if (!TimeLine_Exists(id)) return false;
    for (int32_t i = id; i + 1 < TimeLine_Number(); ++i)
        g_TimeLines[i] = std::move(g_TimeLines[i + 1]);
    g_TimeLines.back() = TimeLineSlot{};
    return true;
}

void TimeLine_Free() {
    g_TimeLines.clear();
}
