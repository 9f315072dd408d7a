#include <thread>

#include <gtest/gtest.h>

#include "core/QVLayer.h"
#include "support/TestSupport.h"
#include "InstrumentFixture.h"

using tessellon::test::InstrumentFixture;

namespace
{
std::unique_ptr<QVState> newLiveState (QVManager& manager)
{
    return std::make_unique<QVState> (manager, QVState::liveKind);
}
} // namespace

TEST (Model, AStateSwapFadesOverATenthOfASecond)
{
    for (const auto& [rate, steps] :
         { std::pair{ 48000.0, 4800 }, std::pair{ 44100.0, 4410 }, std::pair{ 8.0, 0 } })
    {
        InstrumentFixture instance (rate, 512);
        EXPECT_EQ (instance.model().getFadeSteps(), steps) << rate;
    }

    InstrumentFixture instance (48000.0, 512);
    auto& model = instance.model();
    auto* old = &model.getState();
    instance.process (512); // the state to be replaced has sounded

    model.setState (newLiveState (instance.manager()));
    EXPECT_NE (&model.getState(), old);
    EXPECT_EQ (model.getNumFadingStates(), 1u);

    // 9 blocks of 512 are 4608 samples: still fading. The tenth ends the 4800-sample fade.
    for (int block = 0; block < 9; ++block)
        instance.process (512);
    EXPECT_EQ (model.getNumFadingStates(), 1u);

    instance.process (512);
    EXPECT_EQ (model.getNumFadingStates(), 0u);
    EXPECT_EQ (model.getNumRetiredStates(), 1u) << "retired on the audio side, deleted on the message thread";

    EXPECT_TRUE (tessellon::test::runMessageLoopUntil ([&] { return model.getNumRetiredStates() == 0; }));
}

TEST (Model, SwapsInQuickSuccessionFadeOnTheirOwnRamps)
{
    InstrumentFixture instance (48000.0, 512);
    auto& model = instance.model();
    instance.process (512);

    model.setState (newLiveState (instance.manager()));
    instance.process (2400);
    model.setState (newLiveState (instance.manager()));
    EXPECT_EQ (model.getNumFadingStates(), 2u);

    instance.process (2400);
    EXPECT_EQ (model.getNumFadingStates(), 1u) << "the first fade ended after its 4800 samples";
    instance.process (2400);
    EXPECT_EQ (model.getNumFadingStates(), 0u);

    EXPECT_TRUE (tessellon::test::runMessageLoopUntil ([&] { return model.getNumRetiredStates() == 0; }));
}

TEST (Model, PreparingDropsTheFadesButKeepsTheLiveAndPreviewStates)
{
    InstrumentFixture instance (48000.0, 512);
    auto& model = instance.model();
    auto* live = &model.getState();

    model.setPreviewState (std::make_unique<QVState> (instance.manager(), QVState::previewKind));
    instance.process (512);
    model.setPreviewState (std::make_unique<QVState> (instance.manager(), QVState::previewKind));
    EXPECT_EQ (model.getNumFadingStates(), 1u) << "the replaced preview fades out";
    EXPECT_TRUE (model.hasPreview());

    instance.processor.prepareToPlay (44100.0, 256);
    EXPECT_EQ (model.getNumFadingStates(), 0u);
    EXPECT_EQ (&model.getState(), live);
    EXPECT_TRUE (model.hasPreview());
    EXPECT_EQ (model.getState().getSampleRate(), 44100.0);

    instance.process (256);
    model.stopPreview();
    EXPECT_FALSE (model.hasPreview());
    EXPECT_EQ (model.getNumFadingStates(), 1u);

    model.stopPreview();
    EXPECT_EQ (model.getNumFadingStates(), 1u) << "without a preview nothing changes";
}

TEST (Model, PeaksAreTakenOnce)
{
    InstrumentFixture instance;
    auto& model = instance.model();

    instance.process (512);
    const auto first = model.takeOutputPeaks();
    EXPECT_EQ (first.first, 0.0f);
    EXPECT_EQ (first.second, 0.0f);

    const auto second = model.takeOutputPeaks();
    EXPECT_EQ (second, (std::pair{ 0.0f, 0.0f }));
}

// A host that prepares from a thread of its own cuts running fades short, but the states themselves
// are deleted on the message thread, which may still be delivering their notifications.
TEST (Model, PreparingFromAHostThreadLeavesTheDeletionToTheMessageThread)
{
    InstrumentFixture instance (48000.0, 512);
    auto& model = instance.model();
    instance.process (512);

    model.setState (newLiveState (instance.manager()));
    ASSERT_EQ (model.getNumFadingStates(), 1u);

    std::thread host ([&] { model.prepareToPlay (44100.0, 256); });
    host.join();

    EXPECT_EQ (model.getNumFadingStates(), 0u);
    EXPECT_EQ (model.getNumRetiredStates(), 1u);
    EXPECT_TRUE (tessellon::test::runMessageLoopUntil ([&] { return model.getNumRetiredStates() == 0; }));
}

// A host that loads state after state without rendering (or a browser previewing preset after preset
// with no audio running): a state that never sounded has nothing to fade, so it is deleted when it is
// replaced, on the caller's thread once the audio thread can no longer reach it. Only the state that
// sounded last fades; the next block plays the last state installed.
TEST (Model, StatesReplacedBeforeTheySoundedAreDeletedAtOnce)
{
    InstrumentFixture instance (48000.0, 512);
    auto& model = instance.model();
    instance.process (512);

    QVState* last = nullptr;
    for (int i = 0; i < 100; ++i)
    {
        auto next = newLiveState (instance.manager());
        last = next.get();
        model.setState (std::move (next));
        model.setPreviewState (std::make_unique<QVState> (instance.manager(), QVState::previewKind));
    }

    EXPECT_EQ (model.getNumFadingStates(), 1u) << "only the state that sounded fades";
    EXPECT_EQ (model.getNumRetiredStates(), 0u) << "the others are already gone";
    EXPECT_EQ (&model.getState(), last);

    // Once a block has gone out, the live state and the preview have sounded and fade when replaced.
    instance.process (512);
    model.setState (newLiveState (instance.manager()));
    model.stopPreview();
    EXPECT_EQ (model.getNumFadingStates(), 3u);
}
