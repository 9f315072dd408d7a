#pragma once

// What the plain benchmark programs share: a home of their own, and wall-clock figures of runs timed one
// by one, reported as median and worst.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include <juce_core/juce_core.h>

namespace bench
{
using Clock = std::chrono::steady_clock;

inline double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

struct Figures
{
    std::vector<double> ms;

    void add (double value) { ms.push_back (value); }

    double median()
    {
        std::sort (ms.begin(), ms.end());
        return ms[ms.size() / 2];
    }

    double worst() const { return *std::max_element (ms.begin(), ms.end()); }
};

// A new folder in the temporary folder whose "home" becomes HOME, so no user file is touched. Call it
// before anything reads a special location.
inline juce::File useHomeOfItsOwn (const char* name)
{
    const auto root =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (name, {}, false);
    root.getChildFile ("home").createDirectory();
    setenv ("HOME", root.getChildFile ("home").getFullPathName().toRawUTF8(), 1);
    return root;
}
} // namespace bench
