// The lane kernels, written once against `Vec` (a register of Vec::lanes doubles and its operations)
// and compiled once per instruction set by QVResamplerLanes.cpp, which includes this inside a namespace
// of its own after defining Vec. Not a header: no include guard, nothing of its own included.

// How many registers run side by side: two chains overlap, which is what the processor needs to fill
// the time one step of a chain waits for the last.
constexpr int numRegisters = 2;
constexpr int numPlaces = numRegisters * Vec::lanes;

void filterLanes (FilterLane* lanes, int numLanes) noexcept
{
    // The lanes, longest first, go through the registers in batches of similar lengths, so that a
    // batch keeps its registers busy to the end of its longest lane. A lane that has run its frames
    // leaves its history behind and goes on filtering a steady 1 (out of the way of the others, and
    // never flushing) until the batch ends; so does a place the batch has no lane for.
    constexpr int maxLanes = 256;

    if (numLanes > maxLanes)
    {
        for (int first = 0; first < numLanes; first += maxLanes)
            filterLanes (lanes + first, std::min (maxLanes, numLanes - first));

        return;
    }

    int order[maxLanes];
    int numOrdered = 0;

    for (int l = 0; l < numLanes; ++l)
        if (lanes[l].count > 0) // lanes with nothing to do leave their history alone
            order[numOrdered++] = l;

    std::sort (order, order + numOrdered, [lanes] (int a, int b) { return lanes[a].count > lanes[b].count; });

    constexpr int maxRun = 256;
    float idle[maxRun];

    for (auto& frame : idle)
        frame = 1.0f;

    static constexpr double unity[6] = { 1.0, 0.0, 0.0, 1.0, 0.0, 0.0 };
    static constexpr FilterHistory settled{ 1.0, 1.0, 1.0, 1.0 };

    struct Register
    {
        typename Vec::D b0, b1, b2, a1, a2, x1, x2, y1, y2;
    };

    const auto magnitude = Vec::absMask();
    const auto threshold = Vec::set1 (1.0e-8);

    // One frame of a register's lanes, in place.
    const auto step = [&] (Register& reg, float* const* f, int i)
    {
        const auto in = Vec::gather (f, i);
        auto out = Vec::sub (Vec::sub (Vec::add (Vec::add (Vec::mul (reg.b0, in), Vec::mul (reg.b1, reg.x1)),
                                                 Vec::mul (reg.b2, reg.x2)),
                                       Vec::mul (reg.a1, reg.y1)),
                             Vec::mul (reg.a2, reg.y2));

        // Flushes the decaying tail (and anything not a number) to zero.
        const auto keep = Vec::greater (Vec::bitAnd (out, magnitude), threshold);

        if (Vec::mask (keep) != Vec::allLanes)
            out = Vec::bitAnd (out, keep);

        reg.x2 = reg.x1;
        reg.x1 = in;
        reg.y2 = reg.y1;
        reg.y1 = out;
        Vec::scatter (f, i, out);
    };

    for (int batch = 0; batch < numOrdered; batch += numPlaces)
    {
        const int members = std::min (numPlaces, numOrdered - batch);
        alignas (32) double values[9][numPlaces];
        float* starts[numPlaces];
        float* frames[numPlaces];
        int counts[numPlaces];

        for (int place = 0; place < numPlaces; ++place)
        {
            const auto* lane = place < members ? &lanes[order[batch + place]] : nullptr;
            const double* c = lane != nullptr ? lane->coefficients : unity;
            const auto& h = lane != nullptr ? *lane->history : settled;
            const double v[9] = { c[0], c[1], c[2], c[4], c[5], h.x1, h.x2, h.y1, h.y2 };

            for (int k = 0; k < 9; ++k)
                values[k][place] = v[k];

            starts[place] = lane != nullptr ? lane->frames : idle;
            counts[place] = lane != nullptr ? lane->count : 0;
        }

        Register regs[numRegisters];

        for (int r = 0; r < numRegisters; ++r)
        {
            const int at = r * Vec::lanes;
            regs[r] = { Vec::load (values[0] + at), Vec::load (values[1] + at), Vec::load (values[2] + at),
                        Vec::load (values[3] + at), Vec::load (values[4] + at), Vec::load (values[5] + at),
                        Vec::load (values[6] + at), Vec::load (values[7] + at), Vec::load (values[8] + at) };
        }

        // Steps from..to, in pieces the idle frames cover; a register whose lanes have all finished stops.
        bool finished[numPlaces];

        for (int place = 0; place < numPlaces; ++place)
            finished[place] = place >= members;

        const auto run = [&] (int from, int to)
        {
            const bool second = !(finished[Vec::lanes] && finished[numPlaces - 1]);

            for (int piece = from; piece < to; piece += maxRun)
            {
                const int length = std::min (to - piece, maxRun);

                for (int place = 0; place < numPlaces; ++place)
                    frames[place] = finished[place] ? idle : starts[place] + piece;

                if (second)
                {
                    for (int i = 0; i < length; ++i)
                    {
                        step (regs[0], frames, i);
                        step (regs[1], frames + Vec::lanes, i);
                    }
                }
                else
                {
                    for (int i = 0; i < length; ++i)
                        step (regs[0], frames, i);
                }
            }
        };

        // Places finish from the last (the shortest lane) to the first.
        int done = 0;

        for (int place = members - 1; place >= 0; --place)
        {
            if (counts[place] > done)
            {
                run (done, counts[place]);
                done = counts[place];
            }

            const auto& reg = regs[place / Vec::lanes];
            alignas (32) double history[4][Vec::lanes];
            Vec::store (history[0], reg.x1);
            Vec::store (history[1], reg.x2);
            Vec::store (history[2], reg.y1);
            Vec::store (history[3], reg.y2);
            const int lane = place % Vec::lanes;
            *lanes[order[batch + place]].history = { history[0][lane], history[1][lane], history[2][lane],
                                                     history[3][lane] };
            finished[place] = true;
        }
    }
}

// One lane's frames [from, to) of a piece, from the table of positions and fractions (frame by place).
template <typename Alphas, typename Positions>
inline void framesOfLane (const InterpolationLane& lane, int piece, int from, int to, const Alphas& alphas,
                          const Positions& positions, int place) noexcept
{
    for (int c = 0; c < lane.channels; ++c)
    {
        const float* const s = lane.source[c];
        float* const d = lane.destination[c] + piece;

        for (int m = from; m < to; ++m)
        {
            const int p = positions[m][place];
            d[m] = s[p] + alphas[m][place] * (s[p + 1] - s[p]);
        }
    }
}

#ifdef QV_LANES_WINDOWED_FRAMES
template <typename Alphas, typename Positions>
void windowedFrames (InterpolationLane* const* group, int used, int piece, int n, const Alphas& alphas,
                     const Positions& positions) noexcept;
#endif

#ifdef QV_LANES_WINDOWED_FRAMES
// The frames fetched eight at a time leave the offsets' recursion the longest part: four chains of it
// overlap rather than two.
constexpr int numInterpolationPlaces = 2 * numPlaces;
#else
constexpr int numInterpolationPlaces = numPlaces;
#endif

void interpolateLanes (InterpolationLane* lanes, int numLanes, int numSamples) noexcept
{
    // First the offsets' recursion, the lanes of two (or four) registers advancing together, which
    // leaves each frame's position and fraction in a table; then each lane's frames from its table,
    // which nothing chains together.
    constexpr int maxPiece = 64;
    alignas (32) float alphas[maxPiece][numInterpolationPlaces];
    alignas (32) std::int32_t positions[maxPiece][numInterpolationPlaces];

    InterpolationLane spare{};
    spare.ratio = spare.whole = 1.0;
    spare.wholePlusOne = 2.0;
    const auto one = Vec::set1 (1.0);

    struct Register
    {
        typename Vec::D ratio, whole, wholePlusOne, offset;
        typename Vec::I position, step;

        void begin (InterpolationLane* const* l) noexcept
        {
            alignas (32) double values[4][Vec::lanes];
            alignas (16) std::int32_t ints[2][4] = {};

            for (int i = 0; i < Vec::lanes; ++i)
            {
                values[0][i] = l[i]->ratio;
                values[1][i] = l[i]->whole;
                values[2][i] = l[i]->wholePlusOne;
                values[3][i] = l[i]->offset;
                ints[0][i] = l[i]->position;
                ints[1][i] = (std::int32_t)l[i]->whole;
            }

            ratio = Vec::load (values[0]);
            whole = Vec::load (values[1]);
            wholePlusOne = Vec::load (values[2]);
            offset = Vec::load (values[3]);
            position = Vec::loadInts (ints[0]);
            step = Vec::loadInts (ints[1]);
        }

        void end (InterpolationLane* const* l) noexcept
        {
            alignas (32) double values[Vec::lanes];
            alignas (16) std::int32_t ints[4];
            Vec::store (values, offset);
            Vec::storeInts (ints, position);

            for (int i = 0; i < Vec::lanes; ++i)
            {
                l[i]->position = ints[i];
                l[i]->offset = values[i];
            }
        }

        // Notes the frame's positions and fractions, then moves on by one output frame.
        inline void advance (float* alphasOut, std::int32_t* positionsOut,
                             const typename Vec::D unit) noexcept
        {
            Vec::toFloats (offset, alphasOut);
            Vec::storeInts (positionsOut, position);
            moveOn (unit);
        }

        inline void moveOn (const typename Vec::D unit) noexcept
        {
            // With the ratio between whole numbers k and k + 1, offset + ratio lies in [k, k + 2): it
            // carries k or k + 1 frames.
            const auto sum = Vec::add (offset, ratio);
            const auto carry = Vec::greaterOrEqual (sum, wholePlusOne);
            offset = Vec::select (carry, Vec::sub (sum, wholePlusOne), Vec::sub (sum, whole));
            position = Vec::addMasked (Vec::addInts (position, step), carry);

            // The sum rounded up to k + 2.
            const auto over = Vec::greaterOrEqual (offset, unit);

            if (Vec::mask (over) != 0)
            {
                offset = Vec::sub (offset, Vec::bitAnd (over, unit));
                position = Vec::addMasked (position, over);
            }
        }
    };

    for (int first = 0; first < numLanes; first += numInterpolationPlaces)
    {
        InterpolationLane* group[numInterpolationPlaces];
        const int used = std::min (numInterpolationPlaces, numLanes - first);

        for (int i = 0; i < numInterpolationPlaces; ++i)
            group[i] = i < used ? &lanes[first + i] : &spare;

        Register a, b;
        a.begin (group);
        b.begin (group + Vec::lanes);
        const bool both = used > Vec::lanes;

#ifdef QV_LANES_WINDOWED_FRAMES
        Register c, d;
        c.begin (group + 2 * Vec::lanes);
        d.begin (group + 3 * Vec::lanes);
        const bool four = used > numPlaces;
#endif

        for (int piece = 0; piece < numSamples; piece += maxPiece)
        {
            const int n = std::min (maxPiece, numSamples - piece);

#ifdef QV_LANES_WINDOWED_FRAMES
            // Each frame's row of the tables in one store per table and pair of registers, so that the
            // frames' loads of whole rows right after are forwarded from the stores instead of waiting
            // for them to retire.
            if (four)
            {
                for (int m = 0; m < n; ++m)
                {
                    Vec::storeRow (alphas[m], positions[m], a.offset, a.position, b.offset, b.position);
                    Vec::storeRow (alphas[m] + numPlaces, positions[m] + numPlaces, c.offset, c.position,
                                   d.offset, d.position);
                    a.moveOn (one);
                    b.moveOn (one);
                    c.moveOn (one);
                    d.moveOn (one);
                }
            }
            else
            {
                for (int m = 0; m < n; ++m)
                {
                    Vec::storeRow (alphas[m], positions[m], a.offset, a.position, b.offset, b.position);
                    a.moveOn (one);
                    b.moveOn (one);
                }
            }
#else
            if (both)
            {
                for (int m = 0; m < n; ++m)
                {
                    a.advance (alphas[m], positions[m], one);
                    b.advance (alphas[m] + Vec::lanes, positions[m] + Vec::lanes, one);
                }
            }
            else
            {
                for (int m = 0; m < n; ++m)
                    a.advance (alphas[m], positions[m], one);
            }
#endif

#ifdef QV_LANES_WINDOWED_FRAMES
            windowedFrames (group, used, piece, n, alphas, positions);
#else
            for (int i = 0; i < used; ++i)
                framesOfLane (*group[i], piece, 0, n, alphas, positions, i);
#endif
        }

        a.end (group);

        if (both)
            b.end (group + Vec::lanes);

#ifdef QV_LANES_WINDOWED_FRAMES
        if (four)
        {
            c.end (group + 2 * Vec::lanes);
            d.end (group + 3 * Vec::lanes);
        }
#endif
    }
}
