// A struct whose conversion runs the test's code: its valueOf runs it and answers 0, its toString runs
// it and answers "0". Given to a built-in as an argument, it runs script code at the moment the
// built-in reads that argument. One such code at a time; main thread only.
#pragma once

#include "runtime/semantics/js_object.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/rvalue.h"
#include "support/script_error.h"
#include "support/test_values.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace testvalues {

inline std::function<void()>& ConvertingStructCode() {
    static std::function<void()> code;
    return code;
}

inline void ConvertingStructValueOf(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    if (ConvertingStructCode()) ConvertingStructCode()();
    RValue_ReplaceWithReal(result, 0);
}

inline void ConvertingStructToString(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    if (ConvertingStructCode()) ConvertingStructCode()();
    RValue_FreeAndSetUndefined(result);
    RValue_SetString(result, "0");
}

// A new struct (kept alive by the caller's use) whose conversions run then.
inline RValue ConvertingStruct(std::function<void()> then) {
    ConvertingStructCode() = std::move(then);
    RValue made{};
    JS_NewObject(&made);
    made.obj->AddObject("valueOf", Script_NewFunctionObject(ConvertingStructValueOf, 0, false), 6);
    made.obj->AddObject("toString", Script_NewFunctionObject(ConvertingStructToString, 0, false), 6);
    return made;
}

// Structs that write their tag into one log when converted to a number or a text: several given to one
// built-in show the order in which it reads its arguments. Clear the log before the call; main thread only.
inline std::string& TaggedStructLog() {
    static std::string log;
    return log;
}

inline std::map<const QXObjectBase*, char>& TaggedStructTags() {
    static std::map<const QXObjectBase*, char> tags;
    return tags;
}

inline void TaggedStructValueOf(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue*) {
    const auto found = TaggedStructTags().find(self);
    TaggedStructLog() += found != TaggedStructTags().end() ? found->second : '?';
    RValue_ReplaceWithReal(result, 0);
}

inline void TaggedStructToString(RValue* result, QXObjectBase* self, QXObjectBase*, int32_t, RValue*) {
    const auto found = TaggedStructTags().find(self);
    TaggedStructLog() += found != TaggedStructTags().end() ? found->second : '?';
    RValue_FreeAndSetUndefined(result);
    RValue_SetString(result, "0");
}

// A new struct (kept alive by the caller's use) whose valueOf logs the tag and answers 0, and whose
// toString logs it and answers "0".
inline RValue TaggedStruct(char tag) {
    RValue made{};
    JS_NewObject(&made);
    made.obj->AddObject("valueOf", Script_NewFunctionObject(TaggedStructValueOf, 0, false), 6);
    made.obj->AddObject("toString", Script_NewFunctionObject(TaggedStructToString, 0, false), 6);
    TaggedStructTags()[made.obj] = tag;
    return made;
}

// Arguments from a pattern, one letter an argument: 'n' a tagged struct (tag 'a' + its position) for an
// argument read as a number or a text, 'b' true, 's' the text held by text, '0' the number 0. The structs are the
// caller's to free with FreePatternArguments.
inline std::vector<RValue> PatternArguments(const std::string& pattern, const RValue& text) {
    std::vector<RValue> args;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char letter = pattern[i];
        args.push_back(letter == 'n'   ? TaggedStruct(static_cast<char>('a' + i))
                       : letter == 'b' ? Real(1)
                       : letter == 's' ? text
                                       : Real(0));
    }
    return args;
}

inline void FreePatternArguments(const std::string& pattern, std::vector<RValue>& args) {
    for (size_t i = 0; i < pattern.size(); ++i)
        if (pattern[i] == 'n') RValue_Free(&args[i]);
}

// The log that a built-in reading its arguments first to last, each once, leaves for the pattern: the
// tags of its 'n' arguments in order.
inline std::string PatternOrder(const std::string& pattern) {
    std::string order;
    for (size_t i = 0; i < pattern.size(); ++i)
        if (pattern[i] == 'n') order += static_cast<char>('a' + i);
    return order;
}


// For each row of rows (a built-in's name and its pattern), call(name, args) with the pattern's
// arguments, whatever error it raises: each 'n' argument must be converted once, first to last.
template <typename Rows, typename Call> void ExpectArgumentsReadInOrder(const Rows& rows, const RValue& text, Call&& call) {
    for (const auto& [name, pattern] : rows) {
        SCOPED_TRACE(name);
        std::vector<RValue> args = PatternArguments(pattern, text);
        TaggedStructLog().clear();
        (void)ErrorOf([&] { call(name, args); });
        EXPECT_EQ(TaggedStructLog(), PatternOrder(pattern));
        FreePatternArguments(pattern, args);
    }
}

} // namespace testvalues
