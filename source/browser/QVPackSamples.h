#pragma once

#include "library/QVLibraryManager.h"

// Compacting a pack's samples into one archive and expanding them again, as the pack menu offers it.
namespace QVPackSamples
{
// Whether the pack's sample folder holds the sample archive and nothing beside it.
bool isCompacted (const QVLibraryManager& library, short packIndex);

// Starts the library job that compacts (true) or expands (false) the pack's samples.
void setCompacted (QVLibraryManager& library, short packIndex, bool compacted);
} // namespace QVPackSamples
