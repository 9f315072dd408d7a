/*
 * Builds and moves the URL and file pair; a move leaves both halves of the source empty.
 */
#include "kiln/File.h"

namespace kiln
{
File::File (const juce::File& localFile) : url (localFile), file (localFile) {}

File::File (const juce::String& localPath) : File (juce::File (localPath)) {}

File::File (const juce::URL& u, const juce::File& localFile) : url (u), file (localFile) {}

File::File (File&& other) noexcept
    : url (std::exchange (other.url, {})), file (std::exchange (other.file, {}))
{
}

File& File::operator= (File&& other) noexcept
{
    if (this != &other)
    {
        url = std::exchange (other.url, {});
        file = std::exchange (other.file, {});
    }
    return *this;
}

File File::getParentDirectory() const
{
    // The parent's URL is derived from the local folder, whatever URL this location had.
    return File (file.getParentDirectory());
}
} // namespace kiln
