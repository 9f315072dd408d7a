// The pop-up overlay over an editor-sized panel: an error message, the pack-removal question with its
// three buttons, and a progress message with its job half done.

#include <atomic>

#include "Scene.h"
#include "editor/QVPopupOverlay.h"

namespace
{
using screenshots::Stage;

// Builds an overlay with one message of the given type. The stage keeps the controller and the
// progress value, because the overlay and the message refer to them after this function returns.
std::unique_ptr<juce::Component> popupScene (int w, int h, QVPopupType type, const juce::String& text)
{
    auto stage = std::make_unique<Stage> (w, h);
    auto& controller = stage->keep<QVPopupController>();
    // A progress of 0.5 is half done. Its address goes with every message type, not only the
    // loading one.
    auto& progress = stage->keep<std::atomic<double>> (0.5);

    auto& overlay = stage->add<QVPopupOverlay> (juce::Rectangle<int> (0, 0, w, h), controller);
    // The message is queued before showPendingPopups, which is called by hand so that the popup is
    // up when the stage is returned.
    controller.addPopupMessage (type, text, {}, &progress);
    overlay.showPendingPopups();
    return stage;
}

const screenshots::Registration message{ "popup_message", 800, 600, [] (int w, int h) {
                                            return popupScene (w, h, QVPopupType::loadPresetFailed,
                                                               "Warm Pad");
                                        } };

// The text is the name of the pack that the question asks about.
const screenshots::Registration question{ "popup_question", 800, 600, [] (int w, int h) {
                                             return popupScene (w, h, QVPopupType::deletePack,
                                                                "Vintage Keys");
                                         } };

// No text is passed, so the message depends on its type and the progress value alone.
const screenshots::Registration progressMessage{ "popup_progress", 800, 600, [] (int w, int h) {
                                                    return popupScene (w, h, QVPopupType::loading, {});
                                                } };
} // namespace
