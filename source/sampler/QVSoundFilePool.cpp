/*
 * Opens each sample once per path, gives every handle an entry that shares the opened file, and
 * serves the audio reads made through those entries. A file stays open until releaseHandle drops
 * its last entry, and its container's resource goes once no file uses it. Preload blocks are kept
 * per entry and merged per file before they reach the preload cache, at once or when the outermost
 * batch ends. No lock guards the tables of entries, resources and identifiers, so calls that
 * change them must not overlap with others that use them.
 */
#include "sampler/QVSoundFilePool.h"

#include <algorithm>

#include "sampler/QVPreloadCache.h"
#include "sampler/QVReadCache.h"
#include "sampler/QVSoundFile.h"
#include "sampler/QVSoundFileHandle.h"
#include "sampler/QVSoundResource.h"
#include "sampler/SampleFileCheck.h"
#include "sampler/StreamWrapper.h"
#include "sampler/ThumbnailStreamWrapper.h"

namespace
{
constexpr int blockSize = 512;

// Rounds towards minus infinity, where plain division would put positions on both sides of 0 into
// block 0. Position 1023 gives 1, -1 gives -(512 / 512) = -1, and -513 gives -(1024 / 512) = -2.
juce::int64 floorBlock (juce::int64 position)
{
    return position >= 0 ? position / blockSize : -((-position + blockSize - 1) / blockSize);
}

void appendRange (std::vector<juce::int64>& list, int start, int end, int numBuffers)
{
    const auto first = floorBlock (start);
    const auto last = juce::jmax (first, floorBlock (end));

    // A long range leaves out its middle: 0 to 5000 spans blocks 0 to 9, so 2 buffers give 0, 1, 8
    // and 9.
    if (last - first > numBuffers)
    {
        for (juce::int64 b = first; b < first + numBuffers; ++b)
            list.push_back (b);

        for (juce::int64 b = last - numBuffers + 1; b <= last; ++b)
            list.push_back (b);
    }
    else
    {
        // A shorter range is listed from both ends, so its inner blocks come twice: blocks 2 to 4
        // give 2, 3 and then 3, 4.
        for (juce::int64 b = first; b < last; ++b)
            list.push_back (b);

        for (juce::int64 b = first + 1; b <= last; ++b)
            list.push_back (b);
    }
}
} // namespace

QVSoundFilePool::QVSoundFilePool (juce::AudioFormatManager* fm, QVPreloadCache* pc, QVReadCache* rc)
    : formatManager (fm), preloadCache (pc), readCache (rc)
{
}

QVSoundFilePool::~QVSoundFilePool()
{
    for (auto& slot : thumbnailSlots)
        slot.stream.reset();

    entries.clear();
    resources.clear();
}

//==============================================================================
std::unique_ptr<QVSoundFileHandle> QVSoundFilePool::createSoundHandle (const kiln::File& location, int layer)
{
    const auto containerHash = hashSampleContainer (location);
    const auto fileHash = hashSampleLocation (location);
    const auto path = location.getFullPathName();

    std::shared_ptr<QVSoundFile> file;

    // Equal hashes do not make equal files: the path decides.
    for (auto [it, end] = entries.equal_range (fileHash); it != end; ++it)
    {
        if (it->second->file->path == path)
        {
            file = it->second->file;
            break;
        }
    }

    if (file == nullptr)
        file = openFile (location, containerHash, fileHash);

    if (file == nullptr)
        return nullptr;

    // Even a file that is already open gets a new entry, because the preload blocks and the last
    // block belong to the handle. The entry lies on the heap, so entryPointer holds after the move
    // into the map, and the iterator kept in the handle survives other insertions and removals.
    auto entry = std::make_unique<Entry>();
    entry->file = std::move (file);
    auto* entryPointer = entry.get();
    const auto position = entries.emplace (fileHash, std::move (entry));

    auto handle = std::make_unique<QVSoundFileHandle> (this, entryPointer, containerHash, fileHash, layer);
    handle->position = position;
    return handle;
}

// Finds or makes the container's resource, opens every reader on it, and only then registers the
// identifier and tells the read cache. The caller must add an entry, as that is where the next
// createSoundHandle looks for an open file.
std::shared_ptr<QVSoundFile> QVSoundFilePool::openFile (const kiln::File& location, juce::int64 containerHash,
                                                        juce::int64 fileHash)
{
    const auto containerPath = getSampleContainerLocation (location).getFullPathName();
    std::shared_ptr<QVSoundResource> resource;

    for (auto [it, end] = resources.equal_range (containerHash); it != end; ++it)
    {
        if (it->second->getLocation().getFullPathName() == containerPath)
        {
            resource = it->second;
            break;
        }
    }

    if (resource == nullptr)
    {
        resource = createSoundResource (location);
        resources.emplace (containerHash, resource);
    }

    auto file = std::make_shared<QVSoundFile>();
    file->resource = std::move (resource);
    file->path = location.getFullPathName();

    // The caches know a file by its identifier alone, so no two open files may share one.
    file->id = fileHash;

    // The hash is the first choice, then the next free number: with 100 and 101 in use, a file
    // hashing to 100 gets 102. So the identifier may differ from the hash the entries are keyed
    // by.
    while (fileIds.count (file->id) != 0)
        ++file->id;

    // Called on the spot, so that each early return leads to the one clean-up below. A single
    // reader that fails gives up the whole file.
    const auto opened = [&]
    {
        for (size_t i = 0; i < file->readers.size(); ++i)
        {
            std::unique_ptr<juce::InputStream> stream (file->resource->createReaderStream (location, (int)i));

            if (stream == nullptr)
                return false;

            file->readers[i] = SampleFileCheck::createReader (*formatManager, std::move (stream));

            if (file->readers[i] == nullptr)
                return false;
        }

        std::unique_ptr<juce::InputStream> shared (file->resource->createSharedStream (location));
        file->sharedReader = createSharedReader (*formatManager, std::move (shared));

        // A reader without channels has nothing to play and nothing the caches could copy from.
        return file->sharedReader != nullptr && file->sharedReader->numChannels > 0 &&
               file->sharedReader->lengthInSamples >= 0;
    }();

    if (!opened)
    {
        // The file holds a share of its resource and must go first; otherwise pruneResources would
        // find the container still in use and keep it.
        file.reset();

        // Forget a container that gave nothing: a pack installed later must still be found.
        pruneResources (containerHash);
        return nullptr;
    }

    file->lengthInSamples = file->sharedReader->lengthInSamples;
    file->numChannels = (std::int32_t)juce::jlimit (1u, 2u, file->sharedReader->numChannels);
    file->preloadedBlocks.setLength (file->lengthInSamples, QVCachedBlocks::Bound::insertedStretches);
    file->cachedBlocks.setLength (file->lengthInSamples);
    // Set after the length and both block tables, since prefetchSamples turns away an incomplete
    // file before it looks at them.
    file->complete = true;
    fileIds.insert (file->id);

    if (readCache != nullptr)
        readCache->openFile (file);

    return file;
}

// A use count of 1 means that only the map still holds the resource. The next iterator comes from
// erase, as the erased one is no longer valid.
void QVSoundFilePool::pruneResources (juce::int64 containerHash)
{
    for (auto [it, end] = resources.equal_range (containerHash); it != end;)
    {
        if (it->second.use_count() == 1)
            it = resources.erase (it);
        else
            ++it;
    }
}

// The order matters: the caches are told while the file is alive, then the entry goes, then the
// local share of the file, and only then can the resource be found unused. The handle goes last
// because its hashes are read until then. A null handle is ignored.
void QVSoundFilePool::releaseHandle (std::unique_ptr<QVSoundFileHandle>& handle)
{
    if (handle == nullptr)
        return;

    // Where the handle's entry lies is kept, not looked for: the thousands of sounds of one file have as
    // many entries of one key, and releasing them all would take the square of their number.
    const auto found = handle->position;
    jassert (found->second.get() == handle->entry);

    auto file = found->second->file;
    // Emptied before any merging, so that the list sent for the remaining handles leaves out this
    // one's blocks.
    found->second->preloadBlocks.clear();

    // Whether another handle shares the file: found among the first few entries, not by counting them
    // all, so that releasing many handles of one file stays linear.
    const auto [first, end] = entries.equal_range (handle->fileHash);
    const auto shared =
        std::any_of (first, end,
                     [&] (const auto& element)
                     { return element.second->file == file && element.second.get() != handle->entry; });

    if (shared)
    {
        requestPreloads (file, handle->fileHash);
    }
    else
    {
        // A gathered request holds a share of the file, and would otherwise keep it alive and be
        // sent after its release.
        batchedPreloads.erase (file.get());

        if (preloadCache != nullptr)
            preloadCache->cancel (file);

        if (readCache != nullptr)
            readCache->release (file);

        fileIds.erase (file->id);
    }

    entries.erase (found);
    file.reset();
    pruneResources (handle->containerHash);
    handle.reset();
}

//==============================================================================
QVSoundFilePool::PreloadBatch::PreloadBatch (QVSoundFilePool& p) : pool (p)
{
    ++pool.batchDepth;
}

QVSoundFilePool::PreloadBatch::~PreloadBatch()
{
    // The depth must reach 0 before the sending starts, or requestPreloads would gather the
    // requests again. With nested batches only the outermost one gets here with 0.
    if (--pool.batchDepth == 0)
        pool.sendBatchedPreloads();
}

void QVSoundFilePool::sendBatchedPreloads()
{
    auto batched = std::move (batchedPreloads);
    batchedPreloads.clear();

    for (auto& [pointer, request] : batched)
        requestPreloads (std::move (request.first), request.second);
}

// Rebuilds the whole list from the file's entries each time, so a request stands for all that its
// handles want at that moment. An empty list is sent as well.
void QVSoundFilePool::requestPreloads (std::shared_ptr<QVSoundFile> file, juce::int64 fileHash)
{
    if (file == nullptr)
        return;

    if (batchDepth > 0)
    {
        auto* pointer = file.get();
        // Only the file and its hash are kept, so ranges changed later in the batch still count,
        // and ten requests for one file leave one. The plain pointer is taken beforehand because
        // the shared one is moved in this call.
        batchedPreloads.insert_or_assign (pointer, std::make_pair (std::move (file), fileHash));
        return;
    }

    std::vector<juce::int64> blocks;

    for (auto [it, end] = entries.equal_range (fileHash); it != end; ++it)
        if (it->second->file == file)
            blocks.insert (blocks.end(), it->second->preloadBlocks.begin(), it->second->preloadBlocks.end());

    numPreloadBlocksSent += (juce::int64)blocks.size();

    if (preloadCache != nullptr)
        preloadCache->request (std::move (file), std::move (blocks));
}

void QVSoundFilePool::requestAllPreloads()
{
    for (auto it = entries.begin(); it != entries.end();)
    {
        // Steps over all entries of one hash at once, so the merging is done per file and not per
        // handle.
        const auto end = entries.upper_bound (it->first);

        // One request per file; files whose paths share a hash are kept apart.
        std::vector<std::shared_ptr<QVSoundFile>> files;

        for (auto e = it; e != end; ++e)
            if (std::find (files.begin(), files.end(), e->second->file) == files.end())
                files.push_back (e->second->file);

        for (auto& file : files)
            requestPreloads (file, it->first);

        it = end;
    }
}

std::vector<juce::int64> QVSoundFilePool::makePreloadBlocks (int s1, int e1, int s2, int e2, int numBuffers)
{
    std::vector<juce::int64> list;
    numBuffers = juce::jmax (0, numBuffers);

    if (numBuffers == 0)
        return list;

    appendRange (list, s1, e1, numBuffers);
    appendRange (list, s2, e2, numBuffers);
    return list;
}

//==============================================================================
QVSoundFilePool::ReadSession::ReadSession (QVSoundFilePool& p) noexcept : pool (p)
{
    if (pool.preloadCache != nullptr)
        preloads.emplace (pool.preloadCache->getReadGrace());

    if (pool.readCache != nullptr)
        cached.emplace (pool.readCache->getReadGrace());
}

QVSoundFilePool::ReadSession::~ReadSession()
{
    // Runs before the members are destroyed, so the requests are queued while both grace scopes
    // are still held.
    queueRequests();
}

void QVSoundFilePool::ReadSession::requestBlocks (const QVSoundFile& file, juce::int64 position,
                                                  bool forward) const noexcept
{
    // The request is written straight into the next free slot. If the cache declines, the count
    // stays and the next request overwrites it.
    if (pool.readCache == nullptr ||
        !pool.readCache->prepareRequest (file, position, forward, requests[(size_t)numRequests]))
        return;

    // Queueing at 64 also sets the count back to 0, which keeps the index above inside the array.
    if (++numRequests == maxRequests)
        queueRequests();
}

void QVSoundFilePool::ReadSession::queueRequests() const noexcept
{
    if (numRequests > 0)
        pool.readCache->queueRequests (requests.data(), numRequests);

    numRequests = 0;
}

int QVSoundFilePool::getRequestLookahead() const noexcept
{
    return readCache != nullptr ? readCache->getPrefetchCount() : 0;
}

// Fills the span in up to three steps, each going on where the last one stopped, then reverses it
// for a backward voice and looks ahead. Of 256 frames the preload cache might give 100 and the
// read cache 56; the file's reader then supplies the remaining 100 from offset 156.
void QVSoundFilePool::readSamples (Entry& entry, juce::AudioBuffer<float>& destination, int destinationStart,
                                   int numSamples, juce::int64 position, bool forward, ReadCounts* counts,
                                   const ReadSession* session, juce::int64* lastBlock)
{
    // A session of another pool has announced itself to that pool's caches only, so it does not
    // count here.
    const bool announced = session != nullptr && &session->pool == this;

    auto& file = entry.file;
    const auto length = file->lengthInSamples;
    // Backward positions count from the end: in a file of 1000 frames, 100 frames at position 0
    // are file frames 900 to 999.
    const auto filePosition = forward ? position : length - numSamples - position;

    // The span has to fit as a whole, or all of it is cleared. Returning here also leaves the
    // reader's last block unchanged.
    if (filePosition < 0 ||
        juce::jmax (filePosition, filePosition + numSamples) > juce::jmax ((juce::int64)0, length))
    {
        if (numSamples > 0)
            destination.clear (destinationStart, numSamples);

        return;
    }

    if (numSamples > 0)
    {
        const auto preloaded = preloadCache != nullptr
                                   ? preloadCache->read (file, destination, destinationStart, numSamples,
                                                         filePosition, announced)
                                   : 0;
        auto cached = 0;

        if (preloaded < numSamples && readCache != nullptr)
            cached = readCache->read (file, destination, destinationStart + preloaded, numSamples - preloaded,
                                      filePosition + preloaded, announced);

        const auto done = preloaded + cached;

        if (done < numSamples)
            file->sharedReader->read (&destination, destinationStart + done, numSamples - done,
                                      filePosition + done, true, true);

        if (counts != nullptr)
        {
            counts->preloaded += preloaded;
            counts->cached += cached;
            counts->direct += numSamples - done;
        }
    }

    // Turns file order into playing order. A cleared buffer reads the same both ways, and asking
    // it for a write pointer would drop its cleared mark.
    if (!forward && !destination.hasBeenCleared())
        for (int c = 0; c < destination.getNumChannels(); ++c)
            std::reverse (destination.getWritePointer (c, destinationStart),
                          destination.getWritePointer (c, destinationStart) + numSamples);

    // Taken from the voice's position, which rises in both directions. After the range check it
    // cannot be negative, which leaves -1 free to mean that no block was entered yet.
    const auto voiceBlock = floorBlock (position);

    auto& readerBlock = lastBlock != nullptr ? *lastBlock : entry.lastBlock;

    if (readerBlock == -1 || readerBlock != voiceBlock)
    {
        // A voice playing what is cached already (a loop, most often) asks for nothing.
        if (readCache != nullptr && !readCache->holdsAhead (*file, filePosition + numSamples, forward))
        {
            if (announced)
                session->requestBlocks (*file, filePosition + numSamples, forward);
            else
                readCache->requestBlocks (file, filePosition + numSamples, forward);
        }

        // Noted even when nothing was requested, so the look ahead happens once per block entered
        // and not on every read.
        readerBlock = voiceBlock;
    }
}

void QVSoundFilePool::prefetchSamples (const QVSoundFile& file, int numSamples, juce::int64 position,
                                       bool forward, int lookahead) noexcept
{
    if (!file.isComplete() || numSamples <= 0)
        return;

    const auto length = file.lengthInSamples;
    const auto filePosition =
        juce::jlimit ((juce::int64)0, length, forward ? position : length - numSamples - position);
    // The position was clamped, so this only cuts the tail: 256 frames at 900 of 1000 become 100.
    const auto n = (int)juce::jmin ((juce::int64)numSamples, length - filePosition);

    // As readSamples looks ahead once the voice is in a new block: the slots of the nearest and the
    // farthest blocks it looks at, which a worker has most likely just written on its own core. The
    // read finds them here, instead of waiting for them voice after voice.
    if (lookahead > 0 && position >= 0 && position % blockSize < numSamples)
    {
        // With spans of 256, position 1030 gets here, as it lies 6 frames into its block, but 1300
        // lies 276 in and does not. From a first block of 5, a lookahead of 4 ends at 8 forward
        // and at 2 backward.
        const auto first = (filePosition + numSamples) / blockSize;
        const auto last = forward ? first + lookahead - 1 : first - (lookahead - 1);

        for (const auto* table : { &file.cachedBlocks, &file.preloadedBlocks })
        {
            table->prefetchSlot (first);
            table->prefetchSlot (last);
        }
    }

    for (int done = 0; done < n;)
    {
        const auto from = filePosition + done;
        auto held = file.preloadedBlocks.prefetch (from, n - done, file.numChannels);

        if (held == 0)
            held = file.cachedBlocks.prefetch (from, n - done, file.numChannels);

        // Neither table holds the next frame, so the hint ends here and frames behind the gap are
        // left alone.
        if (held == 0)
            break;

        done += held;
    }
}

//==============================================================================
std::unique_ptr<juce::AudioFormatReader> QVSoundFilePool::createThumbnailReader (const kiln::File& location,
                                                                                 int layer)
{
    if (!juce::isPositiveAndBelow (layer, numThumbnailSlots))
    {
        jassertfalse;
        return nullptr;
    }

    auto own = createSampleInputStream (location);

    if (own == nullptr)
        return nullptr;

    auto wrapper = std::make_unique<ThumbnailStreamWrapper> (location, hashSampleLocation (location),
                                                             std::move (own), thumbnailSlots[(size_t)layer]);
    // The wrapper is handed over to createReader, so this pointer is used only once a reader
    // exists to own it.
    auto* wrapperPointer = wrapper.get();
    auto reader = SampleFileCheck::createReader (*formatManager, std::move (wrapper));

    if (reader != nullptr)
        wrapperPointer->closeOwnStream();

    return reader;
}

std::unique_ptr<juce::InputStream> QVSoundFilePool::createInputStream (const kiln::File& location) const
{
    return createSampleInputStream (location);
}

kiln::File QVSoundFilePool::getContainerLocation (const kiln::File& location) const
{
    return getSampleContainerLocation (location);
}

// The reference points into the open reader and is good only as long as the entry's file stays
// open.
const juce::StringPairArray& QVSoundFilePool::getMetadata (Entry& entry) const
{
    return entry.file->sharedReader->metadataValues;
}

int QVSoundFilePool::getNumOpenFiles() const
{
    return (int)fileIds.size();
}

int QVSoundFilePool::getNumResources() const
{
    return (int)resources.size();
}
