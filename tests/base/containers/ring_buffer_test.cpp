// The capture ring: its capacity of size - 1 bytes, wrapping at both ends, whole-unit writes, and one
// writer thread at capture pace against one reader at frame pace (also built under ThreadSanitizer).
#include "base/containers/ring_buffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

std::vector<uint8_t> Counting(uint32_t n, uint8_t first = 0) {
    std::vector<uint8_t> bytes(n);
    for (uint32_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(first + i);
    return bytes;
}

TEST(RingBuffer, HoldsOneByteLessThanItsSize) {
    RingBuffer ring(64000);
    const std::vector<uint8_t> data = Counting(70000);
    EXPECT_EQ(ring.Write(data.data(), 70000), 63999u);
    EXPECT_EQ(ring.Available(), 63999u);
    EXPECT_EQ(ring.Space(), 0u);
    EXPECT_EQ(ring.Write(data.data(), 10), 0u) << "a full ring takes nothing";
    std::vector<uint8_t> out(70000);
    EXPECT_EQ(ring.Read(out.data(), 70000), 63999u);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 63999),
              std::vector<uint8_t>(data.begin(), data.begin() + 63999));
    EXPECT_EQ(ring.Read(out.data(), 10), 0u);

    RingBuffer none(0);
    EXPECT_EQ(none.Write(data.data(), 10), 0u);
    EXPECT_EQ(none.Read(out.data(), 10), 0u);
}

TEST(RingBuffer, BothEndsWrapAndUnitsStayWhole) {
    RingBuffer ring(10);
    std::vector<uint8_t> out(16);
    for (int round = 0; round < 7; ++round) {
        const std::vector<uint8_t> data = Counting(6, static_cast<uint8_t>(round * 6));
        ASSERT_EQ(ring.Write(data.data(), 6), 6u);
        ASSERT_EQ(ring.Read(out.data(), 4), 4u);
        ASSERT_EQ(ring.Read(out.data() + 4, 4), 2u);
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 6), data) << round;
    }
    const std::vector<uint8_t> data = Counting(16);
    EXPECT_EQ(ring.Write(data.data(), 16, 2), 8u) << "nine bytes free: four whole samples";
    EXPECT_EQ(ring.Write(data.data(), 16, 2), 0u);
    EXPECT_EQ(ring.Available(), 8u);
}

// The writer puts 16-bit samples of a rising counter every millisecond (16 per packet, as capture at
// 16000 Hz), the reader takes what waits every 16 ms. What is read is the counter, in order, with only
// whole samples missing where the ring was full.
TEST(RingBuffer, OneWriterAndOneReaderKeepTheCounterInOrder) {
    const char* seconds = std::getenv("RING_STRESS_SECONDS");
    const auto length = std::chrono::milliseconds(seconds != nullptr ? std::atoi(seconds) * 1000 : 2000);
    RingBuffer ring(1001); // small and odd, so writes are often cut short
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        uint16_t next = 0;
        while (!stop.load()) {
            uint16_t packet[16];
            for (uint16_t& sample : packet)
                sample = next++;
            (void)ring.Write(packet, sizeof packet, 2);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const auto end = std::chrono::steady_clock::now() + length;
    std::vector<uint16_t> read;
    uint16_t block[2048];
    while (std::chrono::steady_clock::now() < end) {
        const uint32_t bytes = ring.Read(block, sizeof block);
        ASSERT_EQ(bytes % 2, 0u);
        read.insert(read.end(), block, block + bytes / 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    stop.store(true);
    writer.join();
    ASSERT_GT(read.size(), 100u);
    for (size_t i = 1; i < read.size(); ++i) {
        // Rising (modulo 2^16), skipping only what a full ring dropped: a split sample would not be.
        const uint16_t step = static_cast<uint16_t>(read[i] - read[i - 1]);
        ASSERT_GE(step, 1) << i;
        ASSERT_LE(step, 16384) << i;
    }
    size_t steps = 0;
    for (size_t i = 1; i < read.size(); ++i)
        steps += read[i] == static_cast<uint16_t>(read[i - 1] + 1) ? 1 : 0;
    EXPECT_GT(steps, read.size() / 2) << "most samples follow their predecessor";
}

} // namespace
