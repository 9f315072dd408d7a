/*
 * Each public lookup hands its own table's generated function to one shared helper, which turns
 * away null and empty names before the table is asked.
 */
#include "resources/QVBinaryResources.h"

namespace QVBinaryResources
{
namespace
{
template <typename Lookup>
const char* find (Lookup lookup, const char* resourceName, int& size)
{
    // Cleared before the early return, so a caller passing a null or empty name reads 0 instead of
    // whatever size held before.
    size = 0;
    if (resourceName == nullptr || *resourceName == 0)
        return nullptr;
    return lookup (resourceName, size);
}
} // namespace

const char* getFont (const char* resourceName, int& size)
{
    return find (Fonts::getNamedResource, resourceName, size);
}

const char* getImage (const char* resourceName, int& size)
{
    return find (Images::getNamedResource, resourceName, size);
}

const char* getNoiseSample (const char* resourceName, int& size)
{
    return find (NoiseSamples::getNamedResource, resourceName, size);
}

const char* getPhraseList (const char* resourceName, int& size)
{
    return find (Phrases::getNamedResource, resourceName, size);
}

const char* getArpPattern (const char* resourceName, int& size)
{
    return find (ArpPatterns::getNamedResource, resourceName, size);
}
} // namespace QVBinaryResources
