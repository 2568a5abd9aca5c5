// CSkeletonSkin: a skin made by a script (skeleton_skin_create) as a script object of kind 23. It owns
// its kit skin, which shares the attachments of the skins it was made from, and it fits only skeletons
// of the data it was made from; once that data is freed it fits none (its kit skin goes with it). While
// skeleton instances show it (use count above 0) the collector's root container keeps it alive. Made,
// prepared for freeing and forgotten on the main thread.
#pragma once

#include "platform/skeleton/skeleton_data.h"
#include "runtime/values/qx_object.h"

class CSkeletonSkin : public QXObjectBase {
  public:
    // A registered object wrapping the kit skin (owned).
    explicit CSkeletonSkin(SkSkin* kitSkin);
    ~CSkeletonSkin() override;
    void PreFree() override;

    SkSkin* skin = nullptr;
    const SkSkeletonData* data = nullptr; // the skeleton data whose slots and attachments it names
    uint8_t owns = 1;
    int32_t useCount = 0;

  private:
    // Every skin object not yet prepared for freeing, for SkeletonSkin_ForgetData.
    void Unlist();
    CSkeletonSkin* m_previousSkin = nullptr;
    CSkeletonSkin* m_nextSkin = nullptr;
    bool m_listed = false;
    friend void SkeletonSkin_ForgetData(const SkSkeletonData* data);
};

// The data is about to be freed: the skin objects made from it drop their kit skins and fit nothing.
void SkeletonSkin_ForgetData(const SkSkeletonData* data);

// The skin object of a value's object, or null for anything else.
CSkeletonSkin* SkeletonSkin_FromObject(QXObjectBase* object);
// Use counting: the first use roots the object, the last lets it go. False, no use counted, when the
// root set cannot take the object.
[[nodiscard]] bool SkeletonSkin_AddUse(CSkeletonSkin* skin);
void SkeletonSkin_RemoveUse(CSkeletonSkin* skin);
