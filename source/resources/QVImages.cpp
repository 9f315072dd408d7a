/*
 * Decodes the embedded SVG and PNG images up front into drawables keyed by name, so a lookup is
 * only a map search. The store is registered through a weak reference, which does not keep it
 * alive. getShared returns the living store or builds one, while getDrawable never builds, so
 * someone must already hold the store.
 */
#include "resources/QVImages.h"

#include "resources/QVBinaryResources.h"

QVImages::QVImages() : missing (std::make_unique<juce::DrawableComposite>())
{
    drawables.max_load_factor (1.0f);
    drawables.rehash (8);

    for (int i = 0; i < QVBinaryResources::Images::namedResourceListSize; ++i)
    {
        const juce::String identifier (QVBinaryResources::Images::namedResourceList[i]);
        const auto isSvg = identifier.endsWithIgnoreCase ("_svg");

        if (!isSvg && !identifier.endsWithIgnoreCase ("_png"))
            continue;

        int size = 0;
        const auto* data = QVBinaryResources::getImage (identifier.toRawUTF8(), size);

        std::unique_ptr<juce::Drawable> drawable;
        if (isSvg)
        {
            drawable = juce::Drawable::createFromImageData (data, (size_t)juce::jmax (0, size));
        }
        else
        {
            auto image = std::make_unique<juce::DrawableImage>();
            image->setImage (juce::ImageFileFormat::loadFrom (data, (size_t)juce::jmax (0, size)));
            drawable = std::move (image);
        }

        // Both endings are four characters long, so "A_Off_svg" is stored as "A_Off"; if two
        // identifiers share a base name, the later one replaces the earlier.
        drawables[identifier.dropLastCharacters (4)] = std::move (drawable);
    }
}

QVImages::~QVImages() = default;

QVImages::SharedHolder& QVImages::getSharedHolder()
{
    static SharedHolder holder;
    return holder;
}

std::shared_ptr<QVImages> QVImages::getShared()
{
    auto& holder = getSharedHolder();
    const juce::SpinLock::ScopedLockType lock (holder.lock);

    if (auto images = holder.images.lock())
        return images;

    auto images = std::make_shared<QVImages>();
    holder.images = images;
    return images;
}

juce::Drawable* QVImages::getDrawable (const juce::String& name)
{
    // This reference keeps the store alive during the search but ends on return, so the raw
    // pointer stays valid only while another holder remains.
    std::shared_ptr<QVImages> images;
    {
        auto& holder = getSharedHolder();
        const juce::SpinLock::ScopedLockType lock (holder.lock);
        images = holder.images.lock();
    }

    return images != nullptr ? images->find (name) : nullptr;
}

juce::Drawable* QVImages::find (const juce::String& name) const
{
    const auto found = drawables.find (name);
    // An image that could not be decoded may sit in the map as a null entry; it counts as missing
    // too.
    if (found == drawables.end() || found->second == nullptr)
        return missing.get();
    return found->second.get();
}
