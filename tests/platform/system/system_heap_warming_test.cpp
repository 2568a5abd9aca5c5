// The C library's heap while a warming faults in its fresh pages beside the allocating thread.
#include "platform/system/system_heap_warming.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// What block i holds: its index in every byte's place, so that a page swapped for a fresh one or
// written by someone else shows.
unsigned char Fill(size_t i, size_t at) {
    return static_cast<unsigned char>(i * 31 + at);
}

bool Holds(const unsigned char* block, size_t i, size_t size) {
    for (size_t at = 0; at < size; ++at)
        if (block[at] != Fill(i, at)) return false;
    return true;
}

// Blocks of many sizes made (and some freed and made again) while a warming of expectedBytes lives,
// about 48 MB in all, as a parsed document's tree grows the heap: each reads back what was written to
// it, during and after the warming.
void BuildAndCheck(size_t expectedBytes) {
    std::vector<unsigned char*> blocks;
    std::vector<size_t> sizes;
    {
        SystemHeapWarming warming(expectedBytes);
        for (size_t i = 0; i < 200000; ++i) {
            const size_t size = 16 + (i * 7919) % 480;
            auto* block = static_cast<unsigned char*>(std::malloc(size));
            ASSERT_NE(block, nullptr);
            for (size_t at = 0; at < size; ++at)
                block[at] = Fill(i, at);
            blocks.push_back(block);
            sizes.push_back(size);
            if (i % 3 == 2) {
                // A freed block is reused by a later one: what it holds now is the later block's.
                std::free(blocks[i - 1]);
                blocks[i - 1] = nullptr;
            }
        }
        for (size_t i = 0; i < blocks.size(); i += 97)
            ASSERT_TRUE(blocks[i] == nullptr || Holds(blocks[i], i, sizes[i])) << "block " << i;
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_TRUE(blocks[i] == nullptr || Holds(blocks[i], i, sizes[i])) << "block " << i;
        std::free(blocks[i]);
    }
}

TEST(SystemHeapWarming, BlocksMadeMeanwhileKeepWhatIsWrittenInThem) {
    // More than is made, in a heap not grown yet; far less than is made; too little to start a thread.
    for (const size_t expected : {size_t{256} << 20, size_t{12} << 20, size_t{1} << 20}) {
        SCOPED_TRACE(expected);
        BuildAndCheck(expected);
    }
}

} // namespace
