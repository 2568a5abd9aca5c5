// A map's content made anew aside: the collector keeps the old and the new values while the refill
// lasts, and afterwards the content that stays; a refill not installed puts the old content back.
#include "builtins/ds/ds_map_refill.h"

#include "builtins/ds/ds_proxy.h"
#include "support/gc_test_world.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

using testvalues::Held;

namespace {

class DsMapRefill : public gctest::World {
  protected:
    // A new array of the collector's, watched; the map's copy is its only reference once the test's goes.
    CWeakRef* StoreArray(CDS_Map::Refill* refill, CDS_Map* map, const char* key) {
        RefDynamicArrayOfRValue* array = gctest::NewArray(1);
        const RValue value = gctest::ObjectValue(array);
        Held name = Held::Text(key);
        EXPECT_TRUE(refill != nullptr ? refill->Add(name.get(), &value) : map->Add(name.get(), &value));
        return gctest::Watch(array);
    }
    static void Collect() {
        // A proxy let go is swept a pass after its map leaves it.
        GC_FullCollect();
        GC_FullCollect();
    }
};

TEST_F(DsMapRefill, TheCollectorKeepsBothContentsWhileARefillLasts) {
    CDS_Map map;
    CWeakRef* old = StoreArray(nullptr, &map, "old");
    CWeakRef* dropped = nullptr;
    {
        CDS_Map::Refill refill(&map);
        dropped = StoreArray(&refill, &map, "new");
        Collect();
        EXPECT_TRUE(gctest::Alive(old)) << "the content set aside";
        EXPECT_TRUE(gctest::Alive(dropped)) << "the content being made";
    }
    Collect();
    EXPECT_TRUE(gctest::Alive(old)) << "put back by the refill not installed";
    EXPECT_FALSE(gctest::Alive(dropped));
    EXPECT_EQ(map.Count(), 1);

    CWeakRef* kept = nullptr;
    {
        CDS_Map::Refill refill(&map);
        kept = StoreArray(&refill, &map, "new");
        Collect();
        EXPECT_TRUE(gctest::Alive(old));
        EXPECT_TRUE(refill.Install(CDS_Map::Refill::Old::Cleared));
    }
    Collect();
    EXPECT_FALSE(gctest::Alive(old));
    EXPECT_TRUE(gctest::Alive(kept));
    Held key = Held::Text("new");
    EXPECT_NE(map.Find(key.get()), nullptr);
    EXPECT_EQ(map.Count(), 1);
}

TEST_F(DsMapRefill, AProxyMadeForARefillGoesWithItAndOneNoValueNeedsIsLetGo) {
    CDS_Map map;
    {
        CDS_Map::Refill refill(&map);
        StoreArray(&refill, &map, "array");
        EXPECT_NE(map.proxy, nullptr);
    }
    EXPECT_EQ(map.proxy, nullptr) << "the map had none before";
    StoreArray(nullptr, &map, "array");
    {
        CDS_Map::Refill refill(&map);
        EXPECT_TRUE(refill.AddPair("number", 1, nullptr));
        EXPECT_FALSE(refill.AddPair("number", 2, nullptr)) << "a present key";
        EXPECT_FALSE(refill.Refused());
        EXPECT_TRUE(refill.Install(CDS_Map::Refill::Old::Cleared));
    }
    EXPECT_EQ(map.proxy, nullptr) << "numbers need no proxy";
    Held key = Held::Text("number");
    ASSERT_NE(map.Find(key.get()), nullptr);
    EXPECT_EQ(map.Find(key.get())->value.val, 1);
    Collect();
}

} // namespace
