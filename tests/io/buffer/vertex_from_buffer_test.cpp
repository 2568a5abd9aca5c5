// Vertex buffers made from buffers: the whole buffer read as vertices, a run of vertices from an offset
// (wrapping around a wrap buffer, zero past a fixed one's end), and the refusals in their order.
#include "buffer_world.h"

#include "gfx/builtins/vertex_format_builtins.h"
#include "gfx/builtins/vertex_from_buffer.h"
#include "gfx/vertex/vertex_buffer.h"
#include "gfx/vertex/vertex_format_table.h"
#include "io/buffer/buffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class VertexFromBuffer : public BufferWorld {
  protected:
    void SetUp() override {
        BufferWorld::SetUp();
        VertexFormat_InitFunctions();
        VertexFromBuffer_InitFunctions();
        CallBuiltin("vertex_format_begin");
        CallBuiltin("vertex_format_add_position"); // 8 bytes
        CallBuiltin("vertex_format_add_colour");   // 4 bytes
        format_ = CallBuiltinNumber("vertex_format_end");
    }
    void TearDown() override {
        VertexBuffer_DeleteAll();
        VertexFormat_FreeAll();
        BufferWorld::TearDown();
    }
    // A buffer of the kind holding the bytes 0, 1, 2, ...
    double Source(int32_t size, int32_t kind) {
        const double id = Call("buffer_create", {Number(size), Number(kind), Number(1)});
        IBuffer& buffer = BufferOf(id);
        for (int32_t i = 0; i < size; ++i)
            buffer.data[i] = static_cast<uint8_t>(i);
        return id;
    }
    static std::vector<uint8_t> Written(double id) {
        const ScriptVertexBuffer* v = VertexBuffer_Get(static_cast<int32_t>(id));
        return std::vector<uint8_t>(v->data, v->data + v->writeOffset);
    }
    double format_ = -1;
};

TEST_F(VertexFromBuffer, WholeBuffersAndRunsOfVertices) {
    const double whole =
        Call("vertex_create_buffer_from_buffer", {Number(Source(30, buffer_fixed)), Number(format_)});
    const ScriptVertexBuffer* record = VertexBuffer_Get(static_cast<int32_t>(whole));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->vertexCount, 2) << "30 bytes hold two 12-byte vertices";
    EXPECT_EQ(record->capacity, 256u);
    EXPECT_EQ(record->buildingFormat, -1);
    EXPECT_EQ(Written(whole).size(), 30u);

    // Two vertices from offset 20 of a 30-byte wrap buffer continue at its start.
    const double wrapped = Call("vertex_create_buffer_from_buffer_ext",
                                {Number(Source(30, buffer_wrap)), Number(format_), Number(20), Number(2)});
    std::vector<uint8_t> expected;
    for (int i = 0; i < 24; ++i)
        expected.push_back(static_cast<uint8_t>((20 + i) % 30));
    EXPECT_EQ(Written(wrapped), expected);
    EXPECT_EQ(VertexBuffer_Get(static_cast<int32_t>(wrapped))->vertexCount, 2);

    // From a fixed buffer the copy stops at its end; the rest of the vertices stays zero.
    const double cut = Call("vertex_create_buffer_from_buffer_ext",
                            {Number(Source(30, buffer_fixed)), Number(format_), Number(20), Number(2)});
    EXPECT_EQ(Written(cut).size(), 10u);
    EXPECT_EQ(VertexBuffer_Get(static_cast<int32_t>(cut))->data[12], 0);
}

TEST_F(VertexFromBuffer, RefusalsComeInTheirOrder) {
    const double source = Source(24, buffer_fixed);
    EXPECT_EQ(testvalues::ErrorOf([&] { CallBuiltin("vertex_create_buffer_from_buffer", {Number(source)}); }),
              "vertex_create_buffer_from_buffer: Illegal argument count");
    EXPECT_EQ(testvalues::ErrorOf([&] {
                  CallBuiltin("vertex_create_buffer_from_buffer", {Number(77), Number(5)});
              }),
              "vertex_create_buffer_from_buffer: specified buffer doesn't exists");
    EXPECT_EQ(testvalues::ErrorOf([&] {
                  CallBuiltin("vertex_create_buffer_from_buffer_ext",
                              {Number(source), Number(5), Number(0), Number(1)});
              }),
              "vertex_create_buffer_from_buffer_ext: specified vertex format doesn't exist");
}

} // namespace
