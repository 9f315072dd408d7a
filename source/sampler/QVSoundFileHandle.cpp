#include "sampler/QVSoundFileHandle.h"

#include "core/QVSettings.h"
#include "sampler/QVSoundFile.h"

QVSoundFileHandle::QVSoundFileHandle (QVSoundFilePool* p, QVSoundFilePool::Entry* e, juce::int64 container,
                                      juce::int64 file, int layerIndex)
    : pool (p), entry (e), soundFile (e->file.get()), containerHash (container), fileHash (file),
      layer (layerIndex)
{
}

juce::int64 QVSoundFileHandle::getLengthInSamples() const
{
    // The shared reader's length, from the file's line the audio thread reads anyway.
    return soundFile->lengthInSamples;
}

double QVSoundFileHandle::getSampleRate() const
{
    return entry->file->sharedReader->sampleRate;
}

unsigned int QVSoundFileHandle::getNumChannels() const
{
    return juce::jmin (2u, entry->file->sharedReader->numChannels);
}

juce::StringPairArray QVSoundFileHandle::getMetadata() const
{
    return pool->getMetadata (*entry);
}

void QVSoundFileHandle::setPreloadRanges (int start, int end, int loopStart, int loopEnd)
{
    // The settings file may say anything; more than the editor offers would only eat memory.
    const auto numBuffers = juce::jlimit (0, QVSettings::maxPreloadCacheBuffers,
                                          QVSettings::getInstance().getPreloadCacheBuffers());
    entry->preloadBlocks = QVSoundFilePool::makePreloadBlocks (start, end, loopStart, loopEnd, numBuffers);
}

void QVSoundFileHandle::requestPreloads()
{
    pool->requestPreloads (entry->file, fileHash);
}

void QVSoundFileHandle::resetReadPosition()
{
    entry->lastBlock = -1;
}

void QVSoundFileHandle::read (juce::AudioBuffer<float>& destination, int destinationStart, int numSamples,
                              juce::int64 position, bool forward, QVSoundFilePool::ReadCounts* counts,
                              const QVSoundFilePool::ReadSession* session, juce::int64* lastBlock)
{
    pool->readSamples (*entry, destination, destinationStart, numSamples, position, forward, counts, session,
                       lastBlock);
}

void QVSoundFileHandle::prefetch (int numSamples, juce::int64 position, bool forward) noexcept
{
    // The file straight from here, one load fewer in the chain to its blocks; the entry, which the read
    // after this needs, is brought in alongside.
    __builtin_prefetch (entry);
    QVSoundFilePool::prefetchSamples (*soundFile, numSamples, position, forward, pool->getRequestLookahead());
}
