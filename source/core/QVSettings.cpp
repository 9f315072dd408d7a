#include "core/QVSettings.h"

#include "kiln/XmlReader.h"

namespace
{
int limitFontHeight (int value) noexcept
{
    return juce::jlimit (0, QVSettings::maxExtraFontHeight, value);
}

int limitPreloadBuffers (int value) noexcept
{
    return juce::jlimit (QVSettings::minPreloadCacheBuffers, QVSettings::maxPreloadCacheBuffers, value);
}

int limitReadCacheSize (int value) noexcept
{
    return juce::jlimit (QVSettings::minReadCacheSize, QVSettings::maxReadCacheSize, value);
}

int limitReadCacheThreads (int value) noexcept
{
    return juce::jlimit (QVSettings::minReadCacheThreads, QVSettings::maxReadCacheThreads, value);
}
} // namespace

QVSettings& QVSettings::getInstance()
{
    static QVSettings instance (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                    .getChildFile ("Corvantis")
                                    .getChildFile ("Tessellon")
                                    .getChildFile ("settings.qvx"));
    return instance;
}

QVSettings::QVSettings (const juce::File& settingsFile) : file (settingsFile)
{
    load();
}

void QVSettings::setMpeEnabled (bool enabled)
{
    store (mpeEnabled, enabled);
}

void QVSettings::setExtraFontHeight (int percent)
{
    store (extraFontHeight, limitFontHeight (percent));
}

void QVSettings::setPreloadCacheBuffers (int blocks)
{
    store (preloadCacheBuffers, limitPreloadBuffers (blocks));
}

void QVSettings::setReadCacheSize (int megabytes)
{
    store (readCacheSize, limitReadCacheSize (megabytes));
}

void QVSettings::setReadCacheThreads (int threads)
{
    store (readCacheThreads, limitReadCacheThreads (threads));
}

template <typename Value>
void QVSettings::store (std::atomic<Value>& member, Value newValue)
{
    if (member.load (std::memory_order_relaxed) == newValue)
        return;

    member.store (newValue, std::memory_order_relaxed);
    save();
}

void QVSettings::load()
{
    if (!file.existsAsFile())
        return;

    const auto root = kiln::XmlReader::parseFile (file);
    if (root == nullptr)
        return;

    // Any root tag is read. The cache values are limited too: the read cache has one reader per worker
    // (four) and a request holds at most 32 blocks, and a damaged file must not size a cache at
    // gigabytes.
    mpeEnabled = root->getBoolAttribute ("mpeEnabled", false);
    extraFontHeight = limitFontHeight (root->getIntAttribute ("extraFontHeight", 0));
    preloadCacheBuffers = limitPreloadBuffers (
        root->getIntAttribute ("preloadCacheBuffers", (int)Values::preloadCacheBuffers.defaultValue));
    readCacheSize =
        limitReadCacheSize (root->getIntAttribute ("readCacheSize", (int)Values::readCacheSize.defaultValue));
    readCacheThreads = limitReadCacheThreads (
        root->getIntAttribute ("readCacheThreads", (int)Values::readCacheThreads.defaultValue));
}

bool QVSettings::save() const
{
    if (file.getParentDirectory().createDirectory().failed())
        return false;

    juce::XmlElement root ("TessellonSettings");
    root.setAttribute ("mpeEnabled", isMpeEnabled() ? 1 : 0);
    root.setAttribute ("extraFontHeight", getExtraFontHeight());
    root.setAttribute ("preloadCacheBuffers", getPreloadCacheBuffers());
    root.setAttribute ("readCacheSize", getReadCacheSize());
    root.setAttribute ("readCacheThreads", getReadCacheThreads());

    const auto text = root.toString();
    const auto numBytes = (juce::int64)text.getNumBytesAsUTF8();

    // Written beside the old file and moved over it only when complete, so a failed write (a full disk,
    // a size limit) leaves the previous settings in place.
    juce::TemporaryFile temporary (file);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (!out.openedOk() || !out.write (text.toRawUTF8(), (size_t)numBytes))
            return false;

        out.flush();
        if (out.getStatus().failed())
            return false;
    }

    // The stream does not report a short write; the size on disk does.
    if (temporary.getFile().getSize() != numBytes)
        return false;

    return temporary.getFile().replaceFileIn (file);
}
