// Secure map files and buffers: what they hold, what comes back on the machine that wrote them, and
// what a load refuses.
#include "builtins/builtins/ds_map_secure.h"

#include "builtins/digests/base64.h"
#include "builtins/ds/ds_tables.h"
#include "builtins/ds_functions/ds_builtins.h"
#include "io/buffer/buffer_world.h"
#include "runtime/conversions/value_convert.h"
#include "runtime/registries/builtin_block.h"
#include "support/builtin_by_name.h"
#include "support/heap_countdown.h"
#include "support/script_error.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

constexpr size_t kKey = 80;

class SecureMaps : public BufferWorld {
  protected:
    void SetUp() override {
        BufferWorld::SetUp();
        Function_Data_Structures_Init(Function_CollectFamilies({DsMapSecure_InitFunctions}));
    }
    void TearDown() override {
        DS_FreeAll();
        BufferWorld::TearDown();
    }

    // A map holding a number, a text, a marked map and a marked list.
    double NestedMap() {
        const double map = Call("ds_map_create", {});
        Call("ds_map_add", {Number(map), Text("n"), Number(2.5)});
        Call("ds_map_add", {Number(map), Text("s"), Text("words")});
        const double inner = Call("ds_map_create", {});
        Call("ds_map_add", {Number(inner), Text("deep"), Number(7)});
        Call("ds_map_add_map", {Number(map), Text("m"), Number(inner)});
        const double list = Call("ds_list_create", {});
        CallBuiltin("ds_list_add", {Number(list), Number(3)});
        Call("ds_map_add_list", {Number(map), Text("l"), Number(list)});
        return map;
    }

    // Checks that map holds what NestedMap put there, its nested structures marked.
    void ExpectNested(double map) {
        EXPECT_EQ(Call("ds_map_size", {Number(map)}), 4);
        EXPECT_EQ(Call("ds_map_find_value", {Number(map), Text("n")}), 2.5);
        EXPECT_EQ(CallText("ds_map_find_value", {Number(map), Text("s")}), "words");
        EXPECT_TRUE(RValue_ToBool(CallBuiltin("ds_map_is_map", {Number(map), Text("m")}).get()));
        EXPECT_TRUE(RValue_ToBool(CallBuiltin("ds_map_is_list", {Number(map), Text("l")}).get()));
        const double inner = Call("ds_map_find_value", {Number(map), Text("m")});
        EXPECT_EQ(Call("ds_map_find_value", {Number(inner), Text("deep")}), 7);
        const double list = Call("ds_map_find_value", {Number(map), Text("l")});
        EXPECT_EQ(Call("ds_list_find_value", {Number(list), Number(0)}), 3);
    }

    // The JSON text (with its terminator) behind the key of a saved file.
    static std::string Payload(const std::string& file) {
        const std::string base64 = file.substr(kKey);
        std::string decoded(static_cast<size_t>(Base64_DecodedLength(base64.c_str())), '\0');
        Base64_Decode(base64.c_str(), static_cast<int64_t>(decoded.size()),
                      reinterpret_cast<uint8_t*>(decoded.data()), false);
        return decoded;
    }
};

} // namespace

TEST_F(SecureMaps, SavedMapsComeBackWithTheirKeysValuesAndNestedStructures) {
    const double map = NestedMap();
    EXPECT_EQ(Call("ds_map_secure_save", {Number(map), Text("maps/secure.dat")}), 0);
    const std::string file = Read(Prefix() / "maps" / "secure.dat");
    ASSERT_GT(file.size(), kKey);
    for (size_t i = 0; i < kKey; ++i)
        EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(file[i])) && !std::isupper(file[i])) << i;
    EXPECT_EQ(Payload(file).back(), '\0') << "the terminator is encoded with the text";

    const double loaded = Call("ds_map_secure_load", {Text("maps/secure.dat")});
    EXPECT_NE(loaded, map);
    ExpectNested(loaded);

    const double buffer = Call("buffer_create", {Number(0), Number(buffer_grow), Number(1)});
    Call("buffer_write", {Number(buffer), Number(buffer_u8), Number(9)});
    EXPECT_EQ(Call("ds_map_secure_save_buffer", {Number(map), Number(buffer)}), 0);
    EXPECT_EQ(BufferOf(buffer).usedSize, static_cast<int32_t>(1 + file.size())) << "no terminator";
    Call("buffer_seek", {Number(buffer), Number(0), Number(1)});
    ExpectNested(Call("ds_map_secure_load_buffer", {Number(buffer)}));
    EXPECT_NE(testvalues::ErrorOf([&] {
                  CallBuiltin("ds_map_secure_save_buffer", {Number(map), Number(99)});
              }).find("Illegal Buffer Index 99"),
              std::string::npos);
}

TEST_F(SecureMaps, AnyChangedByteOfTheKeyAndAnythingButAJsonObjectAreRefused) {
    const double map = NestedMap();
    Call("ds_map_secure_save", {Number(map), Text("secure.dat")});
    const std::string file = Read(Prefix() / "secure.dat");
    for (size_t i = 0; i < kKey; ++i) {
        std::string changed = file;
        changed[i] = changed[i] == '0' ? '1' : '0';
        Write(Prefix() / "changed.dat", changed);
        EXPECT_EQ(Call("ds_map_secure_load", {Text("changed.dat")}), -1) << "byte " << i;
    }
    Write(Prefix() / "short.dat", file.substr(0, kKey - 1));
    Write(Prefix() / "notjson.dat", file.substr(0, kKey) + "bm90IGpzb24A"); // "not json"
    for (const char* name : {"short.dat", "notjson.dat", "missing.dat"})
        EXPECT_EQ(Call("ds_map_secure_load", {Text(name)}), -1) << name;
    EXPECT_EQ(Call("ds_map_secure_load_buffer", {Number(5)}), -1);
}

TEST_F(SecureMaps, ADestroyedMapSavesAnEmptyObject) {
    const double map = Call("ds_map_create", {});
    CallBuiltin("ds_map_destroy", {Number(map)});
    EXPECT_EQ(Call("ds_map_secure_save", {Number(map), Text("gone.dat")}), 0);
    EXPECT_EQ(Payload(Read(Prefix() / "gone.dat")), std::string("{ }", 4));
    const double loaded = Call("ds_map_secure_load", {Text("gone.dat")});
    EXPECT_GE(loaded, 0);
    EXPECT_EQ(Call("ds_map_size", {Number(loaded)}), 0);
}

// A secure load from a buffer whose memory is refused reads nothing: the buffer's position stays where it
// was, whether the refusal raises or answers -1 (the machine's key or the map not made); a load that
// completes reads the whole text.
TEST_F(SecureMaps, ARefusedLoadFromABufferLeavesItsPositionWhereItWas) {
    const double map = NestedMap();
    const double buffer = Call("buffer_create", {Number(0), Number(buffer_grow), Number(1)});
    Call("buffer_write", {Number(buffer), Number(buffer_u8), Number(9)});
    Call("ds_map_secure_save_buffer", {Number(map), Number(buffer)});
    // A load that completes, first: it reads to the buffer's end and makes what the later ones find made.
    Call("buffer_seek", {Number(buffer), Number(0), Number(1)});
    CallBuiltin("ds_map_destroy", {Number(Call("ds_map_secure_load_buffer", {Number(buffer)}))});
    const int32_t end = BufferOf(buffer).position;
    for (const heapcountdown::Answer answer : {heapcountdown::Answer::ScriptError, heapcountdown::Answer::Null}) {
        double loaded = -1;
        heapcountdown::EachRefusalFrom(
            [&] {
                loaded = -1;
                Call("buffer_seek", {Number(buffer), Number(0), Number(1)});
            },
            [&] { loaded = RValue_ToReal(CallBuiltin("ds_map_secure_load_buffer", {Number(buffer)}).get()); },
            [&](const heapcountdown::Run& run) -> int64_t {
                if (loaded >= 0) {
                    EXPECT_EQ(BufferOf(buffer).position, end) << run.allowed;
                    CallBuiltin("ds_map_destroy", {Number(loaded)});
                    return 0;
                }
                EXPECT_EQ(BufferOf(buffer).position, 1) << run.allowed;
                return 0;
            },
            answer);
    }
}

// A secure save into a buffer refused any one request (muted) writes the map's whole text and answers 0,
// or writes nothing and answers -1 (or ends with the refusal): never the text of no map ("{ }"), a
// member named "" or an empty text in its place. So for a file: the old one stays, or it holds the map.
TEST_F(SecureMaps, ASaveRefusedMemoryWritesTheMapsTextOrNothing) {
    const double map = NestedMap();
    // A key named by its text form, which memory may be refused for too.
    Call("ds_map_add", {Number(map), Number(12), Number(1)});
    const double buffer = Call("buffer_create", {Number(0), Number(buffer_grow), Number(1)});
    ASSERT_EQ(Call("ds_map_secure_save_buffer", {Number(map), Number(buffer)}), 0);
    const int32_t whole = BufferOf(buffer).position;
    double answer = 0;
    BufferOf(buffer).position = 0;
    EXPECT_TRUE(heapcountdown::EachSingleRefusal(
        [&] {
            answer = -1;
            answer = Call("ds_map_secure_save_buffer", {Number(map), Number(buffer)});
        },
        [&](bool) {
            EXPECT_EQ(BufferOf(buffer).position, answer == 0 ? whole : 0) << "answered " << answer;
            BufferOf(buffer).position = 0;
        }));
    ASSERT_EQ(Call("ds_map_secure_save", {Number(map), Text("whole.dat")}), 0);
    const std::string saved = Read(Prefix() / "whole.dat");
    const RValue slot = Text("slot.dat");
    Write(Prefix() / "slot.dat", "old bytes");
    EXPECT_TRUE(heapcountdown::EachSingleRefusal(
        [&] { (void)Call("ds_map_secure_save", {Number(map), slot}); },
        [&](bool) {
            const std::string now = Read(Prefix() / "slot.dat");
            EXPECT_TRUE(now == "old bytes" || now == saved) << now.size() << " bytes";
            Write(Prefix() / "slot.dat", "old bytes");
        }));
}
