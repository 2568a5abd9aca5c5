// The ds_list, ds_stack, ds_queue and ds_priority built-ins: positions and their edges, marks, and
// values taken out of the containers.
#include "builtins/ds/ds_list.h"
#include "builtins/ds/ds_value.h"
#include "support/ds_world.h"
#include "support/script_error.h"

#include <string>
#include <vector>

using testvalues::Held;
using testvalues::Real;
using testvalues::TextOf;

namespace {

constexpr const char kNoStructure[] = "Data structure with index does not exist.";

class DsSequenceBuiltins : public DsWorld {
  protected:
    static int32_t New(const char* name) { return static_cast<int32_t>(CallBuiltinNumber(name)); }
    // Reads the list through the built-ins alone, so the text shows what a script would see. Items
    // are joined by single spaces, and a list of size 0 gives an empty string.
    static std::string Items(int32_t list) {
        std::string text;
        const int32_t count = static_cast<int32_t>(CallBuiltinNumber("ds_list_size", {Real(list)}));
        for (int32_t i = 0; i < count; ++i)
            text += (i > 0 ? " " : "") + TextOf(*CallBuiltin("ds_list_find_value", {Real(list), Real(i)}));
        return text;
    }
};

} // namespace

TEST_F(DsSequenceBuiltins, ListPositionsAndTheirEdges) {
    const int32_t list = New("ds_list_create");
    // The first list gets id 0, and the console message expected further down, "LIST 0 index is
    // negative", depends on it.
    ASSERT_EQ(list, 0);
    EXPECT_EQ(testvalues::ErrorOf([&] { CallBuiltin("ds_list_add", {Real(list)}); }), kNoStructure)
        << "the list alone raises the id error";
    CallBuiltin("ds_list_add", {Real(list), Real(1), Real(2)});
    CallBuiltin("ds_list_insert", {Real(list), Real(0), Text("3")});
    // Position 9 lies past the end of a list of three, so the insert is dropped without padding,
    // unlike ds_list_set below.
    CallBuiltin("ds_list_insert", {Real(list), Real(9), Real(7)});
    EXPECT_EQ(Items(list), "3 1 2");
    EXPECT_EQ(CallBuiltinNumber("ds_list_find_index", {Real(list), Real(3)}), 0) << "\"3\" equals 3";
    // Positions run from 0 to 2 here, so 3 is the first one past the end. Reading outside the
    // range on either side answers undefined.
    EXPECT_EQ(CallBuiltin("ds_list_find_value", {Real(list), Real(3)})->kind, RVK_UNDEFINED);
    EXPECT_EQ(CallBuiltin("ds_list_find_value", {Real(list), Real(-1)})->kind, RVK_UNDEFINED);

    testing::internal::CaptureStdout();
    // A negative position in plain ds_list_set only prints a line on stdout, while the _pre and
    // _post forms raise an error with a different prefix. None of the three changes the list.
    CallBuiltin("ds_list_set", {Real(list), Real(-1), Real(5)});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "LIST 0 index is negative (-1)\n");
    EXPECT_EQ(testvalues::ErrorOf([&] {
                  CallBuiltin("ds_list_set_pre", {Real(list), Real(-1), Real(5)});
              }),
              "DS_LIST index is negative (-1)\n");
    EXPECT_EQ(testvalues::ErrorOf([&] {
                  CallBuiltin("ds_list_set_post", {Real(list), Real(-1), Real(5)});
              }),
              "DS_LIST index is negative (-1)\n");
    EXPECT_EQ(Items(list), "3 1 2");
    // The _post form answers the value it overwrites, here 1, and the _pre form answers the value
    // it stores, here 9. Together they turn "3 1 2" into "3 8 9".
    EXPECT_EQ(CallBuiltinNumber("ds_list_set_post", {Real(list), Real(1), Real(8)}), 1);
    EXPECT_EQ(CallBuiltinNumber("ds_list_set_pre", {Real(list), Real(2), Real(9)}), 9);
    // The list has three items, so writing position 5 first fills positions 3 and 4 with 0 and
    // then stores the 4.
    CallBuiltin("ds_list_set", {Real(list), Real(5), Real(4)});
    EXPECT_EQ(Items(list), "3 8 9 0 0 4") << "set past the end pads with 0";
    CallBuiltin("ds_list_delete", {Real(list), Real(0)});
    CallBuiltin("ds_list_replace", {Real(list), Real(0), Real(6)});
    // After the delete the list has five items, so position 5 is just past the end. Replace
    // ignores it, where set would have grown the list to six.
    CallBuiltin("ds_list_replace", {Real(list), Real(5), Real(6)});
    EXPECT_EQ(Items(list), "6 9 0 0 4");
    CallBuiltin("ds_list_sort", {Real(list), testvalues::Bool(0)});
    EXPECT_EQ(Items(list), "9 6 4 0 0") << "false sorts descending";
    CallBuiltin("ds_list_shuffle", {Real(list)});
    // The order after a shuffle cannot be foretold, so only the size is checked. From here on the
    // expected text is taken from the list itself.
    EXPECT_EQ(CallBuiltinNumber("ds_list_size", {Real(list)}), 5);

    const std::string text = TextResult("ds_list_write", {Real(list)});
    const int32_t copy = New("ds_list_create");
    CallBuiltin("ds_list_read", {Real(copy), Text(text.c_str())});
    EXPECT_EQ(Items(copy), Items(list));
    // A copy that emptied its target before reading the source would lose all items when both are
    // the same list.
    CallBuiltin("ds_list_copy", {Real(copy), Real(copy)});
    EXPECT_EQ(Items(copy), Items(list)) << "a copy onto itself changes nothing";

    CallBuiltin("ds_list_destroy", {Real(list)});
    // Destroying a list that is already gone is silent, while asking for its size raises the id
    // error.
    EXPECT_EQ(testvalues::ErrorOf([&] { CallBuiltin("ds_list_destroy", {Real(list)}); }), "");
    EXPECT_EQ(testvalues::ErrorOf([&] { CallBuiltin("ds_list_size", {Real(list)}); }), kNoStructure);
    testvalues::MutedErrors muted;
    // With errors muted the call returns to the test, which shows the answer left in the result:
    // 0.
    EXPECT_EQ(CallBuiltinNumber("ds_list_size", {Real(list)}), 0);
}

TEST_F(DsSequenceBuiltins, ListMarksAnswerTheItemAndOwnTheContainer) {
    const int32_t list = New("ds_list_create");
    const int32_t map = New("ds_map_create");
    const int32_t inner = New("ds_list_create");
    CallBuiltin("ds_list_add", {Real(list), Real(map), Real(inner)});
    // Marking answers the marked item, here the id of the nested container, and gives -1 when the
    // position holds no item.
    EXPECT_EQ(CallBuiltinNumber("ds_list_mark_as_map", {Real(list), Real(0)}), map);
    EXPECT_EQ(CallBuiltinNumber("ds_list_mark_as_list", {Real(list), Real(1)}), inner);
    EXPECT_EQ(CallBuiltinNumber("ds_list_mark_as_list", {Real(list), Real(2)}), -1) << "past the end";
    EXPECT_EQ(CallBuiltin("ds_list_is_map", {Real(list), Real(0)})->val, 1);
    EXPECT_EQ(CallBuiltin("ds_list_is_list", {Real(list), Real(0)})->val, 0);
    // An existing item without the mark answers 0, but a position past the end answers undefined,
    // so the two cases can be told apart.
    EXPECT_EQ(CallBuiltin("ds_list_is_list", {Real(list), Real(9)})->kind, RVK_UNDEFINED);
    EXPECT_EQ(CallBuiltin("ds_list_find_value", {Real(list), Real(0)})->kind, RVK_NUMBER) << "marks removed";
    // The item already carries the map mark. A second mark is added to the kind bits and does not
    // take the place of the first, which is why the table is read directly: ds_list_find_value
    // would hide both.
    CallBuiltin("ds_list_mark_as_list", {Real(list), Real(0)});
    EXPECT_EQ(DS_ListTable.Get(list)->items[0].kind, RVK_NUMBER | DS_MARK_MAP | DS_MARK_LIST) << "both marks";
    // Clearing destroys the containers that marked items name, so both nested ids are dead
    // afterwards. The outer list itself stays alive and is filled again below.
    CallBuiltin("ds_list_clear", {Real(list)});
    EXPECT_FALSE(DS_Exists(map, DS_KIND_MAP));
    EXPECT_FALSE(DS_Exists(inner, DS_KIND_LIST));

    // Items that name no id take the mark without an error, and the clear passes over them.
    CallBuiltin("ds_list_add", {Real(list), Text("abc"), testvalues::Make(RVK_UNDEFINED), Text("12")});
    // The three items are text that is no number, undefined, and text that reads as 12 although no
    // such list was made here.
    for (int32_t position : {0, 1, 2}) {
        std::string error = testvalues::ErrorOf([&] {
            EXPECT_EQ(TextOf(*CallBuiltin("ds_list_mark_as_list", {Real(list), Real(position)})),
                      TextOf(*CallBuiltin("ds_list_find_value", {Real(list), Real(position)})));
        });
        EXPECT_EQ(error, "") << position;
        EXPECT_EQ(CallBuiltin("ds_list_is_list", {Real(list), Real(position)})->val, 1) << position;
    }
    EXPECT_EQ(testvalues::ErrorOf([&] { CallBuiltin("ds_list_clear", {Real(list)}); }), "");
}

TEST_F(DsSequenceBuiltins, StacksAndQueuesHandOverWhatTheyRemove) {
    const int32_t stack = New("ds_stack_create");
    CallBuiltin("ds_stack_push", {Real(stack), Real(1), Real(2), Real(3)});
    EXPECT_EQ(CallBuiltinNumber("ds_stack_top", {Real(stack)}), 3);
    // Values come off in the reverse of the order in which one push call listed them.
    for (double expected : {3, 2, 1})
        EXPECT_EQ(CallBuiltinNumber("ds_stack_pop", {Real(stack)}), expected);
    // An empty stack is no error: pop and top both answer undefined.
    EXPECT_EQ(CallBuiltin("ds_stack_pop", {Real(stack)})->kind, RVK_UNDEFINED);
    EXPECT_EQ(CallBuiltin("ds_stack_top", {Real(stack)})->kind, RVK_UNDEFINED);
    EXPECT_EQ(testvalues::ErrorOf([&] { CallBuiltin("ds_stack_push", {Real(stack)}); }), kNoStructure);

    // A string taken out stays valid after its container is gone.
    CallBuiltin("ds_stack_push", {Real(stack), Text("kept")});
    // The pop moves the text out of the stack into a result held by the test, so destroying the
    // stack must not take the text with it.
    Held popped = CallBuiltin("ds_stack_pop", {Real(stack)});
    CallBuiltin("ds_stack_destroy", {Real(stack)});
    EXPECT_EQ(TextOf(*popped), "kept");
    // A second destroy raises for a stack, whereas the same call on a dead list is silent.
    EXPECT_EQ(testvalues::ErrorOf([&] { CallBuiltin("ds_stack_destroy", {Real(stack)}); }), kNoStructure);

    const int32_t queue = New("ds_queue_create");
    CallBuiltin("ds_queue_enqueue", {Real(queue)});
    EXPECT_EQ(CallBuiltinNumber("ds_queue_empty", {Real(queue)}), 1) << "the queue alone does nothing";
    // Thirty items go in and twenty come out, enough removals for the queue to close the gap at
    // its front. Ten items must remain, with 21 as the new head.
    for (int i = 1; i <= 30; ++i)
        CallBuiltin("ds_queue_enqueue", {Real(queue), Real(i)});
    EXPECT_EQ(CallBuiltinNumber("ds_queue_head", {Real(queue)}), 1);
    EXPECT_EQ(CallBuiltinNumber("ds_queue_tail", {Real(queue)}), 30);
    for (int i = 1; i <= 20; ++i)
        EXPECT_EQ(CallBuiltinNumber("ds_queue_dequeue", {Real(queue)}), i);
    EXPECT_EQ(CallBuiltinNumber("ds_queue_size", {Real(queue)}), 10);
    EXPECT_EQ(CallBuiltinNumber("ds_queue_head", {Real(queue)}), 21) << "order kept across the compaction";
    const std::string text = TextResult("ds_queue_write", {Real(queue)});
    const int32_t copy = New("ds_queue_create");
    // The third argument picks the legacy format and is read as an integer here, so 0.6 counts as
    // off. The priority reader further down takes the same 0.6 as on.
    CallBuiltin("ds_queue_read", {Real(copy), Text(text.c_str()), Real(0.6)});
    EXPECT_EQ(CallBuiltinNumber("ds_queue_dequeue", {Real(copy)}), 21) << "0.6 is the integer 0: not legacy";
    // The target still holds nine items after the dequeue above. A size of 10 shows that the copy
    // replaces them; appending would give 19.
    CallBuiltin("ds_queue_copy", {Real(copy), Real(queue)});
    EXPECT_EQ(CallBuiltinNumber("ds_queue_size", {Real(copy)}), 10);
    CallBuiltin("ds_queue_clear", {Real(queue)});
    EXPECT_EQ(CallBuiltin("ds_queue_dequeue", {Real(queue)})->kind, RVK_UNDEFINED);
}

TEST_F(DsSequenceBuiltins, PriorityTiesGoToTheFirstAdded) {
    const int32_t queue = New("ds_priority_create");
    // On an empty priority queue the two calls differ: delete_max answers the number 0 and
    // find_max answers undefined.
    EXPECT_EQ(CallBuiltinNumber("ds_priority_delete_max", {Real(queue)}), 0);
    EXPECT_EQ(CallBuiltin("ds_priority_find_max", {Real(queue)})->kind, RVK_UNDEFINED);
    CallBuiltin("ds_priority_add", {Real(queue), Text("a"), Real(5)});
    CallBuiltin("ds_priority_add", {Real(queue), Text("b"), Real(5)});
    CallBuiltin("ds_priority_add", {Real(queue), Text("c"), Real(1)});
    EXPECT_EQ(TextOf(*CallBuiltin("ds_priority_find_max", {Real(queue)})), "a");
    EXPECT_EQ(TextOf(*CallBuiltin("ds_priority_find_min", {Real(queue)})), "c");
    EXPECT_EQ(CallBuiltinNumber("ds_priority_find_priority", {Real(queue), Text("b")}), 5);
    EXPECT_EQ(CallBuiltin("ds_priority_find_priority", {Real(queue), Text("z")})->kind, RVK_UNDEFINED);
    // Equal priorities are settled by order of adding, so "b" becomes the maximum only once "a" is
    // gone.
    CallBuiltin("ds_priority_delete_value", {Real(queue), Text("a")});
    EXPECT_EQ(TextOf(*CallBuiltin("ds_priority_find_max", {Real(queue)})), "b");
    // Raising "c" from 1 to 9 lifts it above the 5 of "b", so the next delete_max takes "c" and
    // leaves one entry.
    CallBuiltin("ds_priority_change_priority", {Real(queue), Text("c"), Real(9)});
    EXPECT_EQ(TextOf(*CallBuiltin("ds_priority_delete_max", {Real(queue)})), "c");
    EXPECT_EQ(CallBuiltinNumber("ds_priority_size", {Real(queue)}), 1);

    // The legacy flag of the priority reader is a boolean: 0.6 turns it on.
    const std::string text = TextResult("ds_priority_write", {Real(queue)});
    const int32_t copy = New("ds_priority_create");
    CallBuiltin("ds_priority_read", {Real(copy), Text(text.c_str()), Real(0.6)});
    EXPECT_EQ(CallBuiltinNumber("ds_priority_size", {Real(copy)}), 0)
        << "read as legacy, the text is too short";
    // The same text without the flag is read in the current format and gives back "b", so the
    // empty result above came from the flag and not from the text.
    CallBuiltin("ds_priority_read", {Real(copy), Text(text.c_str())});
    EXPECT_EQ(TextOf(*CallBuiltin("ds_priority_delete_min", {Real(copy)})), "b");
}
