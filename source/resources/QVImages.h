#pragma once

#include <memory>
#include <unordered_map>

#include <juce_gui_basics/juce_gui_basics.h>

// Every embedded image as a ready-made drawable, looked up by name: the resource identifier without
// its "_svg" or "_png" ending ("A_Off", "Sounds_Menu_BASS"). One store exists per process while
// someone holds it; the processor keeps it for its lifetime. Used on the message thread.
class QVImages
{
public:
    // Where the living store is registered, so every holder shares one.
    struct SharedHolder
    {
        juce::SpinLock lock;
        std::weak_ptr<QVImages> images;
    };

    // Builds the drawables of every image of the embedded image table.
    QVImages();
    ~QVImages();

    static SharedHolder& getSharedHolder();

    // The living store, or a new one registered in the holder when there is none. The lock is held
    // until the reference is returned, so two callers at once share one store.
    static std::shared_ptr<QVImages> getShared();

    // The drawable of that name, owned by the store (copy it to keep one). A name that is not an
    // embedded image gives an empty drawable, so a host is never brought down by a wrong name;
    // without a living store the result is nullptr.
    static juce::Drawable* getDrawable (const juce::String& name);

private:
    juce::Drawable* find (const juce::String& name) const;

    std::unordered_map<juce::String, std::unique_ptr<juce::Drawable>> drawables;
    std::unique_ptr<juce::Drawable> missing;

    JUCE_DECLARE_NON_COPYABLE (QVImages)
};
