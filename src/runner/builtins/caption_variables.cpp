// The legacy display globals (cursor, show flags, captions) and the event and error being handled.
#include "instance/instances/event_dispatch.h"
#include "room/run_globals.h"
#include "runner/errors/error_report.h"
#include "runner/errors/error_show.h"
#include "runner/functions/game_variables.h"
#include "runtime/conversions/game_variable_values.h"
#include "runtime/registries/builtin_variables.h"
#include "runtime/values/ref_string.h"

namespace {

bool GV_CursorSprite(QXObjectBase*, int32_t, RValue* out) {
    return GameVarAnswer(out, g_RunGlobals.cursorSprite);
}
bool SV_CursorSprite(QXObjectBase*, int32_t, RValue* value) {
    g_RunGlobals.cursorSprite = GameVarNearest(value);
    return true;
}

// The flag is a template argument, so each flag gets its own plain function that fits the
// registration table and needs no lookup by name or index at run time.
template <bool RunGlobals::*Flag> bool GV_Show(QXObjectBase*, int32_t, RValue* out) {
    return GameVarAnswer(out, g_RunGlobals.*Flag);
}
template <bool RunGlobals::*Flag> bool SV_Show(QXObjectBase*, int32_t, RValue* value) {
    g_RunGlobals.*Flag = GameVarTruth(value);
    return true;
}
// Writing show_score also records that the game chose it.
bool SV_ShowScore(QXObjectBase* self, int32_t index, RValue* value) {
    // Set whatever the value is: writing false to show_score still marks it as chosen.
    g_RunGlobals.showScoreSecond = true;
    return SV_Show<&RunGlobals::showScore>(self, index, value);
}

// A stored text read as a new string.
bool ReadText(const RefCountedString* record, RValue* out) {
    // A missing record, or a record without text, reads as an empty string, so scripts get a
    // string even before a caption or an error text exists.
    RValue_SetString(out, record != nullptr && record->text != nullptr ? record->text : "");
    return true;
}
// Shares the string record of a string value; any other kind of value leaves the text as it was.
void KeepText(RefCountedString** slot, const RValue* value) {
    // Returning here keeps the old record with its reference count unchanged.
    if (RValue_GetKind(value) != RVK_STRING || value->str == nullptr) return;
    // The new reference is taken before the old one is dropped because both may be the same
    // record, as in caption_score = caption_score. With a count of 1 it goes to 2 and back to 1;
    // releasing first would bring it to 0 and leave the slot pointing at a freed record.
    RefCountedString_Share(value->str);
    RefCountedString_Release(*slot);
    *slot = value->str;
}

template <RefCountedString* RunGlobals::*Caption> bool GV_Caption(QXObjectBase*, int32_t, RValue* out) {
    return ReadText(g_RunGlobals.*Caption, out);
}
template <RefCountedString* RunGlobals::*Caption> bool SV_Caption(QXObjectBase*, int32_t, RValue* value) {
    // The setter answers true even when KeepText ignores the value, so assigning a number to a
    // caption has no effect and is not reported through the result.
    KeepText(&(g_RunGlobals.*Caption), value);
    return true;
}

bool GV_EventType(QXObjectBase*, int32_t, RValue* out) {
    return GameVarAnswer(out, g_CurrentEvent.type);
}
bool GV_EventNumber(QXObjectBase*, int32_t, RValue* out) {
    return GameVarAnswer(out, g_CurrentEvent.subtype);
}
bool GV_EventObject(QXObjectBase*, int32_t, RValue* out) {
    return GameVarAnswer(out, g_CurrentEvent.object);
}
bool GV_EventAction(QXObjectBase*, int32_t, RValue* out) {
    // Kept apart from g_CurrentEvent, which supplies the other three event variables.
    return GameVarAnswer(out, g_CurrentActionNumber);
}

bool GV_ErrorOccurred(QXObjectBase*, int32_t, RValue* out) {
    return GameVarAnswer(out, g_ErrorOccurred);
}
bool SV_ErrorOccurred(QXObjectBase*, int32_t, RValue* value) {
    // The threshold is applied here to the raw number instead of through GameVarTruth: 0.5 sets
    // the flag, while 0.4 and negative numbers clear it.
    g_ErrorOccurred = GameVarRaw(value) >= 0.5;
    return true;
}
bool GV_ErrorLast(QXObjectBase*, int32_t, RValue* out) {
    return ReadText(g_ErrorLast, out);
}
bool SV_ErrorLast(QXObjectBase*, int32_t, RValue* value) {
    // Shares the string under the same rules as the captions, so a value that is not a string
    // leaves the last error text in place.
    KeepText(&g_ErrorLast, value);
    return true;
}

} // namespace

void GameVariables_RegisterDisplay() {
    Variable_BuiltIn_Add("cursor_sprite", GV_CursorSprite, SV_CursorSprite);
    // Takes its own setter where the other two flags use the template directly, since only this
    // one has a second flag to record.
    Variable_BuiltIn_Add("show_score", GV_Show<&RunGlobals::showScore>, SV_ShowScore);
    Variable_BuiltIn_Add("show_lives", GV_Show<&RunGlobals::showLives>, SV_Show<&RunGlobals::showLives>);
    Variable_BuiltIn_Add("show_health", GV_Show<&RunGlobals::showHealth>, SV_Show<&RunGlobals::showHealth>);
    Variable_BuiltIn_Add("caption_score", GV_Caption<&RunGlobals::scoreCaption>,
                         SV_Caption<&RunGlobals::scoreCaption>);
    Variable_BuiltIn_Add("caption_lives", GV_Caption<&RunGlobals::livesCaption>,
                         SV_Caption<&RunGlobals::livesCaption>);
    Variable_BuiltIn_Add("caption_health", GV_Caption<&RunGlobals::healthCaption>,
                         SV_Caption<&RunGlobals::healthCaption>);
}

void GameVariables_RegisterEvents() {
    Variable_BuiltIn_Add("event_type", GV_EventType, nullptr);
    Variable_BuiltIn_Add("event_number", GV_EventNumber, nullptr);
    Variable_BuiltIn_Add("event_object", GV_EventObject, nullptr);
    Variable_BuiltIn_Add("event_action", GV_EventAction, nullptr);
    // Unlike the event variables above, which have no setter, the two error variables can be
    // written, so a script can clear the flag once it has dealt with an error.
    Variable_BuiltIn_Add("error_occurred", GV_ErrorOccurred, SV_ErrorOccurred);
    Variable_BuiltIn_Add("error_last", GV_ErrorLast, SV_ErrorLast);
}
