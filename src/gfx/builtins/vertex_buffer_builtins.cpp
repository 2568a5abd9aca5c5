/*
 * Lets scripts fill, finish, freeze and draw vertex buffers. vertex_begin ties a buffer to a
 * format and clears its progress, the writers append values at the write offset, and vertex_end
 * turns the building format into the content format that vertex_submit asks for. One table of
 * writers yields two functions per row, and a mode switch swaps them under the same script names.
 * Validating writers track the current vertex in writtenMask and fast ones in elementIndex, and
 * vertex_begin resets both.
 */
#include "gfx/builtins/vertex_buffer_builtins.h"

#include "base/console/console.h"
#include "gfx/shader_link.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_handles.h"
#include "gfx/texture/texture_load_manager.h"
#include "gfx/vertex/vertex_batch.h"
#include "gfx/vertex/vertex_buffer.h"
#include "gfx/vertex/vertex_format.h"
#include "runtime/conversions/arg_access.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/code_error.h"
#include "runtime/values/rvalue.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <utility>

namespace {

constexpr int kAnyUsage = -1;
// These usage and type numbers have to agree with the ones the vertex_format_add built-ins pass to
// VertexFormat_AddElement. A 3D position, for example, is declared there as type 3, usage 1, and
// vertex_position_3d looks for exactly that pair.
constexpr int kUsagePosition = 1, kUsageColour = 2, kUsageNormal = 3, kUsageTexcoord = 4;
constexpr int kFloat1 = 1, kFloat2 = 2, kFloat3 = 3, kFloat4 = 4, kColour = 5, kUbyte4 = 6;

// One element's value as the writer stores it, in 4-byte words (size bytes).
struct Element {
    // Four words hold the largest values written, those of vertex_float4. Words past size / 4
    // carry no data.
    uint32_t words[4];
    uint32_t size;
};

// Converts count arguments starting at first, in order. The count must not exceed 4, the length of
// words. vertex_float3 passes first 1 and count 3, which gives a size of 12.
Element Floats(const RValue* args, int first, int count) {
    Element e{{}, static_cast<uint32_t>(count * 4)};
    for (int i = 0; i < count; ++i) {
        const float value = Arg_GetFloat(args, first + i);
        // Copies the bit pattern of the float; a plain assignment would convert 1.5 to the integer
        // 1.
        std::memcpy(&e.words[i], &value, 4);
    }
    return e;
}

Element Word(uint32_t value) {
    return Element{{value}, 4};
}

// Joins a 24-bit colour in argument 1 with an alpha from 0 to 1 in argument 2. Alpha 0.5 scales to
// 127.5 and truncates to 127, so colour 0x0000FF becomes 0x7F0000FF.
Element ColourWord(const RValue* args) {
    const double scaled = Arg_GetReal(args, 2) * 255.0;
    // The negated comparison also sends NaN to 0, since casting NaN to an integer is undefined.
    // Anything above 255 is held at 255 so that the shift keeps the whole alpha.
    const uint32_t alpha = !(scaled >= 0) ? 0 : scaled > 255 ? 255 : static_cast<uint32_t>(scaled);
    return Word((Arg_GetUint32(args, 1) & 0xFFFFFF) | alpha << 24);
}

// Packs arguments 1 to 4 with the first in the lowest byte: 1, 2, 3, 4 become 0x04030201. Only the
// low 8 bits of each count, so 256 is stored as 0.
Element Bytes4(const RValue* args) {
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i)
        word |= (Arg_GetUint32(args, 1 + i) & 0xFF) << (8 * i);
    return Word(word);
}

// Copies the element's words to at one at a time: the words were just stored apart, and a wider load
// over two of them would wait for both stores.
void Put(uint8_t* at, const Element& value) {
    for (uint32_t i = 0; i < value.size / 4; ++i) {
        uint32_t word = value.words[i];
        // The empty asm claims to change word, so the compiler can't merge neighbouring copies
        // into one wider load.
        asm("" : "+r"(word));
        std::memcpy(at + 4 * i, &word, 4);
    }
}

// The writers: name, registered argument count, the element usage and type they fill, and their value.
struct Writer {
    const char* name;
    // Counts the buffer in argument 0 too, so a writer of two values has 3 here and its value
    // function reads from argument 1.
    int argumentCount;
    int usage; // kAnyUsage: the next unwritten element of the type, without order warnings
    int type;
    Element (*value)(const RValue* args);
};

// The position of a row is also its index in kValidating and kFast, and the template argument of
// its two functions.
constexpr Writer kWriters[] = {
    {"vertex_position", 3, kUsagePosition, kFloat2, [](const RValue* a) { return Floats(a, 1, 2); }},
    {"vertex_position_3d", 4, kUsagePosition, kFloat3, [](const RValue* a) { return Floats(a, 1, 3); }},
    {"vertex_colour", 3, kUsageColour, kColour, ColourWord},
    {"vertex_color", 3, kUsageColour, kColour, ColourWord},
    {"vertex_argb", 2, kUsageColour, kColour, [](const RValue* a) { return Word(Arg_GetUint32(a, 1)); }},
    {"vertex_texcoord", 3, kUsageTexcoord, kFloat2, [](const RValue* a) { return Floats(a, 1, 2); }},
    {"vertex_normal", 4, kUsageNormal, kFloat3, [](const RValue* a) { return Floats(a, 1, 3); }},
    {"vertex_float1", 2, kAnyUsage, kFloat1, [](const RValue* a) { return Floats(a, 1, 1); }},
    {"vertex_float2", 3, kAnyUsage, kFloat2, [](const RValue* a) { return Floats(a, 1, 2); }},
    {"vertex_float3", 4, kAnyUsage, kFloat3, [](const RValue* a) { return Floats(a, 1, 3); }},
    {"vertex_float4", 5, kAnyUsage, kFloat4, [](const RValue* a) { return Floats(a, 1, 4); }},
    {"vertex_ubyte4", 5, kAnyUsage, kUbyte4, Bytes4},
};

// Whether need bytes fit after the write offset, as VertexBuffer_Reserve asks before it grows the data.
bool HasRoom(const ScriptVertexBuffer* buffer, uint32_t need) {
    // The sum is made in 64 bits so that it can't wrap. With offset 32760, capacity 32768 and a
    // need of 12, it is 32772 and the answer is false.
    return uint64_t(buffer->writeOffset) + need <= buffer->capacity;
}

// A built-in is a bare function pointer with no room for a table row, so the row is a template
// argument. The function picks the first unwritten element that matches the row, stores the value
// at that element's offset within the current vertex, and moves on once all elements are marked.
template <size_t W>
void WriteValidated(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    const Writer& writer = kWriters[W];
    RValue_SetReal(result, 0);
    if (argc != writer.argumentCount) {
        Code_RaiseErrorText("VERTEX BUILDER: Illegal argument count");
        return;
    }
    // The values first: converting one runs script code, which may delete the buffer or its format.
    const Element value = writer.value(args);
    ScriptVertexBuffer* buffer = VertexBuffer_Get(Arg_GetInt32(args, 0));
    if (buffer == nullptr || buffer->frozen) {
        Code_RaiseErrorText("VERTEX BUILDER: Illegal vertex buffer specified.");
        return;
    }
    // -1 means that no vertex_begin is open; vertex_end puts it back.
    if (buffer->buildingFormat == -1) {
        Code_RaiseErrorText("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
        return;
    }
    // The buffer keeps only the format's id, so the format is found again for each value and may
    // have been deleted since vertex_begin.
    const VertexFormat* format = VertexFormat_Find(static_cast<uint32_t>(buffer->buildingFormat));
    if (format == nullptr) {
        Code_RaiseErrorText("VERTEX BUILDER: vertex format invalid\n\n");
        return;
    }
    // An empty mask means the current vertex has no element yet. Room is asked for the full stride
    // at that point: a 4-byte colour that opens a 24-byte vertex reserves 24 bytes.
    if (buffer->writtenMask == 0 && !HasRoom(buffer, static_cast<uint32_t>(format->stride))) {
        VertexBuffer_Reserve(buffer, static_cast<uint32_t>(format->stride));
        // No memory for the vertex (reported by the memory manager): nothing is written or counted.
        if (!HasRoom(buffer, static_cast<uint32_t>(format->stride))) return;
    }
    // Elements of the same kind fill in declaration order: with two texture coordinates in the
    // format, the first vertex_texcoord call takes the first and the next call the second. The
    // written flag records that a match existed but was taken, which selects the error text below.
    const VertexFormatElement* chosen = nullptr;
    bool written = false;
    for (int i = 0; i < format->elementCount && chosen == nullptr; ++i) {
        const VertexFormatElement& element = format->elements[i];
        // The generic writers match by type alone, so vertex_float2 can fill a 2D position as well
        // as a texture coordinate.
        if ((writer.usage != kAnyUsage && element.usage != writer.usage) || element.type != writer.type)
            continue;
        if ((buffer->writtenMask & element.bit) != 0)
            written = true;
        else
            chosen = &element;
    }
    if (chosen == nullptr) {
        Code_RaiseErrorText(
            written ? "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"
                    : "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
        return;
    }
    buffer->writtenMask |= chosen->bit;
    // One warning is printed for each earlier element still unmarked, so filling the third of
    // three elements first prints two. The value is stored all the same.
    if (writer.usage != kAnyUsage)
        for (const VertexFormatElement* e = format->elements; e < chosen; ++e)
            if ((buffer->writtenMask & e->bit) == 0)
                ReleaseConsole().Output(
                    "warning - %s - vertex buffer is being filled out of order, should be filled "
                    "in same order as format declaration\n",
                    writer.name);
    // The element lies inside the vertex, whose stride was reserved at its first element.
    if (uint64_t(buffer->writeOffset) + chosen->offset + value.size <= buffer->capacity)
        Put(buffer->data + buffer->writeOffset + chosen->offset, value);
    // The vertex is complete when every element bit is set. With two elements of bits 1 and 2 the
    // mask runs 0, 1, 3 and returns to 0, while the write offset moves one stride. Until then the
    // offset stays at the start of the vertex.
    if (buffer->writtenMask == format->elementBits) {
        buffer->writtenMask = 0;
        ++buffer->vertexCount;
        buffer->writeOffset += static_cast<uint32_t>(format->stride);
    }
}

// Values are packed one after another in call order, without looking at element offsets or
// writtenMask. A call that can't be carried out is dropped without an error and still answers 0.
template <size_t W> void WriteFast(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    const Writer& writer = kWriters[W];
    RValue_SetReal(result, 0);
    // Nothing is checked but what keeps the bytes inside the data: a buffer that is being written, and
    // arguments that were passed.
    if (argc < writer.argumentCount) return;
    // The values first: converting one runs script code, which may delete the buffer.
    const Element value = writer.value(args);
    ScriptVertexBuffer* buffer = VertexBuffer_Get(Arg_GetInt32(args, 0));
    if (buffer == nullptr || buffer->data == nullptr || buffer->buildingFormat == -1) return;
    const VertexFormat* format = VertexFormat_Find(static_cast<uint32_t>(buffer->buildingFormat));
    // With the format gone the stride counts as 0, and only the value's own size is reserved.
    const uint32_t stride = format != nullptr ? static_cast<uint32_t>(format->stride) : 0;
    // Room is sought for a whole stride on every call, though the value alone is enough to go on.
    // With stride 24, a 4-byte value and 8 bytes left, growth is tried, and if it fails the value
    // still goes in.
    if (!HasRoom(buffer, std::max(stride, value.size))) {
        VertexBuffer_Reserve(buffer, std::max(stride, value.size));
        if (!HasRoom(buffer, value.size)) return;
    }
    Put(buffer->data + buffer->writeOffset, value);
    buffer->writeOffset += value.size;
    // elementCount was copied from the format by vertex_begin. For three elements the index goes
    // 1, 2 and then back to 0, and the third write counts the vertex.
    if (++buffer->elementIndex >= buffer->elementCount) {
        buffer->elementIndex = 0;
        ++buffer->vertexCount;
    }
}

// Expands the indices 0, 1, 2 and on into an array whose entry i is the function made for row i of
// kWriters.
template <size_t... W> constexpr auto ValidatingForms(std::index_sequence<W...>) {
    return std::array<BuiltinFunctionPtr, sizeof...(W)>{WriteValidated<W>...};
}
template <size_t... W> constexpr auto FastForms(std::index_sequence<W...>) {
    return std::array<BuiltinFunctionPtr, sizeof...(W)>{WriteFast<W>...};
}
// Both arrays take their length from kWriters, so a new row gets its two functions without a
// change here.
constexpr auto kValidating = ValidatingForms(std::make_index_sequence<std::size(kWriters)>{});
constexpr auto kFast = FastForms(std::make_index_sequence<std::size(kWriters)>{});

// The buffer of argument 0 for the prologue of a built-in; null (after the error) when it names none.
ScriptVertexBuffer* BufferArgument(const RValue* args, const char* error) {
    ScriptVertexBuffer* buffer = VertexBuffer_Get(Arg_GetInt32(args, 0));
    if (buffer == nullptr) Code_RaiseErrorText(error);
    return buffer;
}

// Starts with 0x8000 (32768) bytes; the writers reserve more when a vertex doesn't fit.
void F_VertexCreateBuffer(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    RValue_SetReal(result, VertexBuffer_Create(0x8000));
}

void F_VertexCreateBufferExt(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    // The limit is applied while the number is still signed: -1 becomes 256, where a direct cast
    // would ask for 4294967295 bytes.
    RValue_SetReal(result, VertexBuffer_Create(static_cast<uint32_t>(std::max(Arg_GetInt32(args, 0), 256))));
}

void F_VertexDeleteBuffer(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    if (argc != 1) {
        Code_RaiseErrorText("vertex_delete_buffer: Illegal argument count");
        return;
    }
    const int32_t id = Arg_GetInt32(args, 0);
    if (VertexBuffer_Get(id) == nullptr) {
        Code_RaiseErrorText("vertex_delete_buffer: Invalid vertex buffer specified");
        return;
    }
    VertexBuffer_Delete(id);
}

// vertex_begin and vertex_submit read their number arguments before they find the buffer: converting one
// may run script code that deletes the buffer.
void F_VertexBegin(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, 0);
    const int32_t bufferId = Arg_GetInt32(args, 0);
    const int32_t formatId = Arg_GetInt32(args, 1);
    ScriptVertexBuffer* buffer = VertexBuffer_Get(bufferId);
    if (buffer == nullptr || buffer->frozen) {
        Code_RaiseErrorText("Illegal vertex buffer specified");
        return;
    }
    const VertexFormat* format = VertexFormat_Find(static_cast<uint32_t>(formatId));
    if (format == nullptr) {
        Code_RaiseErrorText("Illegal vertex format specified");
        return;
    }
    // Only progress is reset. The data and capacity stay, so a buffer refilled often keeps the
    // room it has grown to, and contentFormat stays, so the buffer can still be submitted.
    buffer->writtenMask = 0;
    buffer->buildingFormat = formatId;
    buffer->writeOffset = 0;
    buffer->vertexCount = 0;
    buffer->elementIndex = 0;
    buffer->elementCount = format->elementCount;
}

void F_VertexEnd(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, 0);
    ScriptVertexBuffer* buffer = VertexBuffer_Get(Arg_GetInt32(args, 0));
    if (buffer == nullptr || buffer->frozen) {
        Code_RaiseErrorText("Illegal vertex buffer specified.");
        return;
    }
    // A set bit means the last vertex is incomplete. The buffer stays open after this error, so
    // the script can write the missing elements and end again.
    if (buffer->writtenMask != 0) {
        Code_RaiseErrorText("Must finish writing vertex before end.");
        return;
    }
    // The copy has to come before the reset, or the format of the finished vertices would be lost.
    buffer->contentFormat = buffer->buildingFormat;
    buffer->buildingFormat = -1;
}

void F_VertexFreeze(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    if (argc != 1) {
        Code_RaiseErrorText("vertex_freeze: Illegal argument count");
        return;
    }
    ScriptVertexBuffer* buffer = BufferArgument(args, "vertex_freeze: Illegal vertex buffer specified.");
    if (buffer == nullptr) return;
    if (buffer->frozen) {
        Code_RaiseErrorText("vertex_freeze: Illegal vertex buffer specified.");
        return;
    }
    // vertex_end has to come first, since it records the format that a frozen buffer is drawn
    // with.
    if (buffer->buildingFormat != -1) {
        Code_RaiseErrorText("vertex_freeze: must end the vertex builder first");
        return;
    }
    RValue_SetReal(result, VertexBuffer_Freeze(buffer));
}

// The device texture a script texture value names: a texture id or a registered entry's handle, through
// the checked handles; -1 and anything that does not resolve draw untextured.
DeviceTexture* SubmitTexture(int64_t handle) {
    // Null comes from either step: a value that resolves to no id, or an id without a texture
    // record.
    const int id = Texture_ResolveHandle(handle);
    if (id < 0) return nullptr;
    CTexture* record = GR_Texture_Get(id, false, false, false, true);
    return record != nullptr ? record->texture : nullptr;
}

void F_VertexSubmit(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, -1);
    if (argc != 3) {
        Code_RaiseErrorText("vertex_submit: Illegal argument count");
        return;
    }
    const int32_t bufferId = Arg_GetInt32(args, 0);
    const int32_t type = Arg_GetInt32(args, 1);
    const int64_t textureHandle = Arg_GetInt64(args, 2);
    ScriptVertexBuffer* buffer = VertexBuffer_Get(bufferId);
    if (buffer == nullptr) {
        Code_RaiseErrorText("vertex_submit: Illegal vertex buffer specified.");
        return;
    }
    // A buffer begun again after an end is drawn as it stands: the vertices written since, in the format
    // of its last end.
    if (buffer->contentFormat == -1) {
        Code_RaiseErrorText("vertex_submit: Must finish with vertex_end() before submitting.");
        return;
    }
    // The range test relies on the order of the primitive constants. A frozen buffer stops at
    // triangle strips, so fans can be drawn only from an unfrozen one.
    if (type < PR_POINTLIST || type > (buffer->frozen ? PR_TRIANGLESTRIP : PR_TRIANGLEFAN)) {
        Code_RaiseErrorText("vertex_submit: Primitive type error.");
        return;
    }
    DeviceTexture* texture = SubmitTexture(textureHandle);
    if (buffer->frozen) {
        // Primitives already waiting in the batch must reach the device first, or they would be
        // drawn after this buffer, which bypasses the batch.
        GR_Batch_Flush();
        GR_D3D_DrawVertexBuffer(type, buffer->vertexCount, 0, buffer->contentFormat, texture, buffer->device);
        return;
    }
    // The format may have been deleted since vertex_end, as only its id was kept.
    const VertexFormat* format = VertexFormat_Find(static_cast<uint32_t>(buffer->contentFormat));
    if (format == nullptr) {
        Code_RaiseErrorText("vertex_submit: vertex format invalid");
        return;
    }
    // Without a user shader the format needs usages 1 and 2, position and colour, whose bits 2 and
    // 4 make 6. A format with a position alone gives 2 and is refused. With a user shader set,
    // this test is skipped.
    if (UserShader_Current() == UserShaderState::None && (format->usageMask & 6) != 6) {
        Code_RaiseErrorText(
            "vertex_submit: vertex format not supported by fixed function emulation (at a minimum "
            "you need position and colour)");
        return;
    }
    VertexBuffer_SubmitThroughBatch(buffer, type, texture);
}

void F_VertexGetNumber(RValue* result, QXObjectBase*, QXObjectBase*, int32_t argc, RValue* args) {
    RValue_SetReal(result, 0);
    if (argc != 1) {
        Code_RaiseErrorText("vertex_get_number: Illegal argument count");
        return;
    }
    // Counts complete vertices, so one with elements still to come is not included.
    if (const ScriptVertexBuffer* buffer =
            BufferArgument(args, "vertex_get_number: specified vertex buffer doesn't exists"))
        RValue_SetReal(result, buffer->vertexCount);
}

void F_VertexGetBufferSize(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue* args) {
    RValue_SetReal(result, -1);
    // Answers the bytes reserved, which can be more than the bytes written.
    if (const ScriptVertexBuffer* buffer = BufferArgument(args, "Vertex Buffer index is out of range"))
        RValue_SetReal(result, buffer->capacity);
}

} // namespace

void VertexBuilder_InitFunctions() {
    Function_Add("vertex_create_buffer", F_VertexCreateBuffer, 0);
    Function_Add("vertex_create_buffer_ext", F_VertexCreateBufferExt, 1);
    Function_Add("vertex_delete_buffer", F_VertexDeleteBuffer, 1);
    Function_Add("vertex_begin", F_VertexBegin, 2);
    Function_Add("vertex_end", F_VertexEnd, 1);
    // Names and argument counts come from the table, so a new writer needs no line of its own
    // here.
    for (size_t i = 0; i < std::size(kWriters); ++i)
        Function_Add(kWriters[i].name, kValidating[i], kWriters[i].argumentCount);
    Function_Add("vertex_submit", F_VertexSubmit, 3);
    Function_Add("vertex_freeze", F_VertexFreeze, 1);
    Function_Add("vertex_get_number", F_VertexGetNumber, 1);
    Function_Add("vertex_get_buffer_size", F_VertexGetBufferSize, 1);
}

// Replaces only the writers, under the names VertexBuilder_InitFunctions registered. The other
// vertex built-ins are the same in both modes.
void VertexBuilder_SetReleaseMode(bool validate) {
    for (size_t i = 0; i < std::size(kWriters); ++i)
        Function_Replace(kWriters[i].name, validate ? kValidating[i] : kFast[i]);
}
