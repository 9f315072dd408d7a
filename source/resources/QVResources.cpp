/*
 * The first call counts the phrase list's lines; a list that has some is then read from its start
 * up to a randomly chosen line.
 */
#include "resources/QVResources.h"

#include "resources/QVBinaryResources.h"

juce::String QVResources::getRandomPhrase()
{
    using namespace QVBinaryResources::Phrases;
    static juce::MemoryInputStream stream (_5000_random_phrases_txt, (size_t)_5000_random_phrases_txtSize,
                                           false);
    static int lineCount = -1;

    if (lineCount < 0)
    {
        // Counting stops at the first empty line, so a phrase after one is never drawn.
        lineCount = 0;
        const auto start = stream.getPosition();
        stream.setPosition (0);
        while (stream.readNextLine().isNotEmpty())
            ++lineCount;
        stream.setPosition (start);
    }

    if (lineCount == 0)
        return {};

    const auto index = juce::Random().nextInt (lineCount);

    stream.setPosition (0);
    juce::String line;
    for (int i = 0; i <= index; ++i)
        line = stream.readNextLine();
    return line;
}
