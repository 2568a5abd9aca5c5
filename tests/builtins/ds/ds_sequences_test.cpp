// Lists, stacks, queues and priority queues.
#include "builtins/ds/ds_list.h"
#include "builtins/ds/ds_priority.h"
#include "builtins/ds/ds_queue.h"
#include "builtins/ds/ds_stack.h"

#include "base/numbers/random.h"
#include "support/script_error.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testvalues::Held;
using testvalues::Real;

namespace {

// Drives the four sequence containers directly, without ids or script calls, and checks them
// through both their methods and their public fields. Items flattens a list into text in index
// order, so contents and order can be compared in one expectation, and AddNumbers fills a list
// from literals. The tests build their own containers, so they share nothing except the random
// generator, which the shuffle test seeds. Several copy a container onto itself, which must change
// nothing, and drain or clear one copy to see that the other keeps its items.
std::vector<std::string> Items(const CDS_List& list) {
    std::vector<std::string> items;
    for (int32_t i = 0; i < list.Size(); ++i)
        items.push_back(testvalues::TextOf(*list.GetItem(i)));
    return items;
}

void AddNumbers(CDS_List& list, std::initializer_list<double> numbers) {
    for (double number : numbers) {
        const RValue value = Real(number);
        list.Add(&value);
    }
}

} // namespace

TEST(DsList, AppendGrowthAndIndexedEdits) {
    CDS_List list;
    // Holds a capacity only when it differs from the last one seen, so the list shows each growth
    // step once. Storage grows by 16 up to 144; the 145th item then takes it to 162, which is 144
    // plus an eighth (18).
    std::vector<int32_t> capacities;
    for (int i = 0; i < 145; ++i) {
        const RValue value = Real(i);
        list.Add(&value);
        if (capacities.empty() || capacities.back() != list.capacity) capacities.push_back(list.capacity);
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{16, 32, 48, 64, 80, 96, 112, 128, 144, 162}));

    CDS_List fresh;
    Held text = Held::Text("five");
    // Setting past the end of an empty list fills slots 0 to 4 with the number 0 and leaves six
    // items.
    fresh.Set(5, text.get());
    EXPECT_EQ(Items(fresh), (std::vector<std::string>{"0", "0", "0", "0", "0", "five"}));
    EXPECT_EQ(testvalues::ErrorOf([&] { fresh.Set(-1, text.get()); }), "DS_LIST index is negative (-1)\n");
    fresh.Insert(7, text.get()); // past the count: ignored
    // Inserting at 0 shifts the six items up, so Size() is 7 in the deletes below; -1 and 7 are
    // both outside and change nothing.
    fresh.Insert(0, text.get());
    fresh.Delete(-1);
    fresh.Delete(fresh.Size());
    fresh.Replace(6, text.get()); // outside: ignored
    EXPECT_EQ(Items(fresh), (std::vector<std::string>{"five", "0", "0", "0", "0", "0", "five"}));
    fresh.Delete(0);
    fresh.Delete(fresh.Size() - 1);
    EXPECT_EQ(Items(fresh), (std::vector<std::string>{"0", "0", "0", "0", "0"}));
    // Five items remain, so 5 is the first index past the end. Reading there gives null, while
    // setting at a negative index raises an error.
    EXPECT_EQ(fresh.GetItem(5), nullptr);

    CDS_List single;
    single.Add(text.get());
    // The only item is both first and last, so nothing is left to move down.
    single.Delete(0);
    EXPECT_TRUE(single.Empty());
}

TEST(DsList, FindSortAndShuffle) {
    CDS_List list;
    AddNumbers(list, {5, 3, 9, 3});
    Held three = Held::Text("3");
    // The value 3 sits at indexes 1 and 3; the search returns the first match.
    EXPECT_EQ(list.FindIndex(three.get()), 1) << "a string reading as the number is equal";
    const RValue missing = Real(4);
    EXPECT_EQ(list.FindIndex(&missing), -1);
    list.Sort(true);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"3", "3", "5", "9"}));
    list.Sort(false);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"9", "5", "3", "3"}));

    // Undefined against numbers is no consistent order; the sort stays inside the list all the same.
    CDS_List mixed;
    // Every third value from 0 to 39 is undefined, 14 in all among 26 numbers. Only the size is
    // checked afterwards, since no particular order can be expected.
    for (int i = 0; i < 40; ++i) {
        RValue value = i % 3 == 0 ? testvalues::Make(RVK_UNDEFINED) : Real(i);
        mixed.Add(&value);
    }
    mixed.Sort(true);
    EXPECT_EQ(mixed.Size(), 40);

    CDS_List one;
    AddNumbers(one, {42});
    one.Shuffle();
    EXPECT_EQ(Items(one), std::vector<std::string>{"42"});
    // A fixed seed makes the shuffle repeatable from run to run.
    Random_SetSeed(7);
    CDS_List many;
    AddNumbers(many, {1, 2, 3, 4, 5, 6, 7, 8});
    many.Shuffle();
    std::vector<std::string> shuffled = Items(many);
    // Only the set of items matters here, so the shuffled texts are sorted before comparing.
    // Single digits sort the same as text and as numbers.
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8"}));
}

TEST(DsList, CopiesKeepStaleSlotsAndTheSelfCopyChangesNothing) {
    CDS_List source, target;
    for (int i = 0; i < 20; ++i) {
        Held text = Held::Text(("s" + std::to_string(i)).c_str());
        source.Add(text.get());
    }
    target.Assign(&source);
    EXPECT_EQ(Items(target), Items(source));
    // Twenty items need a second growth step to 32, so this shows that the copy takes over the
    // capacity and not just the count.
    EXPECT_EQ(target.capacity, source.capacity);
    // A copy that released its old items before reading the source would lose everything here.
    source.Assign(&source);
    EXPECT_EQ(Items(source), Items(target));
    EXPECT_EQ(testvalues::TextOf(*source.GetItem(19)), "s19");
    target.Assign(nullptr);
    EXPECT_TRUE(target.Empty());
}

TEST(DsStack, PushPopTopAndCopies) {
    CDS_Stack stack, copy;
    for (int i = 1; i <= 3; ++i) {
        Held text = Held::Text(std::to_string(i).c_str());
        stack.Push(text.get());
    }
    EXPECT_EQ(testvalues::TextOf(*stack.Top()), "3");
    copy.Assign(&stack);
    stack.Assign(&stack);
    std::string popped;
    Held out;
    // Pop returns false once the stack is empty, which ends the loop.
    while (stack.Pop(out.get()))
        popped += testvalues::TextOf(*out);
    EXPECT_EQ(popped, "321");
    EXPECT_EQ(stack.Top(), nullptr);
    EXPECT_EQ(copy.Size(), 3);
    copy.Clear();
    // Clear gives the storage back as well as the items.
    EXPECT_EQ(copy.capacity, 0);
    EXPECT_EQ(copy.items, nullptr);
}

TEST(DsQueue, CompactsOnTheSeventeenthOfTwentyDequeues) {
    CDS_Queue queue;
    for (int i = 0; i < 20; ++i) {
        const RValue value = Real(i);
        queue.Enqueue(&value);
    }
    Held out;
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(queue.Dequeue(out.get()));
    EXPECT_EQ(queue.head, 16);
    // The 17th dequeue hands out the value 16 and then moves the three left, 17 to 19, down to
    // slot 0. That is why head falls from 16 to 0 and end from 20 to 3.
    ASSERT_TRUE(queue.Dequeue(out.get()));
    EXPECT_EQ(out.get()->val, 16);
    EXPECT_EQ(queue.head, 0);
    EXPECT_EQ(queue.end, 3);
    EXPECT_EQ(queue.Head()->val, 17);
    EXPECT_EQ(queue.Tail()->val, 19);

    CDS_Queue copy;
    copy.Assign(&queue);
    queue.Assign(&queue);
    EXPECT_EQ(queue.Size(), 3);
    EXPECT_EQ(queue.Head()->val, 17);
    queue.Clear();
    EXPECT_TRUE(queue.Empty());
    EXPECT_FALSE(queue.Dequeue(out.get()));
    const RValue one = Real(1);
    // After Clear the storage starts again at 16 slots.
    queue.Enqueue(&one);
    EXPECT_EQ(queue.capacity, 16);
    EXPECT_EQ(copy.Size(), 3);
}

TEST(DsPriority, TiesGoToTheLowestIndexUntilARemovalMovesTheLast) {
    CDS_Priority queue;
    const auto add = [&](const char* value, double priority) {
        Held text = Held::Text(value);
        const RValue p = Real(priority);
        queue.Add(text.get(), &p);
    };
    // The slots now hold a5, b1, c5, d3. A removal fills the gap with the last entry, so taking b
    // gives a5, d3, c5 and taking a then gives c5, d3.
    add("a", 5);
    add("b", 1);
    add("c", 5);
    add("d", 3);
    EXPECT_EQ(testvalues::TextOf(*queue.FindMax()), "a");
    EXPECT_EQ(testvalues::TextOf(*queue.FindMin()), "b");
    Held out;
    queue.DeleteMin(out.get());
    EXPECT_EQ(testvalues::TextOf(*out), "b");
    // "d" moved into slot 1; "a" still wins the tie over "c".
    queue.DeleteMax(out.get());
    EXPECT_EQ(testvalues::TextOf(*out), "a");
    // "c" moved into slot 0 and is now the maximum.
    EXPECT_EQ(testvalues::TextOf(*queue.FindMax()), "c");
    Held d = Held::Text("d");
    const RValue high = Real(10);
    // The entry is found by its value. Raising d from 3 to 10 puts it above c at 5.
    queue.ChangePriority(d.get(), &high);
    EXPECT_EQ(queue.FindPriority(d.get())->val, 10);
    CDS_Priority copy;
    copy.Assign(&queue);
    queue.Assign(&queue);
    EXPECT_EQ(queue.Size(), 2);
    queue.DeleteValue(d.get());
    // The value is already gone, so the second delete finds nothing and the size stays 1.
    queue.DeleteValue(d.get());
    EXPECT_EQ(queue.Size(), 1);
    queue.DeleteMax(out.get());
    queue.DeleteMax(out.get());
    EXPECT_EQ(RValue_GetKind(out.get()), RVK_NUMBER);
    EXPECT_EQ(out.get()->val, 0) << "an empty queue gives the number 0";
    EXPECT_EQ(queue.FindMax(), nullptr);
    EXPECT_EQ(copy.Size(), 2);
}
