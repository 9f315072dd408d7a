#pragma once

#include "sampler/QVSoundFilePool.h"

// What a sample holds to read its file. Made by the pool and given back through
// QVSoundFilePool::releaseHandle, never deleted directly.
class QVSoundFileHandle
{
public:
    QVSoundFileHandle (QVSoundFilePool* pool, QVSoundFilePool::Entry* entry, juce::int64 containerHash,
                       juce::int64 fileHash, int layer);

    juce::int64 getLengthInSamples() const;
    double getSampleRate() const;
    unsigned int getNumChannels() const; // at most 2
    juce::StringPairArray getMetadata() const;

    // Message thread. Sets the blocks to preload for the play range and the loop range; sends nothing.
    void setPreloadRanges (int start, int end, int loopStart, int loopEnd);
    void requestPreloads();

    // Audio thread.
    void resetReadPosition();
    void read (juce::AudioBuffer<float>& destination, int destinationStart, int numSamples,
               juce::int64 position, bool forward, QVSoundFilePool::ReadCounts* counts = nullptr,
               const QVSoundFilePool::ReadSession* session = nullptr, juce::int64* lastBlock = nullptr);
    void prefetch (int numSamples, juce::int64 position, bool forward) noexcept;

    juce::int64 getContainerHash() const noexcept { return containerHash; }
    juce::int64 getFileHash() const noexcept { return fileHash; }
    int getLayer() const noexcept { return layer; }

    // The opened file behind the handle, shared with every handle of the same path.
    const std::shared_ptr<QVSoundFile>& getFile() const noexcept { return entry->file; }

private:
    friend class QVSoundFilePool;

    QVSoundFilePool* pool;
    QVSoundFilePool::Entry* entry;
    QVSoundFilePool::Entries::iterator position; // of the entry in the pool, set by the pool
    const QVSoundFile* soundFile;                // the entry's, for the whole of the handle's life
    juce::int64 containerHash;
    juce::int64 fileHash;
    int layer;

    JUCE_DECLARE_NON_COPYABLE (QVSoundFileHandle)
};
