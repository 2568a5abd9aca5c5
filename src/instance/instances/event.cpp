#include "instance/instances/event.h"

#include "base/data/data_image.h"
#include "instance/instances/instance.h"
#include "runtime/values/rvalue.h"
#include "script/code/code.h"

CEvent::~CEvent() {
    delete code;
}

bool CEvent::SetCode(CDataImage& image, uint32_t actionList) {
    CDataReader list = image.At(actionList);
    const uint32_t count = list.Count(4);
    if (image.Failed()) return false;
    if (count == 0) return true;
    CDataReader action = image.At(list.U32());
    action.Skip(32);
    const int32_t codeIndex = action.I32();
    if (image.Failed()) return false;
    // Code comes from a CODE chunk or from the compiled functions bound into the program; a
    // compiled game may have no CODE chunk at all.
    if (g_GameHasCode || g_CompiledCodeTable != nullptr) {
        delete code;
        code = new CCode(codeIndex);
    }
    return true;
}

void CEvent::Release(CEvent* event) {
    if (event == nullptr) return;
    if (event->m_running > 0)
        event->m_released = true;
    else
        delete event;
}

void CEvent::Execute(CInstance* self, QXObjectBase* other) {
    // Restores the flag and ends the run; the record is not touched after a delete.
    struct RunGuard {
        CEvent* event;
        int32_t saved = g_ArgumentRelative;
        ~RunGuard() {
            g_ArgumentRelative = saved;
            if (--event->m_running == 0 && event->m_released) delete event;
        }
    } guard{this};
    ++m_running;
    g_ArgumentRelative = 0;
    RValue result{};
    result.kind = RVK_UNDEFINED;
    Code_Execute(self, other, code, &result, 0);
    RValue_Free(&result);
}
