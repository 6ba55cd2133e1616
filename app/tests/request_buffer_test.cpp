#include "ui/request_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace tessaly {
namespace {

// A burst of connections held open at once, more than the process keeps
// spare buffers for: each has a whole writable buffer of its own, and a
// later burst still does once they have been given back.
TEST(RequestBuffer, EveryConnectionOfABurstHasAWholeBufferOfItsOwn) {
  std::set<const char*> burst_addresses;
  {
    std::vector<std::unique_ptr<RequestBuffer>> burst;
    for (int i = 0; i < 32; ++i) {
      burst.push_back(std::make_unique<RequestBuffer>());
      const std::span<char> bytes = burst.back()->bytes();
      ASSERT_EQ(bytes.size(), kRequestBufferSize);
      std::fill(bytes.begin(), bytes.end(), static_cast<char>('a' + i % 26));
      burst_addresses.insert(bytes.data());
    }
    for (int i = 0; i < 32; ++i) {
      const std::span<char> bytes = burst[static_cast<std::size_t>(i)]->bytes();
      EXPECT_EQ(std::count(bytes.begin(), bytes.end(), static_cast<char>('a' + i % 26)),
                static_cast<std::ptrdiff_t>(kRequestBufferSize));
    }
  }
  EXPECT_EQ(burst_addresses.size(), 32U);

  // Again, now partly from the buffers the first burst left behind.
  std::vector<std::unique_ptr<RequestBuffer>> next;
  std::set<const char*> next_addresses;
  for (int i = 0; i < 32; ++i) {
    next.push_back(std::make_unique<RequestBuffer>());
    const std::span<char> bytes = next.back()->bytes();
    std::fill(bytes.begin(), bytes.end(), 'z');
    next_addresses.insert(bytes.data());
  }
  EXPECT_EQ(next_addresses.size(), 32U);
}

// Connections opened and closed on several threads at once share the
// spares (run under ThreadSanitizer in CI): no two buffers alive at the
// same time are one.
TEST(RequestBuffer, ThreadsTakingAndGivingBackAtOnceNeverShareABuffer) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 200;
  std::vector<int> overwritten(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &overwritten] {
      const char mark = static_cast<char>('a' + t);
      for (int round = 0; round < kRounds; ++round) {
        RequestBuffer first;
        RequestBuffer second;
        for (const RequestBuffer* buffer : {&first, &second}) {
          const std::span<char> bytes = buffer->bytes();
          std::fill(bytes.begin(), bytes.begin() + 64, mark);
        }
        std::this_thread::yield();
        for (const RequestBuffer* buffer : {&first, &second}) {
          const std::span<char> bytes = buffer->bytes();
          if (std::count(bytes.begin(), bytes.begin() + 64, mark) != 64) ++overwritten[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(overwritten, std::vector<int>(kThreads, 0));
}

}  // namespace
}  // namespace tessaly
