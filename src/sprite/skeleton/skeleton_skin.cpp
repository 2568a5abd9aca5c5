#include "sprite/skeleton/skeleton_skin.h"

#include "runtime/gc/gc.h"
#include "runtime/values/object_container.h"

CSkeletonSkin::CSkeletonSkin(SkSkin* kitSkin) : QXObjectBase(0, 0xFFFFFF), skin(kitSkin) {
    objectKind = OBJECT_KIND_SKELETON_SKIN;
    className = "SkeletonSkin";
    GC_RegisterObject(this);
}

CSkeletonSkin::~CSkeletonSkin() {
    if (owns) SkSkin_Dispose(skin);
    skin = nullptr;
}

void CSkeletonSkin::PreFree() {
    QXObjectBase::PreFree();
    if (owns) SkSkin_Dispose(skin);
    skin = nullptr;
}

CSkeletonSkin* SkeletonSkin_FromObject(QXObjectBase* object) {
    return object != nullptr && object->objectKind == OBJECT_KIND_SKELETON_SKIN ? static_cast<CSkeletonSkin*>(object)
                                                                                : nullptr;
}

void SkeletonSkin_AddUse(CSkeletonSkin* skin) {
    if (skin->useCount++ == 0) GC_AddToRootContainer(skin);
}

void SkeletonSkin_RemoveUse(CSkeletonSkin* skin) {
    if (skin->useCount > 0 && --skin->useCount == 0) GC_RemoveFromRootContainer(skin);
}
