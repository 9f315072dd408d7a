#pragma once

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <juce_audio_formats/juce_audio_formats.h>

#include "kiln/File.h"
#include "sampler/QVReadCache.h"
#include "sampler/QVReadGrace.h"

class QVPreloadCache;
class QVSoundFileHandle;
class QVSoundResource;
struct QVSoundFile;

// Where every sample of an instrument instance is opened for playback. Handles of the same path
// share one opened file, files of the same container share one resource; the audio thread's reads
// are served by the preload cache, then the read cache, then the file itself.
class QVSoundFilePool
{
public:
    // One per handle.
    struct Entry
    {
        std::shared_ptr<QVSoundFile> file;
        std::vector<juce::int64> preloadBlocks; // as setPreloadRanges made them, repeats kept
        juce::int64 lastBlock = -1;             // the voice's block at the last prefetch; audio thread only
    };

    // Keyed by the file's hash: thousands of handles of one file are as many entries of one key.
    using Entries = std::multimap<juce::int64, std::unique_ptr<Entry>>;

    // The one stream through which every thumbnail reader of a layer reads.
    struct ThumbnailSlot
    {
        std::mutex mutex; // thumbnail readers of a layer may be read from more than one thread
        juce::int64 fileHash = 0;
        juce::String path;
        std::unique_ptr<juce::InputStream> stream;
    };

    // Audio thread: while one lives, the reads made with it do not announce themselves to the caches one
    // by one (an atomic write, which holds up the processor's other memory accesses until it is done):
    // the session announces them once, for a whole block of voices. Keep it to one block; the caches'
    // workers wait for it to end before they free a block. The read cache requests of its reads are
    // gathered and queued together as it ends, with one claim on the queue for them all.
    class ReadSession
    {
    public:
        explicit ReadSession (QVSoundFilePool& pool) noexcept;
        ~ReadSession();

        QVSoundFilePool& pool;

        // Audio thread: asks the read cache for the blocks ahead of the position once the session ends
        // (or sooner, once it has gathered as many requests as it holds).
        void requestBlocks (const QVSoundFile& file, juce::int64 position, bool forward) const noexcept;

    private:
        void queueRequests() const noexcept;

        std::optional<QVReadGrace::Scope> preloads, cached;

        // What the session's reads asked for so far; the session's own, on its thread's stack, so that
        // gathering them touches no line another thread writes. Left unset until a request fills one:
        // a session starts for every voice that renders alone.
        static constexpr int maxRequests = 64;
        mutable std::array<QVReadCache::Request, maxRequests> requests;
        mutable int numRequests = 0;

        JUCE_DECLARE_NON_COPYABLE (ReadSession)
    };

    // Where the frames of a read came from; for measurements.
    struct ReadCounts
    {
        int preloaded = 0, cached = 0, direct = 0;
    };

    static constexpr int numThumbnailSlots = 4;

    // While one lives, preload requests are gathered and sent when the last one ends, once per file.
    // Every setting of a sound asks for the merged list of every handle of its file: loading or deleting
    // a thousand sounds of one file would otherwise merge a thousand lists a few thousand times over.
    class PreloadBatch
    {
    public:
        explicit PreloadBatch (QVSoundFilePool& poolToBatch);
        ~PreloadBatch();

    private:
        QVSoundFilePool& pool;

        JUCE_DECLARE_NON_COPYABLE (PreloadBatch)
    };

    QVSoundFilePool (juce::AudioFormatManager* formatManager, QVPreloadCache* preloadCache,
                     QVReadCache* readCache);
    ~QVSoundFilePool();

    // Null when the location cannot be opened as audio.
    std::unique_ptr<QVSoundFileHandle> createSoundHandle (const kiln::File& location, int layer);

    // Withdraws the handle's preloads, forgets its entry, closes what nothing uses any more, and
    // deletes the handle.
    void releaseHandle (std::unique_ptr<QVSoundFileHandle>& handle);

    // Sends the merged preload lists of every handle of the file to the preload cache.
    void requestPreloads (std::shared_ptr<QVSoundFile> file, juce::int64 fileHash);
    void requestAllPreloads();

    // Audio thread. Reads frames [position, position + numSamples) of the sample as the voice plays it
    // (counted from the end of the file when not forward) into the destination; spans outside the file
    // are silent. The blocks ahead are asked for when the reader enters a new block: the reader's own
    // last block, when it keeps one (voices sharing a handle read at different places), or the entry's.
    void readSamples (Entry& entry, juce::AudioBuffer<float>& destination, int destinationStart,
                      int numSamples, juce::int64 position, bool forward, ReadCounts* counts = nullptr,
                      const ReadSession* session = nullptr, juce::int64* lastBlock = nullptr);

    // Audio thread, before the reads of a block: starts bringing the frames readSamples will be asked for
    // next into this core's cache, so that the block's reads find them there rather than one by one in
    // memory. Without a lock, without announcing itself, and nothing when the frames are not held.
    // When the span starts a block, the read looks at the slots of the `lookahead` blocks after it
    // before it asks the read cache for them (see getRequestLookahead): those slots are brought in too.
    static void prefetchSamples (const QVSoundFile& file, int numSamples, juce::int64 position, bool forward,
                                 int lookahead = 0) noexcept;

    // Audio thread: how many blocks past a span the read cache is asked for.
    int getRequestLookahead() const noexcept;

    // A reader for a waveform thumbnail; all thumbnail readers of one layer share one open stream.
    std::unique_ptr<juce::AudioFormatReader> createThumbnailReader (const kiln::File& location, int layer);

    // Any thread.
    std::unique_ptr<juce::InputStream> createInputStream (const kiln::File& location) const;
    kiln::File getContainerLocation (const kiln::File& location) const;

    const juce::StringPairArray& getMetadata (Entry& entry) const;

    // The blocks a handle wants preloaded for its play range (s1, e1) and loop range (s2, e2): the
    // first and last numBuffers blocks of each.
    static std::vector<juce::int64> makePreloadBlocks (int s1, int e1, int s2, int e2, int numBuffers);

    int getNumOpenFiles() const;
    int getNumResources() const;

    // For measurements: the block entries sent to the preload cache so far.
    juce::int64 getNumPreloadBlocksSent() const noexcept { return numPreloadBlocksSent; }

private:
    std::shared_ptr<QVSoundFile> openFile (const kiln::File& location, juce::int64 containerHash,
                                           juce::int64 fileHash);
    void pruneResources (juce::int64 containerHash);
    void sendBatchedPreloads();

    juce::AudioFormatManager* formatManager;
    QVPreloadCache* preloadCache;
    QVReadCache* readCache;
    // Keyed by hash; entries of one key are told apart by their paths.
    std::multimap<juce::int64, std::shared_ptr<QVSoundResource>> resources;
    Entries entries;
    std::unordered_set<juce::int64> fileIds; // the identifiers of the open files, never shared
    std::array<ThumbnailSlot, numThumbnailSlots> thumbnailSlots;

    int batchDepth = 0;
    std::unordered_map<QVSoundFile*, std::pair<std::shared_ptr<QVSoundFile>, juce::int64>> batchedPreloads;
    juce::int64 numPreloadBlocksSent = 0;

    JUCE_DECLARE_NON_COPYABLE (QVSoundFilePool)
};
