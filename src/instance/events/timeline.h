// Time lines: lists of moments, each a step count (time) with an action that runs when an
// instance's time-line position passes it (the time-line phase), and the table of time lines.
//
// A moment's action is a CEvent of the data file (owned by the time line), a script id, or empty. A
// moment's code may change or delete its own time line: the time line releases replaced events
// through CEvent::Release, so the running one lives until its run ends.
// Moment times are kept in ascending order; the two parallel arrays always have the same length.
// Time-line ids are indices of the table; an empty slot is a missing time line. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CDataImage;
class CDataReader;
class CEvent;

struct TimeLineAction {
    CEvent* event = nullptr; // owned
    int32_t scriptId = -1;   // 100000 + index (or the bare index) when the action is a script, else -1

    bool IsEmpty() const { return event == nullptr && scriptId < 0; }
};

class CTimeLine {
  public:
    CTimeLine() = default;
    virtual ~CTimeLine();
    CTimeLine(const CTimeLine&) = delete;
    CTimeLine& operator=(const CTimeLine&) = delete;

    // Replaces the moments with the entry's: a u32 count m, then m moments {i32 time, u32 offset of
    // the moment's action list, read as an object event's}, in ascending time order. False on a fault
    // of the image (times that go back are one); the moments read before a failed one stay.
    [[nodiscard]] bool LoadFromChunk(CDataImage& image, CDataReader& entry);
    int32_t Size() const { return static_cast<int32_t>(m_times.size()); }
    // The index of the moment with exactly that time, or -1.
    int32_t FindMoment(int32_t time) const;
    // Inserts a script moment after the last moment whose time is <= time. Memory refused for either
    // array (std::bad_alloc, or the error the refusal raises) adds nothing.
    void AddMomentScript(int32_t time, int32_t scriptId);
    // Replaces the action of the moment at exactly that time (a CEvent is deleted).
    void SetMomentScript(int32_t time, int32_t scriptId);
    // Clears the moment at exactly that time: later moments move down one; the arrays keep their
    // length, the last action becoming empty and the last time keeping its value.
    void ClearMoment(int32_t time);
    // Deletes every moment.
    void DeleteMoments();
    // The time of moment n, or 0 outside 0..size-1.
    int32_t GetMomentTime(int32_t n) const;
    // The action of moment n, or an empty one outside the range.
    TimeLineAction GetMomentEvent(int32_t n) const;
    // 0 without moments; the size when position is past the last time; else the first index whose
    // time is >= position.
    int32_t FirstMomentAtOrAfter(double position) const;
    // -1 without moments or when position is before the first time; else the last index whose time
    // is <= position.
    int32_t LastMomentAtOrBefore(double position) const;
    // The two parallel arrays as they stand (the integrity check reads them).
    const std::vector<TimeLineAction>& Actions() const { return m_actions; }
    const std::vector<int32_t>& Times() const { return m_times; }

  private:
    std::vector<TimeLineAction> m_actions;
    std::vector<int32_t> m_times;
};

// Empties the table (before the chunk is read).
void TimeLine_Init();
// Reads the TMLN chunk: a list of entries {name, then the moments of LoadFromChunk}, 0 for an empty
// slot. A fault of the image leaves the table empty.
void TimeLine_Load(CDataReader& body);
// The time line whose moment runs now (-1 when none): the error report names it.
extern int32_t g_CurrentTimeLine;

// Game preparation: visits every moment of every time line with the current time line and the
// current event (100000, the moment's time) set to it, and restores both afterwards; answers true.
bool TimeLine_Prepare();
CTimeLine* TimeLine_Data(int32_t id);
bool TimeLine_Exists(int32_t id);
int32_t TimeLine_Number();
// The slots that hold a time line.
int32_t TimeLine_CountLive();
// The name, or "<undefined>" for a missing time line.
const char* TimeLine_GetName(int32_t id);
// The first present id whose name equals text exactly, or -1.
int32_t TimeLine_Find(const char* name);
// Appends an empty time line named "__newtimeline%d" with its id; answers the id.
int32_t TimeLine_Add();
// Deletes the time line; later ones move down one id and the last slot becomes empty. False for a
// missing time line.
bool TimeLine_Delete(int32_t id);
// Deletes every time line and empties the table (shut-down).
void TimeLine_Free();
