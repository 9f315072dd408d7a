#pragma once

// What the benchmarks of editor pages share: the median of timed runs, a component painted into an image
// at a scale, a recorder of the repaints a component asks for, a generated test sample, and a display
// without a window manager made usable.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include <dlfcn.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "BenchSupport.h"

namespace bench
{
constexpr double frameMs = 1000.0 / 60.0; // a frame at 60 Hz

inline double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

// A stereo sine of that many seconds at 48 kHz dying away at the decay rate (per second), the right
// channel detuned by the given hertz, as a 16-bit WAV.
inline juce::File writeDecayingSine (const juce::File& file, int seconds, double frequency, double detune,
                                     double decay)
{
    constexpr double rate = 48000.0;
    const int frames = (int)rate * seconds;
    juce::AudioBuffer<float> buffer (2, frames);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
        {
            const auto t = i / rate;
            buffer.setSample (
                c, i,
                (float)(0.6 * std::exp (-decay * t) *
                        std::sin (2.0 * juce::MathConstants<double>::pi * (frequency + detune * c) * t)));
        }

    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 16, {}, 0));
    writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    return file;
}

// Records the repaints a component asks for; painting goes on as it would without it. Set it as the
// component's cached image (which then owns it).
struct RepaintRecorder : juce::CachedComponentImage
{
    explicit RepaintRecorder (juce::Component& c) : component (c) {}

    void paint (juce::Graphics& g) override { component.paintEntireComponent (g, true); }
    bool invalidateAll() override
    {
        areas.push_back (component.getLocalBounds());
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.push_back (area);
        return true;
    }
    void releaseResources() override {}

    juce::Component& component;
    std::vector<juce::Rectangle<int>> areas;
};

// The median time of painting the component and its children into an image at the scale.
inline double paintMs (juce::Component& component, float scale, int runs)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float)component.getWidth() * scale),
                       juce::roundToInt ((float)component.getHeight() * scale), true);
    std::vector<double> times;

    for (int run = 0; run < runs; ++run)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        const auto start = Clock::now();
        component.paintEntireComponent (g, true);
        times.push_back (millisecondsSince (start));
    }

    return median (times);
}

// Without a window manager some property changes of a new window fail harmlessly; Xlib's default
// handler would end the program for them (the framework installs its own only in applications).
inline void ignoreHarmlessXErrors()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);

    if (auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
        if (auto set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            set ([] (void*, void*) { return 0; });
}
} // namespace bench
