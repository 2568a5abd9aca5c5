// Engine proxies' prototypes: shared while their root container lives, built afresh for a new one,
// and their accessors reached by whole and by indexed reads and writes.
#include "runtime/registries/code_variable.h"
#include "runtime/values/property_accessor.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/variable_access.h"
#include "support/gc_test_world.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One record per accessor call, in call order. An index of -1 means the call carried no index, and
// the getter records a value of 0 because it receives none.
struct Seen {
    int32_t argc;
    int64_t index;
    double value;
};
std::vector<Seen> g_seen;

// A read passes at most the index, in args[0], so args may only be looked at once argc is at least
// 1.
void Getter(QXObjectBase*, QXObjectBase*, RValue* result, int32_t argc, RValue* args) {
    g_seen.push_back({argc, argc >= 1 ? args[0].v64 : -1, 0});
    result->val = 42;
    result->kind = RVK_NUMBER;
}

// A write puts the value first and the optional index second, so the index sits in args[1] here
// but in args[0] for Getter.
void Setter(QXObjectBase*, QXObjectBase*, RValue*, int32_t argc, RValue* args) {
    g_seen.push_back({argc, argc >= 2 ? args[1].v64 : -1, args[0].val});
}

constexpr PrototypeAccessorRow kRows[] = {{"member", Getter, Setter}};
// Handed by address to each proxy's set-up, which lets separate proxies find the same prototype.
// SetUp leaves it as it is, so it outlives a single test.
QXObjectBase* s_cache = nullptr;

class PrototypeAccessors : public gctest::World {
  protected:
    // The world comes first and the variable tables second; TearDown undoes them in reverse.
    // Clearing g_seen lets a test count its own calls from zero.
    void SetUp() override {
        World::SetUp();
        Code_Variable_InitTables(0, 0);
        g_seen.clear();
    }
    void TearDown() override {
        Code_Variable_FreeTables();
        World::TearDown();
    }

    // Storing the proxy in the global object keeps it reachable, so the full collection in the
    // first test does not free it.
    QXObjectBase* NewProxy(int32_t slot) {
        QXObjectBase* proxy = gctest::NewStruct();
        proxy->InitPrototypeAccessors(&s_cache, "Proxy", "ProxyPrototype", kRows, 1);
        gctest::Store(global, slot, proxy);
        return proxy;
    }
};

TEST_F(PrototypeAccessors, ProxiesShareThePrototypeOfTheirRootContainer) {
    QXObjectBase* first = NewProxy(1);
    QXObjectBase* second = NewProxy(2);
    EXPECT_STREQ(first->className, "Proxy");
    EXPECT_STREQ(first->prototype->className, "ProxyPrototype");
    EXPECT_EQ(first->prototype, second->prototype);
    GC_FullCollect();
    EXPECT_EQ(NewProxy(3)->prototype, first->prototype) << "the container keeps it";

    auto* container = new GCObjectContainer();
    gctest::Store(global, 0, container);
    GC_SetRootContainer(container);
    EXPECT_NE(NewProxy(4)->prototype, first->prototype) << "a new container, a new prototype";
}

TEST_F(PrototypeAccessors, WholeAndIndexedAccessReachTheAccessors) {
    QXObjectBase* proxy = NewProxy(1);
    const int32_t id = Code_Variable_FindOrAdd("member");
    EXPECT_EQ(proxy->GetSlot(id)->val, 42.0);
    RValue out{};
    EXPECT_TRUE(Variable_GetValue(proxy, id, 5, &out, false, false));
    RValue value{};
    value.val = 7;
    value.kind = RVK_NUMBER;
    EXPECT_TRUE(Variable_SetValue(proxy, id, ARRAY_INDEX_NONE, &value));
    EXPECT_TRUE(Variable_SetValue(proxy, id, 3, &value));
    // Each of the four accesses above must call an accessor exactly once, so g_seen[0] to
    // g_seen[3] follow their order: GetSlot, the read at 5, the whole write, the write at 3.
    ASSERT_EQ(g_seen.size(), 4u);
    EXPECT_EQ(g_seen[0].argc, 0) << "a whole read has no index";
    EXPECT_EQ(g_seen[1].index, 5);
    EXPECT_EQ(g_seen[2].argc, 1) << "a whole write has the value alone";
    EXPECT_EQ(g_seen[3].argc, 2);
    EXPECT_EQ(g_seen[3].index, 3);
    EXPECT_EQ(g_seen[3].value, 7.0);
    EXPECT_NE(PropertyAccessor_Of(proxy->prototype->FindSlot(id)), nullptr)
        << "an indexed write keeps the accessor in the prototype";
}

} // namespace
