/*
 * Holds one pointer, never null, that switches the loader console between a discarding object and
 * a release-kind console.
 */
#include "base/console/loader_console.h"

#include "base/console/dummy_console.h"

namespace {
DummyConsole s_silent;
constinit TConsole s_visible{false};
tagIConsole* s_loaderConsole = &s_silent;
} // namespace

tagIConsole& LoaderConsole() {
    return *s_loaderConsole;
}

void LoaderConsole_SetVisible(bool visible) {
    s_loaderConsole = visible ? static_cast<tagIConsole*>(&s_visible) : &s_silent;
}
