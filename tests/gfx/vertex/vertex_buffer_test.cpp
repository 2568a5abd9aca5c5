// Script vertex buffers through their built-ins: validating writers with their order warnings and
// refusals, submits through the batcher (split into whole primitives when large), frozen buffers drawn
// directly, texture arguments through checked handles, and fast writers that stay inside their data.
#include "gfx/vertex/vertex_buffer.h"

#include "base/console/console.h"
#include "gfx/batch_capture.h"
#include "gfx/builtins/vertex_buffer_builtins.h"
#include "gfx/builtins/vertex_format_builtins.h"
#include "gfx/builtins/vertex_from_buffer.h"
#include "gfx/gfx_device.h"
#include "gfx/vertex/vertex_format_table.h"
#include "io/buffer/buffer_table.h"
#include "runtime/semantics/js_object.h"
#include "support/builtin_by_name.h"
#include "support/console_capture.h"
#include "support/converting_struct.h"
#include "support/heap_countdown.h"
#include "support/heap_failure.h"
#include "support/script_error.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using testvalues::ErrorOf;

// What the release console prints while f runs.
template <typename F> std::string ReleaseOutput(F&& f) {
    const bool was = ReleaseConsole().IsAvailable();
    ReleaseConsole().SetAvailable(true);
    testing::internal::CaptureStdout();
    f();
    const std::string printed = testing::internal::GetCapturedStdout();
    ReleaseConsole().SetAvailable(was);
    return printed;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class VertexBufferTest : public GfxDeviceTest {
  protected:
    void SetUp() override {
        GfxDeviceTest::SetUp();
        Function_FreeTable();
        VertexFormat_InitFunctions();
        VertexBuilder_InitFunctions();
        VertexFromBuffer_InitFunctions();
    }
    void TearDown() override {
        GR_Batch_Flush();
        VertexBuffer_DeleteAll();
        VertexFormat_FreeAll();
        Buffer_FreeAll();
        Function_FreeTable();
        GfxDeviceTest::TearDown();
    }

    // Position (3d when asked), colour and texture coordinate, in that order.
    static double Format(bool threeD) {
        CallBuiltin("vertex_format_begin");
        CallBuiltin(threeD ? "vertex_format_add_position_3d" : "vertex_format_add_position");
        CallBuiltin("vertex_format_add_colour");
        CallBuiltin("vertex_format_add_texcoord");
        return CallBuiltinNumber("vertex_format_end");
    }
    static void Vertex(double buffer, float x, float y) {
        CallBuiltin("vertex_position_3d", Reals({buffer, x, y, 0}));
        CallBuiltin("vertex_colour", Reals({buffer, 0xFF, 1}));
        CallBuiltin("vertex_texcoord", Reals({buffer, 0, 0}));
    }
};

// A struct whose valueOf deletes the vertex buffer s_doomedBuffer and answers s_formatAnswer.
double s_doomedBuffer = -1;
double s_formatAnswer = 0;
void DeletingValueOf(RValue* result, QXObjectBase*, QXObjectBase*, int32_t, RValue*) {
    VertexBuffer_Delete(static_cast<int32_t>(s_doomedBuffer));
    RValue_ReplaceWithReal(result, s_formatAnswer);
}

// A number argument converted after the buffer was found would leave vertex_begin and vertex_submit writing
// to a buffer that the argument's valueOf has deleted: the arguments are converted first.
TEST_F(VertexBufferTest, AnArgumentWhoseValueOfDeletesTheBufferIsReadFirst) {
    const double format = Format(true);
    for (const char* name : {"vertex_begin", "vertex_submit"}) {
        SCOPED_TRACE(name);
        s_doomedBuffer = CallBuiltinNumber("vertex_create_buffer");
        s_formatAnswer = format;
        const bool submit = std::strcmp(name, "vertex_submit") == 0;
        if (submit) {
            CallBuiltin("vertex_begin", Reals({s_doomedBuffer, format}));
            Vertex(s_doomedBuffer, 0, 0);
            CallBuiltin("vertex_end", Reals({s_doomedBuffer}));
            s_formatAnswer = 4; // a triangle list
        }
        RValue deleting{};
        JS_NewObject(&deleting);
        deleting.obj->AddObject("valueOf", Script_NewFunctionObject(DeletingValueOf, 0, false), 6);
        std::vector<RValue> args = Reals({s_doomedBuffer, 0});
        args[1] = deleting;
        if (submit) args.push_back(testvalues::Real(-1));
        EXPECT_EQ(ErrorOf([&] { CallBuiltin(name, args); }),
                  submit ? "vertex_submit: Illegal vertex buffer specified." : "Illegal vertex buffer specified");
        EXPECT_EQ(VertexBuffer_Get(static_cast<int32_t>(s_doomedBuffer)), nullptr);
    }
}

TEST_F(VertexBufferTest, OutOfOrderWritesWarnPerEarlierElementAndComplete) {
    const double format = Format(false);
    const double buffer = CallBuiltinNumber("vertex_create_buffer");
    CallBuiltin("vertex_begin", Reals({buffer, format}));
    const std::string warnings = ReleaseOutput([&] {
        CallBuiltin("vertex_texcoord", Reals({buffer, 0.25, 0.75}));  // position and colour not written yet
        CallBuiltin("vertex_colour", Reals({buffer, 0x123456, 0.5})); // position not written yet
        CallBuiltin("vertex_position", Reals({buffer, 3, 4}));
    });
    EXPECT_EQ(Count(warnings, "vertex buffer is being filled out of order"), 3u) << warnings;
    EXPECT_EQ(Count(warnings, "warning - vertex_texcoord -"), 2u);
    EXPECT_EQ(CallBuiltinNumber("vertex_get_number", Reals({buffer})), 1);
    const ScriptVertexBuffer* record = VertexBuffer_Get(static_cast<int32_t>(buffer));
    float xy[2], uv[2];
    uint32_t colour = 0;
    std::memcpy(xy, record->data, 8);
    std::memcpy(&colour, record->data + 8, 4);
    std::memcpy(uv, record->data + 12, 8);
    EXPECT_EQ(xy[0], 3);
    EXPECT_EQ(xy[1], 4);
    EXPECT_EQ(colour, 0x7F123456u); // alpha 0.5 x 255 truncated
    EXPECT_EQ(uv[1], 0.75f);
    EXPECT_EQ(record->writeOffset, 20u);
}

// Every element kind lands as its bytes at its offset in the vertex, through the validating writers
// and the fast ones alike.
TEST_F(VertexBufferTest, WritersStoreEachElementsBytes) {
    CallBuiltin("vertex_format_begin");
    CallBuiltin("vertex_format_add_position");
    CallBuiltin("vertex_format_add_colour");
    CallBuiltin("vertex_format_add_custom", Reals({6, 7}));
    CallBuiltin("vertex_format_add_custom", Reals({4, 8}));
    const double format = CallBuiltinNumber("vertex_format_end");
    uint8_t expected[32];
    const float position[2] = {1.5f, -2.0f}, floats[4] = {1, 2, 3, 0.25f};
    const uint32_t argb = 0x11223344;
    const uint8_t bytes[4] = {1, 2, 3, 0xFF};
    std::memcpy(expected, position, 8);
    std::memcpy(expected + 8, &argb, 4);
    std::memcpy(expected + 12, bytes, 4);
    std::memcpy(expected + 16, floats, 16);
    for (const bool validating : {true, false}) {
        SCOPED_TRACE(validating ? "validating" : "fast");
        VertexBuilder_SetReleaseMode(validating);
        const double buffer = CallBuiltinNumber("vertex_create_buffer");
        CallBuiltin("vertex_begin", Reals({buffer, format}));
        CallBuiltin("vertex_position", Reals({buffer, 1.5, -2}));
        CallBuiltin("vertex_argb", Reals({buffer, double(argb)}));
        CallBuiltin("vertex_ubyte4", Reals({buffer, 1, 2, 3, 0x1FF}));
        CallBuiltin("vertex_float4", Reals({buffer, 1, 2, 3, 0.25}));
        const ScriptVertexBuffer* record = VertexBuffer_Get(static_cast<int32_t>(buffer));
        ASSERT_EQ(record->writeOffset, 32u);
        EXPECT_EQ(std::memcmp(record->data, expected, 32), 0);
    }
    VertexBuilder_SetReleaseMode(true);
}

// A value whose conversion deletes the buffer being written: both forms of the writers read their values
// before they look the buffer up, so the validating one reports the buffer gone and the fast one writes
// nothing.
TEST_F(VertexBufferTest, AValueWhoseConversionDeletesTheBufferLeavesNothingToWrite) {
    const double format = Format(false);
    for (bool validate : {true, false}) {
        SCOPED_TRACE(validate ? "validating" : "fast");
        VertexBuilder_SetReleaseMode(validate);
        const double buffer = CallBuiltinNumber("vertex_create_buffer");
        CallBuiltin("vertex_begin", Reals({buffer, format}));
        const RValue deleting =
            testvalues::ConvertingStruct([buffer] { VertexBuffer_Delete(int32_t(buffer)); });
        const std::string error = ErrorOf([&] {
            CallBuiltin("vertex_position", {Reals({buffer})[0], deleting, deleting});
        });
        EXPECT_EQ(error, validate ? "VERTEX BUILDER: Illegal vertex buffer specified." : "");
        EXPECT_EQ(VertexBuffer_Get(int32_t(buffer)), nullptr);
        testvalues::ConvertingStructCode() = nullptr;
    }
    VertexBuilder_SetReleaseMode(true);
}

// An argument whose conversion destroys the data buffer: both forms of the copy read every argument
// before they look the buffer up, and report it gone.
TEST_F(VertexBufferTest, ACopyOfABufferThatAConversionDestroysReportsItGone) {
    const double format = Format(false);
    for (const char* name : {"vertex_create_buffer_from_buffer", "vertex_create_buffer_from_buffer_ext"}) {
        const double data = Buffer_Create(256, 0, 1);
        const RValue destroying = testvalues::ConvertingStruct([data] { Buffer_DestroyIndex(int32_t(data)); });
        // The plain form converts the format last, the other its vertex count.
        const std::vector<RValue> args =
            std::strcmp(name, "vertex_create_buffer_from_buffer") == 0
                ? std::vector<RValue>{Reals({data})[0], destroying}
                : std::vector<RValue>{Reals({data})[0], Reals({format})[0], Reals({0})[0], destroying};
        EXPECT_EQ(ErrorOf([&] { CallBuiltin(name, args); }),
                  std::string(name) + ": specified buffer doesn't exists");
        testvalues::ConvertingStructCode() = nullptr;
    }
}

TEST_F(VertexBufferTest, WritersRefuseMisuse) {
    const double format = Format(false);
    const double buffer = CallBuiltinNumber("vertex_create_buffer");
    EXPECT_EQ(ErrorOf([&] {
                  CallBuiltin("vertex_position", Reals({buffer, 1, 2}));
              }),
              "VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
    CallBuiltin("vertex_begin", Reals({buffer, format}));
    CallBuiltin("vertex_position", Reals({buffer, 1, 2}));
    EXPECT_EQ(ErrorOf([&] {
                  CallBuiltin("vertex_position", Reals({buffer, 1, 2}));
              }),
              "VERTEX BUILDER: element already written, must write the whole vertex first\n\n");
    EXPECT_EQ(ErrorOf([&] {
                  CallBuiltin("vertex_normal", Reals({buffer, 0, 0, 1}));
              }),
              "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
    EXPECT_EQ(ErrorOf([&] {
                  CallBuiltin("vertex_position", Reals({buffer, 1}));
              }),
              "VERTEX BUILDER: Illegal argument count");
    EXPECT_EQ(ErrorOf([&] {
                  CallBuiltin("vertex_position", Reals({99, 1, 2}));
              }),
              "VERTEX BUILDER: Illegal vertex buffer specified.");
    EXPECT_EQ(ErrorOf([&] { CallBuiltin("vertex_end", Reals({buffer})); }),
              "Must finish writing vertex before end.");
    EXPECT_EQ(ErrorOf([&] {
                  CallBuiltin("vertex_submit", Reals({buffer, 4, -1}));
              }),
              "vertex_submit: Must finish with vertex_end() before submitting.");
    EXPECT_EQ(CallBuiltinNumber("vertex_get_buffer_size",
                                Reals({CallBuiltinNumber("vertex_create_buffer_ext", Reals({10}))})),
              256);
}

TEST_F(VertexBufferTest, LargeBuffersAreDrawnInBatchesOfWholePrimitives) {
    const double format = Format(true);
    const double buffer = CallBuiltinNumber("vertex_create_buffer");
    CallBuiltin("vertex_begin", Reals({buffer, format}));
    for (int i = 0; i < 20000; ++i)
        Vertex(buffer, static_cast<float>(i), 0);
    CallBuiltin("vertex_end", Reals({buffer}));
    {
        BatchCapture capture;
        EXPECT_EQ(CallBuiltinNumber("vertex_submit", Reals({buffer, 4, -1})), -1);
        const auto batches = capture.Take();
        ASSERT_EQ(batches.size(), 2u);
        EXPECT_EQ(batches[0].count, 16383);
        EXPECT_EQ(batches[1].count, 3617);
        float x = 0;
        std::memcpy(&x, batches[1].bytes.data(), 4);
        EXPECT_EQ(x, 16383); // the second batch continues where the first stopped
    }
    // A strip cannot be cut into batches: it is reported and not drawn.
    BatchCapture capture;
    const std::string printed = DebugConsoleOutput([&] {
        CallBuiltinNumber("vertex_submit", Reals({buffer, 3, -1}));
    });
    EXPECT_NE(printed.find("vertex_submit()::size exceeds maximum allowable size"), std::string::npos);
    EXPECT_TRUE(capture.Take().empty());
}

TEST_F(VertexBufferTest, FrozenBuffersDrawDirectlyAndRefuseFans) {
    const double format = Format(true);
    const double buffer = CallBuiltinNumber("vertex_create_buffer");
    CallBuiltin("vertex_begin", Reals({buffer, format}));
    for (int i = 0; i < 3; ++i)
        Vertex(buffer, static_cast<float>(i * 10), static_cast<float>(i % 2 * 10));
    CallBuiltin("vertex_end", Reals({buffer}));
    EXPECT_EQ(CallBuiltinNumber("vertex_freeze", Reals({buffer})), 0);
    EXPECT_EQ(VertexBuffer_Get(static_cast<int32_t>(buffer))->data, nullptr);
    EXPECT_EQ(ErrorOf([&] {
                  CallBuiltin("vertex_submit", Reals({buffer, 6, -1}));
              }),
              "vertex_submit: Primitive type error.");
    EXPECT_EQ(ErrorOf([&] {
                  CallBuiltin("vertex_begin", Reals({buffer, format}));
              }),
              "Illegal vertex buffer specified");
    const int before = GR_Batch_DrawCounter();
    EXPECT_EQ(CallBuiltinNumber("vertex_submit", Reals({buffer, 4, -1})), -1);
    EXPECT_EQ(GR_Batch_DrawCounter(), before + 1);
    EXPECT_EQ(ErrorOf([&] { CallBuiltin("vertex_freeze", Reals({buffer})); }),
              "vertex_freeze: Illegal vertex buffer specified.");

    // No device buffer can be made for no vertices: -1, reported as a failed device call, and the buffer
    // stays as it was.
    const double empty = CallBuiltinNumber("vertex_create_buffer");
    CallBuiltin("vertex_begin", Reals({empty, format}));
    CallBuiltin("vertex_end", Reals({empty}));
    double frozen = 0;
    const std::string report =
        ReleaseOutput([&] { frozen = CallBuiltinNumber("vertex_freeze", Reals({empty})); });
    EXPECT_EQ(frozen, -1);
    EXPECT_NE(report.find("Win32 function failed: HRESULT: 0x80004005\n\nCall: GR_D3D_Device->CreateBuffer"),
              std::string::npos)
        << report;
    EXPECT_FALSE(VertexBuffer_Get(static_cast<int32_t>(empty))->frozen);
}

// A freeze refused memory at each request in turn (answered with null or raised): the buffer is frozen
// whole or stays as it was, and no device buffer is left without the record that holds it.
TEST_F(VertexBufferTest, AFreezeRefusedMemoryKeepsNoDeviceBuffer) {
    const double format = Format(true);
    double buffer = -1;
    const auto make = [&] {
        buffer = CallBuiltinNumber("vertex_create_buffer");
        CallBuiltin("vertex_begin", Reals({buffer, format}));
        for (int i = 0; i < 3; ++i)
            Vertex(buffer, static_cast<float>(i * 10), static_cast<float>(i % 2 * 10));
        CallBuiltin("vertex_end", Reals({buffer}));
    };
    const auto drop = [&] { CallBuiltin("vertex_delete_buffer", Reals({buffer})); };
    make(); // the tables' first blocks
    EXPECT_EQ(CallBuiltinNumber("vertex_freeze", Reals({buffer})), 0);
    drop();
    for (const auto answer : {heapcountdown::Answer::Null, heapcountdown::Answer::ScriptError})
        heapcountdown::EachRefusalFrom(
            make, [&] { (void)VertexBuffer_Freeze(VertexBuffer_Get(static_cast<int32_t>(buffer))); },
            [&](const heapcountdown::Run& run) {
                const ScriptVertexBuffer* record = VertexBuffer_Get(static_cast<int32_t>(buffer));
                EXPECT_EQ(record->frozen, record->device != nullptr) << "at request " << run.allowed;
                if (!run.refused) {
                    EXPECT_TRUE(record->frozen);
                }
                drop();
            },
            answer);
}

// A buffer begun again after an end is drawn with what it holds: the vertices written since the new begin,
// read in the format of its last end. The prologue built-ins answer -1, also after a draw or a delete.
TEST_F(VertexBufferTest, ABufferBegunAgainDrawsWhatItHolds) {
    const double format = Format(true);
    const double buffer = CallBuiltinNumber("vertex_create_buffer");
    CallBuiltin("vertex_begin", Reals({buffer, format}));
    for (int i = 0; i < 3; ++i)
        Vertex(buffer, static_cast<float>(i), 0);
    CallBuiltin("vertex_end", Reals({buffer}));
    CallBuiltin("vertex_begin", Reals({buffer, format}));
    Vertex(buffer, 7, 0);
    CallBuiltin("vertex_position_3d", Reals({buffer, 9, 0, 0})); // a vertex still being written
    BatchCapture capture;
    EXPECT_EQ(CallBuiltinNumber("vertex_submit", Reals({buffer, 1, -1})), -1);
    const auto batches = capture.Take();
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0].count, 1);
    float x = 0;
    std::memcpy(&x, batches[0].bytes.data(), 4);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(CallBuiltinNumber("vertex_delete_buffer", Reals({buffer})), -1);
    EXPECT_EQ(VertexBuffer_Get(static_cast<int32_t>(buffer)), nullptr);
}

TEST_F(VertexBufferTest, TexturesAreCheckedHandlesNeverAddresses) {
    const double format = Format(true);
    const double buffer = CallBuiltinNumber("vertex_create_buffer");
    CallBuiltin("vertex_begin", Reals({buffer, format}));
    Vertex(buffer, 0, 0);
    CallBuiltin("vertex_end", Reals({buffer}));
    // A number that is neither a texture id nor an entry handle (an address, say) is refused.
    EXPECT_EQ(ErrorOf([&] {
                  CallBuiltin("vertex_submit", Reals({buffer, 1, 140737488355328.0}));
              }),
              "Illegal texture supplied.");
}

TEST_F(VertexBufferTest, FastWritersStayInsideTheirData) {
    const double format = Format(false);
    const double small = CallBuiltinNumber("vertex_create_buffer_ext", Reals({1}));
    VertexBuilder_SetReleaseMode(false);
    // Not begun, unknown ids and a frozen-like missing buffer: nothing is written.
    CallBuiltin("vertex_position", Reals({small, 1, 2}));
    CallBuiltin("vertex_normal", Reals({77, 1, 2, 3}));
    CallBuiltin("vertex_begin", Reals({small, format}));
    // Writing past the 256 bytes grows the data; elements are counted in the format's order.
    for (int i = 0; i < 100; ++i) {
        CallBuiltin("vertex_position", Reals({small, double(i), 0}));
        CallBuiltin("vertex_argb", Reals({small, 0xFFFFFFFF}));
        CallBuiltin("vertex_texcoord", Reals({small, 0, 1}));
    }
    // Elements of the wrong kind are stored as they come: still inside the data.
    for (int i = 0; i < 50; ++i)
        CallBuiltin("vertex_float4", Reals({small, 1, 2, 3, 4}));
    const ScriptVertexBuffer* record = VertexBuffer_Get(static_cast<int32_t>(small));
    EXPECT_LE(record->writeOffset, record->capacity);
    VertexBuilder_SetReleaseMode(true);
    CallBuiltin("vertex_end", Reals({small}));
    EXPECT_EQ(record->vertexCount, 116);
    BatchCapture capture;
    CallBuiltin("vertex_submit", Reals({small, 2, -1}));
    EXPECT_EQ(capture.Take().size(), 1u);
}

// A buffer made without room (as a run of no vertices from a buffer is) grows as it is written and freezes
// what was written. Data the memory manager cannot give makes no buffer; a growth it cannot give writes
// and counts nothing, and the data stays as it was.
TEST_F(VertexBufferTest, DataGrowsFromNothingAndAFailedGrowthKeepsIt) {
    {
        ScopedHeapFailure failing;
        EXPECT_EQ(VertexBuffer_Create(1 << 20), -1);
        EXPECT_EQ(VertexBuffer_CreateFromBytes(1, nullptr, 0, 1 << 20, 0), -1);
    }
    const double format = Format(true); // 24-byte vertices
    const double buffer = VertexBuffer_CreateFromBytes(static_cast<int32_t>(format), nullptr, 0, 0, 0);
    ASSERT_GE(buffer, 0);
    EXPECT_EQ(CallBuiltinNumber("vertex_get_buffer_size", Reals({buffer})), 0);
    CallBuiltin("vertex_begin", Reals({buffer, format}));
    const ScriptVertexBuffer* record = VertexBuffer_Get(static_cast<int32_t>(buffer));
    // Past the pools' sizes, up to a full buffer: the next vertex needs a growth from the heap.
    while (record->capacity <= 512 || record->writeOffset + 24 <= record->capacity)
        Vertex(buffer, static_cast<float>(record->vertexCount % 2 * 10), 0);
    const ScriptVertexBuffer before = *record;
    const std::vector<RValue> position = Reals({buffer, 1, 2});
    BuiltinFunctionPtr validating = BuiltinByName("vertex_position");
    VertexBuilder_SetReleaseMode(false);
    BuiltinFunctionPtr fast = BuiltinByName("vertex_position");
    VertexBuilder_SetReleaseMode(true);
    {
        ScopedHeapFailure failing;
        RValue result{};
        validating(&result, nullptr, nullptr, 3, const_cast<RValue*>(position.data()));
        fast(&result, nullptr, nullptr, 3, const_cast<RValue*>(position.data()));
    }
    EXPECT_EQ(record->data, before.data);
    EXPECT_EQ(record->capacity, before.capacity);
    EXPECT_EQ(record->writeOffset, before.writeOffset);
    EXPECT_EQ(record->vertexCount, before.vertexCount);
    EXPECT_EQ(record->writtenMask, 0);
    Vertex(buffer, 0, 10);
    CallBuiltin("vertex_end", Reals({buffer}));
    EXPECT_EQ(record->vertexCount, before.vertexCount + 1);
    EXPECT_EQ(CallBuiltinNumber("vertex_freeze", Reals({buffer})), 0);
    EXPECT_EQ(record->device->size, uint32_t(record->vertexCount) * 24);
}

} // namespace
