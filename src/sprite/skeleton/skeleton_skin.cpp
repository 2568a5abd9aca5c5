#include "sprite/skeleton/skeleton_skin.h"

#include "runtime/gc/gc.h"
#include "runtime/values/object_container.h"

namespace {

CSkeletonSkin* g_FirstSkin = nullptr;

} // namespace

CSkeletonSkin::CSkeletonSkin(SkSkin* kitSkin) : QXObjectBase(0, 0xFFFFFF), skin(kitSkin) {
    objectKind = OBJECT_KIND_SKELETON_SKIN;
    className = "SkeletonSkin";
    m_nextSkin = g_FirstSkin;
    if (g_FirstSkin != nullptr) g_FirstSkin->m_previousSkin = this;
    g_FirstSkin = this;
    m_listed = true;
    GC_RegisterObject(this);
}

// The collector's thread deletes objects it swept only after PreFree took them off the list.
CSkeletonSkin::~CSkeletonSkin() {
    Unlist();
    if (owns) SkSkin_Dispose(skin);
    skin = nullptr;
}

void CSkeletonSkin::PreFree() {
    QXObjectBase::PreFree();
    Unlist();
    if (owns) SkSkin_Dispose(skin);
    skin = nullptr;
}

void CSkeletonSkin::Unlist() {
    if (!m_listed) return;
    (m_previousSkin != nullptr ? m_previousSkin->m_nextSkin : g_FirstSkin) = m_nextSkin;
    if (m_nextSkin != nullptr) m_nextSkin->m_previousSkin = m_previousSkin;
    m_previousSkin = m_nextSkin = nullptr;
    m_listed = false;
}

void SkeletonSkin_ForgetData(const SkSkeletonData* data) {
    for (CSkeletonSkin* object = g_FirstSkin; object != nullptr; object = object->m_nextSkin) {
        if (object->data != data) continue;
        // A record showing it lets go of it before the data goes (Skeleton_ForgetData frees those first
        // or when their use ends); the kit skin only lists attachments of the data.
        if (object->owns) SkSkin_Dispose(object->skin);
        object->skin = nullptr;
        object->data = nullptr;
    }
}

CSkeletonSkin* SkeletonSkin_FromObject(QXObjectBase* object) {
    return object != nullptr && object->objectKind == OBJECT_KIND_SKELETON_SKIN ? static_cast<CSkeletonSkin*>(object)
                                                                                : nullptr;
}

bool SkeletonSkin_AddUse(CSkeletonSkin* skin) {
    if (skin->useCount == 0 && !GC_AddToRootContainer(skin)) return false;
    ++skin->useCount;
    return true;
}

void SkeletonSkin_RemoveUse(CSkeletonSkin* skin) {
    if (skin->useCount > 0 && --skin->useCount == 0) GC_RemoveFromRootContainer(skin);
}
