/*
 * Saves a layer to an XML element, loads it from one, and checks the values, the exact bytes and
 * the listener calls that result. LayerValues carries a layer's values in and out through its
 * parameters, so one comparison serves the tests that load a saved, hand-built, damaged or cut-off
 * block. Blocks built with Bytes don't pass through the layer's writer, so an error shared by its
 * writer and reader still shows. The last tests record listener calls with their thread, and make
 * calls from a second thread to see them queued, delivered in order, or dropped with the layer.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/QVLayer.h"
#include "effects/QVEffectsStack.h"
#include "support/TestSupport.h"
#include "InstrumentFixture.h"

using tessellon::test::InstrumentFixture;

namespace
{
// Test-side block builder, independent of the layer's own writer.
struct Bytes
{
    // Grows in call order, so the chain of calls that builds a block is also its byte layout.
    std::vector<std::uint8_t> data;

    Bytes& u8 (std::uint8_t v)
    {
        data.push_back (v);
        return *this;
    }

    // Appends the low byte first whatever the host's own byte order. -7 is 0xFFFFFFF9 and goes in
    // as F9 FF FF FF.
    Bytes& i32 (std::int32_t v)
    {
        // Made unsigned before shifting, so that a negative value shifts in zeros and gives the
        // same four bytes everywhere.
        const auto bits = (std::uint32_t)v;
        for (int i = 0; i < 4; ++i)
            data.push_back ((std::uint8_t) (bits >> (8 * i)));
        return *this;
    }

    Bytes& f32 (float v)
    {
        // Copies the bit pattern rather than converting the number, which also keeps NaN and
        // infinity intact. 0.25f is 0x3E800000 and is stored as 00 00 80 3E.
        std::uint32_t bits;
        std::memcpy (&bits, &v, 4);
        return i32 ((std::int32_t)bits);
    }

    // JUCE's text form is the byte count, a dot, then one character for every six bits. Eleven
    // bytes are 88 bits, so they become "11." and 15 characters.
    juce::String text() const { return juce::MemoryBlock (data.data(), data.size()).toBase64Encoding(); }
};

std::vector<std::uint8_t> decode (const juce::String& text)
{
    juce::MemoryBlock block;
    // A failed decode is reported with the text but does not stop the test, so the caller still
    // compares whatever the block holds.
    EXPECT_TRUE (block.fromBase64Encoding (text)) << text;
    const auto* bytes = static_cast<const std::uint8_t*> (block.getData());
    // The two pointers select the vector's range constructor, which copies the bytes before the
    // local block goes away.
    return { bytes, bytes + block.getSize() };
}

// Every value the two blocks carry, read back as typed values.
struct LayerValues
{
    // The constants below and of() fill this struct by position, so a field moved or added here
    // has to move or be added there too. The order is also that of the bytes: these five values
    // form the state block, and the rest form the settings block.
    bool enabled, linked, solo;
    float pan, volume;
    QVVoiceMode voiceMode;
    float glide;
    std::int32_t transpose;
    float fineTune;
    std::int32_t octave;
    float attack, decay, sustain, release;

    static LayerValues of (QVLayer& layer)
    {
        // Pan and volume belong to the volume and pan state in the effects stack, so they are
        // reached through it and not through the layer's own getters.
        auto& vp = layer.getEffectsStack().getVolumePanState().getParameters();
        return { layer.getEnabled().isOn(),      layer.getLinked().isOn(),
                 layer.getSolo().isOn(),         vp.pan.getValue(),
                 vp.volume.getValue(),           layer.getVoiceMode().getValue(),
                 layer.getGlide().getValue(),    layer.getTranspose().getValue(),
                 layer.getFineTune().getValue(), layer.getOctave().getValue(),
                 layer.getAttack().getValue(),   layer.getDecay().getValue(),
                 layer.getSustain().getValue(),  layer.getRelease().getValue() };
    }

    // Sets the values one by one through the parameters, so what lands is what each parameter
    // makes of the value. Voice mode and octave are lists, hence the search for an index from the
    // value.
    void applyTo (QVLayer& layer) const
    {
        auto& vp = layer.getEffectsStack().getVolumePanState().getParameters();
        layer.getEnabled().setOn (enabled);
        layer.getLinked().setOn (linked);
        layer.getSolo().setOn (solo);
        vp.pan.setValue (pan);
        vp.volume.setValue (volume);
        layer.getVoiceMode().setIndexFromValue (voiceMode);
        layer.getGlide().setValue (glide);
        layer.getTranspose().setValue (transpose);
        layer.getFineTune().setValue (fineTune);
        layer.getOctave().setIndexFromValue (octave);
        layer.getAttack().setValue (attack);
        layer.getDecay().setValue (decay);
        layer.getSustain().setValue (sustain);
        layer.getRelease().setValue (release);
    }
};

// Doubles as the base for expected results: the range and truncation tests copy it and change only
// the fields their input should affect.
const LayerValues defaults{ true, false, false, 0.0f, 0.75f, QVVoiceMode::POLY, 0.0f, 0, 0.0f,
                            2,    0.0f,  0.2f,  1.0f, 0.1f };

// Every field away from its default, each exactly representable after a trip through its parameter.
const LayerValues edited{ false, true, true,   -0.5f, 0.25f, QVVoiceMode::LEGATO, 0.375f, -7, 25.0f,
                          4,     0.5f, 0.125f, 0.75f, 0.875f };

// Uses EXPECT throughout, so one wrong field doesn't hide the others. The context names the case
// when a test calls this from a loop. Floats may differ by a few units in the last place, which
// absorbs the rounding of a trip through a normalised value.
void expectValues (const LayerValues& actual, const LayerValues& expected, const std::string& context = {})
{
    EXPECT_EQ (actual.enabled, expected.enabled) << context;
    EXPECT_EQ (actual.linked, expected.linked) << context;
    EXPECT_EQ (actual.solo, expected.solo) << context;
    EXPECT_FLOAT_EQ (actual.pan, expected.pan) << context;
    EXPECT_FLOAT_EQ (actual.volume, expected.volume) << context;
    EXPECT_EQ (actual.voiceMode, expected.voiceMode) << context;
    EXPECT_FLOAT_EQ (actual.glide, expected.glide) << context;
    EXPECT_EQ (actual.transpose, expected.transpose) << context;
    EXPECT_FLOAT_EQ (actual.fineTune, expected.fineTune) << context;
    EXPECT_EQ (actual.octave, expected.octave) << context;
    EXPECT_FLOAT_EQ (actual.attack, expected.attack) << context;
    EXPECT_FLOAT_EQ (actual.decay, expected.decay) << context;
    EXPECT_FLOAT_EQ (actual.sustain, expected.sustain) << context;
    EXPECT_FLOAT_EQ (actual.release, expected.release) << context;
}

// Keeps the calls in the order they arrive, so tests can compare whole sequences and notice an
// extra or repeated call.
struct RecordingListener : QVLayer::Listener
{
    struct Call
    {
        juce::String name;
        // Stays at -1 for callbacks that have no argument, which keeps them apart from a real
        // index 0.
        int argument = -1;
        bool onMessageThread = false;
    };

    std::vector<Call> calls;

    void record (const char* name, int argument = -1)
    {
        // The thread is asked for inside the callback, so the flag tells where the call was
        // delivered and not where it was raised. The vector has no lock, so this relies on calls
        // arriving on the thread that reads it.
        calls.push_back ({ name, argument, juce::MessageManager::getInstance()->isThisTheMessageThread() });
    }

    void layerTouchedChanged() override { record ("layerTouchedChanged"); }
    void layerParametersChanged() override { record ("layerParametersChanged"); }
    void layerSoundsChanged() override { record ("layerSoundsChanged"); }
    void blinkRoundRobinLayer (int layer) override { record ("blinkRoundRobinLayer", layer); }
    void blinkSampleRoundRobinLayer (int sample) override { record ("blinkSampleRoundRobinLayer", sample); }
    void blinkBPMSelector() override { record ("blinkBPMSelector"); }
};

// GoogleTest builds a new fixture for each test, so no test sees parameters or modulation state
// left by another.
class LayerTest : public ::testing::Test
{
protected:
    // A layer beside the four of an instance's state, sharing its manager and modulation parts.
    std::unique_ptr<QVLayer> makeLayer (int index = 0, int kind = QVLayer::liveKind)
    {
        auto& state = instance.state();
        return std::make_unique<QVLayer> (index, instance.manager(), state.getModulationManager(),
                                          state.getXYPad(), kind);
    }

    // The layers are locals of the test bodies and are destroyed before this member, so the
    // manager and state parts they were built with outlive them.
    InstrumentFixture instance;
};

//==============================================================================
TEST_F (LayerTest, NewLayerHasTheDocumentedDefaults)
{
    // Index and kind both differ from makeLayer's own defaults, so the checks below would notice
    // an argument that was ignored.
    auto layer = makeLayer (2, QVLayer::previewKind);

    expectValues (LayerValues::of (*layer), defaults);
    EXPECT_EQ (layer->getIndex(), 2);
    EXPECT_EQ (layer->getKind(), QVLayer::previewKind);
    EXPECT_FALSE (layer->isSoloMuted());
    EXPECT_FALSE (layer->isTouched());
    // The listener table further down expects the same 39 and 86 after actions that leave the
    // range alone.
    EXPECT_EQ (layer->getMappingRangeLow(), 39);
    EXPECT_EQ (layer->getMappingRangeHigh(), 86);
    EXPECT_EQ (layer->getEffectsStack().getMode(), QVEffectsStack::layerMode);
}

TEST_F (LayerTest, DefaultBlocksAreByteExact)
{
    auto layer = makeLayer();
    juce::XmlElement element ("L");
    layer->saveToXml (element, QVDocumentMode::hostState);

    // enabled, linked, solo, pan 0.0f, volume 0.75f (0x3F400000)
    const std::vector<std::uint8_t> expectedState{ 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                   0x00, 0x00, 0x00, 0x40, 0x3F };

    // POLY, glide 0.0f, transpose 0, fine tune 0.0f, octave 2, attack 0.0f, decay 0.2f (0x3E4CCCCD),
    // sustain 1.0f (0x3F800000), release 0.1f (0x3DCCCCCD)
    const std::vector<std::uint8_t> expectedSettings{ 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                      0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00,
                                                      0x00, 0x00, 0x00, 0xCD, 0xCC, 0x4C, 0x3E, 0x00, 0x00,
                                                      0x80, 0x3F, 0xCD, 0xCC, 0xCC, 0x3D };

    const auto state = element.getStringAttribute ("state");
    const auto settings = element.getStringAttribute ("settings");

    // Three switch bytes and two four-byte floats make 11. The settings are one mode byte and
    // eight four-byte values, which makes 33.
    EXPECT_TRUE (state.startsWith ("11.")) << state;
    EXPECT_TRUE (settings.startsWith ("33.")) << settings;
    EXPECT_EQ (decode (state), expectedState);
    EXPECT_EQ (decode (settings), expectedSettings);

    // JUCE's own 6-bit text of those bytes, character for character.
    EXPECT_EQ (state, juce::MemoryBlock (expectedState.data(), expectedState.size()).toBase64Encoding());
    EXPECT_EQ (settings,
               juce::MemoryBlock (expectedSettings.data(), expectedSettings.size()).toBase64Encoding());

    // The attributes come first, then the children in their order; a layer of no group writes its
    // (still empty) sounds.
    ASSERT_EQ (element.getNumAttributes(), 2);
    EXPECT_EQ (element.getAttributeName (0), "state");
    EXPECT_EQ (element.getAttributeName (1), "settings");

    // The tag names are compared as one list, so a missing, extra or reordered child fails the
    // test.
    juce::StringArray children;
    for (const auto* child : element.getChildIterator())
        children.add (child->getTagName());
    EXPECT_EQ (children, (juce::StringArray{ "Effects", "Sounds", "Chords", "Arp" }));

    const auto* sounds = element.getChildByName ("Sounds");
    // The element carries these two attributes even when it holds no sounds.
    EXPECT_EQ (sounds->getIntAttribute ("rrLayers"), 1);
    EXPECT_EQ (sounds->getIntAttribute ("rrMode"), 0);
    EXPECT_EQ (sounds->getNumChildElements(), 0);
}

TEST_F (LayerTest, EditedLayerRoundTripsThroughItsElement)
{
    auto source = makeLayer();
    edited.applyTo (*source);
    // The stack's own switches are not part of LayerValues, so they are changed here and checked
    // separately after loading.
    source->getEffectsStack().setActive (false);
    source->getEffectsStack().setSlotActive (2, false);

    juce::XmlElement saved ("L");
    source->saveToXml (saved, QVDocumentMode::preset);

    // The target has another index and starts from the defaults. As edited differs from the
    // defaults in every field, a field the load skipped could not match by chance.
    auto target = makeLayer (1);
    target->loadFromXml (saved, {}, QVDocumentMode::preset);

    expectValues (LayerValues::of (*target), edited);
    EXPECT_FALSE (target->getEffectsStack().isActive());
    EXPECT_FALSE (target->getEffectsStack().isSlotActive (2));
    // Slot 1 was never touched, so this shows that switching off slot 2 did not spread to its
    // neighbour.
    EXPECT_TRUE (target->getEffectsStack().isSlotActive (1));

    // Saving the loaded layer gives the same blocks again.
    juce::XmlElement again ("L");
    target->saveToXml (again, QVDocumentMode::preset);
    EXPECT_EQ (again.getStringAttribute ("state"), saved.getStringAttribute ("state"));
    EXPECT_EQ (again.getStringAttribute ("settings"), saved.getStringAttribute ("settings"));
}

TEST_F (LayerTest, HandWrittenBlocksSetEveryField)
{
    juce::XmlElement element ("L");
    // The three switches are given as 0, 1 and 7, then pan and volume follow as floats.
    element.setAttribute ("state", Bytes().u8 (0).u8 (1).u8 (7).f32 (-0.5f).f32 (0.25f).text());
    // The mode byte is the position in the voice mode list: 0 is MONO, 1 is LEGATO and 2 is POLY.
    element.setAttribute ("settings", Bytes()
                                          .u8 (1)
                                          .f32 (0.375f)
                                          .i32 (-7)
                                          .f32 (25.0f)
                                          .i32 (4)
                                          .f32 (0.5f)
                                          .f32 (0.125f)
                                          .f32 (0.75f)
                                          .f32 (0.875f)
                                          .text());

    auto layer = makeLayer();
    layer->loadFromXml (element, {}, QVDocumentMode::hostState);

    expectValues (LayerValues::of (*layer), edited); // any non-zero switch byte is on

    // Values land as the parameters' normalised values.
    auto& vp = layer->getEffectsStack().getVolumePanState().getParameters();
    // Pan runs from -1 to 1, so -0.5 lies at (-0.5 + 1) / 2 = 0.25.
    EXPECT_FLOAT_EQ (vp.pan.getNormalisedValue(), 0.25f);
    // A stepped parameter's value sits in the middle of its step. Transpose has 25 steps from -12
    // to 12, and -7 is step 5, which gives (5 + 0.5) / 25 = 0.22.
    EXPECT_FLOAT_EQ (layer->getTranspose().getNormalisedValue(), 5.5f / 25.0f);
    // The last of five entries has index 4, so its middle is (4 + 0.5) / 5 = 0.9.
    EXPECT_FLOAT_EQ (layer->getOctave().getNormalisedValue(), 0.9f);
    // LEGATO is index 1 of three, so its middle is (1 + 0.5) / 3 = 0.5.
    EXPECT_FLOAT_EQ (layer->getVoiceMode().getNormalisedValue(), 0.5f);
    // Fine tune runs from -100 to 100, so 25 lies at (25 + 100) / 200 = 0.625.
    EXPECT_FLOAT_EQ (layer->getFineTune().getNormalisedValue(), 0.625f);
}

TEST_F (LayerTest, OutOfRangeAndNonFiniteValuesStayInsideTheirParameters)
{
    // NaN compares false with everything, so a plain clamp cannot be relied on to stop it.
    // Infinities are not treated as very large numbers either: a volume of +infinity is expected
    // to leave 0.75, not to become 1.
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        const char* what;
        Bytes state, settings;
        LayerValues expected;
    };

    // Starts from the defaults, so a case lists only the fields it expects to differ. The
    // parameter is generic because each lambda passed in has a type of its own.
    auto with = [] (auto change)
    {
        auto v = defaults;
        change (v);
        return v;
    };

    // The arguments follow the byte order of the settings block, and the integers keep their own
    // type so they are not written as floats.
    auto settings = [] (std::uint8_t mode, float glide, std::int32_t transpose, float tune,
                        std::int32_t octave, float a, float d, float s, float r)
    {
        return Bytes()
            .u8 (mode)
            .f32 (glide)
            .i32 (transpose)
            .f32 (tune)
            .i32 (octave)
            .f32 (a)
            .f32 (d)
            .f32 (s)
            .f32 (r);
    };

    const Case cases[] = {
        { "above the ranges", Bytes().u8 (255).u8 (255).u8 (255).f32 (3.0f).f32 (1.0e9f),
          settings (3, 2.0f, 100, 1.0e6f, 99, 5.0f, 5.0f, 5.0f, 5.0f),
          with (
              [] (auto& v)
              {
                  // Enabled is not listed because byte 255 means on, which is already the default.
                  v.linked = v.solo = true;
                  v.pan = 1.0f;
                  v.volume = 1.0f;
                  // Mode 3 is one past the end of the list and must land on its last entry.
                  v.voiceMode = QVVoiceMode::POLY;
                  v.glide = v.attack = v.decay = v.sustain = v.release = 1.0f;
                  // 100 is held at the upper limit of 12, just as octave 99 is held at 4 below.
                  v.transpose = 12;
                  v.fineTune = 100.0f;
                  v.octave = 4;
              }) },
        { "below the ranges", Bytes().u8 (0).u8 (0).u8 (0).f32 (-3.0f).f32 (-1.0f),
          settings (0, -2.0f, std::numeric_limits<std::int32_t>::min(), -1.0e6f, -1, -5.0f, -5.0f, -5.0f,
                    -5.0f),
          with (
              [] (auto& v)
              {
                  // Linked and solo are written as 0 too, but that equals their default.
                  v.enabled = false;
                  v.pan = -1.0f;
                  v.volume = 0.0f;
                  // An unsigned byte cannot go below the list, so this case uses its first entry,
                  // 0.
                  v.voiceMode = QVVoiceMode::MONO;
                  v.glide = v.attack = v.decay = v.sustain = v.release = 0.0f;
                  // The input is the smallest 32-bit integer, which overflows if it is negated or
                  // has anything subtracted from it. It must still end at the lower limit.
                  v.transpose = -12;
                  v.fineTune = -100.0f;
                  v.octave = 0;
              }) },
        { "not numbers", Bytes().u8 (1).u8 (0).u8 (0).f32 (nan).f32 (inf),
          settings (2, nan, 0, -inf, 2, nan, inf, -inf, nan), defaults },
    };

    for (const auto& c : cases)
    {
        juce::XmlElement element ("L");
        element.setAttribute ("state", c.state.text());
        element.setAttribute ("settings", c.settings.text());

        // A new layer for each case keeps a value clamped in one case from passing for a result of
        // the next.
        auto layer = makeLayer();
        layer->loadFromXml (element, {}, QVDocumentMode::hostState);
        expectValues (LayerValues::of (*layer), c.expected, c.what);

        // A normalised value of the loaded state never indexes past a list.
        EXPECT_LE (layer->getOctave().getIndex(), 4u) << c.what;
        // Three voice modes allow indices 0 to 2, and five octaves 0 to 4. The largest normalised
        // value must not round up to one past the end.
        EXPECT_LE (layer->getVoiceMode().getIndex(), 2u) << c.what;
    }
}

TEST_F (LayerTest, MissingOrMalformedBlocksLeaveTheParametersAlone)
{
    // One text has no count, one has a count without a dot, one a negative count, and one a count
    // that doesn't start with a digit. None may set even the first field.
    const juce::String notBlocks[] = { "", "garbage", "11", "-5.AAAAAAAAAAAAAAAA",
                                       "x1.AAAAAAAAAAAAAAAAAAAA" };

    for (const auto& text : notBlocks)
    {
        juce::XmlElement element ("L");
        // The empty text stands for an element that lacks both attributes.
        if (text.isNotEmpty())
        {
            element.setAttribute ("state", text);
            element.setAttribute ("settings", text);
        }

        auto layer = makeLayer();
        // Starts from the edited values and not the defaults, so a load that reset the fields on
        // bad input would fail here.
        edited.applyTo (*layer);
        layer->loadFromXml (element, {}, QVDocumentMode::hostState);
        expectValues (LayerValues::of (*layer), edited, text.toStdString());
    }
}

// Every prefix of valid blocks, and counts that promise more than the text holds: only whole fields
// the characters carry are read, every other field keeps its default.
TEST_F (LayerTest, TruncatedBlocksReadOnlyTheFieldsTheyCarry)
{
    auto source = makeLayer();
    edited.applyTo (*source);
    juce::XmlElement saved ("L");
    source->saveToXml (saved, QVDocumentMode::hostState);

    // Each field's end offset in its block, in order.
    const size_t stateEnds[] = { 1, 2, 3, 7, 11 };
    // The single mode byte comes first, so the four-byte fields end at 5, 9 and so on up to 1 + 8
    // * 4 = 33.
    const size_t settingsEnds[] = { 1, 5, 9, 13, 17, 21, 25, 29, 33 };

    // Builds the expected values from how many bytes of each block are readable. With 8 state
    // bytes the switches and pan (ending at 7) come from edited, while volume (ending at 11) stays
    // at its default.
    auto expectedFor = [&] (size_t stateBytes, size_t settingsBytes)
    {
        auto v = defaults;
        // A field counts only when its last byte is there; a float with three of its four bytes is
        // not read.
        const auto has = [] (const size_t* ends, int field, size_t bytes) { return ends[field] <= bytes; };
        if (has (stateEnds, 0, stateBytes))
            v.enabled = edited.enabled;
        if (has (stateEnds, 1, stateBytes))
            v.linked = edited.linked;
        if (has (stateEnds, 2, stateBytes))
            v.solo = edited.solo;
        if (has (stateEnds, 3, stateBytes))
            v.pan = edited.pan;
        if (has (stateEnds, 4, stateBytes))
            v.volume = edited.volume;
        if (has (settingsEnds, 0, settingsBytes))
            v.voiceMode = edited.voiceMode;
        if (has (settingsEnds, 1, settingsBytes))
            v.glide = edited.glide;
        if (has (settingsEnds, 2, settingsBytes))
            v.transpose = edited.transpose;
        if (has (settingsEnds, 3, settingsBytes))
            v.fineTune = edited.fineTune;
        if (has (settingsEnds, 4, settingsBytes))
            v.octave = edited.octave;
        if (has (settingsEnds, 5, settingsBytes))
            v.attack = edited.attack;
        if (has (settingsEnds, 6, settingsBytes))
            v.decay = edited.decay;
        if (has (settingsEnds, 7, settingsBytes))
            v.sustain = edited.sustain;
        if (has (settingsEnds, 8, settingsBytes))
            v.release = edited.release;
        return v;
    };

    // The whole bytes carried by a text cut after `length` characters.
    auto carried = [] (const juce::String& full, int length, size_t blockSize) -> size_t
    {
        const auto cut = full.substring (0, length);
        const auto dot = cut.indexOfChar ('.');
        // Without the dot the text is still inside the count, so no data has started.
        if (dot < 0)
            return 0;
        // Six bits per character, rounded down to whole bytes. For the state text, a cut at 12
        // leaves 9 characters, 54 bits and 6 bytes, so pan is incomplete. A cut at 13 leaves 10
        // characters, 60 bits and 7 bytes, so pan is read.
        return std::min (blockSize, (size_t)(cut.length() - dot - 1) * 6 / 8);
    };

    const auto state = saved.getStringAttribute ("state");
    const auto settings = saved.getStringAttribute ("settings");

    // Runs from the empty attribute to the full text, both included. Once the dot is present the
    // count still says 11, so most cuts promise more than they carry.
    for (int length = 0; length <= state.length(); ++length)
    {
        juce::XmlElement element ("L");
        element.setAttribute ("state", state.substring (0, length));
        auto layer = makeLayer();
        layer->loadFromXml (element, {}, QVDocumentMode::hostState);
        // The element has no settings attribute, so zero bytes are expected from that block.
        expectValues (LayerValues::of (*layer), expectedFor (carried (state, length, 11), 0),
                      "state cut at " + std::to_string (length));
    }

    for (int length = 0; length <= settings.length(); ++length)
    {
        juce::XmlElement element ("L");
        element.setAttribute ("settings", settings.substring (0, length));
        auto layer = makeLayer();
        layer->loadFromXml (element, {}, QVDocumentMode::hostState);
        expectValues (LayerValues::of (*layer), expectedFor (0, carried (settings, length, 33)),
                      "settings cut at " + std::to_string (length));
    }

    // The count in the text decides only while the characters carry that much: a larger one (even one
    // far too large to allocate) reads what the characters carry, a smaller one reads that many bytes.
    const auto stateChars = state.fromFirstOccurrenceOf (".", false, false).dropLastCharacters (3);
    // Left at its full 44 characters, which carry 33 bytes. The state text above lost three of its
    // 15 characters, and the remaining 12 carry 9 bytes: enough for pan, too few for volume.
    const auto settingsChars = settings.fromFirstOccurrenceOf (".", false, false);

    struct CountCase
    {
        const char* count;
        // The smaller of the stated count and the bytes carried.
        size_t stateBytes, settingsBytes;
    };
    // A count of 5 gives the three switches from the state, and voice mode and glide from the
    // settings. 4000000000 is too large for a signed 32-bit integer, and the last count is too
    // large even for 64 bits, so a wrapped count would show up as wrong fields.
    const CountCase counts[] = {
        { "5", 5, 5 },
        { "40", 9, 33 },
        { "4000000000", 9, 33 },
        { "99999999999999999999999999", 9, 33 },
    };

    for (const auto& c : counts)
    {
        juce::XmlElement element ("L");
        element.setAttribute ("state", juce::String (c.count) + "." + stateChars);
        element.setAttribute ("settings", juce::String (c.count) + "." + settingsChars);
        auto layer = makeLayer();
        layer->loadFromXml (element, {}, QVDocumentMode::hostState);
        expectValues (LayerValues::of (*layer), expectedFor (c.stateBytes, c.settingsBytes), c.count);
    }
}

//==============================================================================
TEST_F (LayerTest, SettersRaiseTheirListenerCallsOnTheMessageThread)
{
    struct Case
    {
        const char* what;
        std::function<void (QVLayer&)> action;
        // In order of arrival; an empty list means the action must stay silent.
        std::vector<juce::String> expectedCalls;
        // The mapping range expected afterwards, given for the silent actions too.
        int low, high;
    };

    // Moving one end of the range past the other pulls the other along, so low never exceeds high.
    // Such a move still raises a single call although both ends changed.
    const Case cases[] = {
        { "notifyParametersChanged",
          [] (QVLayer& l) { l.notifyParametersChanged(); },
          { "layerParametersChanged" },
          39,
          86 },
        { "notifyTouchedChanged",
          [] (QVLayer& l) { l.notifyTouchedChanged(); },
          { "layerTouchedChanged" },
          39,
          86 },
        { "setTouched alone", [] (QVLayer& l) { l.setTouched (true); }, {}, 39, 86 },
        { "high below low",
          [] (QVLayer& l) { l.setMappingRangeHigh (30); },
          { "layerParametersChanged" },
          30,
          30 },
        { "low above high",
          [] (QVLayer& l) { l.setMappingRangeLow (100); },
          { "layerParametersChanged" },
          100,
          100 },
        { "high then low",
          [] (QVLayer& l)
          {
              // High at 30 pulls low down from 39, then low at 100 pulls high up from 30. Two
              // setters give two calls.
              l.setMappingRangeHigh (30);
              l.setMappingRangeLow (100);
          },
          { "layerParametersChanged", "layerParametersChanged" },
          100,
          100 },
        { "inside the range",
          [] (QVLayer& l)
          {
              // 48 is below the current high of 86 and 72 is above the new low, so neither end
              // pulls the other.
              l.setMappingRangeLow (48);
              l.setMappingRangeHigh (72);
          },
          { "layerParametersChanged", "layerParametersChanged" },
          48,
          72 },
        { "loading a layer with its sounds",
          [] (QVLayer& l)
          {
              // The layer loads what it has just saved, so the calls come from the loading itself
              // and not from changed values.
              juce::XmlElement element ("L");
              l.saveToXml (element, QVDocumentMode::hostState);
              l.loadFromXml (element, {}, QVDocumentMode::hostState);
          },
          { "layerSoundsChanged", "layerParametersChanged", "layerSoundsChanged", "layerTouchedChanged" },
          39,
          86 },
        { "loading a layer that names its group",
          [] (QVLayer& l)
          {
              juce::XmlElement element ("L");
              l.saveToXml (element, QVDocumentMode::hostState);
              // With no Sounds element to read, only one call is expected instead of four.
              element.deleteAllChildElementsWithTagName ("Sounds");
              l.loadFromXml (element, {}, QVDocumentMode::hostState);
          },
          { "layerSoundsChanged" },
          39,
          86 },
    };

    for (const auto& c : cases)
    {
        auto layer = makeLayer();
        // Declared after the layer and so destroyed before it, which is why it has to be removed
        // at the end of the loop body.
        RecordingListener listener;
        layer->addListener (&listener);

        // The calls are read straight after this without running the message loop, so on the
        // message thread they must be delivered at once.
        c.action (*layer);

        std::vector<juce::String> names;
        for (const auto& call : listener.calls)
        {
            names.push_back (call.name);
            EXPECT_TRUE (call.onMessageThread) << c.what;
        }
        EXPECT_EQ (names, c.expectedCalls) << c.what;
        EXPECT_EQ (layer->getMappingRangeLow(), c.low) << c.what;
        EXPECT_EQ (layer->getMappingRangeHigh(), c.high) << c.what;

        layer->removeListener (&listener);
    }
}

TEST_F (LayerTest, CallsFromTheAudioThreadArriveLaterOnTheMessageThread)
{
    auto layer = makeLayer();
    RecordingListener listener;
    layer->addListener (&listener);

    std::thread audio (
        [&]
        {
            layer->getListeners().call (&QVLayer::Listener::blinkRoundRobinLayer, 3);
            layer->getListeners().call (&QVLayer::Listener::blinkSampleRoundRobinLayer, 1);
        });
    // After the join both calls have been made, and the test can read the list without racing the
    // other thread.
    audio.join();

    // The message loop has not run yet, so anything recorded here would have been called directly
    // on the second thread.
    EXPECT_TRUE (listener.calls.empty());
    // Fatal on failure, because the checks below index the first two entries.
    ASSERT_TRUE (tessellon::test::runMessageLoopUntil ([&] { return listener.calls.size() >= 2; }));

    // The wait ends at two or more, so this line rules out a duplicate delivery.
    ASSERT_EQ (listener.calls.size(), 2u);
    // The two calls must arrive in the order the thread made them, each with its own argument.
    EXPECT_EQ (listener.calls[0].name, "blinkRoundRobinLayer");
    EXPECT_EQ (listener.calls[0].argument, 3);
    EXPECT_EQ (listener.calls[1].name, "blinkSampleRoundRobinLayer");
    EXPECT_EQ (listener.calls[1].argument, 1);
    EXPECT_TRUE (listener.calls[0].onMessageThread && listener.calls[1].onMessageThread);

    layer->removeListener (&listener);
}

TEST_F (LayerTest, CallsQueuedForADeletedLayerAreDropped)
{
    // Declared outside the block so it outlives the layer. A call that was wrongly delivered would
    // be recorded here and not touch a dead object.
    RecordingListener listener;
    {
        auto layer = makeLayer();
        layer->addListener (&listener);
        std::thread audio ([&] { layer->getListeners().call (&QVLayer::Listener::blinkRoundRobinLayer, 0); });
        // The call is queued once the thread has ended, and the layer is destroyed at the closing
        // brace before the message loop has had a chance to run it.
        audio.join();
    }

    // There is no event to wait for, as success means nothing happens, so the loop simply runs for
    // a while to give the queued call its chance.
    tessellon::test::pumpMessages (50);
    EXPECT_TRUE (listener.calls.empty());
}
} // namespace
