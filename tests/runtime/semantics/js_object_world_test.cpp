// The shared Object and Function prototypes belong to the world of one root container: a new root
// container gets prototypes of its own, so no struct is made with a prototype that its old world's
// collection freed.
#include "runtime/semantics/js_object.h"
#include "runtime/semantics/script_property.h"
#include "support/gc_test_world.h"

#include <gtest/gtest.h>

namespace {

using JsObjectWorlds = gctest::World;

TEST_F(JsObjectWorlds, ANewRootContainerGetsPrototypesOfItsOwn) {
    RValue first{};
    JS_NewObject(&first);
    gctest::Store(global, 1, first.obj);
    QXObjectBase* oldPrototype = first.obj->prototype;
    ASSERT_NE(oldPrototype, nullptr);

    auto* next = new GCObjectContainer();
    gctest::Store(global, 2, next);
    GC_SetRootContainer(next);
    RValue second{};
    JS_NewObject(&second);
    gctest::Store(global, 3, second.obj);
    EXPECT_NE(second.obj->prototype, oldPrototype);
    EXPECT_NE(second.obj->prototype, second.obj);
    EXPECT_TRUE(JS_HasProperty(second.obj, "toString"));
    GC_SetRootContainer(container);
}

} // namespace
