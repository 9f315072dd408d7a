// Writes the noise effect's fifteen recordings, resources/noise/NOISE01.flac .. NOISE15.flac.
//
// Every texture is built to be exactly periodic over its length, so the noise effect can loop it
// without a click: coloured noise is shaped in the frequency domain of a circular signal, slow
// swells use whole numbers of cycles per loop, and short events (clicks, drops, bubbles) wrap
// around the end. Files are stereo, 48 kHz, 24-bit; the samples are kept to 16-bit steps so
// FLAC's wasted-bits detection keeps the files small. A fixed seed makes the output deterministic.
//
// Build and run: scripts/resources/make_noise.sh

#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double pi = 3.14159265358979323846;

using Signal = std::vector<double>;

// xorshift64*: small, fast and identical on every platform.
struct Random
{
    // Zero is a fixed point of the xor-shift steps and would give zeros forever, so a zero seed is
    // replaced by a non-zero constant.
    explicit Random (uint64_t seed) : state (seed ? seed : 0x9E3779B97F4A7C15ull) {}

    // The shifts and xors advance the state, while the multiplication only scrambles the returned
    // value and is not fed back. Adding or removing a draw in a recipe therefore changes what
    // later draws from the same generator yield.
    uint64_t next()
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 2685821657736338717ull;
    }

    // The top 53 bits fit a double exactly, and the factor is 2^-53, so the result lies in [0, 1).
    // Since 1 is never reached, uniform() * n cast to an index stays below a power-of-two n.
    double uniform() { return (double) (next() >> 11) * (1.0 / 9007199254740992.0); }

    // Box-Muller transform: two uniform draws give one normal value with mean 0 and variance 1.
    // The matching sine value is not kept, so each call uses two draws.
    double gaussian()
    {
        // The logarithm of 0 would be minus infinity; this lower limit caps the magnitude of the
        // result at about 37.
        auto u1 = std::max (uniform(), 1e-300);
        auto u2 = uniform();
        return std::sqrt (-2.0 * std::log (u1)) * std::cos (2.0 * pi * u2);
    }

    uint64_t state;
};

// In-place radix-2 transform. The length must be a power of two, because both the index reversal
// and the doubling block size rely on it. The inverse turns the angle the other way and divides by
// n, so forward followed by inverse gives the input back.
void fft (std::vector<std::complex<double>>& a, bool inverse)
{
    const auto n = a.size();

    // Reorders the values by bit-reversed index. j is the reversed form of i, stepped by adding
    // one from the top bit downwards: for n = 8, i = 1, 2, 3 gives j = 4, 2, 6. Swapping only when
    // i < j handles each pair once; a second swap would undo the first.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        auto bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (a[i], a[j]);
    }

    // Each pass joins pairs of finished transforms of length len / 2 into one of length len, until
    // a single block covers the whole array.
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const auto angle = 2.0 * pi / (double) len * (inverse ? 1.0 : -1.0);
        const std::complex<double> step (std::cos (angle), std::sin (angle));

        for (size_t i = 0; i < n; i += len)
        {
            // The twiddle factor is advanced by multiplication instead of a new sine and cosine
            // per step. Restarting it at 1 for each block keeps rounding errors from carrying over
            // to the next.
            std::complex<double> w (1.0, 0.0);
            for (size_t k = 0; k < len / 2; ++k)
            {
                auto u = a[i + k];
                auto v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }

    if (inverse)
        for (auto& x : a)
            x /= (double) n;
}

// Periodic noise of length n (a power of two) whose amplitude spectrum follows gain(frequency in Hz).
Signal shapedNoise (size_t n, Random& random, const std::function<double (double)>& gain)
{
    std::vector<std::complex<double>> spectrum (n);

    // Bin k stands for k * 48000 / n Hz, about 1.46 Hz per bin for n = 32768. Bins 0 and n / 2
    // stay zero, so the noise has no constant offset and nothing at half the sample rate.
    for (size_t k = 1; k < n / 2; ++k)
    {
        const auto f = (double) k * sampleRate / (double) n;
        // Two independent normal values give a random phase and a random magnitude, so gain sets
        // the expected level at a frequency and not the exact one.
        const std::complex<double> value (random.gaussian(), random.gaussian());
        spectrum[k] = value * gain (f);
        // The mirrored conjugate makes the inverse transform real apart from rounding, which is
        // why taking only real() below loses nothing.
        spectrum[n - k] = std::conj (spectrum[k]);
    }

    fft (spectrum, true);
    Signal out (n);
    for (size_t i = 0; i < n; ++i)
        out[i] = spectrum[i].real();
    return out;
}

// A band between lo and hi Hz with gentle second-order skirts.
double band (double f, double lo, double hi)
{
    // Both factors are power ratios, hence the square root at the end. At f = lo this one is 0.5,
    // which gives an amplitude near 0.71 when hi is far above.
    const auto high = f * f / (f * f + lo * lo);
    const auto low = hi * hi / (f * f + hi * hi);
    return std::sqrt (high * low);
}

// With the upper corner at 1 GHz the low-pass factor is practically 1 for frequencies up to 24
// kHz, so only the lower corner shapes the result.
double highPass (double f, double corner) { return band (f, corner, 1.0e9); }

// A smooth periodic swell between floor and 1, with `cycles` whole cycles per loop.
Signal swell (size_t n, Random& random, int cycles, double floor)
{
    // Random phases let swells from separate calls peak at different places in the loop.
    double phases[3];
    for (auto& p : phases)
        p = random.uniform() * 2.0 * pi;

    Signal out (n);
    for (size_t i = 0; i < n; ++i)
    {
        const auto t = 2.0 * pi * (double) i / (double) n;
        // The weights add up to 1, so v stays within -1 and 1. Twice and three times a whole
        // number of cycles are whole numbers too, so the harmonics also close at the loop point.
        auto v = 0.55 * std::sin (cycles * t + phases[0]) + 0.3 * std::sin (2 * cycles * t + phases[1])
                 + 0.15 * std::sin (3 * cycles * t + phases[2]);
        // Maps v = -1 to floor and v = 1 to 1. With floor 0.2, v = 0 gives 0.6.
        out[i] = floor + (1.0 - floor) * (0.5 + 0.5 * v / 1.0);
    }
    return out;
}

// Scales the signal so that its largest magnitude equals peak; silence is left alone to avoid
// dividing by zero. Recipes apply it to the noise bed before adding events, which fixes the
// loudness of the events relative to the bed.
void normalisePeak (Signal& s, double peak)
{
    double max = 0.0;
    for (auto v : s)
        max = std::max (max, std::abs (v));
    if (max > 0.0)
        for (auto& v : s)
            v *= peak / max;
}

void removeMean (Signal& s)
{
    double sum = 0.0;
    for (auto v : s)
        sum += v;
    const auto mean = sum / (double) s.size();
    for (auto& v : s)
        v -= mean;
}

// The length comes from the target, so from must be at least as long.
void add (Signal& to, const Signal& from, double gain)
{
    for (size_t i = 0; i < to.size(); ++i)
        to[i] += from[i] * gain;
}

void multiply (Signal& s, const Signal& by)
{
    for (size_t i = 0; i < s.size(); ++i)
        s[i] *= by[i];
}

// Adds a short event at `start`, wrapping past the end so the loop stays seamless.
void addEvent (Signal& s, size_t start, const Signal& event)
{
    // The modulo also accepts a start beyond the end. In a signal of 65536 samples, an event at
    // 65530 puts its sample 10 at index 4. Overlapping events add up.
    for (size_t i = 0; i < event.size(); ++i)
        s[(start + i) % s.size()] += event[i];
}

// A decaying burst of 8 to 47 samples, at most about one millisecond, with a random starting sign
// so that clicks do not all push the same way.
Signal click (Random& random, double amplitude)
{
    const auto length = (size_t) (8 + random.uniform() * 40);
    Signal e (length);
    const auto decay = 0.55 + random.uniform() * 0.3;
    auto level = amplitude * (random.uniform() < 0.5 ? -1.0 : 1.0);
    for (auto& v : e)
    {
        v = level * (0.6 + 0.4 * random.uniform());
        // The negative factor flips the sign at every sample while shrinking the level, which
        // gives the click its bright sound.
        level *= -decay;
    }
    return e;
}

// A ring between 1800 and 5300 Hz mixed with noise, lasting 4 to 14 ms. The envelope has fallen to
// about 0.2 after 4 ms and below 0.004 after 14 ms.
Signal droplet (Random& random, double amplitude)
{
    const auto freq = 1800.0 + random.uniform() * 3500.0;
    const auto length = (size_t) (sampleRate * (0.004 + random.uniform() * 0.01));
    Signal e (length);
    for (size_t i = 0; i < length; ++i)
    {
        const auto t = (double) i / sampleRate;
        const auto env = std::exp (-t * (400.0 + random.uniform() * 10.0));
        e[i] = amplitude * env * (0.6 * std::sin (2.0 * pi * freq * t) + 0.4 * (random.uniform() * 2.0 - 1.0));
    }
    return e;
}

// A gliding sine of 20 to 50 ms; the pitch has risen by 30 percent if it lasts the full 50 ms.
Signal bubble (Random& random, double amplitude)
{
    const auto f0 = 500.0 + random.uniform() * 1200.0;
    const auto length = (size_t) (sampleRate * (0.02 + random.uniform() * 0.03));
    Signal e (length);
    double phase = 0.0;
    for (size_t i = 0; i < length; ++i)
    {
        const auto t = (double) i / sampleRate;
        const auto f = f0 * (1.0 + 6.0 * t); // a bubble's pitch rises as it closes
        // The phase is summed step by step because the frequency changes. Computing sin (2 * pi *
        // f * t) directly would make the pitch rise twice as fast.
        phase += 2.0 * pi * f / sampleRate;
        e[i] = amplitude * std::exp (-t * 90.0) * std::sin (phase);
    }
    return e;
}

struct Stereo
{
    Signal left, right;
};

// Builds a stereo pair from one texture recipe: the two sides share `correlation` of their content.
Stereo stereo (size_t n, uint64_t seed, double correlation, const std::function<Signal (size_t, Random&)>& make)
{
    // One generator runs through all three calls, so the common part and the two sides come out
    // different. Reseeding between them would make them identical.
    Random random (seed);
    auto common = make (n, random);
    auto left = make (n, random);
    auto right = make (n, random);
    // The squares of a and b add up to 1, so mixing independent parts of equal power keeps that
    // power. Correlation 0.5 gives 0.71 for both, and 0 leaves the sides independent. Values
    // outside 0 to 1 would take the root of a negative number.
    const auto a = std::sqrt (correlation), b = std::sqrt (1.0 - correlation);
    for (size_t i = 0; i < n; ++i)
    {
        left[i] = a * common[i] + b * left[i];
        right[i] = a * common[i] + b * right[i];
    }
    return { left, right };
}

Stereo texture (int index)
{
    // Powers of two, as fft needs: about 0.68, 1.37 and 2.73 seconds at 48 kHz.
    const size_t short_ = 1u << 15, medium = 1u << 16, long_ = 1u << 17;
    // Each index has its own seed, so changing one recipe does not disturb the random values of
    // the others.
    const auto seed = 0x7E55E11000ull + (uint64_t) index * 7919;

    switch (index)
    {
        case 1: // white
            return stereo (short_, seed, 0.0, [] (size_t n, Random& r) { return shapedNoise (n, r, [] (double) { return 1.0; }); });

        case 2: // pink
            // Amplitude falling with the square root of f means power falling as 1 / f, or 3 dB
            // per octave. The limit at 1 Hz bounds the divisor, and the high-pass holds back the
            // lowest bins.
            return stereo (short_, seed, 0.2, [] (size_t n, Random& r)
                           { return shapedNoise (n, r, [] (double f) { return highPass (f, 15.0) / std::sqrt (std::max (f, 1.0)); }); });

        case 3: // brown
            // Amplitude falls as 1 / f here, 6 dB per octave, twice the slope of pink noise.
            return stereo (medium, seed, 0.3, [] (size_t n, Random& r)
                           { return shapedNoise (n, r, [] (double f) { return highPass (f, 20.0) / std::max (f, 1.0); }); });

        case 4: // tape hiss: bright and thin
            return stereo (short_, seed, 0.1, [] (size_t n, Random& r)
                           { return shapedNoise (n, r, [] (double f) { return 0.15 + band (f, 2500.0, 14000.0); }); });

        case 5: // vinyl crackle over a soft bed
            return stereo (medium, seed, 0.6, [] (size_t n, Random& r)
                           {
                               auto s = shapedNoise (n, r, [] (double f) { return band (f, 200.0, 6000.0) / std::sqrt (std::max (f, 1.0)); });
                               normalisePeak (s, 0.05);
                               // Cubing the draw makes most clicks faint: a draw of 0.5 gives
                               // amplitude 0.125, while the upper limit is 0.65.
                               for (int k = 0; k < 90; ++k)
                                   addEvent (s, (size_t) (r.uniform() * (double) n), click (r, 0.05 + 0.6 * std::pow (r.uniform(), 3.0)));
                               return s;
                           });

        case 6: // rain
            return stereo (medium, seed, 0.15, [] (size_t n, Random& r)
                           {
                               auto s = shapedNoise (n, r, [] (double f) { return band (f, 300.0, 9000.0) / std::pow (std::max (f, 1.0), 0.3); });
                               normalisePeak (s, 0.25);
                               for (int k = 0; k < 700; ++k)
                                   addEvent (s, (size_t) (r.uniform() * (double) n), droplet (r, 0.05 + 0.25 * std::pow (r.uniform(), 2.0)));
                               return s;
                           });

        case 7: // wind: two bands that swell at their own pace
            return stereo (long_, seed, 0.5, [] (size_t n, Random& r)
                           {
                               auto low = shapedNoise (n, r, [] (double f) { return band (f, 150.0, 500.0); });
                               auto high = shapedNoise (n, r, [] (double f) { return band (f, 600.0, 1800.0); });
                               // Two and three cycles per loop make the bands drift against each
                               // other, and their combined pattern repeats only once per loop.
                               multiply (low, swell (n, r, 2, 0.2));
                               multiply (high, swell (n, r, 3, 0.05));
                               add (low, high, 0.6);
                               return low;
                           });

        case 8: // surf: deep noise in slow swells
            return stereo (long_, seed, 0.4, [] (size_t n, Random& r)
                           {
                               auto s = shapedNoise (n, r, [] (double f) { return band (f, 40.0, 2500.0) / std::pow (std::max (f, 1.0), 0.6); });
                               multiply (s, swell (n, r, 1, 0.15));
                               return s;
                           });

        case 9: // fire: crackles and pops over a low roar
            return stereo (medium, seed, 0.5, [] (size_t n, Random& r)
                           {
                               auto s = shapedNoise (n, r, [] (double f) { return band (f, 30.0, 400.0) / std::max (f, 30.0); });
                               normalisePeak (s, 0.3);
                               multiply (s, swell (n, r, 2, 0.5));
                               for (int k = 0; k < 160; ++k)
                               {
                                   // One to four clicks fall within 900 samples, about 19 ms, of
                                   // this point and are heard as one crackle. The sum may pass the
                                   // end of the signal, which addEvent wraps.
                                   const auto at = (size_t) (r.uniform() * (double) n);
                                   const auto bursts = 1 + (int) (r.uniform() * 4.0);
                                   for (int b = 0; b < bursts; ++b)
                                       addEvent (s, at + (size_t) (r.uniform() * 900.0), click (r, 0.1 + 0.5 * std::pow (r.uniform(), 2.0)));
                               }
                               return s;
                           });

        case 10: // radio static: narrow band with a flutter
            return stereo (short_, seed, 0.8, [] (size_t n, Random& r)
                           {
                               auto s = shapedNoise (n, r, [] (double f) { return band (f, 400.0, 3200.0); });
                               // 24 cycles in 0.68 seconds is about 35 swells per second, fast
                               // enough to be heard as a flutter.
                               multiply (s, swell (n, r, 24, 0.55));
                               return s;
                           });

        case 11: // breath: airy band that comes and goes
            return stereo (medium, seed, 0.7, [] (size_t n, Random& r)
                           {
                               auto s = shapedNoise (n, r, [] (double f) { return band (f, 900.0, 5000.0); });
                               multiply (s, swell (n, r, 1, 0.1));
                               return s;
                           });

        case 12: // sub rumble
            return stereo (medium, seed, 0.6, [] (size_t n, Random& r)
                           { return shapedNoise (n, r, [] (double f) { return band (f, 25.0, 140.0); }); });

        case 13: // digital: sample-and-hold noise on a coarse grid
            return stereo (short_, seed, 0.0, [] (size_t n, Random& r)
                           {
                               Signal s (n);
                               const size_t hold = 8; // divides the length, so the steps line up at the loop
                               for (size_t i = 0; i < n; i += hold)
                               {
                                   // Rounds to sixths, giving 13 levels from -1 to 1. A draw of
                                   // 0.7 becomes 0.4, then 2.4, which rounds to 2 and gives 0.333.
                                   const auto v = std::round ((r.uniform() * 2.0 - 1.0) * 6.0) / 6.0;
                                   for (size_t k = 0; k < hold; ++k)
                                       s[i + k] = v;
                               }
                               return s;
                           });

        case 14: // steam: high hiss
            return stereo (short_, seed, 0.3, [] (size_t n, Random& r)
                           { return shapedNoise (n, r, [] (double f) { return highPass (f, 5000.0); }); });

        default: // 15, brook: bubbles over running water
            return stereo (long_, seed, 0.3, [] (size_t n, Random& r)
                           {
                               auto s = shapedNoise (n, r, [] (double f) { return band (f, 200.0, 4000.0) / std::sqrt (std::max (f, 1.0)); });
                               normalisePeak (s, 0.2);
                               for (int k = 0; k < 900; ++k)
                                   addEvent (s, (size_t) (r.uniform() * (double) n), bubble (r, 0.04 + 0.2 * std::pow (r.uniform(), 2.0)));
                               return s;
                           });
    }
}

// Returns interleaved frames, left before right, as loopsCleanly and writeFlac expect. Both sides
// must have the same length.
std::vector<FLAC__int32> quantise (const Stereo& s)
{
    // One common peak for both sides keeps the stereo balance.
    double max = 0.0;
    for (auto* side : { &s.left, &s.right })
        for (auto v : *side)
            max = std::max (max, std::abs (v));
    const auto gain = max > 0.0 ? 0.89 / max : 0.0; // -1 dBFS

    std::vector<FLAC__int32> out (s.left.size() * 2);
    for (size_t i = 0; i < s.left.size(); ++i)
    {
        const auto l = (FLAC__int32) std::lround (std::clamp (s.left[i] * gain, -1.0, 1.0) * 32767.0);
        const auto r = (FLAC__int32) std::lround (std::clamp (s.right[i] * gain, -1.0, 1.0) * 32767.0);
        // A factor of 256 puts the 16-bit value in the upper part of a 24-bit sample and leaves
        // the low eight bits zero. The 0.89 peak becomes 29163, then 7465728, below the 24-bit
        // limit of 8388607.
        out[2 * i] = l * 256;
        out[2 * i + 1] = r * 256;
    }
    return out;
}

// The step from the last frame back to the first must be no larger than the largest step inside.
bool loopsCleanly (const std::vector<FLAC__int32>& frames)
{
    // Works on the quantised frames, so it tests exactly what is written. Each channel is judged
    // against its own largest step, and an equal step passes.
    const auto count = frames.size() / 2;
    for (size_t ch = 0; ch < 2; ++ch)
    {
        int64_t inside = 0;
        for (size_t i = 1; i < count; ++i)
            inside = std::max<int64_t> (inside, std::llabs ((int64_t) frames[2 * i + ch] - frames[2 * (i - 1) + ch]));
        const auto wrap = std::llabs ((int64_t) frames[ch] - frames[2 * (count - 1) + ch]);
        if (wrap > inside)
            return false;
    }
    return true;
}

bool writeFlac (const std::string& path, const std::vector<FLAC__int32>& frames)
{
    auto* encoder = FLAC__stream_encoder_new();
    // The settings must come before the init call, because libFLAC refuses to change them once the
    // encoder is running.
    FLAC__stream_encoder_set_channels (encoder, 2);
    FLAC__stream_encoder_set_bits_per_sample (encoder, 24);
    FLAC__stream_encoder_set_sample_rate (encoder, (unsigned) sampleRate);
    FLAC__stream_encoder_set_compression_level (encoder, 8);
    FLAC__stream_encoder_set_total_samples_estimate (encoder, frames.size() / 2);

    auto ok = FLAC__stream_encoder_init_file (encoder, path.c_str(), nullptr, nullptr) == FLAC__STREAM_ENCODER_INIT_STATUS_OK;
    ok = ok && FLAC__stream_encoder_process_interleaved (encoder, frames.data(), (unsigned) (frames.size() / 2));
    // finish stands first so that it runs even after an earlier failure; with ok in front it would
    // be skipped. It writes the remaining audio, so its own result counts towards success.
    ok = FLAC__stream_encoder_finish (encoder) && ok;
    FLAC__stream_encoder_delete (encoder);
    return ok;
}
} // namespace

// Returns 2 for wrong usage, 1 at the first recording that fails and 0 when all are written. Files
// written before a failure stay in place.
int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }

    for (int index = 1; index <= 15; ++index)
    {
        auto s = texture (index);
        // The mean goes before quantise, because shifting a signal changes the peak that its gain
        // is based on.
        removeMean (s.left);
        removeMean (s.right);
        const auto frames = quantise (s);

        // Checked before writing, so a recording that fails the test never reaches the folder.
        if (! loopsCleanly (frames))
        {
            std::fprintf (stderr, "NOISE%02d does not loop cleanly\n", index);
            return 1;
        }

        char name[32];
        std::snprintf (name, sizeof (name), "/NOISE%02d.flac", index);
        if (! writeFlac (std::string (argv[1]) + name, frames))
        {
            std::fprintf (stderr, "could not write %s\n", name);
            return 1;
        }
        std::fprintf (stderr, "%s: %zu frames\n", name + 1, frames.size() / 2);
    }
    return 0;
}
