#include "sampler/QVSoundFile.h"

#include <cstddef>

// The audio thread's fields share one cache line.
static_assert (offsetof (QVSoundFile, cachedBlocks) + sizeof (QVCachedBlocks) -
                   offsetof (QVSoundFile, lengthInSamples) <=
               64);

QVSoundFile::QVSoundFile() = default;

QVSoundFile::~QVSoundFile() = default;
