#include "standalone/QVStandaloneWindow.h"

QVStandaloneWindow::QVStandaloneWindow()
    : juce::DocumentWindow ("Tessellon", juce::Colour (28, 28, 35),
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true)
{
    holder = std::make_unique<QVStandaloneHolder>();

    setUsingNativeTitleBar (false);
    setContentNonOwned (&holder->getEditor(), true);
    centreWithSize (getWidth(), getHeight());
}

QVStandaloneWindow::~QVStandaloneWindow()
{
    // The editor belongs to the holder: the window lets go of it before the holder deletes it.
    clearContentComponent();
    holder.reset();
}

void QVStandaloneWindow::closeButtonPressed()
{
    juce::JUCEApplicationBase::quit();
}
