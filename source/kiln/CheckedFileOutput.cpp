/*
 * Forwards stream calls to a file stream and latches any failure in the caller's outcome, after
 * which moves and writes are skipped.
 */
#include "kiln/CheckedFileOutput.h"

namespace kiln
{
CheckedFileOutput::CheckedFileOutput (const juce::File& file, size_t bufferSize, Outcome& result)
    : out (file, bufferSize), outcome (result)
{
    outcome = {};
    outcome.failed = !out.openedOk();
}

void CheckedFileOutput::flush()
{
    out.flush();
    outcome.failed = outcome.failed || !out.getStatus().wasOk();
}

bool CheckedFileOutput::setPosition (juce::int64 position)
{
    outcome.failed = outcome.failed || !out.setPosition (position);
    return !outcome.failed;
}

bool CheckedFileOutput::write (const void* data, size_t numBytes)
{
    outcome.failed = outcome.failed || !out.write (data, numBytes);
    // Keeps the furthest position, so going back to rewrite a header does not lower it.
    outcome.end = std::max (outcome.end, out.getPosition());
    return !outcome.failed;
}
} // namespace kiln
