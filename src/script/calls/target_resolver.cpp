#include "script/calls/target_resolver.h"

namespace {

TargetResolver g_targetResolver = nullptr;

} // namespace

void Script_SetTargetResolver(TargetResolver resolver) {
    g_targetResolver = resolver;
}

QXObjectBase* Script_FirstTarget(QXObjectBase* self, QXObjectBase* other, int32_t target) {
    return g_targetResolver != nullptr ? g_targetResolver(self, other, target) : nullptr;
}
