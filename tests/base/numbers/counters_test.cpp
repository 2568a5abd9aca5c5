/*
 * Checks two kinds of counter that behave differently at the end of their range. The id counter
 * hands out values between a first and a last id, starts again at the first, and can ask a
 * caller's predicate which ids to pass over. The wrap counter runs through all 32-bit values, and
 * the stamp functions compare or widen its values across the wrap.
 */
#include "base/numbers/counters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

namespace {

TEST(IdCounter, PastTheLastIdStartsAgainAtTheFirstAndPassesOverIdsInUse) {
    CIdCounter ids(100001);
    EXPECT_EQ(ids.Take(), 100001);
    EXPECT_EQ(ids.Last(), 100001);
    // From INT32_MAX - 1 the next take meets INT32_MAX, 100001 and 100002, all held, and so
    // answers 100003.
    const std::set<int32_t> held = {INT32_MAX, 100001, 100002};
    const auto inUse = [&](int32_t id) { return held.count(id) != 0; };
    ids.SetNext(INT32_MAX - 1);
    EXPECT_EQ(ids.Take(inUse), INT32_MAX - 1);
    EXPECT_EQ(ids.Take(inUse), 100003);
    EXPECT_EQ(ids.Take(inUse), 100004);
    // A loader hands back the last id taken; the last of the range means the first comes next.
    ids.SetLast(INT32_MAX);
    EXPECT_EQ(ids.Peek(), 100001);
    // Last is one below the next id, here 100000, although that lies under the range. Handing it
    // back through SetLast must still lead to 100001.
    EXPECT_EQ(ids.Last(), 100000);
    ids.SetLast(ids.Last());
    EXPECT_EQ(ids.Take(), 100001);
}

TEST(IdCounter, AValueOutsideTheRangeMeansTheFirstAndAFullRangeAnswersNone) {
    CIdCounter ids(0, 3);
    // NextField gives direct access to the stored value, so the range check has to happen when an
    // id is taken.
    for (const int32_t outside : {-5, 4, INT32_MIN}) {
        *ids.NextField() = outside;
        EXPECT_EQ(ids.Take(), 0) << outside;
    }
    // The next id is 1 after the loop. The seek passes over it and leaves the counter at 2,
    // untaken.
    EXPECT_EQ(ids.Seek([](int32_t id) { return id != 2; }), 2);
    EXPECT_EQ(ids.Peek(), 2) << "a seek takes nothing";
    EXPECT_EQ(ids.Take([](int32_t id) { return id != 2; }), 2);
    EXPECT_EQ(ids.Take([](int32_t) { return true; }), -1);
    EXPECT_EQ(ids.Peek(), 3) << "a failed take leaves the counter";
    EXPECT_EQ(ids.Take(), 3);
    EXPECT_EQ(ids.Take(), 0);
}

TEST(IdCounter, PassOverMovesOnOnlyForwards) {
    CIdCounter ids(1);
    ids.PassOver(1000);
    EXPECT_EQ(ids.Peek(), 1001);
    // 10 lies behind the next id, 1001, so nothing moves.
    ids.PassOver(10);
    EXPECT_EQ(ids.Peek(), 1001);
    ids.PassOver(INT32_MAX);
    EXPECT_EQ(ids.Take(), 1);
}

TEST(WrapCounter, StampsAcrossTheWrapKeepTheirOrder) {
    CWrapCounter counter(INT32_MAX);
    const int32_t before = counter.Take();
    const int32_t after = counter.Take();
    EXPECT_EQ(after, INT32_MIN);
    EXPECT_EQ(counter.Now(), INT32_MIN + 1);
    // Order comes from the wrapped difference: INT32_MIN - INT32_MAX is 1 modulo 2^32, so the
    // smaller number is the later stamp.
    EXPECT_TRUE(Stamp32_IsAfter(after, before));
    EXPECT_FALSE(Stamp32_IsAfter(before, after));
    EXPECT_FALSE(Stamp32_IsAfter(after, after));
    EXPECT_EQ(Stamp32_Diff(after, before), 1);
    EXPECT_EQ(Stamp32_Later(before, after), after);
    EXPECT_EQ(Stamp32_Later(after, before), after);
    EXPECT_EQ(Stamp32_Later(-1, 5), 5);
    EXPECT_EQ(Stamp32_Before(INT32_MIN), INT32_MAX);
}

TEST(WrapCounter, AStampWidensToTheNearestCountWithItsLowBits) {
    // The answer is near plus the signed 32-bit distance from its low bits to the stamp. For stamp
    // 5 near 3 * 2^32 + 7 the distance is -2, which gives 3 * 2^32 + 5.
    const struct {
        int32_t stamp;
        int64_t near, expected;
    } cases[] = {{-1, 0, -1},
                 {0, 0, 0},
                 {INT32_MAX, int64_t{INT32_MAX} + 1, INT32_MAX},
                 {INT32_MIN, int64_t{INT32_MAX} + 1, int64_t{INT32_MAX} + 1},
                 {INT32_MIN + 4, int64_t{1} << 32, (int64_t{1} << 32) - INT32_MAX + 3},
                 {5, (int64_t{3} << 32) + 7, (int64_t{3} << 32) + 5}};
    for (const auto& c : cases)
        EXPECT_EQ(Stamp32_Widen(c.stamp, c.near), c.expected) << c.stamp << " near " << c.near;
}

} // namespace
