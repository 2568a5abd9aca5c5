// CEvent: one event of an object's event table, the code record that runs it and the object that
// declared it. Objects that inherit an event share the ancestor's record. Time-line moments use the
// same record for their actions.
//
// An event's code may delete the very record that runs it (a moment that clears its own time line):
// owners free records through CEvent::Release, which waits until every run of the record has ended.
#pragma once

#include <cstdint>

class CCode;
class CInstance;
class QXObjectBase;
class CDataImage;

class CEvent {
  public:
    CEvent() = default;
    ~CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    // Builds the code record from the action list at offset actionList of the game data image: the
    // word at +32 of its first action record is the code index. Records are made only when the game
    // has code (a CODE chunk, or compiled functions bound). False when the list or the record lies
    // outside the image.
    [[nodiscard]] bool SetCode(CDataImage& image, uint32_t actionList);
    // Runs the code with self and other, with the argument_relative flag cleared for the call and
    // restored afterwards (also when a script error leaves the code). A record released during the
    // run is deleted when the run ends.
    void Execute(CInstance* self, QXObjectBase* other);
    // Whether the record's code is running now (possibly nested).
    bool IsRunning() const { return m_running > 0; }
    // Deletes the record now, or, while its code runs, when the outermost run ends. Null is ignored.
    static void Release(CEvent* event);

    CCode* code = nullptr;
    int32_t ownerObject = -1;

  private:
    int32_t m_running = 0;
    bool m_released = false;
};
