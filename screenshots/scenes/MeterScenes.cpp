// Both meters partly lit, the layer meter also dimmed as while another layer is soloed.

#include "Scene.h"
#include "controls/QVMeter.h"
#include "controls/QVMeterMaster.h"
#include "core/QVModel.h"
#include "core/QVProcessor.h"

namespace
{
using screenshots::Stage;

// The model's output peaks as if it had just played these levels.
void play (QVModel& model, float left, float right)
{
    // One stereo block in which every sample has the channel's level, so the peak equals the
    // argument exactly. Its 64 frames match the block size given to prepareToPlay.
    juce::AudioBuffer<float> buffer (2, 64);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), left, 64);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (1), right, 64);
    juce::MidiBuffer midi;
    QVManager::LayerBusViews views;
    model.render (buffer, midi, views);
}

const screenshots::Registration meters{
    "meters", 520, 200,
    [] (int w, int h)
    {
        auto stage = std::make_unique<Stage> (w, h, juce::Colour (28, 28, 35));

        stage->caption ({ 20, 10, 480, 18 }, "LAYER AT -12 DB");
        // A linear level of 0.25 is 20 * log10 (0.25), about -12 dB. The second source is left
        // empty here.
        auto& layer = stage->add<QVMeter> (juce::Rectangle<int> (20, 32, 380, 10));
        layer.setSources ([] { return 0.25f; }, {});
        layer.poll();

        stage->caption ({ 20, 55, 480, 18 }, "THE SAME, SILENCED BY ANOTHER LAYER'S SOLO");
        auto& dimmed = stage->add<QVMeter> (juce::Rectangle<int> (20, 77, 380, 10));
        // The level is the same as above, so only the second source accounts for the difference
        // between the two pictures.
        dimmed.setSources ([] { return 0.25f; }, [] { return 0.1f; });
        dimmed.poll();

        // The processor is prepared before the first call to play, which renders through its
        // model.
        auto& processor = stage->keep<QVProcessor>();
        processor.prepareToPlay (48000.0, 64);
        auto& model = processor.getManager().getModel();

        stage->caption ({ 20, 100, 480, 18 }, "MASTER: LEFT 0 DB, RIGHT -9 DB");
        auto& master = stage->add<QVMeterMaster> (juce::Rectangle<int> (20, 120, 480, 30), model, 24);
        // 0.355 is about -9 dB and, further down, 1.26 is about +2 dB.
        play (model, 1.0f, 0.355f);
        master.poll();

        stage->caption ({ 20, 155, 480, 18 }, "MASTER: LEFT +2 DB, RIGHT SILENT");
        auto& loud = stage->add<QVMeterMaster> (juce::Rectangle<int> (20, 170, 480, 30), model, 24);
        // Both master meters read the same model. The first was polled before this second block is
        // played, so each takes its own levels; polling both at the end would give them the same
        // ones.
        play (model, 1.26f, 0.0f);
        loud.poll();
        return stage;
    }
};
} // namespace
