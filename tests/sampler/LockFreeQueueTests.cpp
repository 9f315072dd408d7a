#include <gtest/gtest.h>

#include "sampler/LockFreeQueue.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

TEST (LockFreeQueue, BoundedFirstInFirstOut)
{
    LockFreeQueue<int> queue (5);
    ASSERT_EQ (queue.capacity(), 8u);

    // Several rounds, so the positions wrap around the cells.
    for (int round = 0; round < 5; ++round)
    {
        for (int i = 0; i < 8; ++i)
        {
            int value = round * 100 + i;
            ASSERT_TRUE (queue.push (std::move (value)));
        }

        int extra = -1;
        EXPECT_FALSE (queue.push (std::move (extra)));
        EXPECT_EQ (queue.size(), 8u);

        for (int i = 0; i < 8; ++i)
        {
            int value = -1;
            ASSERT_TRUE (queue.pop (value));
            EXPECT_EQ (value, round * 100 + i);
        }

        int none = -1;
        EXPECT_FALSE (queue.pop (none));
        EXPECT_TRUE (queue.empty());
    }
}

// Elements that own something are handed over, not copied, and a refused one stays with the caller.
TEST (LockFreeQueue, MovesOwnership)
{
    LockFreeQueue<std::shared_ptr<int>> queue (2);
    auto shared = std::make_shared<int> (7);

    auto first = shared;
    auto second = shared;
    auto third = shared;
    ASSERT_TRUE (queue.push (std::move (first)));
    ASSERT_TRUE (queue.push (std::move (second)));
    ASSERT_FALSE (queue.push (std::move (third)));
    EXPECT_NE (third, nullptr);
    EXPECT_EQ (shared.use_count(), 4);

    std::shared_ptr<int> out;
    ASSERT_TRUE (queue.pop (out));
    out.reset();
    ASSERT_TRUE (queue.pop (out));
    out.reset();
    third.reset();
    EXPECT_EQ (shared.use_count(), 1);
}

// Many producers and consumers: every element arrives exactly once.
TEST (LockFreeQueue, ConcurrentProducersAndConsumers)
{
    constexpr int numProducers = 4, numConsumers = 4, perProducer = 20000;
    LockFreeQueue<int> queue (64);
    std::vector<std::atomic<int>> received (numProducers * perProducer);
    std::atomic<int> done{ 0 };
    std::vector<std::thread> threads;

    for (int p = 0; p < numProducers; ++p)
        threads.emplace_back (
            [&, p]
            {
                for (int i = 0; i < perProducer; ++i)
                {
                    int value = p * perProducer + i;

                    while (!queue.push (std::move (value)))
                        std::this_thread::yield();
                }
            });

    for (int c = 0; c < numConsumers; ++c)
        threads.emplace_back (
            [&]
            {
                int value = 0;

                while (done.load() < numProducers * perProducer)
                {
                    if (queue.pop (value))
                    {
                        ++received[(size_t)value];
                        ++done;
                    }
                    else
                    {
                        std::this_thread::yield();
                    }
                }
            });

    for (auto& t : threads)
        t.join();

    for (size_t i = 0; i < received.size(); ++i)
        ASSERT_EQ (received[i].load(), 1) << i;
}
