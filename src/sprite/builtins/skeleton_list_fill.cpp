/*
 * Builds a batch of strings or map ids in a private array, then copies it into a ds list in one
 * go. The Add methods fill the array in order and stop at the first refusal, which m_refused
 * carries to AppendTo. AppendTo copies m_count values, so a caller adds exactly the count it
 * announced. Until m_taken is set, the destructor still owns the maps.
 */
#include "sprite/builtins/skeleton_list_fill.h"

#include "builtins/ds/ds_list.h"
#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_nested.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"

#include <new>

SkeletonListFill::SkeletonListFill(int32_t count)
    : m_values(count > 0 ? new (std::nothrow) HeldValue[count] : nullptr), m_count(count) {
    m_refused = count > 0 && m_values == nullptr;
}

SkeletonListFill::~SkeletonListFill() {
    if (!m_maps || m_taken) return;
    // Only the first m_made values hold map ids.
    for (int32_t i = 0; i < m_made; ++i)
        DS_DestroyMap(static_cast<int32_t>(m_values[i].value.val));
}

void SkeletonListFill::AddText(const char* text) {
    if (m_refused || m_made >= m_count) return;
    RValue* value = &m_values[m_made].value;
    RValue_SetString(value, text);
    if (value->str == nullptr || value->str->text == nullptr)
        m_refused = true;
    else
        ++m_made;
}

void SkeletonListFill::AddSlotMap(const char* name, const char* bone, const char* attachment) {
    if (m_refused || m_made >= m_count) return;
    m_maps = true;
    const int32_t id =
        DsMap_CreateFromPairs(3, "name", 0.0, name, "bone", 0.0, bone, "attachment", 0.0,
                              attachment != nullptr && *attachment != '\0' ? attachment : "(none)");
    if (id < 0) {
        m_refused = true;
        return;
    }
    RValue_SetReal(&m_values[m_made++].value, id);
}

bool SkeletonListFill::AppendTo(CDS_List* list, bool replace) {
    // Summed in 64 bits: 2147483647 items plus 1 would overflow int32_t.
    const int64_t need = (replace ? 0 : int64_t{list->count}) + m_count;
    if (!m_refused && need <= INT32_MAX) list->Reserve(static_cast<int32_t>(need));
    if (m_refused || need > list->capacity) {
        Code_RaiseErrorText("Out of memory: skeleton list not filled");
        return false;
    }
    // Cleared only once the room is certain, so a failed replace keeps the old items.
    if (replace) list->Clear();
    // The storage holds them all: each Add is a counted copy into a free slot.
    for (int32_t i = 0; i < m_count; ++i)
        list->Add(&m_values[i].value);
    m_taken = true;
    return true;
}
