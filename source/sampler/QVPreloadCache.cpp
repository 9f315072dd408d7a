/*
 * Requests queue up per file, and one background thread turns each into a change of that file's
 * table of 512-sample blocks, reading only what the table lacks. The mutex guards the queue and
 * the time of the last request, never a disk read. Audio reads bypass it: they look blocks up in
 * the table under a read announcement, and a rebuild waits for those announcements before it frees
 * what it took out.
 */
#include "sampler/QVPreloadCache.h"

#include <algorithm>
#include <optional>

#include "sampler/QVSoundFile.h"

namespace
{
constexpr int debounceMs = 100;

juce::int32 systemMilliseconds()
{
    return (juce::int32)juce::Time::getMillisecondCounter();
}
} // namespace

QVPreloadCache::QVPreloadCache (Clock clockToUse)
    : juce::Thread ("Preload Cache Reader Thread"),
      clock (clockToUse ? std::move (clockToUse) : systemMilliseconds)
{
    // Started in the body, when every member the thread uses has been constructed.
    startThread (juce::Thread::Priority::normal);
}

QVPreloadCache::~QVPreloadCache()
{
    // stopThread would kill a thread still busy after its time-out, leaving the queue and mutex below
    // to be destroyed under it: wait until it has really ended.
    signalThreadShouldExit();
    notify();
    waitForThreadToExit (-1);
}

// The list is the whole set wanted for the file, so an empty one makes the rebuild withdraw all
// its preloaded blocks.
void QVPreloadCache::request (std::shared_ptr<QVSoundFile> file, std::vector<juce::int64> blocks)
{
    std::lock_guard<std::mutex> lock (requestMutex);

    const auto waiting =
        std::find_if (requests.begin(), requests.end(), [&] (const Request& r) { return r.file == file; });

    if (waiting != requests.end())
    {
        // The request keeps its place in the queue, and the quiet period isn't restarted.
        waiting->blocks = std::move (blocks);
        return;
    }

    requests.push_back ({ std::move (file), std::move (blocks) });
    lastRequestTime = clock();
    notify();
}

void QVPreloadCache::cancel (std::shared_ptr<QVSoundFile> file)
{
    // Declared outside the locked scope, so a last reference to a file goes after the mutex is
    // released. A request the thread has already taken is no longer in the queue and still runs.
    std::deque<Request> withdrawn;

    {
        std::lock_guard<std::mutex> lock (requestMutex);

        for (auto it = requests.begin(); it != requests.end();)
        {
            if (it->file == file)
            {
                withdrawn.push_back (std::move (*it));
                it = requests.erase (it);
            }
            else
            {
                ++it;
            }
        }
    }
}

void QVPreloadCache::run()
{
    std::unique_lock<std::mutex> lock (requestMutex);

    while (!threadShouldExit())
    {
        const auto time = clock();
        // With the last request at 1000 and the clock at 1040, the pause is 60 ms; a new request
        // at 1060 wakes the thread, which then waits the full 100. The sums are 64-bit because the
        // deadline can pass the 32-bit maximum.
        int pauseMs = 0;

        if (time < lastRequestTime)
            lastRequestTime = time; // the counter wrapped
        else if (requests.empty())
            pauseMs = -1; // asleep until a request (or the end) wakes it
        else if ((juce::int64)time < (juce::int64)lastRequestTime + debounceMs)
            pauseMs = (int)((juce::int64)lastRequestTime + debounceMs - time);
        else
        {
            auto next = std::move (requests.front());
            requests.pop_front();
            lock.unlock();

            rebuild (next);
            next = {}; // the file may go here, off the lock

            lock.lock();
            continue;
        }

        lock.unlock();

        if (pauseMs != 0)
            wait (pauseMs);

        lock.lock();
    }
}

void QVPreloadCache::rebuild (Request& request)
{
    // The reference stays valid because the request holds the file until run() clears it.
    auto& file = *request.file;

    if (!file.isComplete())
        return;

    auto& table = file.preloadedBlocks;
    auto wanted = request.blocks;
    std::sort (wanted.begin(), wanted.end());
    wanted.erase (std::unique (wanted.begin(), wanted.end()), wanted.end());

    // Blocks still wanted stay where readers find them; the others are withdrawn.
    std::vector<QVCachedBlocks::Block*> withdrawn;
    // Becomes the file's next list, which must match the table: the following rebuild finds blocks
    // to withdraw only through it.
    std::vector<juce::int64> kept;

    for (const auto block : file.preloadedList)
    {
        if (std::binary_search (wanted.begin(), wanted.end(), block))
            kept.push_back (block);
        else if (auto* gone = table.remove (block))
            withdrawn.push_back (gone);
    }

    for (const auto block : wanted)
    {
        if (std::binary_search (kept.begin(), kept.end(), block) || block < 0 ||
            block >= table.getNumBlocks())
            continue;

        // Leaving now keeps what is already read; the file is on its way out with the instance.
        if (threadShouldExit())
            break;

        auto* fresh = QVCachedBlocks::Block::read (*file.sharedReader, file.numChannels, block * blockSize);

        if (table.insert (block, fresh))
            kept.push_back (block);
        else
            QVCachedBlocks::Block::destroy (fresh);
    }

    std::sort (kept.begin(), kept.end());
    file.preloadedList = std::move (kept);

    if (!withdrawn.empty())
    {
        // One wait covers all the blocks, since each has left the table by now and no later lookup
        // can find it.
        grace.waitForReaders();

        for (auto* block : withdrawn)
            QVCachedBlocks::Block::destroy (block);
    }
}

int QVPreloadCache::read (const std::shared_ptr<QVSoundFile>& file, juce::AudioBuffer<float>& destination,
                          int destinationStart, int numSamples, juce::int64 position, bool announced)
{
    if (file == nullptr || !file->isComplete() || numSamples <= 0 || position < 0)
        return 0;

    const auto& table = file->preloadedBlocks;

    // Most reads find nothing here, and need not announce themselves to find that out.
    if (!table.contains (position / blockSize))
        return 0;

    // Optional so that an announcement made here lasts until the function returns. The check above
    // promises nothing: a block can be withdrawn before the lookup below.
    std::optional<QVReadGrace::Scope> scope;

    if (!announced)
        scope.emplace (grace);

    // Destination channels beyond the file's last repeat that one, so a mono file fills both sides
    // of a stereo buffer.
    const auto lastChannel = file->numChannels - 1;
    int done = 0;

    while (done < numSamples)
    {
        const auto sample = position + done;
        const auto block = table.find (sample / blockSize);

        if (!block)
            break;

        const auto offset = (int)(sample % blockSize);
        // 600 samples from position 1000 take 24 from block 1, 512 from block 2 and 64 from block
        // 3; if block 3 is absent, the result is 536.
        const auto chunk = juce::jmin (blockSize - offset, numSamples - done);

        for (int c = 0; c < destination.getNumChannels(); ++c)
            block.copy (juce::jmin (c, lastChannel), offset,
                        destination.getWritePointer (c, destinationStart + done), chunk);

        done += chunk;
    }

    return done;
}

bool QVPreloadCache::isPreloaded (QVSoundFile* file, juce::int64 block)
{
    return file != nullptr && file->isComplete() && file->preloadedBlocks.contains (block);
}
