/*
 * Exercises a bounded queue of fixed capacity, first from a single thread, where order, fullness
 * and ownership can be checked exactly, then from eight threads at once. Refusal is part of the
 * contract throughout: a single push reports failure when the queue is full, and a batch push
 * reports how many elements went in, so the caller keeps the rest and tries again. The threaded
 * test relies on both, as its producers retry until everything is in.
 */
#include <gtest/gtest.h>

#include "sampler/LockFreeQueue.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

TEST (LockFreeQueue, BoundedFirstInFirstOut)
{
    // The requested 5 is rounded up to 8 cells, so eight pushes fit below and the ninth is
    // refused.
    LockFreeQueue<int> queue (5);
    ASSERT_EQ (queue.capacity(), 8u);

    // Several rounds, so the positions wrap around the cells.
    for (int round = 0; round < 5; ++round)
    {
        for (int i = 0; i < 8; ++i)
        {
            // Values differ from round to round (round 3 pushes 300 to 307), so an element left in
            // a cell by an earlier round would be noticed.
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

// A batch goes in as far as there is room, in order, wherever the positions stand around the cells.
TEST (LockFreeQueue, BatchesTakeWhatRoomThereIs)
{
    struct Case
    {
        int waiting; // elements in the queue before the batch
        int taken;   // of those, taken out again first, so that the batch starts further round
        int batch;
        int expectedIn;
    };

    // In { 7, 5, 9, 6 }, seven go in and five come out, leaving two waiting and six cells free, so
    // six of the nine enter. The batch starts at the last cell and has to wrap.
    for (const auto& c : std::vector<Case>{ { 0, 0, 5, 5 },
                                            { 0, 0, 8, 8 },
                                            { 0, 0, 11, 8 },
                                            { 3, 0, 7, 5 },
                                            { 8, 0, 1, 0 },
                                            { 6, 6, 8, 8 },
                                            { 7, 5, 9, 6 },
                                            { 0, 0, 0, 0 } })
    {
        SCOPED_TRACE (testing::Message()
                      << c.waiting << " waiting, " << c.taken << " taken, batch of " << c.batch);
        LockFreeQueue<int> queue (8);
        std::vector<int> expected;

        for (int i = 0; i < c.waiting; ++i)
        {
            int value = i;
            ASSERT_TRUE (queue.push (std::move (value)));
            expected.push_back (i);
        }

        for (int i = 0; i < c.taken; ++i)
        {
            int value = -1;
            ASSERT_TRUE (queue.pop (value));
            expected.erase (expected.begin());
        }

        std::vector<int> batch;

        for (int i = 0; i < c.batch; ++i)
            batch.push_back (100 + i);

        EXPECT_EQ (queue.pushAll (batch.data(), batch.size()), (size_t)c.expectedIn);
        // Only the front of the batch is expected, behind what was already waiting: the case above
        // ends as 5, 6, 100 to 105.
        expected.insert (expected.end(), batch.begin(), batch.begin() + c.expectedIn);
        EXPECT_EQ (queue.size(), expected.size());

        std::vector<int> out;
        int value = -1;

        while (queue.pop (value))
            out.push_back (value);

        EXPECT_EQ (out, expected);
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
    // std::move is only a cast, so a refused push must leave its argument untouched; the retry
    // loops of the threaded test depend on this.
    EXPECT_NE (third, nullptr);
    // The four owners are shared, third and the two queued elements; first and second were emptied
    // by the move.
    EXPECT_EQ (shared.use_count(), 4);

    std::shared_ptr<int> out;
    ASSERT_TRUE (queue.pop (out));
    out.reset();
    ASSERT_TRUE (queue.pop (out));
    out.reset();
    third.reset();
    // A count of 1 shows that the popped cells kept no reference of their own.
    EXPECT_EQ (shared.use_count(), 1);
}

// Many producers and consumers: every element arrives exactly once. Half the producers push batches
// of changing sizes, which must never take cells another producer claimed.
TEST (LockFreeQueue, ConcurrentProducersAndConsumers)
{
    constexpr int numProducers = 4, numConsumers = 4, perProducer = 20000;
    // 64 cells for 80,000 elements keep the queue filling up, so the refusal paths are exercised
    // too.
    LockFreeQueue<int> queue (64);
    std::vector<std::atomic<int>> received (numProducers * perProducer);
    std::atomic<int> done{ 0 };
    std::vector<std::thread> threads;

    // p is captured by value because the loop variable changes while the threads run.
    for (int p = 0; p < numProducers; ++p)
        threads.emplace_back (
            [&, p]
            {
                if (p % 2 == 0)
                {
                    for (int i = 0; i < perProducer; ++i)
                    {
                        // Each producer has its own range of numbers (producer 2 sends 40,000 to
                        // 59,999), so a value doubles as its index in received.
                        int value = p * perProducer + i;

                        while (!queue.push (std::move (value)))
                            std::this_thread::yield();
                    }

                    return;
                }

                std::vector<int> batch;

                for (int i = 0; i < perProducer;)
                {
                    batch.clear();

                    // Sizes run from 1 to 37 according to i, and the second condition cuts the
                    // last batch off at the end of the producer's range.
                    for (int k = 0; k < 1 + i % 37 && i + k < perProducer; ++k)
                        batch.push_back (p * perProducer + i + k);

                    for (size_t in = 0; in < batch.size();)
                    {
                        // A full queue may take only part of the batch, so the next try starts
                        // after the elements already in, which keeps any from being sent twice.
                        const auto pushed = queue.pushAll (batch.data() + in, batch.size() - in);
                        in += pushed;

                        if (pushed == 0)
                            std::this_thread::yield();
                    }

                    i += (int)batch.size();
                }
            });

    for (int c = 0; c < numConsumers; ++c)
        threads.emplace_back (
            [&]
            {
                int value = 0;

                // An empty queue may only mean that the producers are behind, so consumers stop on
                // the total number of pops instead.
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

    // Joining first makes every increment visible to the check below.
    for (auto& t : threads)
        t.join();

    for (size_t i = 0; i < received.size(); ++i)
        ASSERT_EQ (received[i].load(), 1) << i;
}
