/*
 * Checks the built-ins that turn vertex buffers into byte buffers or copy runs of their vertices
 * into existing ones. The fixture prepares vertex buffers in four states, and the tests pass their
 * ids to the built-ins by name, then compare bytes or the text of the script error. Counting bytes
 * in g_vertices make any shifted or shortened copy visible. The last test starts from vertices
 * written by script calls and goes to a buffer, back to a vertex buffer and to a buffer once more.
 */
#include "buffer_world.h"

#include "gfx/builtins/vertex_buffer_builtins.h"
#include "gfx/builtins/vertex_format_builtins.h"
#include "gfx/builtins/vertex_from_buffer.h"
#include "gfx/vertex/vertex_buffer.h"
#include "gfx/vertex/vertex_format_table.h"
#include "io/buffer/buffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Three 24-byte vertices whose bytes count up.
uint8_t g_vertices[72];

// Vertex buffer whole_ holds the three vertices; frozen_ the same, frozen; empty_ has no vertices and no
// format; orphaned_ holds vertices of a format deleted since; kMissing names none.
class BufferVertex : public BufferWorld {
  protected:
    // The base registers the buffer built-ins first, and the vertex format functions must be
    // registered before the calls by name below. The two attributes make a 24-byte format, so 72
    // bytes are three vertices.
    void SetUp() override {
        BufferWorld::SetUp();
        VertexFormat_InitFunctions();
        for (int i = 0; i < 72; ++i)
            g_vertices[i] = static_cast<uint8_t>(i);
        CallBuiltin("vertex_format_begin");
        CallBuiltin("vertex_format_add_position_3d"); // 12 bytes
        CallBuiltin("vertex_format_add_normal");      // 12 bytes
        const int32_t format = static_cast<int32_t>(CallBuiltinNumber("vertex_format_end"));
        whole_ = VertexBuffer_CreateFromBytes(format, g_vertices, 72, 72, 3);
        frozen_ = VertexBuffer_CreateFromBytes(format, g_vertices, 72, 72, 3);
        // Frozen as the flag says; the device copy plays no part in the transfers' refusal.
        VertexBuffer_Get(frozen_)->frozen = true;
        // Has capacity but was never given a format or a vertex, which is the state the built-ins
        // refuse as empty.
        empty_ = VertexBuffer_Create(72);
        CallBuiltin("vertex_format_begin");
        CallBuiltin("vertex_format_add_position"); // 8 bytes
        const double deleted = CallBuiltinNumber("vertex_format_end");
        // Nine vertices of 8 bytes fill the same 72 bytes. The format has to exist while the
        // buffer is made and is deleted straight afterwards, so the record keeps its vertex count
        // but its format id leads nowhere.
        orphaned_ = VertexBuffer_CreateFromBytes(static_cast<int32_t>(deleted), g_vertices, 72, 72, 9);
        CallBuiltin("vertex_format_delete", {Number(deleted)});
    }
    // Takes down what this fixture added before the base frees the buffers and the function table.
    void TearDown() override {
        VertexBuffer_DeleteAll();
        VertexFormat_FreeAll();
        BufferWorld::TearDown();
    }

    int32_t whole_ = -1, frozen_ = -1, empty_ = -1, orphaned_ = -1;
    static constexpr double kMissing = 99;
};

// Covers the full size, so an exact comparison also proves that no spare bytes were allocated.
std::vector<uint8_t> BufferVertexBytes(const IBuffer& buffer) {
    return std::vector<uint8_t>(buffer.data, buffer.data + buffer.size);
}

} // namespace

TEST_F(BufferVertex, AWholeVertexBufferAndARunOfItsVerticesBecomeBuffers) {
    // The arguments are the vertex buffer, the buffer kind and the alignment. The new buffer
    // counts as fully used, yet its position is 0, ready to be read from the start.
    const double whole =
        Call("buffer_create_from_vertex_buffer", {Number(whole_), Number(buffer_fixed), Number(4)});
    ASSERT_GE(whole, 0);
    EXPECT_EQ(BufferOf(whole).size, 72);
    EXPECT_EQ(BufferOf(whole).usedSize, 72);
    EXPECT_EQ(BufferOf(whole).position, 0);
    EXPECT_EQ(BufferVertexBytes(BufferOf(whole)), std::vector<uint8_t>(g_vertices, g_vertices + 72));

    // The extended form adds a first vertex and a count. Five vertices from vertex 2 are asked
    // for, but only one is left, so the count is cut to 1 and bytes 48 to 71 are taken.
    const double tail = Call("buffer_create_from_vertex_buffer_ext",
                             {Number(whole_), Number(buffer_grow), Number(1), Number(2), Number(5)});
    EXPECT_EQ(BufferVertexBytes(BufferOf(tail)), std::vector<uint8_t>(g_vertices + 48, g_vertices + 72))
        << "only vertex 2";

    // The copy takes source, first vertex, count, destination and destination offset. Three
    // vertices are 72 bytes, but from offset 4 a fixed buffer of 10 has room for 6, so the copy
    // stops inside the first vertex.
    const double fixed = Call("buffer_create", {Number(10), Number(buffer_fixed), Number(1)});
    CallBuiltin("buffer_copy_from_vertex_buffer",
                {Number(whole_), Number(0), Number(3), Number(fixed), Number(4)});
    EXPECT_EQ(BufferVertexBytes(BufferOf(fixed)), (std::vector<uint8_t>{0, 0, 0, 0, 0, 1, 2, 3, 4, 5}))
        << "the first 6 bytes";
    // A grow buffer makes room instead. Nine vertices from vertex 1 are cut to the two that exist,
    // and the buffer ends with exactly their 48 bytes.
    const double grow = Call("buffer_create", {Number(0), Number(buffer_grow), Number(1)});
    CallBuiltin("buffer_copy_from_vertex_buffer",
                {Number(whole_), Number(1), Number(9), Number(grow), Number(0)});
    EXPECT_EQ(BufferVertexBytes(BufferOf(grow)), std::vector<uint8_t>(g_vertices + 24, g_vertices + 72));
}

TEST_F(BufferVertex, EachRefusalNamesItsBuiltIn) {
    // Several cases are wrong in more than one way, which fixes the order of the tests. With the
    // orphaned buffer, start 8 is the last of nine vertices and gets as far as the missing format,
    // while start 9 is refused for its range first. In the copies the destination 0 does not exist
    // either, but it is reported only once everything about the source is in order. Alignment is
    // refused at both ends, 0 and 1025.
    const struct {
        const char* name;
        std::vector<double> args;
        const char* message;
    } cases[] = {
        {"buffer_create_from_vertex_buffer",
         {kMissing, 0, 1},
         "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist."},
        {"buffer_create_from_vertex_buffer",
         {double(frozen_), 0, 1},
         "buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer."},
        {"buffer_create_from_vertex_buffer",
         {double(empty_), 0, 1},
         "buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer."},
        {"buffer_create_from_vertex_buffer",
         {double(whole_), 0, 0},
         "buffer_create_from_vertex_buffer: Illegal alignment size"},
        {"buffer_create_from_vertex_buffer",
         {double(whole_), 0, 1025},
         "buffer_create_from_vertex_buffer: Illegal alignment size"},
        {"buffer_create_from_vertex_buffer_ext",
         {double(frozen_), 0, 1, 0, 1},
         "buffer_create_from_vertex_buffer_ext: Can't create buffer from frozen vertex buffer."},
        {"buffer_create_from_vertex_buffer_ext",
         {double(whole_), 0, 0, 0, 1},
         "buffer_create_from_vertex_buffer_ext: Illegal alignment size"},
        {"buffer_create_from_vertex_buffer_ext",
         {double(whole_), 0, 1, 0, 0},
         "buffer_create_from_vertex_buffer_ext: Specified number of verts invalid."},
        {"buffer_create_from_vertex_buffer_ext",
         {double(whole_), 0, 1, 3, 1},
         "buffer_create_from_vertex_buffer_ext: Specified start vertex out of range."},
        {"buffer_create_from_vertex_buffer_ext",
         {double(orphaned_), 0, 1, 8, 1},
         "buffer_create_from_vertex_buffer_ext: vertex format is invalid."},
        {"buffer_create_from_vertex_buffer",
         {double(orphaned_), 0, 1},
         "buffer_create_from_vertex_buffer: Error occurred created buffer"},
        {"buffer_copy_from_vertex_buffer",
         {kMissing, 0, 1, 0, 0},
         "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index"},
        {"buffer_copy_from_vertex_buffer",
         {double(frozen_), 0, 1, 0, 0},
         "buffer_copy_from_vertex_buffer: Can't copy from frozen vertex buffer."},
        {"buffer_copy_from_vertex_buffer",
         {double(empty_), 0, 1, 0, 0},
         "buffer_copy_from_vertex_buffer: Can't copy from empty vertex buffer."},
        {"buffer_copy_from_vertex_buffer",
         {double(whole_), 0, 0, 0, 0},
         "buffer_copy_from_vertex_buffer: Specified number of verts invalid."},
        {"buffer_copy_from_vertex_buffer",
         {double(whole_), -1, 1, 0, 0},
         "buffer_copy_from_vertex_buffer: Specified start vertex out of range."},
        {"buffer_copy_from_vertex_buffer",
         {double(orphaned_), 8, 1, 0, 0},
         "buffer_copy_from_vertex_buffer: vertex format is invalid."},
        {"buffer_copy_from_vertex_buffer",
         {double(orphaned_), 9, 1, 0, 0},
         "buffer_copy_from_vertex_buffer: Specified start vertex out of range."},
        {"buffer_copy_from_vertex_buffer",
         {double(whole_), 0, 1, 0, 0},
         "buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index"},
    };
    for (const auto& c : cases) {
        // The numbers become script values only here, so that the table can stay a list of plain
        // doubles.
        std::vector<RValue> args;
        for (double arg : c.args)
            args.push_back(Number(arg));
        EXPECT_EQ(ErrorOf(c.name, args), c.message);
    }
    int32_t highest = 0, capacity = 0;
    // A refusal that came after the new buffer had been entered in the table would show up in this
    // count.
    EXPECT_EQ(Buffer_Count(&highest, &capacity), 0) << "nothing is created after a refusal";
}

// A vertex buffer that a script writes through the vertex built-ins becomes a buffer byte for byte, and a
// vertex buffer made from that buffer holds the same vertices.
TEST_F(BufferVertex, ScriptWrittenVertexBuffersRoundTripThroughBuffers) {
    // The fixture registers only the format functions; writing vertices and making vertex buffers
    // from buffers need these two families as well.
    VertexBuilder_InitFunctions();
    VertexFromBuffer_InitFunctions();
    CallBuiltin("vertex_format_begin");
    CallBuiltin("vertex_format_add_position"); // 8 bytes
    CallBuiltin("vertex_format_add_colour");   // 4 bytes
    const double format = CallBuiltinNumber("vertex_format_end");
    const double written = CallBuiltinNumber("vertex_create_buffer");
    CallBuiltin("vertex_begin", {Number(written), Number(format)});
    // Both vertices differ only in x, so swapped or repeated vertices would not match the expected
    // bytes.
    for (float x : {1.0f, 3.0f}) {
        CallBuiltin("vertex_position", {Number(written), Number(x), Number(2)});
        CallBuiltin("vertex_colour", {Number(written), Number(0x0000FF), Number(1)});
    }
    CallBuiltin("vertex_end", {Number(written)});

    const double bytes =
        Call("buffer_create_from_vertex_buffer", {Number(written), Number(buffer_fixed), Number(1)});
    ASSERT_GE(bytes, 0);
    std::vector<uint8_t> expected;
    for (float x : {1.0f, 3.0f}) {
        // The expected position is taken from the floats as they lie in memory, which is 8 bytes.
        // With 4 bytes of colour a vertex has 12, and the two make 24.
        const float position[2] = {x, 2.0f};
        const uint8_t* p = reinterpret_cast<const uint8_t*>(position);
        expected.insert(expected.end(), p, p + 8);
        expected.insert(expected.end(), {0xFF, 0x00, 0x00, 0xFF}); // red, opaque
    }
    EXPECT_EQ(BufferVertexBytes(BufferOf(bytes)), expected);

    // The vertex count is not passed: it follows from the 24 bytes and the 12-byte format, which
    // gives the 2 checked below.
    const double again = Call("vertex_create_buffer_from_buffer", {Number(bytes), Number(format)});
    ASSERT_GE(again, 0);
    EXPECT_EQ(Call("vertex_get_number", {Number(again)}), 2);
    // The second trip uses a grow buffer where the first used a fixed one, and the bytes must be
    // the same for both kinds.
    const double copy =
        Call("buffer_create_from_vertex_buffer", {Number(again), Number(buffer_grow), Number(1)});
    EXPECT_EQ(BufferVertexBytes(BufferOf(copy)), expected);
}
