/*
 * Opens a file dialog for a request, or, while a ScopedAnswer is alive, records the request and
 * posts the prepared answer to the message loop. The live answers form a stack through
 * currentAnswer, so they must be destroyed in the reverse order of their creation.
 */
#include "browser/QVFileChooser.h"

namespace
{
QVFileChooser::ScopedAnswer* currentAnswer = nullptr;
} // namespace

void QVFileChooser::launch (std::unique_ptr<juce::FileChooser>& holder, const Request& request,
                            std::function<void (const juce::File&)> done)
{
    holder = std::make_unique<juce::FileChooser> (request.title, request.initialLocation, request.patterns,
                                                  true, false, nullptr);

    if (currentAnswer != nullptr)
    {
        currentAnswer->requests.push_back (request);
        // The answer is copied here, so the callback still has it if the ScopedAnswer dies before
        // the message runs.
        juce::MessageManager::callAsync ([done = std::move (done), file = currentAnswer->answer]
                                         { done (file); });
        return;
    }

    holder->launchAsync (request.flags,
                         [done = std::move (done)] (const juce::FileChooser& chooser)
                         {
                             const auto url = chooser.getURLResult();
                             done (url.isLocalFile() ? url.getLocalFile() : juce::File());
                         });
}

QVFileChooser::ScopedAnswer::ScopedAnswer (const juce::File& file) : answer (file), previous (currentAnswer)
{
    currentAnswer = this;
}

QVFileChooser::ScopedAnswer::~ScopedAnswer()
{
    currentAnswer = previous;
}
