/*
 * Checks which instances a target number selects and in what order they come out. Walk drives one
 * TargetIterator from Init through Get and Advance until Get gives null, and the tests compare the
 * collected list with instances they created themselves. The second test covers instances whose
 * object change or deactivation has not been applied yet, or just has been.
 */
#include "instance/commands/target_iterator.h"
#include "instance/instance_world.h"

using world::Object;

namespace {

class TargetIteratorTest : public InstanceWorld {
  protected:
    static std::vector<QXObjectBase*> Walk(int32_t target, QXObjectBase* self, QXObjectBase* other,
                                           bool includeDeactivated = false) {
        std::vector<QXObjectBase*> found;
        TargetIterator it;
        it.Init(target, self, other, includeDeactivated);
        // The cap of 100 entries turns a walk that fails to reach null into a failed comparison
        // instead of a hang.
        for (QXObjectBase* entry; (entry = it.Get()) != nullptr && found.size() < 100; it.Advance())
            found.push_back(entry);
        return found;
    }
    using Found = std::vector<QXObjectBase*>;
};

TEST_F(TargetIteratorTest, WalksEachKindOfTargetInOrder) {
    // 0 base, 1 child of 0, 2 unrelated.
    ASSERT_TRUE(LoadObjects({Object("base"), Object("child", 0), Object("other")}));
    CInstance* a = Create(1);
    CInstance* b = Create(2);
    CInstance* c = Create(0);
    CInstance* d = Create(1);

    EXPECT_EQ(Walk(-1, a, b), Found({a}));
    EXPECT_EQ(Walk(-2, a, b), Found({b}));
    EXPECT_EQ(Walk(-3, a, b), Found({a, b, c, d}));
    // Object 1 descends from object 0, so a and d belong to this walk too. The order is that of
    // creation, not grouped by object.
    EXPECT_EQ(Walk(0, a, b), Found({a, c, d}));
    EXPECT_EQ(Walk(1, a, b), Found({a, d}));
    EXPECT_EQ(Walk(c->id, a, b), Found({c}));
    EXPECT_EQ(Walk(-4, a, b), Found());
    // Neither 99, which is no loaded object, nor an id without an instance is an error here: the
    // walk is simply empty.
    EXPECT_EQ(Walk(99, a, b), Found());
    EXPECT_EQ(Walk(d->id + 50, a, b), Found());

    Room_Current = nullptr;
    EXPECT_EQ(Walk(-3, a, b), Found());
}

TEST_F(TargetIteratorTest, FindsInstancesWaitingInThePendingLists) {
    ASSERT_TRUE(LoadObjects({Object("base"), Object("child", 0), Object("target"), Object("sibling", 0)}));
    CInstance* changed = Create(1);
    // Into an object without instances: found through the changed list.
    changed->ChangeObject(2);
    EXPECT_EQ(Walk(2, nullptr, nullptr), Found({changed}));
    // Between two objects under one ancestor: answered twice, from the list and from the changes.
    changed->ChangeObject(3);
    EXPECT_EQ(Walk(0, nullptr, nullptr), Found({changed, changed}));
    Run_ApplyPendingChanges();
    EXPECT_EQ(Walk(0, nullptr, nullptr), Found({changed}));

    CInstance* sleeper = Create(2);
    // Once the deactivation is applied, only a walk that asks for deactivated instances still
    // finds the sleeper.
    sleeper->Deactivate();
    Run_ApplyPendingChanges();
    EXPECT_EQ(Walk(2, nullptr, nullptr), Found());
    EXPECT_EQ(Walk(2, nullptr, nullptr, true), Found({sleeper}));
}

} // namespace
