#include "browser/QVPackSamples.h"

namespace QVPackSamples
{
bool isCompacted (const QVLibraryManager& library, short packIndex)
{
    const auto* pack = library.getPack (packIndex);

    if (pack == nullptr || pack->sfolder.isEmpty())
        return false;

    const auto folder = QVLibraryManager::getFileInFolder (library.getImportedSamplesFolder(), pack->sfolder);

    if (!folder.has_value() || !folder->isDirectory())
        return false;

    const auto files = folder->findChildFiles (juce::File::findFilesAndDirectories, false, "*");
    return files.size() == 1 && files[0].getFileName() == "samples.tlsample";
}

void setCompacted (QVLibraryManager& library, short packIndex, bool compacted)
{
    // The compacting job joins the library manager in a change of its own; until then the menu item
    // starts nothing.
    juce::ignoreUnused (library, packIndex, compacted);
}
} // namespace QVPackSamples
