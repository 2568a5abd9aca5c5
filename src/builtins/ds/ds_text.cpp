// The text forms of the six containers: their version words, counts and value records in the order
// each container keeps them. Readers take the whole text into a batch of values first and change
// their container only once the text was read without a fault.
#include "base/memory/memory_manager_ptr.h"
#include "builtins/ds/ds_grid.h"
#include "builtins/ds/ds_list.h"
#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_map_refill.h"
#include "builtins/ds/ds_priority.h"
#include "builtins/ds/ds_proxy.h"
#include "builtins/ds/ds_queue.h"
#include "builtins/ds/ds_stack.h"
#include "builtins/ds/ds_text_value.h"
#include "builtins/ds/ds_value.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kStackVersion = 103;
constexpr int32_t kQueueVersion = 203;
constexpr int32_t kListVersion = 303;
constexpr int32_t kMapVersion = 403;
constexpr int32_t kPriorityVersion = 503;
constexpr int32_t kGridVersion = 603;

// The version of a text if it is one of the three of its kind (written - 2 .. written), else 0.
int32_t AcceptedVersion(DsTextReader& reader, int32_t written) {
    const int32_t version = reader.Version();
    return version >= written - 2 && version <= written ? version : 0;
}

// The text of a stream whose records were all written; null when the stream could not take one.
char* TextIfWritten(const CByteStream& stream, bool written) {
    return written ? DS_TextOf(stream) : nullptr;
}

char* WriteSlots(int32_t version, const RValue* items, int32_t count) {
    CByteStream stream;
    bool written = stream.WriteInt(version) && stream.WriteInt(count);
    for (int32_t i = 0; written && i < count; ++i)
        written = DS_WriteValue(&stream, &items[i]);
    return TextIfWritten(stream, written);
}

bool AnyCollectable(const DsValueBatch& batch) {
    return std::any_of(batch.values.begin(), batch.values.end(),
                       [](const RValue& value) { return DS_IsCollectable(&value); });
}

// Empties the container as its own Clear does (a list destroys the nested containers of its marked
// items) but keeps the proxy under which the text's values were copied; the copies then take the
// place of its storage. A proxy that none of them needs is detached.
template <typename T> void ClearKeepingProxy(T* container, bool proxyNeeded) {
    DS_GCProxy* kept = container->proxy;
    container->proxy = nullptr;
    container->Clear();
    container->proxy = kept;
    if (!proxyNeeded) DS_DetachProxy(&container->proxy);
}

// A stack or list text: a count and that many values, which become the container's items. The values
// are copied into new storage before the container is cleared, so a text that memory cannot hold
// leaves the container as it was.
template <typename T>
bool ReadCounted(T* container, const char* text, bool legacy, int32_t written, int32_t kind) {
    DsTextReader reader(text);
    const int32_t version = AcceptedVersion(reader, written);
    if (version == 0) return false;
    reader.ChooseMode(version, legacy);
    int32_t read = 0;
    DsValueBatch batch;
    if (!reader.Count(1, &read) || !reader.Values(read, &batch)) return false;
    const bool collectable = AnyCollectable(batch);
    DsSlotCopy copy(batch.values.data(), read, collectable, {&container->proxy, kind, container});
    if (!copy.Made()) return false;
    ClearKeepingProxy(container, collectable);
    copy.Install(&container->items, &container->capacity);
    container->count = read;
    return true;
}

// One field of a legacy entry: a string when isText, else a number. False when memory refused the text.
bool ReadLegacyField(const char** cursor, bool isText, RValue* out) {
    if (!isText) {
        RValue_SetReal(out, DS_ReadLegacyNumber(cursor));
        return true;
    }
    MemoryManagerPtr<char> text(DS_ReadLegacyHexText(cursor));
    if (text == nullptr) return false;
    RValue_SetString(out, text.get());
    return out->str != nullptr && out->str->text != nullptr;
}

// How far a map text was read into its batch of pairs.
enum class MapText { Read, Refused, NoMemory };

// The pairs of a legacy map text: entries "F:key:value" separated by ','; bit 0 of F says the key is a
// text, bit 1 the value. An entry cut short ends the text.
MapText ReadLegacyPairs(const char* text, DsValueBatch* batch) {
    for (const char* p = text; p[0] != '\0' && p[1] == ':';) {
        const int flag = p[0];
        p += 2;
        batch->values.push_back(RValue{});
        batch->values.push_back(RValue{});
        RValue* key = &batch->values[batch->values.size() - 2];
        RValue* value = key + 1;
        if (!ReadLegacyField(&p, (flag & 1) != 0, key)) return MapText::NoMemory;
        if (*p != ':') {
            DS_RemoveValue(key);
            batch->values.resize(batch->values.size() - 2);
            break;
        }
        ++p;
        if (!ReadLegacyField(&p, (flag & 2) != 0, value)) return MapText::NoMemory;
        if (*p != ',') break;
        ++p;
    }
    return MapText::Read;
}

// The pairs of a map text of versions 401 to 403.
MapText ReadMapPairs(const char* text, DsValueBatch* batch) {
    DsTextReader reader(text);
    const int32_t version = AcceptedVersion(reader, kMapVersion);
    bool read = version != 0;
    if (read) {
        reader.ChooseMode(version, false);
        int32_t pairs = 0;
        read = reader.Count(2, &pairs);
        for (int32_t i = 0; read && i < pairs; ++i)
            read = reader.Values(2, batch);
    }
    if (reader.NoMemory()) return MapText::NoMemory;
    return read ? MapText::Read : MapText::Refused;
}

} // namespace

char* CDS_Stack::WriteString() const {
    return WriteSlots(kStackVersion, items, count);
}

bool CDS_Stack::ReadString(const char* text, bool legacy) {
    return ReadCounted(this, text, legacy, kStackVersion, DS_KIND_STACK);
}

char* CDS_List::WriteString() const {
    return WriteSlots(kListVersion, items, count);
}

bool CDS_List::ReadString(const char* text, bool legacy) {
    return ReadCounted(this, text, legacy, kListVersion, DS_KIND_LIST);
}

char* CDS_Queue::WriteString() const {
    CByteStream stream;
    bool written = stream.WriteInt(kQueueVersion) && stream.WriteInt(end) && stream.WriteInt(head) &&
                   stream.WriteInt(capacity);
    for (int32_t i = 0; written && i < capacity; ++i)
        written = DS_WriteValue(&stream, &items[i]);
    return TextIfWritten(stream, written);
}

bool CDS_Queue::ReadString(const char* text, bool legacy) {
    DsTextReader reader(text);
    const int32_t version = AcceptedVersion(reader, kQueueVersion);
    if (version == 0) return false;
    reader.ChooseMode(version, legacy);
    const int32_t readEnd = reader.Word();
    const int32_t readHead = reader.Word();
    int32_t slots = 0;
    if (!reader.Count(1, &slots) || readHead < 0 || readHead > readEnd || readEnd > slots) return false;
    DsValueBatch batch;
    if (!reader.Values(slots, &batch)) return false;
    const bool collectable = AnyCollectable(batch);
    DsSlotCopy copy(batch.values.data(), slots, collectable, {&proxy, DS_KIND_QUEUE, this});
    if (!copy.Made()) return false;
    ClearKeepingProxy(this, collectable);
    copy.Install(&items, &capacity);
    end = readEnd;
    head = readHead;
    return true;
}

char* CDS_Priority::WriteString() const {
    CByteStream stream;
    bool written = stream.WriteInt(kPriorityVersion) && stream.WriteInt(count);
    for (int32_t i = 0; written && i < count; ++i)
        written = DS_WriteValue(&stream, &priorities[i]);
    for (int32_t i = 0; written && i < count; ++i)
        written = DS_WriteValue(&stream, &values[i]);
    return TextIfWritten(stream, written);
}

bool CDS_Priority::ReadString(const char* text, bool legacy) {
    DsTextReader reader(text);
    const int32_t version = AcceptedVersion(reader, kPriorityVersion);
    if (version == 0) return false;
    reader.ChooseMode(version, legacy);
    int32_t read = 0;
    DsValueBatch batch; // the priorities, then the values
    if (!reader.Count(2, &read) || !reader.Values(read, &batch) || !reader.Values(read, &batch)) return false;
    const bool collectable = AnyCollectable(batch);
    const DsHolder holder{&proxy, DS_KIND_PRIORITY, this};
    DsSlotCopy priorityCopy(batch.values.data(), read, collectable, holder);
    DsSlotCopy valueCopy(batch.values.data() + read, read, collectable, holder);
    if (!priorityCopy.Made() || !valueCopy.Made()) return false;
    ClearKeepingProxy(this, collectable);
    priorityCopy.Install(&priorities, &priorityCapacity);
    valueCopy.Install(&values, &valueCapacity);
    count = read;
    return true;
}

char* CDS_Grid::WriteString() const {
    CByteStream stream;
    bool written = stream.WriteInt(kGridVersion) && stream.WriteInt(width) && stream.WriteInt(height);
    if (cells != nullptr)
        for (int64_t x = 0; written && x < width; ++x)
            for (int64_t y = 0; written && y < height; ++y)
                written = DS_WriteValue(&stream, &cells[x + y * width]);
    return TextIfWritten(stream, written);
}

bool CDS_Grid::ReadString(const char* text, bool legacy) {
    DsTextReader reader(text);
    const int32_t version = AcceptedVersion(reader, kGridVersion);
    if (version == 0) return false;
    reader.ChooseMode(version, legacy);
    const int32_t readWidth = reader.Word();
    const int32_t readHeight = reader.Word();
    if (readWidth < 0 || readHeight < 0) return false;
    const int64_t records = int64_t{readWidth} * readHeight;
    DsValueBatch batch; // column by column
    if (!reader.Fits(records) || !reader.Values(static_cast<int32_t>(records), &batch)) return false;
    // The proxy first and the cells next, each of which memory may refuse, before the grid changes.
    if (AnyCollectable(batch)) DS_EnsureProxy(&proxy, DS_KIND_GRID, this);
    if (!Resize(readWidth, readHeight)) return false;
    for (int64_t i = 0; i < records; ++i)
        StoreCell(&cells[i / readHeight + (i % readHeight) * readWidth],
                  &batch.values[static_cast<size_t>(i)]);
    return true;
}

char* CDS_Map::WriteString() const {
    CByteStream stream;
    bool written = stream.WriteInt(kMapVersion) && stream.WriteInt(Count());
    for (const Table::Node* node = table->First(); written && node != nullptr; node = table->Next(node))
        written = DS_WriteValue(&stream, &node->data.key) && DS_WriteValue(&stream, &node->data.value);
    return TextIfWritten(stream, written);
}

bool CDS_Map::ReadString(const char* text, bool* noMemory) {
    if (noMemory != nullptr) *noMemory = false;
    DsValueBatch batch; // key, value, key, value ...
    MapText read = MapText::Refused;
    if (text != nullptr && text[0] != '\0' && text[1] != '\0')
        read = text[1] == ':' ? ReadLegacyPairs(text, &batch) : ReadMapPairs(text, &batch);
    if (read == MapText::Refused) {
        Clear();
        return false;
    }
    if (read == MapText::Read) {
        Refill refill(this);
        for (size_t i = 0; i + 1 < batch.values.size(); i += 2)
            refill.Add(&batch.values[i], &batch.values[i + 1]);
        if (refill.Install(Refill::Old::Cleared)) return true;
    }
    if (noMemory != nullptr) *noMemory = true;
    return false;
}
