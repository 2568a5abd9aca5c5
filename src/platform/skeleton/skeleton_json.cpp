/*
 * Turns skeleton JSON text into an SkSkeletonData, or into a null result with a message left in
 * the SkSkeletonJson. SkSkeletonJson_ReadData parses the text with json-c and hands the tree to a
 * Reader, whose Read walks it section by section and adds what it builds to the data. Later
 * sections look up by name what earlier ones added, so bones come before slots, slots before
 * skins, and events before animations. Fail stores a message and throws ReadError, which ReadData
 * catches, dropping the half-built data. The atlas given at creation supplies the regions for
 * region and mesh attachments.
 */
#include "platform/skeleton/skeleton_json.h"

#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// A reading failure: the message is kept in the reader.
struct ReadError {};

// An attachment read but not yet in its skin.
using OwnedAttachment = SkOwned<SkAttachment, &SkAttachment_Dispose>;

// Appends what was made to the list, which owns it from then on (it is disposed when the append is
// refused).
template <typename T, auto Dispose> T* Append(SkVector<T*>* list, SkOwned<T, Dispose> made) {
    // The push comes before the release: if it throws, made still owns the object and disposes it.
    // Releasing first would leak it.
    list->push_back(made.get());
    return made.release();
}

// Every object read belongs to the data (or, for an attachment, to an owner until its skin takes it) from
// the moment it is made: a read that fails or is refused memory leaves nothing behind.
struct Reader {
    // Borrowed from the caller of the read. It supplies the atlas and the scale, and receives the
    // error message.
    SkSkeletonJson* json;
    // Borrowed too: ReadData owns it and gives it up after Read returns, so a throw anywhere below
    // discards everything added so far.
    SkSkeletonData* data;

    // Does not return, so callers use a value straight after checking it. Both arguments are
    // passed whatever the format uses, and printf ignores surplus ones. A message longer than 511
    // characters is cut, not overrun.
    [[noreturn]] void Fail(const char* format, const char* a = "", const char* b = "") {
        char text[512];
        std::snprintf(text, sizeof text, format, a, b);
        json->error = text;
        throw ReadError{};
    }

    // Gives nullptr for an absent key and also for a JSON null, since json-c represents null as a
    // null pointer. The typed readers below therefore treat "x": null like a missing x and use the
    // fallback.
    json_object* Member(json_object* object, const char* key) {
        json_object* value = nullptr;
        if (object == nullptr || !json_object_object_get_ex(object, key, &value)) return nullptr;
        return value;
    }

    // A missing member comes back as nullptr, which callers take as an empty section. A member of
    // another type is an error.
    json_object* Object(json_object* object, const char* key) {
        json_object* value = Member(object, key);
        if (value != nullptr && !json_object_is_type(value, json_type_object)) Fail("\"%s\" must be an object", key);
        return value;
    }

    json_object* Array(json_object* object, const char* key) {
        json_object* value = Member(object, key);
        if (value != nullptr && !json_object_is_type(value, json_type_array)) Fail("\"%s\" must be an array", key);
        return value;
    }

    // The type is checked first because json-c would otherwise convert, for example, a string to a
    // number without complaint.
    float Number(json_object* object, const char* key, float fallback) {
        json_object* value = Member(object, key);
        if (value == nullptr) return fallback;
        if (!json_object_is_type(value, json_type_double) && !json_object_is_type(value, json_type_int))
            Fail("\"%s\" must be a number", key);
        const double number = json_object_get_double(value);
        // json-c can yield infinities and NaN, for instance from a literal too large for a double,
        // and these would spread through later arithmetic.
        if (!std::isfinite(number)) Fail("\"%s\" must be finite", key);
        return static_cast<float>(number);
    }

    // Reads through Number, so a fraction is accepted and cut toward zero: 2.7 gives 2.
    int32_t Int(json_object* object, const char* key, int32_t fallback) {
        const float value = Number(object, key, static_cast<float>(fallback));
        // 2147483520 is 2^31 - 128, the largest float below 2^31. Staying strictly inside it keeps
        // the cast to int32_t defined, and the negated test would also refuse a NaN.
        if (!(value > -2147483520.0f && value < 2147483520.0f)) Fail("\"%s\" is out of range", key);
        return static_cast<int32_t>(value);
    }

    // The text returned belongs to the JSON tree, or is the fallback itself, so it must not be
    // freed or used after the tree is released. Without the type check json-c would return the
    // serialised text of a number or object.
    const char* String(json_object* object, const char* key, const char* fallback) {
        json_object* value = Member(object, key);
        if (value == nullptr) return fallback;
        if (!json_object_is_type(value, json_type_string)) Fail("\"%s\" must be a string", key);
        return json_object_get_string(value);
    }

    bool Bool(json_object* object, const char* key, bool fallback) {
        json_object* value = Member(object, key);
        if (value == nullptr) return fallback;
        if (!json_object_is_type(value, json_type_boolean)) Fail("\"%s\" must be a boolean", key);
        return json_object_get_boolean(value) != 0;
    }

    // Array elements have no fallback: a null element is refused like one of the wrong type.
    // Callers can therefore use the result without a check.
    json_object* Element(json_object* array, size_t i, json_type type, const char* what) {
        json_object* value = json_object_array_get_idx(array, i);
        if (value == nullptr || !json_object_is_type(value, type)) Fail("Bad element in %s", what);
        return value;
    }

    // Follows the same rules as Number, except that a missing or null element fails, because
    // dropping one would shift the pairs or triples that follow it.
    float ElementNumber(json_object* array, size_t i, const char* what) {
        json_object* value = json_object_array_get_idx(array, i);
        if (value == nullptr ||
            (!json_object_is_type(value, json_type_double) && !json_object_is_type(value, json_type_int)))
            Fail("Bad number in %s", what);
        const double number = json_object_get_double(value);
        if (!std::isfinite(number)) Fail("Bad number in %s", what);
        return static_cast<float>(number);
    }

    // Reads characters 2i and 2i + 1, so the caller must have checked the length. Returns 0 to
    // 255, or -1 for a character that is no hex digit: "8f" gives 8 * 16 + 15 = 143.
    static int HexPair(const char* text, int i) {
        int value = 0;
        for (int k = 0; k < 2; ++k) {
            const char c = text[i * 2 + k];
            int digit = -1;
            if (c >= '0' && c <= '9') digit = c - '0';
            else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            if (digit < 0) return -1;
            value = value * 16 + digit;
        }
        return value;
    }

    // "rrggbbaa" (or "rrggbb" for dark colours).
    SkColor Colour(const char* text, bool alpha) {
        const size_t length = std::strlen(text);
        // The exact length is what keeps HexPair within the string: four pairs with alpha, three
        // without.
        if (length != (alpha ? 8u : 6u)) Fail("Bad colour \"%s\"", text);
        SkColor colour;
        float* channels[4] = {&colour.r, &colour.g, &colour.b, &colour.a};
        // Without alpha, colour.a is left as SkColor made it, and the caller sets it, as ReadSlots
        // does for dark colours. A pair "33" is 51, stored as 51 / 255 = 0.2.
        for (int i = 0; i < (alpha ? 4 : 3); ++i) {
            const int value = HexPair(text, i);
            if (value < 0) Fail("Bad colour \"%s\"", text);
            *channels[i] = static_cast<float>(value) / 255.0f;
        }
        return colour;
    }

    // Lets an unsupported section pass when it is absent, null, or an empty array or object, since
    // it then asks for nothing. Other content fails the read rather than being dropped silently.
    void Refuse(json_object* root, const char* key) {
        json_object* value = Member(root, key);
        if (value == nullptr) return;
        if ((json_object_is_type(value, json_type_array) && json_object_array_length(value) == 0) ||
            (json_object_is_type(value, json_type_object) && json_object_object_length(value) == 0))
            return;
        Fail("\"%s\" is not supported", key);
    }

    void ReadBones(json_object* root) {
        json_object* bones = Array(root, "bones");
        if (bones == nullptr) return;
        const size_t count = json_object_array_length(bones);
        for (size_t i = 0; i < count; ++i) {
            json_object* item = Element(bones, i, json_type_object, "bones");
            const char* name = String(item, "name", nullptr);
            if (name == nullptr) Fail("A bone has no name");
            // Names are the keys by which children, slots and animations find a bone, so each must
            // name a single bone.
            if (SkSkeletonData_FindBone(data, name) != nullptr) Fail("Duplicate bone: %s", name);
            const char* parentName = String(item, "parent", nullptr);
            SkBoneData* parent = nullptr;
            if (parentName != nullptr) {
                // The search covers the bones added so far, so a parent must come before its
                // children in the array. A bone naming itself or a later bone fails here, which
                // rules out cycles and gives each parent a smaller index than its child.
                parent = SkSkeletonData_FindBone(data, parentName);
                if (parent == nullptr) Fail("Parent bone not found: %s", parentName);
            }
            const char* transform = String(item, "transform", "normal");
            if (std::strcmp(transform, "normal") != 0) Fail("Bone %s: transform \"%s\" is not supported", name, transform);
            // A null flag counts as absent, but a flag with a value is refused even if it is true.
            if (Member(item, "inheritRotation") != nullptr || Member(item, "inheritScale") != nullptr)
                Fail("Bone %s: inheritance flags are not supported", name);
            SkBoneData* bone = Append(&data->bones, SkOwned<SkBoneData>(SkNew<SkBoneData>()));
            // Each pass appends one bone or throws, so the array position is also the position in
            // data->bones. Animation timelines refer to bones by this index.
            bone->index = static_cast<int32_t>(i);
            bone->name = name;
            bone->parent = parent;
            // The scale applies to lengths and positions. Rotation, scale factors and shear do not
            // depend on the unit of length and are stored as read.
            const float scale = json->scale;
            bone->length = Number(item, "length", 0) * scale;
            bone->x = Number(item, "x", 0) * scale;
            bone->y = Number(item, "y", 0) * scale;
            bone->rotation = Number(item, "rotation", 0);
            bone->scaleX = Number(item, "scaleX", 1);
            bone->scaleY = Number(item, "scaleY", 1);
            bone->shearX = Number(item, "shearX", 0);
            bone->shearY = Number(item, "shearY", 0);
        }
    }

    void ReadSlots(json_object* root) {
        json_object* slots = Array(root, "slots");
        if (slots == nullptr) return;
        const size_t count = json_object_array_length(slots);
        for (size_t i = 0; i < count; ++i) {
            json_object* item = Element(slots, i, json_type_object, "slots");
            const char* name = String(item, "name", nullptr);
            if (name == nullptr) Fail("A slot has no name");
            const char* boneName = String(item, "bone", nullptr);
            SkBoneData* bone = boneName != nullptr ? SkSkeletonData_FindBone(data, boneName) : nullptr;
            // Covers both a slot without a bone and one naming an unknown bone. ReadBones must
            // have run, or no slot would get past this point.
            if (bone == nullptr) Fail("Slot %s: bone not found: %s", name, boneName != nullptr ? boneName : "");
            SkSlotData* slot = Append(&data->slots, SkOwned<SkSlotData>(SkNew<SkSlotData>()));
            slot->index = static_cast<int32_t>(i);
            slot->name = name;
            slot->bone = bone;
            if (const char* colour = String(item, "color", nullptr)) slot->color = Colour(colour, true);
            if (const char* dark = String(item, "dark", nullptr)) {
                slot->dark = Colour(dark, false);
                // Colour reads three channels for "rrggbb", so alpha is set here.
                slot->dark.a = 1;
                slot->hasDark = true;
            }
            // Kept as a name and not checked against the skins, which are read after the slots.
            slot->attachmentName = String(item, "attachment", "");
            const char* blend = String(item, "blend", "normal");
            if (std::strcmp(blend, "normal") == 0) slot->blendMode = SkBlendMode::Normal;
            else if (std::strcmp(blend, "additive") == 0) slot->blendMode = SkBlendMode::Additive;
            else if (std::strcmp(blend, "multiply") == 0) slot->blendMode = SkBlendMode::Multiply;
            else if (std::strcmp(blend, "screen") == 0) slot->blendMode = SkBlendMode::Screen;
            else Fail("Slot %s: unknown blend mode %s", name, blend);
        }
    }

    // The key is required, though its array may be empty. The output is resized once and then
    // filled in order, each number multiplied by the scale. Callers pass 1 for values that are not
    // lengths, such as texture coordinates.
    void ReadFloats(json_object* item, const char* key, SkVector<float>* out, float scale) {
        json_object* array = Array(item, key);
        if (array == nullptr) Fail("Attachment without \"%s\"", key);
        const size_t count = json_object_array_length(array);
        out->resize(count);
        for (size_t i = 0; i < count; ++i)
            (*out)[i] = ElementNumber(array, i, key) * scale;
    }

    // Unweighted vertices: exactly vertexCount x, y pairs.
    void ReadVertices(json_object* item, SkVertexAttachment* attachment, int32_t vertexCount) {
        ReadFloats(item, "vertices", &attachment->vertices, json->scale);
        // Weighted vertices carry more numbers than two per vertex, so the count gives them away:
        // 4 vertices need exactly 8 numbers. The product is taken in size_t, and the int32_t
        // product below is reached only once that many numbers have been read.
        if (vertexCount < 0 || attachment->vertices.size() != static_cast<size_t>(vertexCount) * 2)
            Fail("Weighted or malformed vertices are not supported");
        // Counts floats, not vertices: 4 vertices give 8.
        attachment->worldVerticesLength = vertexCount * 2;
    }

    SkAtlasRegion* Region(const char* path) {
        SkAtlasRegion* region = SkAtlas_FindRegion(json->atlas, path);
        if (region == nullptr) Fail("Region not found in atlas: %s", path);
        return region;
    }

    // Builds one attachment and returns it still owned, so that a throw at any step frees it. The
    // name is the key in the skin and serves where the item gives none. For clipping attachments
    // it also records the clip and its end slot name in clips, which ReadSkins resolves later.
    OwnedAttachment ReadAttachment(json_object* item, const char* name,
                                   SkVector<std::pair<SkClippingAttachment*, SkString>>* clips) {
        const char* type = String(item, "type", "region");
        const char* attachmentName = String(item, "name", name);
        // The fallbacks chain: the path defaults to the name, and the name to the skin's key. A
        // key "head" with neither member looks up "head" in the atlas, while a name "hero/head"
        // without a path looks up "hero/head".
        const char* path = String(item, "path", attachmentName);
        const float scale = json->scale;
        if (std::strcmp(type, "region") == 0) {
            SkString error;
            SkRegionAttachment* region = SkAtlasLoader_NewRegionAttachment(json->atlas, attachmentName, path, &error);
            if (region == nullptr) Fail("%s", error.c_str());
            // Ownership is taken before the next read that can throw. The name, path, region and
            // texture coordinates were already set by the loader.
            OwnedAttachment owned(region);
            region->x = Number(item, "x", 0) * scale;
            region->y = Number(item, "y", 0) * scale;
            region->rotation = Number(item, "rotation", 0);
            region->scaleX = Number(item, "scaleX", 1);
            region->scaleY = Number(item, "scaleY", 1);
            // The default is scaled like a given size: with a scale of 0.5, a missing width
            // becomes 16.
            region->width = Number(item, "width", 32) * scale;
            region->height = Number(item, "height", 32) * scale;
            if (const char* colour = String(item, "color", nullptr)) region->color = Colour(colour, true);
            // Called after position, rotation, scale and size have been read, so that it works
            // from their final values.
            SkRegion_UpdateOffset(region);
            return owned;
        }
        if (std::strcmp(type, "mesh") == 0) {
            if (Member(item, "parent") != nullptr) Fail("Linked meshes are not supported");
            // Looked up before the mesh is made, so a missing region leaves nothing to free.
            SkAtlasRegion* atlasRegion = Region(path);
            SkMeshAttachment* mesh = SkNew<SkMeshAttachment>();
            OwnedAttachment owned(mesh);
            mesh->name = attachmentName;
            mesh->path = path;
            mesh->region = atlasRegion;
            ReadFloats(item, "uvs", &mesh->regionUVs, 1);
            if (mesh->regionUVs.size() % 2 != 0) Fail("Mesh %s: odd uv count", attachmentName);
            // The vertex count comes from the texture coordinates, two per vertex: 8 numbers mean
            // 4 vertices, and "vertices" must then hold 8 numbers as well.
            ReadVertices(item, mesh, static_cast<int32_t>(mesh->regionUVs.size() / 2));
            json_object* triangles = Array(item, "triangles");
            if (triangles == nullptr) Fail("Mesh %s has no triangles", attachmentName);
            const size_t count = json_object_array_length(triangles);
            if (count % 3 != 0) Fail("Mesh %s: triangle indices are not whole triangles", attachmentName);
            // Triangles index the vertices in 16 bits: vertices past the first 65536 cannot be named.
            const size_t indexable = std::min<size_t>(mesh->regionUVs.size() / 2, size_t{1} << 16);
            for (size_t i = 0; i < count; ++i) {
                const float index = ElementNumber(triangles, i, "triangles");
                // Refuses negative, fractional and too large indices before the cast to uint16_t,
                // which would otherwise wrap them onto other vertices. With 4 vertices, 3 passes
                // and 4 fails. Floats hold whole numbers up to 65536 exactly, so the comparison is
                // exact at the limit.
                if (!(index >= 0) || index >= static_cast<float>(indexable) || index != std::floor(index))
                    Fail("Mesh %s: triangle index out of range", attachmentName);
                mesh->triangles.push_back(static_cast<uint16_t>(index));
            }
            // The hull is the mesh's first vertices: a count beyond them is no mesh's.
            const int32_t hull = Int(item, "hull", 0);
            if (hull < 0 || static_cast<size_t>(hull) > mesh->regionUVs.size() / 2)
                Fail("Mesh %s: hull out of range", attachmentName);
            // The file counts hull vertices, while hullLength counts their coordinates: a hull of
            // 4 is stored as 8.
            mesh->hullLength = hull * 2;
            if (const char* colour = String(item, "color", nullptr)) mesh->color = Colour(colour, true);
            // Needs both mesh->region and mesh->regionUVs, so it runs after they are filled.
            SkMesh_UpdateUVs(mesh);
            return owned;
        }
        // The three types made here share the vertex list and are finished together below. A point
        // has no vertices and returns from its own branch, and an unknown type throws, so the
        // pointer is set when the chain ends.
        SkVertexAttachment* vertices = nullptr;
        if (std::strcmp(type, "boundingbox") == 0) vertices = SkNew<SkBoundingBoxAttachment>();
        else if (std::strcmp(type, "clipping") == 0) vertices = SkNew<SkClippingAttachment>();
        else if (std::strcmp(type, "path") == 0) vertices = SkNew<SkPathAttachment>();
        else if (std::strcmp(type, "point") == 0) {
            SkPointAttachment* point = SkNew<SkPointAttachment>();
            OwnedAttachment owned(point);
            point->name = attachmentName;
            point->x = Number(item, "x", 0) * scale;
            point->y = Number(item, "y", 0) * scale;
            point->rotation = Number(item, "rotation", 0);
            return owned;
        } else {
            Fail("Unknown attachment type: %s", type);
        }
        OwnedAttachment owned(vertices);
        vertices->name = attachmentName;
        // Unlike a mesh, these types state their vertex count, which must match the array. A
        // missing count means 0 and then accepts only an empty "vertices" array.
        ReadVertices(item, vertices, Int(item, "vertexCount", 0));
        if (vertices->type == SkAttachmentType::Path) {
            auto* pathAttachment = static_cast<SkPathAttachment*>(vertices);
            pathAttachment->closed = Bool(item, "closed", false);
            pathAttachment->constantSpeed = Bool(item, "constantSpeed", true);
            // Lengths are distances, so they take the same scale as the vertices.
            ReadFloats(item, "lengths", &pathAttachment->lengths, scale);
        } else if (vertices->type == SkAttachmentType::Clipping) {
            // Six floats are three x, y pairs, the least that encloses an area.
            if (vertices->vertices.size() < 6) Fail("Clipping %s needs three vertices", attachmentName);
            const char* end = String(item, "end", nullptr);
            // The clip pointer is only borrowed, as the attachment stays with its owner and then
            // its skin. The end slot is kept by name until ReadSkins has read all the skins.
            clips->push_back({static_cast<SkClippingAttachment*>(vertices), SkString(end != nullptr ? end : "")});
        }
        return owned;
    }

    // Walks slot names, then the attachments under each slot. A skin without attachments is valid
    // and stays empty.
    void ReadSkinAttachments(SkSkin* skin, json_object* attachments,
                             SkVector<std::pair<SkClippingAttachment*, SkString>>* clips) {
        if (attachments == nullptr) return;
        // Matters for the layout where the skins are an object, whose values arrive here
        // unchecked. In the array layout Object has already tested the type.
        if (!json_object_is_type(attachments, json_type_object)) Fail("Skin attachments must be an object");
        json_object_object_foreach(attachments, slotName, slotMap) {
            const SkSlotData* slot = SkSkeletonData_FindSlot(data, slotName);
            if (slot == nullptr) Fail("Skin %s: slot not found: %s", skin->name.c_str(), slotName);
            if (!json_object_is_type(slotMap, json_type_object)) Fail("Skin %s: bad slot %s", skin->name.c_str(), slotName);
            json_object_object_foreach(slotMap, attachmentName, item) {
                if (!json_object_is_type(item, json_type_object)) Fail("Bad attachment %s", attachmentName);
                OwnedAttachment attachment = ReadAttachment(item, attachmentName, clips);
                // The skin files the attachment under the slot index and the JSON key, which may
                // differ from the attachment's own name when the item has a "name" member.
                SkSkin_SetAttachment(skin, slot->index, attachmentName, attachment.get());
                // Given up only after the skin has accepted it: a throw from the call above leaves
                // the attachment with its owner, which disposes it.
                attachment.release();
            }
        }
    }

    SkSkin* NewSkin(const char* name) {
        if (SkSkeletonData_FindSkin(data, name) != nullptr) Fail("Duplicate skin: %s", name);
        SkSkin* skin = Append(&data->skins, SkOwned<SkSkin, &SkSkin_Dispose>(SkSkin_Create(name)));
        // defaultSkin is a second pointer to a skin that the list owns, not another owner.
        if (std::strcmp(name, "default") == 0) data->defaultSkin = skin;
        return skin;
    }

    // Accepts two layouts: an array of objects with a "name" and "attachments", or an object
    // mapping each skin name straight to its attachments. Both lead to NewSkin and
    // ReadSkinAttachments and share one list of clips.
    void ReadSkins(json_object* root) {
        json_object* skins = Member(root, "skins");
        if (skins == nullptr) return;
        SkVector<std::pair<SkClippingAttachment*, SkString>> clips;
        if (json_object_is_type(skins, json_type_array)) {
            const size_t count = json_object_array_length(skins);
            for (size_t i = 0; i < count; ++i) {
                json_object* item = Element(skins, i, json_type_object, "skins");
                const char* name = String(item, "name", nullptr);
                if (name == nullptr) Fail("A skin has no name");
                // These per-skin lists are allowed only when empty, by the same rule as the
                // sections at the root.
                for (const char* key : {"bones", "ik", "transform", "path"}) Refuse(item, key);
                ReadSkinAttachments(NewSkin(name), Object(item, "attachments"), &clips);
            }
        } else if (json_object_is_type(skins, json_type_object)) {
            json_object_object_foreach(skins, name, attachments) ReadSkinAttachments(NewSkin(name), attachments, &clips);
        } else {
            Fail("\"skins\" must be an array or an object");
        }
        // Runs after the last skin, when each clip already belongs to one. A clip that names no
        // end slot is skipped, and an unknown slot name fails the whole read.
        for (auto& [clip, end] : clips) {
            if (end.empty()) continue;
            clip->endSlot = SkSkeletonData_FindSlot(data, end.c_str());
            if (clip->endSlot == nullptr) Fail("Clipping end slot not found: %s", end.c_str());
        }
    }

    void ReadEvents(json_object* root) {
        json_object* events = Object(root, "events");
        if (events == nullptr) return;
        json_object_object_foreach(events, name, item) {
            if (!json_object_is_type(item, json_type_object)) Fail("Bad event %s", name);
            SkEventData* event = Append(&data->events, SkOwned<SkEventData>(SkNew<SkEventData>()));
            event->name = name;
            // The values read here are the event's defaults, which ReadAnimation uses for event
            // keys that leave them out.
            event->intValue = Int(item, "int", 0);
            event->floatValue = Number(item, "float", 0);
            event->stringValue = String(item, "string", "");
            if (Member(item, "audio") != nullptr) Fail("Event %s: audio is not supported", name);
        }
    }

    // The keys of one timeline: times ascending, values per key, linear or stepped.
    SkTimeline* Keys(SkAnimation* animation, json_object* keys, SkTimelineType type, int32_t target,
                     const char* const* names, int valueCount, const float* defaults) {
        // Also catches a null list of keys, because json-c does not count a null pointer as an
        // array.
        if (!json_object_is_type(keys, json_type_array)) Fail("Animation %s: keys must be an array", animation->name.c_str());
        SkTimeline* timeline = Append(&animation->timelines, SkOwned<SkTimeline>(SkNew<SkTimeline>()));
        timeline->type = type;
        timeline->target = target;
        const size_t count = json_object_array_length(keys);
        // Starts below zero so that the first key may be at time 0. Equal times are allowed: 0,
        // 0.5, 0.5 passes, while 0.5, 0.2 fails.
        float previous = -1;
        for (size_t i = 0; i < count; ++i) {
            json_object* key = Element(keys, i, json_type_object, "keys");
            const float time = Number(key, "time", 0);
            if (time < 0 || time < previous) Fail("Animation %s: key times must ascend", animation->name.c_str());
            previous = time;
            timeline->times.push_back(time);
            bool stepped = false;
            // A missing or null curve means linear, as does the string "linear". Anything else but
            // "stepped", such as an array of control points, fails.
            if (json_object* curve = Member(key, "curve")) {
                if (json_object_is_type(curve, json_type_string) &&
                    std::strcmp(json_object_get_string(curve), "stepped") == 0)
                    stepped = true;
                else if (!(json_object_is_type(curve, json_type_string) &&
                           std::strcmp(json_object_get_string(curve), "linear") == 0))
                    Fail("Animation %s: curves are not supported", animation->name.c_str());
            }
            // The lists run in parallel: times[i] and stepped[i] describe key i, and its values
            // start at i times the number of values per key. Each key must therefore push the same
            // amount, which is why missing members are filled from the defaults.
            timeline->stepped.push_back(stepped ? 1 : 0);
            for (int v = 0; v < valueCount; ++v)
                timeline->values.push_back(Number(key, names[v], defaults[v]));
            if (type == SkTimelineType::Attachment) {
                json_object* name = Member(key, "name");
                // A null name is accepted here, since Member reports it like a missing one. Other
                // non-string values are refused.
                if (name != nullptr && !json_object_is_type(name, json_type_null) &&
                    !json_object_is_type(name, json_type_string))
                    Fail("Animation %s: attachment key names must be strings", animation->name.c_str());
                timeline->names.push_back(SkString(name != nullptr && json_object_is_type(name, json_type_string)
                                                       ? json_object_get_string(name) : ""));
            } else if (type == SkTimelineType::Color) {
                // Colour keys take no named values, as callers pass a valueCount of 0. Each adds
                // four floats instead, and a key without a colour is opaque white.
                const char* colour = String(key, "color", "ffffffff");
                const SkColor c = Colour(colour, true);
                timeline->values.insert(timeline->values.end(), {c.r, c.g, c.b, c.a});
            }
        }
        // Times ascend, so the last one is the timeline's greatest. The duration grows to the
        // latest key over all timelines: ends at 1.2 and 0.8 leave 1.2.
        if (!timeline->times.empty() && timeline->times.back() > animation->duration)
            animation->duration = timeline->times.back();
        return timeline;
    }

    void ReadAnimation(const char* name, json_object* item) {
        if (!json_object_is_type(item, json_type_object)) Fail("Bad animation %s", name);
        SkAnimation* animation =
            Append(&data->animations, SkOwned<SkAnimation, &SkAnimation_Dispose>(SkAnimation_Create(name)));
        // Stricter than Refuse: even an empty section under one of these keys fails the animation,
        // and only a null one passes.
        for (const char* key : {"ik", "transform", "path", "deform", "drawOrder", "draworder", "twoColor"})
            if (Member(item, key) != nullptr) Fail("Animation %s: \"%s\" keys are not supported", name, key);
        static const char* const kXY[] = {"x", "y"};
        static const char* const kAngle[] = {"angle"};
        // A missing member of a scale key means 1, which leaves the bone's size alone. For
        // rotation and translation the neutral value is 0. Keys reads as many entries as its
        // valueCount, so rotation uses just the first zero.
        static const float kZero[] = {0, 0}, kOne[] = {1, 1};
        if (json_object* bones = Object(item, "bones")) {
            json_object_object_foreach(bones, boneName, timelines) {
                const SkBoneData* bone = SkSkeletonData_FindBone(data, boneName);
                if (bone == nullptr) Fail("Animation bone not found: %s", boneName);
                if (!json_object_is_type(timelines, json_type_object)) Fail("Bad bone keys: %s", boneName);
                json_object_object_foreach(timelines, kind, keys) {
                    if (std::strcmp(kind, "rotate") == 0)
                        Keys(animation, keys, SkTimelineType::Rotate, bone->index, kAngle, 1, kZero);
                    else if (std::strcmp(kind, "translate") == 0)
                        Keys(animation, keys, SkTimelineType::Translate, bone->index, kXY, 2, kZero);
                    else if (std::strcmp(kind, "scale") == 0)
                        Keys(animation, keys, SkTimelineType::Scale, bone->index, kXY, 2, kOne);
                    else
                        Fail("Bone keys \"%s\" are not supported", kind);
                }
                // Keys stores translations as read, and they are brought to the skeleton's scale
                // here, once per bone. Matching both type and target leaves rotations, scales and
                // other bones' timelines untouched, so nothing is scaled twice. With a scale of
                // 0.5, an x of 40 becomes 20.
                if (json->scale != 1)
                    for (SkTimeline* timeline : animation->timelines)
                        if (timeline->type == SkTimelineType::Translate && timeline->target == bone->index)
                            for (float& value : timeline->values) value *= json->scale;
            }
        }
        if (json_object* slots = Object(item, "slots")) {
            json_object_object_foreach(slots, slotName, timelines) {
                const SkSlotData* slot = SkSkeletonData_FindSlot(data, slotName);
                if (slot == nullptr) Fail("Animation slot not found: %s", slotName);
                if (!json_object_is_type(timelines, json_type_object)) Fail("Bad slot keys: %s", slotName);
                json_object_object_foreach(timelines, kind, keys) {
                    if (std::strcmp(kind, "attachment") == 0)
                        Keys(animation, keys, SkTimelineType::Attachment, slot->index, nullptr, 0, nullptr);
                    else if (std::strcmp(kind, "color") == 0)
                        Keys(animation, keys, SkTimelineType::Color, slot->index, nullptr, 0, nullptr);
                    else
                        Fail("Slot keys \"%s\" are not supported", kind);
                }
            }
        }
        if (json_object* events = Array(item, "events")) {
            // The event timeline spans the whole animation, so its target is a plain 0. Keys
            // checks each element and stores its time, and the loop below adds the event data.
            SkTimeline* timeline = Keys(animation, events, SkTimelineType::Event, 0, nullptr, 0, nullptr);
            const size_t count = json_object_array_length(events);
            for (size_t i = 0; i < count; ++i) {
                // Needs no type check, because Keys has already refused elements that are not
                // objects. It also pushed one time per element, so times[i] belongs to this key.
                json_object* key = json_object_array_get_idx(events, i);
                const char* eventName = String(key, "name", "");
                const SkEventData* eventData = SkSkeletonData_FindEvent(data, eventName);
                if (eventData == nullptr) Fail("Event not found: %s", eventName);
                SkEvent* event = Append(&timeline->events, SkOwned<SkEvent>(SkNew<SkEvent>()));
                event->data = eventData;
                event->time = timeline->times[i];
                // Values missing from the key come from the event's definition, so ReadEvents must
                // have run before the animations are read.
                event->intValue = Int(key, "int", eventData->intValue);
                event->floatValue = Number(key, "float", eventData->floatValue);
                const char* text = String(key, "string", nullptr);
                // Records whether the key has a string of its own, since stringValue alone cannot
                // tell it from the event's default.
                event->hasString = text != nullptr;
                event->stringValue = text != nullptr ? text : eventData->stringValue.c_str();
            }
        }
    }

    void Read(json_object* root) {
        if (!json_object_is_type(root, json_type_object)) Fail("The skeleton must be a JSON object");
        // Optional: without this block the data keeps the bounds it was made with. They are stored
        // as read, without json->scale.
        if (json_object* skeleton = Object(root, "skeleton")) {
            data->x = Number(skeleton, "x", 0);
            data->y = Number(skeleton, "y", 0);
            data->width = Number(skeleton, "width", 0);
            data->height = Number(skeleton, "height", 0);
        }
        // Checked before anything is built, so a file using these constraints fails early.
        for (const char* key : {"ik", "transform", "path"}) Refuse(root, key);
        ReadBones(root);
        ReadSlots(root);
        ReadSkins(root);
        ReadEvents(root);
        if (json_object* animations = Object(root, "animations")) {
            json_object_object_foreach(animations, name, item) ReadAnimation(name, item);
        }
    }
};

} // namespace

// Keeps only the pointer, so the atlas must stay valid for every read. Attachments also store the
// region pointers found in it.
SkSkeletonJson* SkSkeletonJson_Create(SkAtlas* atlas) {
    SkSkeletonJson* json = SkNew<SkSkeletonJson>();
    json->atlas = atlas;
    return json;
}

void SkSkeletonJson_Dispose(SkSkeletonJson* json) {
    SkDelete(json);
}

// Returns data that the caller owns and must dispose, or nullptr with the reason in json->error.
// The text need not end in a zero byte, as its length is passed to the parser.
SkSkeletonData* SkSkeletonJson_ReadData(SkSkeletonJson* json, const char* text, size_t length) {
    // Cleared first so that a successful read does not show the message of an earlier failure.
    json->error.clear();
    if (text == nullptr) {
        json->error = "No skeleton text";
        return nullptr;
    }
    // json-c takes the length as an int, and a larger value would turn negative in the cast below.
    if (length > 0x7fffffff) {
        json->error = "The skeleton text is too long";
        return nullptr;
    }
    // The parser, the tree and the data are freed however the read ends (a script error that the
    // engine's refused-memory answer raises passes through here).
    const std::unique_ptr<json_tokener, void (*)(json_tokener*)> tokener(json_tokener_new(), json_tokener_free);
    if (tokener == nullptr) {
        json->error = "Out of memory";
        return nullptr;
    }
    const std::unique_ptr<json_object, int (*)(json_object*)> root(
        json_tokener_parse_ex(tokener.get(), text, static_cast<int>(length)), json_object_put);
    const json_tokener_error status = json_tokener_get_error(tokener.get());
    if (root == nullptr || status != json_tokener_success) {
        json->error = "Invalid JSON: ";
        // json-c reports "continue" when the text stops inside a value, as with a missing closing
        // brace. For one complete text that is an error, so it gets its own wording.
        json->error += status == json_tokener_continue ? "unexpected end of text" : json_tokener_error_desc(status);
        return nullptr;
    }
    SkOwned<SkSkeletonData, &SkSkeletonData_Dispose> data(SkNew<SkSkeletonData>());
    Reader reader{json, data.get()};
    try {
        reader.Read(root.get());
    } catch (const ReadError&) {
        // Fail has already stored the message. Returning lets the owners above free the data, the
        // tree and the parser.
        return nullptr;
    } catch (const std::bad_alloc&) {
        json->error = "Out of memory";
        return nullptr;
    }
    return data.release();
}

SkSkeletonData* SkSkeletonJson_ReadSkeletonData(SkSkeletonJson* json, const char* text) {
    // The null test is for strlen, which must not be given a null pointer. ReadData itself reports
    // the missing text.
    return SkSkeletonJson_ReadData(json, text, text != nullptr ? std::strlen(text) : 0);
}

// Gives an attachment bound to its region, with texture coordinates but no placement or size. The
// caller owns it, fills those in and then calls SkRegion_UpdateOffset, as ReadAttachment does. If
// the path is not in the atlas it returns nullptr and writes the reason to error, which may be
// null.
SkRegionAttachment* SkAtlasLoader_NewRegionAttachment(const SkAtlas* atlas, const char* name, const char* path,
                                                      SkString* error) {
    SkAtlasRegion* region = SkAtlas_FindRegion(atlas, path);
    if (region == nullptr) {
        if (error != nullptr) *error = SkString("Region not found in atlas: ") + path;
        return nullptr;
    }
    SkOwned<SkRegionAttachment> attachment(SkNew<SkRegionAttachment>());
    attachment->name = name;
    attachment->path = path;
    attachment->region = region;
    // Works from the region, so it must follow the assignment above.
    SkRegion_UpdateUVs(attachment.get());
    return attachment.release();
}
