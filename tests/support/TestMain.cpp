// Every test process gets a HOME of its own before JUCE reads any special location, so no test can
// touch a real user's settings, library or standalone state; and a temporary folder of its own inside
// it, so a test that looks at what it left there sees no other process's files.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

namespace
{
std::filesystem::path makeFreshHome()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tessellon-test-XXXXXX").string();
    if (mkdtemp (pattern.data()) == nullptr)
    {
        std::perror ("mkdtemp");
        std::exit (2);
    }
    return pattern;
}
} // namespace

int main (int argc, char** argv)
{
    const auto home = makeFreshHome();
    setenv ("HOME", home.c_str(), 1);
    const auto temporary = home / "tmp";
    std::filesystem::create_directory (temporary);
    setenv ("TMPDIR", temporary.c_str(), 1);
    for (const char* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DOCUMENTS_DIR" })
        unsetenv (name);

    ::testing::InitGoogleTest (&argc, argv);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        result = RUN_ALL_TESTS();
    }

    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
    return result;
}
