// Renders the widget gallery off-screen to PNG files, each scene at scale 1 and 2.
//
//     tessellon_screenshots <output folder> [scene name ...]
//
// The same build gives the same files on every run; the program works in a fresh HOME of its own, so the
// user's settings (the font size among them) neither change the pictures nor are changed by them.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

#include "Scene.h"
#include "controls/QVDefaultLAF.h"
#include "resources/QVImages.h"

namespace
{
juce::Image render (juce::Component& component, float scale)
{
    // Each side is rounded on its own, so a component of 300 by 220 at scale 2 gives 600 by 440
    // pixels. The image starts out transparent, and whatever the component leaves unpainted stays
    // so in the PNG.
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float)component.getWidth() * scale),
                       juce::roundToInt ((float)component.getHeight() * scale), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    component.paintEntireComponent (g, true);
    return image;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    // A juce::FileOutputStream opens an existing file at its end, so without the deletion a new
    // picture would be appended to the old one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (!out.openedOk())
        return false;

    juce::PNGImageFormat png;
    // Flushed before the status is read, because buffered bytes may fail to reach the disk only at
    // that point.
    return png.writeImageToStream (image, out) && (out.flush(), out.getStatus().wasOk());
}

// Returns 0 only when at least one picture was written and none failed, so names that match no
// scene give 1. A failed file is reported and the rest still run.
int renderScenes (const juce::File& folder, const juce::StringArray& wanted)
{
    if (!folder.createDirectory().wasOk())
    {
        std::fprintf (stderr, "cannot make %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    const auto images = QVImages::getShared();
    QVDefaultLAF look;
    // The framework keeps a bare pointer to this local, which is why the default is reset before
    // the function returns.
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    int failures = 0, written = 0;
    for (const auto& scene : screenshots::getScenes())
    {
        if (!wanted.isEmpty() && !wanted.contains (scene.name))
            continue;

        auto component = scene.build (scene.width, scene.height);
        if (component->getBounds().isEmpty())
            component->setBounds (0, 0, scene.width, scene.height);

        for (const auto scale : { 1, 2 })
        {
            const auto file = folder.getChildFile (scene.name + "@" + juce::String (scale) + "x.png");
            if (writePng (render (*component, (float)scale), file))
                ++written;
            else
            {
                std::fprintf (stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
                ++failures;
            }
        }
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    std::printf ("%d pictures in %s\n", written, folder.getFullPathName().toRawUTF8());
    return failures == 0 && written > 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <output folder> [scene name ...]\n", argv[0]);
        return 2;
    }

    // juce::File expects an absolute path, so a relative argument is resolved against the working
    // directory first.
    const auto folder = std::filesystem::absolute (argv[1]).string();

    std::string home = (std::filesystem::temp_directory_path() / "tessellon-screenshots-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, hence the writable string.
    if (mkdtemp (home.data()) == nullptr)
    {
        std::perror ("mkdtemp");
        return 1;
    }
    // Set before JUCE starts, so that its folder lookups land in the new home; the XDG variables
    // would take precedence over HOME.
    setenv ("HOME", home.c_str(), 1);
    for (const char* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DOCUMENTS_DIR" })
        unsetenv (name);

    int result = 0;
    {
        // The inner block shuts JUCE down before the home folder is removed.
        const juce::ScopedJuceInitialiser_GUI juce;
        juce::StringArray wanted;
        for (int i = 2; i < argc; ++i)
            wanted.add (argv[i]);
        result = renderScenes (juce::File (folder), wanted);
    }

    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return result;
}
