#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <new>

// A bounded first-in, first-out queue for any number of producers and consumers that never blocks
// and never allocates after construction (the bounded multi-producer queue of D. Vyukov). Elements
// are moved in and out of preallocated cells.
template <typename T>
class LockFreeQueue
{
public:
    // The capacity is rounded up to a power of two.
    explicit LockFreeQueue (size_t minimumCapacity)
    {
        size_t capacity = 2;

        while (capacity < minimumCapacity)
            capacity *= 2;

        mask = capacity - 1;
        cells = std::make_unique<Cell[]> (capacity);

        for (size_t i = 0; i < capacity; ++i)
            cells[i].sequence.store (i, std::memory_order_relaxed);
    }

    // False when the queue is full; the element is then left as it was.
    bool push (T&& element) noexcept
    {
        auto position = enqueuePosition.load (std::memory_order_relaxed);

        for (;;)
        {
            auto& cell = cells[position & mask];
            const auto sequence = cell.sequence.load (std::memory_order_acquire);
            const auto difference = (std::ptrdiff_t)sequence - (std::ptrdiff_t)position;

            if (difference == 0)
            {
                if (enqueuePosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                {
                    cell.data = std::move (element);
                    cell.sequence.store (position + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (difference < 0)
            {
                return false;
            }
            else
            {
                position = enqueuePosition.load (std::memory_order_relaxed);
            }
        }
    }

    // Pushes a first part of elements[0, n), in order, as far as the queue has room, and answers how
    // many went in (those are moved from). One claim takes all their cells: a producer with a batch
    // pays for one atomic read-modify-write, which holds up its other memory accesses, instead of one
    // per element.
    size_t pushAll (T* elements, size_t n) noexcept
    {
        auto position = enqueuePosition.load (std::memory_order_relaxed);

        for (;;)
        {
            size_t room = 0;
            bool stale = false;

            for (; room < n; ++room)
            {
                const auto sequence =
                    cells[(position + room) & mask].sequence.load (std::memory_order_acquire);
                const auto difference = (std::ptrdiff_t)sequence - (std::ptrdiff_t) (position + room);

                if (difference != 0)
                {
                    // A later sequence: another producer has claimed the cell, so the position is out of
                    // date. An earlier one: the cell's last element is still waiting, so the queue is
                    // full from there on.
                    stale = difference > 0;
                    break;
                }
            }

            if (stale)
            {
                position = enqueuePosition.load (std::memory_order_relaxed);
                continue;
            }

            if (room == 0)
                return 0;

            if (enqueuePosition.compare_exchange_weak (position, position + room, std::memory_order_relaxed))
            {
                for (size_t i = 0; i < room; ++i)
                {
                    auto& cell = cells[(position + i) & mask];
                    cell.data = std::move (elements[i]);
                    cell.sequence.store (position + i + 1, std::memory_order_release);
                }

                return room;
            }
        }
    }

    // False when the queue is empty.
    bool pop (T& element) noexcept
    {
        auto position = dequeuePosition.load (std::memory_order_relaxed);

        for (;;)
        {
            auto& cell = cells[position & mask];
            const auto sequence = cell.sequence.load (std::memory_order_acquire);
            const auto difference = (std::ptrdiff_t)sequence - (std::ptrdiff_t) (position + 1);

            if (difference == 0)
            {
                if (dequeuePosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                {
                    element = std::move (cell.data);
                    cell.sequence.store (position + mask + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (difference < 0)
            {
                return false;
            }
            else
            {
                position = dequeuePosition.load (std::memory_order_relaxed);
            }
        }
    }

    // The number of waiting elements; exact only while nobody pushes or pops.
    size_t size() const noexcept
    {
        const auto in = enqueuePosition.load (std::memory_order_acquire);
        const auto out = dequeuePosition.load (std::memory_order_acquire);
        return in > out ? in - out : 0;
    }

    bool empty() const noexcept { return size() == 0; }

    size_t capacity() const noexcept { return mask + 1; }

private:
    struct Cell
    {
        std::atomic<size_t> sequence{ 0 };
        T data{};
    };

    std::unique_ptr<Cell[]> cells;
    size_t mask = 0;
    alignas (64) std::atomic<size_t> enqueuePosition{ 0 };
    alignas (64) std::atomic<size_t> dequeuePosition{ 0 };
};
