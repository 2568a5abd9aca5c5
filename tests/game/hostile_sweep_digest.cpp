/*
 * Boils the engine state that scripts can read down to one 64-bit number per family, so that two
 * states are compared number by number. SweepDigest_Take runs one function per family, and all but
 * globals and high scores hash their live records one at a time through a DigestHash and add the
 * hashes up, which makes the order of records and the ids they sit at drop out. Script values
 * inside a record go through DigestValues, which follows arrays and structs. Data structures and
 * buffers are read while the HTTP mutex is held, with those listed in DigestPending left out.
 * SweepDigest_Differs then takes two sets of per-family changes, where 0 means unchanged, and
 * names the families that tell of a half-done call.
 */
#include "game/hostile_sweep_digest.h"

#include "audio/emitter_table.h"
#include "base/memory/memory_manager_control.h"
#include "builtins/ds/ds_grid.h"
#include "builtins/ds/ds_list.h"
#include "builtins/ds/ds_map.h"
#include "builtins/ds/ds_priority.h"
#include "builtins/ds/ds_queue.h"
#include "builtins/ds/ds_stack.h"
#include "builtins/ds/ds_tables.h"
#include "builtins/ds/ds_value.h"
#include "builtins/highscore/highscore.h"
#include "gfx/particle/particle_system.h"
#include "gfx/surface/surface.h"
#include "instance/events/timeline.h"
#include "instance/instances/instance.h"
#include "instance/instances/room_instances.h"
#include "instance/path/path.h"
#include "instance/path/path_table.h"
#include "io/async_queue.h"
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_table.h"
#include "room/layers/layer.h"
#include "room/room.h"
#include "room/room_table.h"
#include "runtime/gc/gc.h"
#include "runtime/values/qx_object.h"
#include "runtime/values/ref_array.h"
#include "runtime/values/rvalue.h"
#include "sequence/objects/sequence_manager.h"
#include "sequence/playback/sequence_instance.h"
#include "sequence/tracks/keyframe_store.h"
#include "sequence/tracks/sequence.h"
#include "sequence/tracks/sequence_track.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// The standard 64-bit FNV-1a start value and multiplier. The arithmetic is unsigned, so overflow
// wraps as the hash needs.
constexpr uint64_t kDigestFnvOffset = 14695981039346656037ull;
constexpr uint64_t kDigestFnvPrime = 1099511628211ull;

// One record's FNV-1a hash, fed field by field.
class DigestHash {
  public:
    // The exclusive or comes before the multiplication, which is what makes this the 1a variant. A
    // count of 0 leaves the hash as it was, so a field of varying length needs its length or count
    // fed as well if more fields follow it.
    void Bytes(const void* bytes, size_t count) {
        const auto* at = static_cast<const uint8_t*>(bytes);
        for (size_t i = 0; i < count; ++i) {
            m_hash ^= at[i];
            m_hash *= kDigestFnvPrime;
        }
    }
    // Feeds the value's bytes as they lie in memory, so the type's width counts: an int32_t 1 and
    // an int64_t 1 hash differently. Floats count bit for bit, so 0.0 and -0.0 differ. T must be a
    // type without padding bytes, whose content is not fixed.
    template <typename T> void Plain(T value) { Bytes(&value, sizeof value); }
    // The length goes first, as 8 bytes, so that the texts "ab" and "c" fed in a row do not hash
    // as "a" and "bc" do. A null text hashes as an empty one.
    void Text(const char* text) {
        const size_t length = text != nullptr ? std::strlen(text) : 0;
        Plain(static_cast<uint64_t>(length));
        Bytes(text != nullptr ? text : "", length);
    }
    // A name the engine may have numbered after the record's id ("__newpath3"): its letters alone.
    void Name(const char* text) {
        // A resource made again may get another id and so another number: "__newpath3" and
        // "__newpath12" both hash as "__newpath". A name without the prefix, such as "path3",
        // keeps its digits.
        if (text != nullptr && std::strncmp(text, "__new", 5) == 0) {
            std::string letters(text);
            // Digits are taken off the end alone, so those further in stay: "__new2path3" becomes
            // "__new2path".
            while (!letters.empty() && letters.back() >= '0' && letters.back() <= '9')
                letters.pop_back();
            Text(letters.c_str());
            return;
        }
        Text(text);
    }
    // A record fed nothing still has the start value, not 0, so an empty record is told from no
    // record once it is added to a sum.
    uint64_t Value() const { return m_hash; }

  private:
    uint64_t m_hash = kDigestFnvOffset;
};

// Ties two numbers together before they enter a sum. Order counts, so (a, b) and (b, a) differ.
// Were ids and values added separately, swapping the values of two slots would leave the sum
// unchanged.
uint64_t DigestMixed(uint64_t a, uint64_t b) {
    DigestHash hash;
    hash.Plain(a);
    hash.Plain(b);
    return hash.Value();
}

// Hashes values by content; the objects met in one record are each visited once.
class DigestValues {
  public:
    // The kind is hashed first, so a number 1 and a bool true, both held in val, stay apart.
    // Arrays and structs come back as one nested hash each, which keeps their content from running
    // into the fields after them.
    uint64_t Of(const RValue* value) {
        DigestHash hash;
        const uint32_t kind = RValue_GetKind(value);
        hash.Plain(kind);
        // A nested data structure stands in its holder as its id, marked: the structure is read as a
        // record of its own, and its id, which a structure made again takes anew, does not count.
        if ((value->kind & DS_MARKS) != 0) {
            // The mark is tested on the raw kind field, before the switch, because the value under
            // it would otherwise be hashed as a plain number and bring the id in. The mark itself
            // is still hashed, so a nested list and a nested map can differ.
            hash.Plain(value->kind & DS_MARKS);
            return hash.Value();
        }
        switch (kind) {
        case RVK_NUMBER:
        case RVK_BOOL:
            hash.Plain(value->val);
            break;
        case RVK_INT32:
            hash.Plain(value->v32);
            break;
        case RVK_INT64:
            hash.Plain(value->v64);
            break;
        case RVK_STRING:
            // The length is not needed here, since the bytes are the last thing fed to this hash.
            // A string without text hashes by its kind alone, as an empty one does.
            if (value->str != nullptr && value->str->text != nullptr)
                hash.Bytes(value->str->text, RefCountedString_Length(value->str));
            break;
        case RVK_ARRAY:
            hash.Plain(OfArray(value->arr));
            break;
        case RVK_OBJECT:
            hash.Plain(OfObject(value->obj));
            break;
        case RVK_VEC3:
        case RVK_VEC4:
        case RVK_VEC44:
        case RVK_PTR:
        case RVK_REF:
            // Engine handles: what they point at is read through its own family.
            hash.Plain(value->v64 != 0);
            break;
        // Kinds not listed, such as undefined, have no content to read: the kind hashed above
        // stands for them.
        default:
            break;
        }
        return hash.Value();
    }

    // The object's own set slots, each its id with its value's hash, summed: the slot map's order of
    // entries does not count.
    uint64_t Slots(QXObjectBase* object) {
        // Slots are held in a dense array, in a map or in both, and the two parts add to the same
        // sum. Unset slots are passed over, so a dense array that grows from 4 to 8 entries with
        // the new ones unset gives the sum it gave before. An object with no set slot gives 0.
        uint64_t sum = 0;
        if (object->denseValues != nullptr)
            for (int32_t id = 0; id < object->denseCount; ++id)
                if (RValue_GetKind(&object->denseValues[id]) != RVK_UNSET)
                    sum += DigestMixed(static_cast<uint64_t>(id), Of(&object->denseValues[id]));
        if (object->slotMap != nullptr)
            object->slotMap->ForEach([&](ObjectSlotMap::Element& entry) {
                // An entry may have no value behind it, so the pointer is tested before its kind
                // is read.
                if (entry.value != nullptr && RValue_GetKind(entry.value) != RVK_UNSET)
                    sum += DigestMixed(static_cast<uint64_t>(entry.key), Of(entry.value));
            });
        return sum;
    }

  private:
    // A null array gives the bare start value, while an array of length 0 has its length hashed,
    // so the two differ.
    uint64_t OfArray(RefDynamicArrayOfRValue* array) {
        DigestHash hash;
        if (array == nullptr) return hash.Value();
        // The array is marked before its items are read. An array that holds itself would
        // otherwise recurse without end. The mark stays after the walk, so a second meeting in the
        // same record gives the fixed text even where the array is merely shared.
        if (!m_visited.insert(array).second) {
            hash.Text("a cycle");
            return hash.Value();
        }
        // Here order counts, unlike in Slots: the items are fed one after another behind the
        // length.
        hash.Plain(array->length);
        for (int32_t i = 0; i < array->length && array->items != nullptr; ++i)
            hash.Plain(Of(&array->items[i]));
        return hash.Value();
    }

    uint64_t OfObject(QXObjectBase* object) {
        DigestHash hash;
        if (object == nullptr) return hash.Value();
        hash.Plain(object->objectKind);
        hash.Text(object->className);
        // Stopping here keeps the walk from spreading through instances that refer to one another,
        // and a change in one instance from showing in each record that refers to it.
        if (object->objectKind == OBJECT_KIND_INSTANCE) {
            // An instance is read through the instances' family: here what it is.
            hash.Plain(static_cast<CInstance*>(object)->object_index);
            return hash.Value();
        }
        // Objects that are neither instances nor structs are told apart by kind and class name,
        // without reading their slots.
        if (object->objectKind != OBJECT_KIND_STRUCT) return hash.Value();
        // Marked before its slots are read, for the same reason as an array: a struct may reach
        // itself through a member.
        if (!m_visited.insert(object).second) {
            hash.Text("a cycle");
            return hash.Value();
        }
        hash.Plain(Slots(object));
        return hash.Value();
    }

    // Addresses of the arrays and structs met so far, used for lookup and not fed to a hash, as
    // they change from one allocation to the next. The set is not cleared, so one DigestValues
    // must serve one record; a shared one would make a record's hash depend on those read before
    // it.
    std::unordered_set<const void*> m_visited;
};

// Starts with an empty set of visited objects, so the result depends on this value alone. The sums
// over map pairs and priority entries rely on that to be free of order.
uint64_t DigestOfValue(const RValue* value) {
    DigestValues hasher;
    return hasher.Of(value);
}

uint64_t DigestInstances() {
    if (Room_Current == nullptr) return 0;
    uint64_t sum = 0;
    // Which of the two lists an instance is on is not hashed. The deactivated flag below is what
    // tells the two states apart.
    for (const CRoomInstanceList* list : {&Room_Current->active, &Room_Current->deactivated})
        for (CInstance* instance = list->head; instance != nullptr; instance = instance->roomNext) {
            // A destroyed instance can still be linked in the room's list. It is passed over, so
            // it counts as gone as soon as it is flagged dead.
            if ((instance->flags & INSTANCE_DEAD) != 0) continue;
            DigestHash hash;
            hash.Plain(instance->object_index);
            // The flags are masked to the named bits, so a change in another bit of the word does
            // not alter the digest.
            hash.Plain(instance->flags & (INSTANCE_DEACTIVATED | INSTANCE_VISIBLE | INSTANCE_SOLID |
                                          INSTANCE_PERSISTENT | INSTANCE_TIMELINE_RUNNING |
                                          INSTANCE_TIMELINE_LOOP));
            hash.Plain(instance->sprite_index);
            // The braced list needs all its items to have one type, so a field that is not a float
            // goes through a Plain of its own.
            for (float field :
                 {instance->image_index, instance->image_speed, instance->image_xscale, instance->image_yscale,
                  instance->image_angle, instance->image_alpha, instance->x, instance->y, instance->xstart,
                  instance->ystart, instance->xprevious, instance->yprevious, instance->direction,
                  instance->speed, instance->friction, instance->gravity_direction, instance->gravity,
                  instance->hspeed, instance->vspeed, instance->depth})
                hash.Plain(field);
            hash.Plain(instance->image_blend);
            hash.Plain(instance->mask_index);
            // sizeof takes in the whole row of alarms, which holds as long as alarm is an array
            // member and not a pointer.
            hash.Bytes(instance->alarm, sizeof instance->alarm);
            hash.Plain(instance->GetPathIndex());
            for (float field : {instance->GetPathPosition(), instance->GetPathSpeed(), instance->GetPathScale(),
                                instance->GetPathOrientation(), instance->GetTimelinePosition(),
                                instance->GetTimelineSpeed()})
                hash.Plain(field);
            hash.Plain(instance->GetPathEndAction());
            hash.Plain(instance->GetTimelineIndex());
            // A fresh set of visited objects for each instance: an array shared by two of them is
            // read in full for both, whichever comes first in the list.
            DigestValues values;
            hash.Plain(values.Slots(instance));
            // Hashes are added, not combined by exclusive or, under which two identical instances
            // would cancel out to 0.
            sum += hash.Value();
        }
    return sum;
}

uint64_t DigestGlobals() {
    QXObjectBase* global = GC_GetGlobalObject();
    if (global == nullptr) return 0;
    DigestValues values;
    // Returned without a DigestHash around it, so a global object with no set slot gives 0, the
    // same as none.
    return values.Slots(global);
}

// The maps and buffers of the results waiting in the asynchronous queue for their events, and the header
// map every entry of the queue, a posted result's too, is made with: other threads (a video's start or
// end, a sound queue's, a connection's data, a reply's headers) make and fill them whenever they
// finish, and the frame's asynchronous phase hands them to the scripts' events. They are no call's
// doing: the digest leaves them out.
struct DigestPending {
    std::unordered_set<int32_t> maps, buffers;

    // Read with "HttpMutex" held, which the caller keeps while it reads the tables.
    void Read() {
        for (const HTTP_REQ_CONTEXT* entry = Async_ListHead(); entry != nullptr; entry = entry->next) {
            // Noted before the test for a posted result, since entries that fail that test have a
            // header map too. A negative id stands for none.
            if (entry->headerMap >= 0) maps.insert(entry->headerMap);
            // Set to -1 afresh for each entry, so an id that the call leaves unset is not taken
            // over from the entry before.
            int32_t map = -1, buffer = -1;
            if (!Async_PostedResult(entry, &map, &buffer)) continue;
            if (map >= 0) maps.insert(map);
            if (buffer >= 0) buffers.insert(buffer);
        }
    }
};

// Feeds the kind number first, since an empty list and an empty stack both hash a count of 0 and
// would otherwise be alike. The id picks the container and is tested against leftOut but is not
// hashed, so a list destroyed and made again with the same content under another id leaves the sum
// as it was.
template <typename T, typename F>
uint64_t DigestEachLive(const DsIdTable<T>& table, uint64_t kind, F&& record,
                        const std::unordered_set<int32_t>* leftOut = nullptr) {
    uint64_t sum = 0;
    for (int32_t id = 0; id < table.length; ++id)
        if (const T* container = table.Get(id); container != nullptr && (leftOut == nullptr || !leftOut->contains(id))) {
            DigestHash hash;
            hash.Plain(kind);
            record(*container, hash);
            sum += hash.Value();
        }
    return sum;
}

uint64_t DigestDataStructures(const DigestPending& pending) {
    // Held until all six tables are read, so containers cannot be freed in mid-walk by code that
    // takes this lock. SweepDigest_Take already holds the HTTP mutex here: code that needs both
    // must take them in that order, or two threads can wait on each other.
    DsMutexLock lock;
    uint64_t sum = 0;
    sum += DigestEachLive(DS_ListTable, 0, [](const CDS_List& list, DigestHash& hash) {
        hash.Plain(list.count);
        for (int32_t i = 0; i < list.count; ++i)
            hash.Plain(DigestOfValue(&list.items[i]));
    });
    sum += DigestEachLive(DS_MapTable, 1, [](const CDS_Map& map, DigestHash& hash) {
        // Pairs are summed because the table's walk follows its buckets, an order that can differ
        // between maps with equal content. Mixing key with value first keeps two keys with swapped
        // values from looking the same.
        uint64_t pairs = 0;
        for (auto* node = map.table->First(); node != nullptr; node = map.table->Next(node))
            pairs += DigestMixed(DigestOfValue(&node->data.key), DigestOfValue(&node->data.value));
        hash.Plain(map.Count());
        hash.Plain(pairs);
    }, &pending.maps);
    sum += DigestEachLive(DS_StackTable, 2, [](const CDS_Stack& stack, DigestHash& hash) {
        hash.Plain(stack.count);
        for (int32_t i = 0; i < stack.count; ++i)
            hash.Plain(DigestOfValue(&stack.items[i]));
    });
    sum += DigestEachLive(DS_QueueTable, 3, [](const CDS_Queue& queue, DigestHash& hash) {
        hash.Plain(queue.Size());
        // Starts at head, not 0: with head 2 and end 5, items 2, 3 and 4 are read. Items already
        // taken off the front do not count, nor does how far the queue has moved along its array.
        for (int32_t i = queue.head; i < queue.end; ++i)
            hash.Plain(DigestOfValue(&queue.items[i]));
    });
    sum += DigestEachLive(DS_PriorityTable, 4, [](const CDS_Priority& priority, DigestHash& hash) {
        // Scripts read the values by priority; the order of the records' arrays does not count.
        uint64_t entries = 0;
        for (int32_t i = 0; i < priority.count; ++i)
            entries += DigestMixed(DigestOfValue(&priority.values[i]), DigestOfValue(&priority.priorities[i]));
        hash.Plain(priority.count);
        hash.Plain(entries);
    });
    sum += DigestEachLive(DS_GridTable, 5, [](const CDS_Grid& grid, DigestHash& hash) {
        // Both sizes go first, so a grid of 2 by 3 and one of 3 by 2 differ even when their cells
        // read the same in a row.
        hash.Plain(grid.width);
        hash.Plain(grid.height);
        // The cell count is tested as well, so a grid that has sizes but no cells is hashed by its
        // sizes alone.
        for (int64_t y = 0; y < grid.height && grid.CellCount() > 0; ++y)
            for (int64_t x = 0; x < grid.width; ++x)
                hash.Plain(DigestOfValue(grid.Cell(x, y)));
    });
    return sum;
}

uint64_t DigestBuffers(const DigestPending& pending) {
    // Starts at -1, so the loop below, which includes highest, does not run if no buffer is
    // reported.
    int32_t highest = -1, capacity = 0;
    Buffer_Count(&highest, &capacity);
    uint64_t sum = 0;
    for (int32_t id = 0; id <= highest; ++id) {
        const IBuffer* buffer = Buffer_GetFromIndex(id);
        if (buffer == nullptr || pending.buffers.contains(id)) continue;
        DigestHash hash;
        for (int32_t field : {buffer->size, buffer->kind, buffer->alignment, buffer->position, buffer->usedSize})
            hash.Plain(field);
        // Reads the full size, not just usedSize, so a write beyond the used part shows too.
        if (buffer->data != nullptr && buffer->size > 0) hash.Bytes(buffer->data, static_cast<size_t>(buffer->size));
        sum += hash.Value();
    }
    return sum;
}

// What an element shows, by its kind; its id and its layer's are left out.
void DigestElement(const CLayerElement* element, DigestHash& hash) {
    // The kind decides which class the element is cast to below, so it must match the type the
    // element was made with.
    hash.Plain(element->kind);
    hash.Name(element->name.c_str());
    switch (element->kind) {
    case LAYER_ELEMENT_BACKGROUND:
        // A background without settings is hashed by its kind and name alone.
        if (const auto* data = static_cast<const CBackgroundLayerElement*>(element)->settings.get()) {
            hash.Plain(data->visible);
            hash.Plain(data->foreground);
            hash.Plain(data->spriteIndex);
            hash.Plain(data->htiled);
            hash.Plain(data->vtiled);
            hash.Plain(data->stretch);
            hash.Plain(data->blend);
            for (float field : {data->xscale, data->yscale, data->alpha, data->imageIndex, data->imageSpeed})
                hash.Plain(field);
            hash.Plain(data->speedType);
        }
        break;
    case LAYER_ELEMENT_INSTANCE: {
        const CInstance* instance = static_cast<const CInstanceLayerElement*>(element)->instance;
        // The instance's own fields are read by DigestInstances; here its object stands for it,
        // with -1 for no instance.
        hash.Plain(instance != nullptr ? instance->object_index : -1);
        break;
    }
    case LAYER_ELEMENT_SPRITE: {
        const auto* sprite = static_cast<const CSpriteLayerElement*>(element);
        hash.Plain(sprite->spriteIndex);
        hash.Plain(sprite->speedType);
        hash.Plain(sprite->blend);
        for (float field : {sprite->imageIndex, sprite->imageSpeed, sprite->xscale, sprite->yscale, sprite->angle,
                            sprite->alpha, sprite->x, sprite->y})
            hash.Plain(field);
        break;
    }
    case LAYER_ELEMENT_TILEMAP: {
        const auto* tilemap = static_cast<const CTilemapLayerElement*>(element);
        hash.Plain(tilemap->tileSetIndex);
        hash.Plain(tilemap->x);
        hash.Plain(tilemap->y);
        hash.Plain(tilemap->width);
        hash.Plain(tilemap->height);
        hash.Plain(tilemap->frame);
        hash.Plain(tilemap->mask);
        // The sizes are widened before they are multiplied, so a large map does not overflow 32
        // bits. A map of 10 by 8 cells feeds 320 bytes.
        if (tilemap->cells != nullptr && tilemap->width > 0 && tilemap->height > 0)
            hash.Bytes(tilemap->cells, sizeof(uint32_t) * static_cast<size_t>(tilemap->width) *
                                           static_cast<size_t>(tilemap->height));
        break;
    }
    case LAYER_ELEMENT_PARTICLE: {
        const auto* particle = static_cast<const CParticleLayerElement*>(element);
        // Whether the system still exists is hashed in place of its id. Its content is read by
        // DigestParticles.
        hash.Plain(ParticleSystem_Exists(particle->systemId));
        hash.Plain(particle->blend);
        for (float field : {particle->xscale, particle->yscale, particle->angle, particle->alpha, particle->x,
                            particle->y})
            hash.Plain(field);
        break;
    }
    case LAYER_ELEMENT_TILE: {
        const auto* tile = static_cast<const CTileLayerElement*>(element);
        hash.Plain(tile->visible);
        hash.Plain(tile->spriteIndex);
        for (int32_t field : {tile->width, tile->height, tile->left, tile->top})
            hash.Plain(field);
        for (float field : {tile->x, tile->y, tile->xscale, tile->yscale, tile->alpha})
            hash.Plain(field);
        hash.Plain(tile->blend);
        break;
    }
    case LAYER_ELEMENT_SEQUENCE: {
        const auto* sequence = static_cast<const CSequenceLayerElement*>(element);
        // The instance index is left out, being an id. DigestSequences follows it to the playing
        // instance.
        hash.Plain(sequence->sequenceIndex);
        hash.Plain(sequence->speedType);
        hash.Plain(sequence->blend);
        for (float field : {sequence->playbackSpeed, sequence->xscale,
                            sequence->yscale, sequence->angle, sequence->alpha, sequence->x, sequence->y,
                            sequence->headPosition})
            hash.Plain(field);
        break;
    }
    default:
        break;
    }
}

// Layers are summed, so their order in the room's list does not count and depth is what places
// them. A room without layers gives 0.
uint64_t DigestLayersOf(const CRoom* room) {
    uint64_t sum = 0;
    for (const CLayer* layer = room->layers.head; layer != nullptr; layer = layer->next) {
        DigestHash hash;
        hash.Plain(layer->depth);
        for (float field : {layer->xOffset, layer->yOffset, layer->hspeed, layer->vspeed})
            hash.Plain(field);
        hash.Plain(layer->visible);
        hash.Name(layer->name ? layer->name->c_str() : nullptr);
        hash.Plain(layer->shader);
        hash.Plain(layer->effectEnabled);
        hash.Plain(layer->elementCount);
        // The elements in their order on the layer, as the layer's walks and draws meet them.
        for (const CLayerElement* element = layer->elementHead; element != nullptr; element = element->next)
            DigestElement(element, hash);
        sum += hash.Value();
    }
    return sum;
}

uint64_t DigestLayers() {
    uint64_t sum = 0;
    const auto* current = static_cast<const CRoom*>(Room_Current);
    if (current != nullptr) sum += DigestLayersOf(current);
    // The current room may be in the table too and is skipped there, so as not to count twice. The
    // other rooms are mixed with the tag 1, so a layer in a stored room differs from the same
    // layer in the current one, and a stored room without layers still adds something.
    for (int32_t id = 0; id < Room_Number(); ++id)
        if (const CRoom* room = Room_Data(id); room != nullptr && room != current) sum += DigestMixed(1, DigestLayersOf(room));
    return sum;
}

uint64_t DigestPaths() {
    uint64_t sum = 0;
    const int32_t used = Path_CountUsed();
    // Ids can have gaps, so the walk goes on until it has found as many paths as are in use: with
    // paths at 0 and 5 it ends after id 5. The limit of 1 << 24 ends it if the count and the
    // lookups disagree.
    for (int32_t id = 0, found = 0; found < used && id < (1 << 24); ++id) {
        const CPath* path = Path_Find(id);
        if (path == nullptr) continue;
        ++found;
        DigestHash hash;
        hash.Name(Path_GetName(id));
        hash.Plain(path->kind);
        hash.Plain(path->closed);
        hash.Plain(path->precision);
        hash.Plain(path->length);
        hash.Plain(path->points.size());
        // Points are fed in their order along the path, so swapping two of them changes the hash.
        for (const PathPoint& point : path->points) {
            hash.Plain(point.x);
            hash.Plain(point.y);
            hash.Plain(point.speed);
        }
        sum += hash.Value();
    }
    return sum;
}

uint64_t DigestTimeLines() {
    uint64_t sum = 0;
    for (int32_t id = 0; id < TimeLine_Number(); ++id) {
        const CTimeLine* line = TimeLine_Data(id);
        if (line == nullptr) continue;
        DigestHash hash;
        hash.Name(TimeLine_GetName(id));
        hash.Plain(line->Size());
        for (int32_t m = 0; m < line->Size(); ++m) {
            hash.Plain(line->GetMomentTime(m));
            hash.Plain(line->GetMomentEvent(m).scriptId);
            // Hashes whether there is an event, not its address, which differs from one allocation
            // to the next.
            hash.Plain(line->GetMomentEvent(m).event != nullptr);
        }
        sum += hash.Value();
    }
    return sum;
}

// The places form one record and are not summed, since rank matters. The result is a hash even
// when no place is filled, so 0 does not stand for an empty table here.
uint64_t DigestHighScores() {
    DigestHash hash;
    for (int32_t place = 1; place <= kHighScorePlaces; ++place) {
        const std::optional<std::string> name = HighScore_GetName(place);
        // Hashed apart from the text, because a missing name and an empty one both feed the text
        // "".
        hash.Plain(name.has_value());
        hash.Text(name ? name->c_str() : "");
        hash.Plain(HighScore_GetValue(place));
    }
    return hash.Value();
}

// Size and format stand for a surface; its pixels are not read. The id serves to look up the
// format. Freeing one of two alike surfaces still shows, as their equal hashes are added twice.
uint64_t DigestSurfaces() {
    uint64_t sum = 0;
    for (const CSurface& surface : GR_Surface_List()) {
        DigestHash hash;
        hash.Plain(surface.width);
        hash.Plain(surface.height);
        hash.Plain(GR_Surface_GetFormat(surface.id));
        sum += hash.Value();
    }
    return sum;
}

uint64_t DigestParticles() {
    uint64_t sum = 0;
    for (int32_t s = 0; s < ParticleSystem_TableLength(); ++s) {
        const ParticleSystem* system = ParticleSystem_Get(s);
        if (system == nullptr) continue;
        DigestHash hash;
        hash.Plain(system->oldestFirst);
        for (float field : {system->depth, system->x, system->y})
            hash.Plain(field);
        hash.Plain(system->autoUpdate);
        hash.Plain(system->autoDraw);
        hash.Plain(system->destroyAtRoomEnd);
        // The particles themselves are made at random: their count stands for them.
        for (int32_t e = 0; e < system->emitterCount; ++e) {
            const ParticleEmitter* emitter = system->emitters[e];
            // Emitter slots that are empty or no longer in use add nothing, so the emitters that
            // remain hash the same whatever gaps lie between them.
            if (emitter == nullptr || !emitter->exists) continue;
            hash.Plain(emitter->count);
            hash.Plain(emitter->number);
            for (float field : {emitter->xMin, emitter->xMax, emitter->yMin, emitter->yMax})
                hash.Plain(field);
            hash.Plain(emitter->distribution);
            hash.Plain(emitter->shape);
            hash.Plain(emitter->type);
        }
        sum += hash.Value();
    }
    return sum;
}

// Feeds each track and then its sub-tracks into the caller's hash before going on to the next
// track. The top level is depth 0, so levels 0 to 15 are read and deeper nesting is cut off, which
// bounds the recursion.
void DigestTracks(const TrackList& tracks, DigestHash& hash, int32_t depth) {
    for (const CSequenceBaseTrack* track = tracks.first; track != nullptr && depth < 16; track = track->next) {
        hash.Plain(track->type);
        hash.Text(track->name);
        hash.Plain(track->subType);
        hash.Plain(track->traits);
        // The number of keys stands for the keyframes, whose values are not read. -1 marks a track
        // without a store, as against 0 for a store without keys.
        hash.Plain(track->store != nullptr ? track->store->GetKeyCount() : -1);
        DigestTracks(track->subTracks, hash, depth + 1);
    }
}

uint64_t DigestSequences() {
    uint64_t sum = 0;
    for (int32_t index = 0; index < CSequenceManager::SequenceCapacity(); ++index) {
        const CSequence* sequence = CSequenceManager::GetSequence(index);
        if (sequence == nullptr) continue;
        DigestHash hash;
        hash.Name(sequence->name);
        hash.Plain(sequence->loopMode);
        hash.Plain(sequence->playbackSpeedType);
        for (float field : {sequence->playbackSpeed, sequence->length, sequence->xorigin, sequence->yorigin,
                            sequence->volume})
            hash.Plain(field);
        DigestTracks(sequence->tracks, hash, 0);
        sum += hash.Value();
    }
    // The playing instances, as the layers' sequence elements reach them.
    const auto* room = static_cast<const CRoom*>(Room_Current);
    // Covers the current room alone, and has no layer to start from when there is no room.
    for (const CLayer* layer = room != nullptr ? room->layers.head : nullptr; layer != nullptr; layer = layer->next)
        for (const CLayerElement* element = layer->elementHead; element != nullptr; element = element->next) {
            if (element->kind != LAYER_ELEMENT_SEQUENCE) continue;
            const CSequenceInstance* instance = CSequenceManager::GetInstance(
                static_cast<const CSequenceLayerElement*>(element)->instanceIndex);
            if (instance == nullptr) continue;
            DigestHash hash;
            hash.Plain(instance->sequenceIndex);
            for (float field : {instance->headPosition, instance->headDirection, instance->speedScale,
                                instance->volume})
                hash.Plain(field);
            hash.Plain(instance->paused);
            hash.Plain(instance->finished);
            // The tag 2 keeps a playing instance's hash apart from those of the sequences
            // themselves, which go into the same sum.
            sum += DigestMixed(2, hash.Value());
        }
    return sum;
}

uint64_t DigestAudioEmitters() {
    uint64_t sum = 0;
    for (int64_t index = 0; index < g_Emitters.Length(); ++index) {
        const CEmitter* emitter = g_Emitters.Get(index);
        // A slot whose emitter is no longer active counts as empty, so freeing an emitter shows
        // even if its object stays in the table.
        if (emitter == nullptr || !emitter->active) continue;
        DigestHash hash;
        for (float field : {emitter->x, emitter->y, emitter->z, emitter->vx, emitter->vy, emitter->vz,
                            emitter->falloffReference, emitter->falloffMaximum, emitter->falloffFactor, emitter->gain,
                            emitter->pitch})
            hash.Plain(field);
        hash.Plain(emitter->listenerMask);
        // A bus is an object with an address, so just its presence is hashed.
        hash.Plain(emitter->bus != nullptr);
        sum += hash.Value();
    }
    return sum;
}

uint64_t DigestSprites() {
    uint64_t sum = 0;
    for (int32_t index = 0; index < Sprite_Count(); ++index) {
        const CSprite* sprite = Sprite_Get(index);
        if (sprite == nullptr) continue;
        DigestHash hash;
        // Name, sizes, origin, collision box and playback speed stand for the sprite; its pixels
        // are not read.
        hash.Name(sprite->name);
        for (int32_t field : {sprite->frameCount, sprite->width, sprite->height, sprite->xOrigin, sprite->yOrigin,
                              sprite->bboxMode, sprite->kind, sprite->playbackSpeedType})
            hash.Plain(field);
        for (float field : {sprite->bboxLeft, sprite->bboxTop, sprite->bboxRight, sprite->bboxBottom,
                            sprite->playbackSpeed})
            hash.Plain(field);
        sum += hash.Value();
    }
    return sum;
}

// Indexed by family number, so the names must stand in the order of the SWEEP_FAMILY constants.
// One name too many fails to compile, but one too few compiles and leaves a null pointer at the
// end.
constexpr const char* kDigestFamilyNames[SWEEP_FAMILY_COUNT] = {
    "instances", "globals",   "ds",        "buffers",        "layers",  "paths", "time lines",
    "high scores", "surfaces", "particles", "sequences", "audio emitters", "sprites",
};

struct DigestTime {
    long long takes = 0;
    double seconds = 0;
};

// One running total for the whole process, made at first use. SweepDigest_Take adds to it and
// SweepDigest_Note reads it, both without a lock, so the two belong on one thread.
DigestTime& DigestTimes() {
    static DigestTime times;
    return times;
}

} // namespace

SweepDigest SweepDigest_Take() {
    // Needs its name: the pause lasts as long as this object, to the end of the function, where an
    // unnamed temporary would end it at once. It covers the allocations made by the visited sets,
    // the pending ids and the name copies.
    const MemoryManagerTestSwitchesPause pause;
    const auto start = std::chrono::steady_clock::now();
    SweepDigest digest;
    auto& f = digest.families;
    f[SWEEP_FAMILY_INSTANCES] = DigestInstances();
    f[SWEEP_FAMILY_GLOBALS] = DigestGlobals();
    {
        // Held over reading the pending ids and both walks that use them. If it were let go in
        // between, another thread could queue a result whose map is not in the set, and that map
        // would count as a script's change.
        const HttpMutexLock http;
        DigestPending pending;
        pending.Read();
        f[SWEEP_FAMILY_DS] = DigestDataStructures(pending);
        f[SWEEP_FAMILY_BUFFERS] = DigestBuffers(pending);
    }
    f[SWEEP_FAMILY_LAYERS] = DigestLayers();
    f[SWEEP_FAMILY_PATHS] = DigestPaths();
    f[SWEEP_FAMILY_TIME_LINES] = DigestTimeLines();
    f[SWEEP_FAMILY_HIGH_SCORES] = DigestHighScores();
    f[SWEEP_FAMILY_SURFACES] = DigestSurfaces();
    f[SWEEP_FAMILY_PARTICLES] = DigestParticles();
    f[SWEEP_FAMILY_SEQUENCES] = DigestSequences();
    f[SWEEP_FAMILY_AUDIO_EMITTERS] = DigestAudioEmitters();
    f[SWEEP_FAMILY_SPRITES] = DigestSprites();
    // The time includes waiting for the locks as well as the hashing.
    DigestTimes().seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++DigestTimes().takes;
    return digest;
}

void SweepDigest_Note() {
    // With no digest taken there is nothing to report, and no line is printed.
    if (DigestTimes().takes == 0) return;
    std::printf("sweep-note the digest of what scripts read: %lld takes in %.1f s\n", DigestTimes().takes,
                DigestTimes().seconds);
    std::fflush(stdout);
}

const char* SweepDigest_FamilyName(int32_t family) {
    // A number outside the table gives "?", so the result can be printed without a test.
    return family >= 0 && family < SWEEP_FAMILY_COUNT ? kDigestFamilyNames[family] : "?";
}

// Judges whether a refused call did part of its work, given what it changed and what the done call
// changed. With instances 5 against 5 and globals 0 against 9, the answer is "globals as before
// while instances as after". An empty answer means the refused call changed nothing or changed
// just what the done one did.
std::string SweepDigest_Differs(const SweepDigest& refusedChange, const SweepDigest& doneChange) {
    std::string neither, asBefore, asAfter;
    const auto add = [](std::string& list, int32_t family) {
        list += (list.empty() ? "" : ", ") + std::string(SweepDigest_FamilyName(family));
    };
    for (int32_t family = 0; family < SWEEP_FAMILY_COUNT; ++family) {
        const uint64_t refused = refusedChange.families[static_cast<size_t>(family)];
        const uint64_t done = doneChange.families[static_cast<size_t>(family)];
        if (refused == done) {
            // Where both are 0, neither call touched the family, which says nothing about either
            // state and goes on no list.
            if (done != 0) add(asAfter, family);
        } else if (refused == 0) {
            add(asBefore, family);
        } else {
            // The refused call changed the family in a way of its own. This includes a family the
            // done call left alone, such as 7 against 0.
            add(neither, family);
        }
    }
    // A family that matches neither state settles the matter, so these names are returned alone,
    // without the other two lists.
    if (!neither.empty()) return neither;
    // It takes both lists to show a half-done call: families all as before mean a full refusal,
    // and families all as after mean a complete call.
    if (!asBefore.empty() && !asAfter.empty()) return asBefore + " as before while " + asAfter + " as after";
    return "";
}

// Looks for an exact match, case included, and answers with the reason from the first entry that
// fits, or null for a builtin that is not listed. The text belongs to the table, so the caller
// must not free it, and builtin itself must not be null.
const char* SweepKeepsPartOf(const char* builtin) {
    for (const SweepKeepsPart& kept : kSweepKeepsPart)
        if (std::strcmp(kept.builtin, builtin) == 0) return kept.why;
    return nullptr;
}
