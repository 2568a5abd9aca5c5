// CEvent: one event of an object's event table, the code record that runs it and the object that
// declared it. Objects that inherit an event share the ancestor's record.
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
    // has code. False when the list or the record lies outside the image.
    bool SetCode(CDataImage& image, uint32_t actionList);
    // Runs the code with self and other, with the argument_relative flag cleared for the call and
    // restored afterwards (also when a script error leaves the code).
    void Execute(CInstance* self, QXObjectBase* other);

    CCode* code = nullptr;
    int32_t ownerObject = -1;
};
