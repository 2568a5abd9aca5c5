// Buffers against plain code doing the same work: 10 million u32 values written and read back through
// the buffer_write and buffer_read built-ins (and through IBuffer::Write and IBuffer::Read beneath them)
// against a loop storing and loading each value with memcpy; and the MD5, SHA-1 and CRC-32 of 64 MB
// through buffer_md5, buffer_sha1 and buffer_crc32 against OpenSSL's digests and zlib's crc32.
#include "io/buffer/buffer.h"
#include "io/buffer/buffer_table.h"
#include "io/builtins/buffer_builtins.h"
#include "runtime/registries/code_function.h"
#include "runtime/values/rvalue.h"
#include "system_allocator.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <cstring>
#include <vector>

namespace {

// The buffers hold kValues * 4 = 40,000,000 bytes, which still fits the int32_t sizes passed
// below.
constexpr int32_t kValues = 10'000'000;
constexpr int32_t kDigestBytes = 64 << 20;

RValue Number(double x) {
    RValue value{};
    RValue_SetReal(&value, x);
    return value;
}

// Registers the buffer built-ins on the first call only, so a benchmark works whichever one runs
// first or when a filter selects it alone. Benchmarks fetch the pointer before their loop, which
// keeps the lookup by name out of the timing.
BuiltinFunctionPtr Builtin(const char* name) {
    static bool registered = false;
    if (!registered) {
        Buffer_InitFunctions();
        registered = true;
    }
    BuiltinFunctionPtr function = nullptr;
    Function_GetById(Function_FindBuiltin(name), nullptr, &function, nullptr);
    return function;
}

void BM_BufferBuiltinsWriteReadU32(benchmark::State& state) {
    const BuiltinFunctionPtr write = Builtin("buffer_write");
    const BuiltinFunctionPtr read = Builtin("buffer_read");
    const BuiltinFunctionPtr seek = Builtin("buffer_seek");
    const int32_t id = Buffer_Create(kValues * 4, buffer_fixed, 4);
    std::memset(Buffer_GetFromIndex(id)->data, 1, kValues * 4); // its pages are touched before the timing
    RValue result{};
    // One array serves both calls: write takes all three entries, read is told of two and uses
    // just the id and the type.
    RValue args[3] = {Number(id), Number(buffer_u32), Number(0)};
    // Base 0 with offset 0 puts the position back at the buffer's start.
    RValue rewind[3] = {Number(id), Number(0), Number(0)};
    for (auto _ : state) {
        seek(&result, nullptr, nullptr, 3, rewind);
        for (int32_t i = 0; i < kValues; ++i) {
            // Only the payload changes; the kind stays as Number set it, so building an RValue per
            // value is not timed.
            args[2].val = i;
            write(&result, nullptr, nullptr, 3, args);
        }
        // The writes leave the position at the end of the buffer, so it must go back before the
        // values can be read.
        seek(&result, nullptr, nullptr, 3, rewind);
        int64_t sum = 0;
        for (int32_t i = 0; i < kValues; ++i) {
            read(&result, nullptr, nullptr, 2, args);
            sum += result.v64;
        }
        benchmark::DoNotOptimize(sum);
    }
    Buffer_DestroyIndex(id);
    state.SetItemsProcessed(state.iterations() * kValues);
}

// The same work without the built-ins' argument arrays and buffer id, so the gap to the benchmark
// above is the cost of that layer.
void BM_IBufferWriteReadU32(benchmark::State& state) {
    Buffer_Standard buffer(kValues * 4, buffer_fixed, 4);
    std::memset(buffer.data, 1, kValues * 4);
    RValue value = Number(0), out = Number(0);
    for (auto _ : state) {
        buffer.Seek(0, 0);
        for (int32_t i = 0; i < kValues; ++i) {
            value.val = i;
            buffer.Write(buffer_u32, &value);
        }
        buffer.Seek(0, 0);
        int64_t sum = 0;
        for (int32_t i = 0; i < kValues; ++i) {
            buffer.Read(buffer_u32, &out);
            sum += out.v64;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}

// The peer: each value stored with memcpy at a running position, then loaded back the same way.
void BM_MemcpyLoopWriteReadU32(benchmark::State& state) {
    // Filling with 1 touches the pages before the timing, as the memsets do for the engine's
    // buffers.
    std::vector<uint8_t, SystemAllocator<uint8_t>> bytes(static_cast<size_t>(kValues) * 4, 1);
    for (auto _ : state) {
        size_t position = 0;
        for (int32_t i = 0; i < kValues; ++i) {
            const auto value = static_cast<uint32_t>(i);
            std::memcpy(bytes.data() + position, &value, sizeof value);
            position += sizeof value;
        }
        // Makes the compiler treat the stored bytes as observed, so it can't drop the stores or
        // feed their values straight to the loads.
        benchmark::ClobberMemory();
        position = 0;
        // The values 0 to 9,999,999 add up to 49,999,995,000,000, far beyond 32 bits.
        int64_t sum = 0;
        for (int32_t i = 0; i < kValues; ++i) {
            uint32_t value;
            std::memcpy(&value, bytes.data() + position, sizeof value);
            position += sizeof value;
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kValues);
}

// A 64 MB buffer of varied bytes, made once.
int32_t DigestBuffer() {
    // Filled on the first call and never destroyed, since every digest benchmark hashes these same
    // bytes through this id.
    static const int32_t id = [] {
        const int32_t made = Buffer_Create(kDigestBytes, buffer_fixed, 1);
        IBuffer* buffer = Buffer_GetFromIndex(made);
        uint32_t x = 1;
        for (int32_t i = 0; i < kDigestBytes; ++i) {
            // The multiplication wraps modulo 2^32. The low bits of such a generator repeat after
            // short periods, so the byte comes from bits 23 to 30: the first x is 1103527590,
            // which gives 131.
            x = x * 1103515245u + 12345u;
            buffer->data[i] = static_cast<uint8_t>(x >> 23);
        }
        // The loop stores through data and not through Write, so the used size is set by hand.
        buffer->usedSize = kDigestBytes;
        return made;
    }();
    return id;
}

// Name must be an array with static storage, as a string literal can't be a template argument;
// hence the named constants below.
template <const char* Name> void BM_BufferDigest(benchmark::State& state) {
    const BuiltinFunctionPtr digest = Builtin(Name);
    RValue args[3] = {Number(DigestBuffer()), Number(0), Number(-1)};
    for (auto _ : state) {
        RValue result{};
        result.kind = RVK_UNDEFINED;
        digest(&result, nullptr, nullptr, 3, args);
        // A digest returned as a string is owned by result, so it is released in each iteration,
        // within the timed loop.
        RValue_FreeAndSetUndefined(&result);
    }
    state.SetBytesProcessed(state.iterations() * kDigestBytes);
}

constexpr char kMD5[] = "buffer_md5";
constexpr char kSHA1[] = "buffer_sha1";
constexpr char kCRC32[] = "buffer_crc32";

void OpenSslDigest(benchmark::State& state, const EVP_MD* type) {
    const uint8_t* data = Buffer_GetFromIndex(DigestBuffer())->data;
    // EVP_MAX_MD_SIZE has room for whichever digest type is passed; MD5 fills 16 bytes and SHA-1
    // fills 20.
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    for (auto _ : state) {
        EVP_Digest(data, kDigestBytes, out, &length, type, nullptr);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * kDigestBytes);
}

void BM_OpenSslMD5(benchmark::State& state) {
    OpenSslDigest(state, EVP_md5());
}

void BM_OpenSslSHA1(benchmark::State& state) {
    OpenSslDigest(state, EVP_sha1());
}

// crc32_z takes its length as a size_t, and 0 is the starting value for a new checksum.
void BM_ZlibCrc32(benchmark::State& state) {
    const uint8_t* data = Buffer_GetFromIndex(DigestBuffer())->data;
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32_z(0, data, kDigestBytes));
    state.SetBytesProcessed(state.iterations() * kDigestBytes);
}

} // namespace

BENCHMARK(BM_BufferBuiltinsWriteReadU32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IBufferWriteReadU32)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemcpyLoopWriteReadU32)->Unit(benchmark::kMillisecond)->UseRealTime();
// Each engine digest is registered just before its peer, so the two results print on neighbouring
// rows.
BENCHMARK(BM_BufferDigest<kMD5>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenSslMD5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BufferDigest<kSHA1>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenSslSHA1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BufferDigest<kCRC32>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZlibCrc32)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
