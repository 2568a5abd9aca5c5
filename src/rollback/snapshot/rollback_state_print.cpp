/*
 * Prints a snapshot in readable form and compares two of them on the debug console. The records
 * are decoded aside, into field sets and plain structs, so the instances of the room are not
 * touched. ReadLoose does this for both uses and must start at the instance count, after frame and
 * room have been read. The comparison then pairs the instances by position and goes down through
 * fields, variables, arrays and objects, carrying a label that spells the way to the value. Its
 * sets of visited containers last for the whole comparison, which ends cycles and shows where the
 * two states share values differently.
 */
#include "rollback/snapshot/rollback_state_print.h"

#include "rollback/rollback_input.h"
#include "rollback/snapshot/rollback_instance_record.h"
#include "rollback/snapshot/rollback_value_reader.h"

#include "base/console/console.h"
#include "base/numbers/random.h"
#include "builtins/types/type_builtins.h"
#include "instance/instances/object.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/registries/code_variable.h"
#include "runtime/semantics/js_object.h"
#include "runtime/values/code_error.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"
#include "runtime/values/script_ref.h"
#include "sequence/curves/anim_curve.h"
#include "sequence/objects/sequence_object.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// A record read aside: its fields and a struct holding its variables. A record lists variables only
// when its instance had a variable table.
struct LooseInstance {
    RollbackInstanceFields fields{};
    // Stands in for the instance as the holder of the variables.
    QXObjectBase* variables = nullptr;
    bool hasVariables = false;
};

const char* NameOf(int32_t objectIndex) {
    const char* name = Object_GetName(objectIndex);
    // Object names go into %s formats, so a missing one gets a text to print.
    return name != nullptr ? name : "<undefined>";
}

// Reads the count and every record; false when the bytes are malformed. Errors stay quiet here.
bool ReadLoose(RollbackByteReader& in, std::vector<LooseInstance>* out) {
    const CodeErrorsMutedScope muted;
    int32_t count = 0;
    // The same bound as in a real load: at least 4 bytes for each record, multiplied in 64 bits.
    bool read = in.Get(&count) && count >= 0 && static_cast<int64_t>(count) * 4 <= in.Remaining();
    RollbackReadContext context;
    for (int32_t i = 0; read && i < count; ++i) {
        LooseInstance loose;
        RValue holder{};
        JS_NewObject(&holder);
        loose.variables = holder.obj;
        // The struct takes the place that the instance has as owner during a real load.
        context.owner = loose.variables;
        read = Rollback_ReadInstanceFields(in, &loose.fields);
        // A copy of the reader looks at the variable count ahead of time. The real cursor stays
        // before it, because Rollback_ReadVariables reads that count itself.
        RollbackByteReader counted = in;
        int32_t listed = 0;
        loose.hasVariables = read && counted.Get(&listed) && listed > 0;
        read = read && Rollback_ReadVariables(context, in, loose.variables);
        // A record that failed is added as well, so after false the last entry may be incomplete;
        // the callers use the entries only after true.
        out->push_back(loose);
    }
    return read;
}

void PrintInputsAndRandom(RollbackByteReader& in) {
    // The stream does not hold the length of the inputs, so it is taken from the applied block of
    // the running game. The cursor must stand right behind the last record.
    std::vector<uint8_t> inputs(Rollback_AppliedBlock().size());
    if (!in.GetBytes(inputs.data(), static_cast<int64_t>(inputs.size()))) return;
    DebugConsole().Output("\ninput data:\n");
    for (uint8_t byte : inputs) DebugConsole().Output("%02x ", byte);
    DebugConsole().Output("\n");
    RandomState random{};
    // When the bytes end here, the inputs stay printed and the random state is left out.
    if (!in.GetBytes(&random, sizeof random)) return;
    DebugConsole().Output("random state:\n");
    DebugConsole().Output("seed: %d\n", static_cast<int32_t>(random.seed));
    DebugConsole().Output("index: %d\n", static_cast<int32_t>(random.index));
    DebugConsole().Output("state: ");
    // Words are padded to four hex digits but not cut: 0x12 prints as 0012, 0x12345678 in full.
    for (uint32_t word : random.words) DebugConsole().Output("%04x ", word);
    DebugConsole().Output("\n");
}

// One instance field for the comparison: its label and how its two values are shown.
enum class FieldForm { UNSIGNED, SIGNED, FLOAT };

// Compares two decoded states and prints one line for each difference found. The caller sets
// position and objectName before each pair of instances; the lines are labelled with them.
struct Differ {
    int32_t position = 0;
    const char* objectName = "";
    // Arrays and objects already entered, kept apart for each state because the two hold different
    // pointers for the same value.
    std::unordered_set<const void*> seenFirst;
    std::unordered_set<const void*> seenSecond;

    // A double holds each 32-bit integer and each float exactly, so one comparison serves the
    // three forms, and the cast back for printing loses nothing.
    void Line(const char* label, FieldForm form, double a, double b) {
        // Two NaNs count as equal, although == denies it; otherwise a NaN kept in both states
        // would be reported as a difference.
        if (a == b || (a != a && b != b)) return;
        switch (form) {
        case FieldForm::UNSIGNED:
            DebugConsole().Output("Instance %d (%s) diff in %s: %u %u\n", position, objectName, label,
                                  static_cast<uint32_t>(a), static_cast<uint32_t>(b));
            break;
        case FieldForm::SIGNED:
            DebugConsole().Output("Instance %d (%s) diff in %s: %d %d\n", position, objectName, label,
                                  static_cast<int32_t>(a), static_cast<int32_t>(b));
            break;
        case FieldForm::FLOAT:
            DebugConsole().Output("Instance %d (%s) diff in %s: %f %f\n", position, objectName, label, a, b);
            break;
        }
    }

    void Fields(const RollbackInstanceFields& a, const RollbackInstanceFields& b) {
        // Path rows are compared only when both records have a path. With path rows of 1 and 0,
        // just the line about the paths is printed, since one side's path slots were never read.
        const bool samePathRow = a.I32(IF_HAS_PATH) == b.I32(IF_HAS_PATH);
        const bool pathA = Rollback_HasPath(a), pathB = Rollback_HasPath(b);
        for (const InstanceSavedField& field : InstanceFields_Table()) {
            if ((field.formats & kInstanceFieldInSnapshots) == 0 ||
                (field.withPath && !(samePathRow && pathA)))
                continue;
            // The path row has a message of its own, so it does not go through Line.
            if (field.slot == IF_HAS_PATH) {
                if (!samePathRow)
                    DebugConsole().Output("Diff in paths %d: orig path exists: %d rollback path exists: %d\n",
                                          position, pathA ? 1 : 0, pathB ? 1 : 0);
                continue;
            }
            for (int i = 0; i < field.count; ++i) {
                // A row of several values fills consecutive slots: one with count 3 starting at
                // slot 5 compares slots 5, 6 and 7, all under the same label.
                const InstanceField slot = static_cast<InstanceField>(field.slot + i);
                switch (field.type) {
                case InstanceFieldType::U32:
                    Line(field.label, FieldForm::UNSIGNED, a.U32(slot), b.U32(slot));
                    break;
                case InstanceFieldType::I32:
                // 2-byte values were sign-extended when read, so their slots are valid as I32.
                case InstanceFieldType::I16:
                    Line(field.label, FieldForm::SIGNED, a.I32(slot), b.I32(slot));
                    break;
                case InstanceFieldType::F32:
                    Line(field.label, FieldForm::FLOAT, a.F32(slot), b.F32(slot));
                    break;
                }
            }
        }
    }

    // The set variables of an object in order of their ids. The order of a hash map depends on
    // more than its content, so two equal maps could not be compared entry by entry without
    // sorting. The values are pointers to the object's own entries, which must stay unchanged
    // while the list is used.
    static std::vector<std::pair<int32_t, const RValue*>> Slots(const QXObjectBase* object) {
        std::vector<std::pair<int32_t, const RValue*>> slots;
        if (object->slotMap == nullptr) return slots;
        object->slotMap->ForEach([&slots](ObjectSlotMap::Element& entry) {
            if (RValue_GetKind(entry.value) != RVK_UNSET) slots.emplace_back(entry.key, entry.value);
        });
        std::stable_sort(slots.begin(), slots.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        return slots;
    }

    // Pairs the sorted variables by place, not by id. With ids 1, 2, 3 against 1, 3, the first
    // pair is compared, the second is reported as ids 2 and 3, and the last line reports 3
    // elements against 2.
    void Variables(const std::string& label, const QXObjectBase* a, const QXObjectBase* b) {
        const auto first = Slots(a);
        const auto second = Slots(b);
        const size_t common = std::min(first.size(), second.size());
        for (size_t i = 0; i < common; ++i) {
            if (first[i].first != second[i].first) {
                DebugConsole().Output("Instance %d (%s) diff in variable ids %s: %d %d\n", position, objectName,
                                      label.c_str(), first[i].first, second[i].first);
                continue;
            }
            const char* name = Code_Variable_GetName(first[i].first);
            if (name == nullptr) name = "";
            // The label grows by the variable's name, so a variable hp of an instance is reported
            // as varMap.hp.
            Values(label + "." + name, first[i].second, second[i].second);
        }
        if (first.size() != second.size())
            DebugConsole().Output("Diff in number of hashmap elements [%d]: orig iter state: %u rollback iter state: %u\n",
                                  position, static_cast<uint32_t>(first.size()), static_cast<uint32_t>(second.size()));
    }

    // A missing name equals an empty one, and strcmp and %s get no null.
    void Names(const std::string& label, const char* a, const char* b) {
        if (a == nullptr) a = "";
        if (b == nullptr) b = "";
        if (std::strcmp(a, b) != 0)
            DebugConsole().Output("Instance %d (%s) diff in %s: %s %s\n", position, objectName, (label + ".name").c_str(),
                                  a, b);
    }

    void Channels(const std::string& label, const CAnimCurveChannel* a, const CAnimCurveChannel* b) {
        Names(label, a->name, b->name);
        Line((label + ".type").c_str(), FieldForm::SIGNED, a->type, b->type);
        Line((label + ".iterations").c_str(), FieldForm::SIGNED, a->iterations, b->iterations);
        Line((label + ".points").c_str(), FieldForm::SIGNED, a->pointCount, b->pointCount);
        // Only the points both channels have are compared; the line above has already reported
        // differing counts.
        for (int32_t i = 0; i < std::min(a->pointCount, b->pointCount); ++i) {
            const std::string at = label + ".points[" + std::to_string(i) + "]";
            const CCurvePoint* p = a->points[i];
            const CCurvePoint* q = b->points[i];
            Line((at + ".posx").c_str(), FieldForm::FLOAT, p->posx, q->posx);
            Line((at + ".value").c_str(), FieldForm::FLOAT, p->value, q->value);
        }
    }

    void Objects(const std::string& label, const QXObjectBase* a, const QXObjectBase* b) {
        // Two nulls are equal; a null on one side only is reported, and nothing below it can be
        // compared.
        if (a == nullptr || b == nullptr) {
            if (a != b)
                DebugConsole().Output("Instance %d (%s) diff in %s ojbs: %d %d\n", position, objectName, label.c_str(),
                                      a != nullptr ? 1 : 0, b != nullptr ? 1 : 0);
            return;
        }
        // The casts below take both objects as the kind of the first, so differing kinds have to
        // end here.
        if (a->objectKind != b->objectKind) {
            DebugConsole().Output("Instance %d (%s) diff in %s kind: %u %u\n", position, objectName, label.c_str(),
                                  static_cast<uint32_t>(a->objectKind), static_cast<uint32_t>(b->objectKind));
            return;
        }
        switch (a->objectKind) {
        // Of a method only the bound self is compared here. Like the other kinds that break, it
        // goes on to the variables after the switch.
        case OBJECT_KIND_METHOD:
            Values(label, &static_cast<const CScriptRef*>(a)->boundSelf, &static_cast<const CScriptRef*>(b)->boundSelf);
            break;
        case OBJECT_KIND_ANIMCURVE: {
            const auto* p = static_cast<const CAnimCurve*>(a);
            const auto* q = static_cast<const CAnimCurve*>(b);
            Names(label, p->name, q->name);
            Line((label + ".channels").c_str(), FieldForm::SIGNED, p->channelCount, q->channelCount);
            for (int32_t i = 0; i < std::min(p->channelCount, q->channelCount); ++i)
                Channels(label + ".channels[" + std::to_string(i) + "]", p->channels[i], q->channels[i]);
            break;
        }
        case OBJECT_KIND_ANIMCURVE_CHANNEL:
            Channels(label, static_cast<const CAnimCurveChannel*>(a), static_cast<const CAnimCurveChannel*>(b));
            break;
        case OBJECT_KIND_ANIMCURVE_POINT: {
            const auto* p = static_cast<const CCurvePoint*>(a);
            const auto* q = static_cast<const CCurvePoint*>(b);
            Line((label + ".posx").c_str(), FieldForm::FLOAT, p->posx, q->posx);
            Line((label + ".value").c_str(), FieldForm::FLOAT, p->value, q->value);
            break;
        }
        // Nothing beyond the variables, which are compared after the switch.
        case OBJECT_KIND_STRUCT:
        case OBJECT_KIND_ARRAY:
            break;
        default:
            // A referenced instance ends here without a look at its variables; a saved one has a
            // record of its own to be compared. An unknown kind raises an error, and the muting of
            // ReadLoose no longer covers it.
            if (a->objectKind != OBJECT_KIND_INSTANCE) Code_RaiseErrorText("Type unknown\n");
            return;
        }
        // Without a map on either side nothing is printed; with a map on one side only, the line
        // shows 1 for the side that has it.
        if (a->slotMap != nullptr && b->slotMap != nullptr)
            Variables(label + ".varMap", a, b);
        else if (a->slotMap != b->slotMap)
            DebugConsole().Output("Instance %d (%s) diff in %s obj varmaps: 0x%x 0x%x\n", position, objectName,
                                  label.c_str(), a->slotMap != nullptr ? 1u : 0u, b->slotMap != nullptr ? 1u : 0u);
    }

    void Values(const std::string& label, const RValue* a, const RValue* b) {
        const uint32_t kind = RValue_GetKind(a);
        // The kind says which member of the value is valid, so values of different kinds are
        // reported and not looked into.
        if (kind != RValue_GetKind(b)) {
            DebugConsole().Output("Instance %d (%s) diff in kind of rvalues of %s: %d %d\n", position, objectName,
                                  label.c_str(), static_cast<int32_t>(kind), static_cast<int32_t>(RValue_GetKind(b)));
            return;
        }
        if (kind == RVK_ARRAY || kind == RVK_OBJECT) {
            // insert answers false in .second when the pointer was there already. Both sets are
            // updated before either result is tested, so they stay in step.
            const bool seenA = !seenFirst.insert(a->ptr).second;
            const bool seenB = !seenSecond.insert(b->ptr).second;
            // Met before on both sides: it was entered then, and going in again could run around a
            // cycle without end.
            if (seenA && seenB) return;
            // Seen on one side only means that sharing differs. If two variables hold one array in
            // the first state but two equal arrays in the second, the second variable is reported
            // here.
            if (seenA != seenB) {
                DebugConsole().Output(
                    "Instance %d (%s) diff in graph structure: orig instance seen: %u rollback instance seens: %u\n",
                    position, objectName, seenA ? 1u : 0u, seenB ? 1u : 0u);
                return;
            }
        }
        const char* text = label.c_str();
        switch (kind) {
        case RVK_NUMBER:
            // Numbers are compared in float precision: 16777216 and 16777217 become the same float
            // and count as equal.
            Line(text, FieldForm::FLOAT, Double_ToFloat(a->val), Double_ToFloat(b->val));
            break;
        case RVK_INT32:
            Line(text, FieldForm::SIGNED, a->v32, b->v32);
            break;
        case RVK_BOOL:
            // Reduced to 0 or 1 first, so two different nonzero values are both true and equal.
            Line(text, FieldForm::SIGNED, a->val != 0, b->val != 0);
            break;
        case RVK_PTR:
        case RVK_INT64:
        case RVK_REF:
            // Compared as whole 64-bit integers and not through Line, whose doubles cannot tell
            // 2^53 from 2^53 + 1.
            if (a->v64 != b->v64)
                DebugConsole().Output("Instance %d (%s) diff in %s: %lu %lu\n", position, objectName, text,
                                      static_cast<unsigned long>(a->v64), static_cast<unsigned long>(b->v64));
            break;
        case RVK_STRING: {
            const char* p = RValue_StringOrEmpty(a);
            const char* q = RValue_StringOrEmpty(b);
            if (std::strcmp(p, q) != 0)
                DebugConsole().Output("Instance %d (%s) diff in %s: %s %s\n", position, objectName, text, p, q);
            break;
        }
        case RVK_ARRAY:
            if (a->arr == nullptr || b->arr == nullptr) {
                if (a->arr != b->arr)
                    DebugConsole().Output("Instance %d (%s) diff in %s arrays: %d %d\n", position, objectName, text,
                                          a->arr != nullptr ? 1 : 0, b->arr != nullptr ? 1 : 0);
            } else if (a->arr->length != b->arr->length) {
                // Arrays of different lengths are reported by their lengths alone; their elements
                // are not compared.
                DebugConsole().Output("Instance %d (%s) diff in %s array lengths: %d %d\n", position, objectName, text,
                                      a->arr->length, b->arr->length);
            } else {
                // Elements add their index to the label, as in varMap.list[2].
                for (int32_t i = 0; i < a->arr->length; ++i)
                    Values(label + "[" + std::to_string(i) + "]", &a->arr->items[i], &b->arr->items[i]);
            }
            break;
        case RVK_OBJECT:
            Objects(label, a->obj, b->obj);
            break;
        // For the remaining kinds, equal kinds are taken as equal values.
        default:
            break;
        }
    }
};

} // namespace

void Rollback_PrintStateSummary(const uint8_t* state, int32_t length) {
    RollbackByteReader in(state, length);
    uint64_t frame = 0;
    int32_t room = 0;
    // A state too short for its header prints nothing at all.
    if (!in.Get(&frame) || !in.Get(&room)) return;
    DebugConsole().Output("** state summary **\n");
    DebugConsole().Output("current frame: %d, current room: %d\n", static_cast<int32_t>(frame), room);
    DebugConsole().Output("size: %d bytes\n\n", length);
    std::vector<LooseInstance> instances;
    // After a malformed record the cursor is not at the inputs, so the rest of the summary is left
    // out.
    if (!ReadLoose(in, &instances)) return;
    DebugConsole().Output("number of instances: %d\n", static_cast<int32_t>(instances.size()));
    for (const LooseInstance& instance : instances)
        DebugConsole().Output("- %s, x: %4f, y: %4f\n", NameOf(instance.fields.I32(IF_OBJECT_INDEX)),
                              instance.fields.F32(IF_X), instance.fields.F32(IF_Y));
    DebugConsole().Output("\n");
    // Continues with the same reader, which ReadLoose has left behind the last record.
    PrintInputsAndRandom(in);
}

void Rollback_LogGameState(const uint8_t* state, int32_t length) {
    DebugConsole().Output("--------------------------\n");
    Rollback_PrintStateSummary(state, length);
    DebugConsole().Output("\n");
    for (int32_t i = 0; i < length; ++i) {
        DebugConsole().Output("%02x ", state[i]);
        // Rows of 32 bytes: the line breaks come after bytes 31, 63 and so on.
        if ((i + 1) % 32 == 0) DebugConsole().Output("\n");
    }
    DebugConsole().Output("\n--------------------------\n");
}

// Reports where the bytes first part, then explains the difference as far as frame, length and
// instances go. A difference only in the room, the inputs or the random state shows in the byte
// position alone.
void Rollback_DiffStates(const uint8_t* first, int32_t firstLength, const uint8_t* second, int32_t secondLength) {
    DebugConsole().Output("============= Diff =============\n");
    const int32_t shorter = std::min(firstLength, secondLength);
    // For equal states this ends at their length: two equal blocks of 40 bytes print position 40.
    // When one is the beginning of the other, it is the shorter length.
    int32_t at = 0;
    while (at < shorter && first[at] == second[at]) ++at;
    DebugConsole().Output("Diff at byte position %d\n", at);
    RollbackByteReader a(first, firstLength);
    RollbackByteReader b(second, secondLength);
    uint64_t frameA = 0, frameB = 0;
    int32_t roomA = 0, roomB = 0;
    if (a.Get(&frameA) && b.Get(&frameB) && frameA != frameB)
        DebugConsole().Output("Diff in current frame: base: %llu rollback: %llu\n",
                              static_cast<unsigned long long>(frameA), static_cast<unsigned long long>(frameB));
    if (firstLength != secondLength)
        DebugConsole().Output("Diff in state len: base: %d rollback: %d\n", firstLength, secondLength);
    // Read to bring both cursors to the instance count, where ReadLoose has to start.
    a.Get(&roomA);
    b.Get(&roomB);
    std::vector<LooseInstance> orig, rollback;
    // Both are read before either result is reported, so a failure of each gets its line.
    const bool origRead = ReadLoose(a, &orig);
    const bool rollbackRead = ReadLoose(b, &rollback);
    if (!origRead) DebugConsole().Output("Couldn't deserialize orig instances\n");
    if (!rollbackRead) DebugConsole().Output("Couldn't deserialize rollback instances\n");
    if (origRead && rollbackRead) {
        // Records are paired by position, which says little once the counts differ, so only the
        // counts are printed.
        if (orig.size() != rollback.size()) {
            DebugConsole().Output("Diff in number of instances: %d != %d\n", static_cast<int32_t>(orig.size()),
                                  static_cast<int32_t>(rollback.size()));
        } else {
            // One Differ serves all pairs, so a struct shared by two instances is compared once
            // and its sharing is checked across instances.
            Differ differ;
            for (size_t i = 0; i < orig.size(); ++i) {
                differ.position = static_cast<int32_t>(i);
                // The name comes from the first state; a different object in the second shows up
                // among the compared fields.
                differ.objectName = NameOf(orig[i].fields.I32(IF_OBJECT_INDEX));
                differ.Fields(orig[i].fields, rollback[i].fields);
                // The struct that holds loose variables always exists, so whether the record
                // listed any is told by hasVariables and not by the pointer.
                if (orig[i].hasVariables != rollback[i].hasVariables)
                    DebugConsole().Output("Diff in varMaps [%d]: orig varMap exists: %u rollback varMap exists: %u\n",
                                          differ.position, orig[i].hasVariables ? 1u : 0u,
                                          rollback[i].hasVariables ? 1u : 0u);
                else if (orig[i].hasVariables)
                    differ.Variables("varMap", orig[i].variables, rollback[i].variables);
            }
        }
    }
    DebugConsole().Output("=========== End Diff ===========\n");
}
