// The lane kernels, written once against `Vec` (a register of Vec::lanes doubles and its operations)
// and compiled once per instruction set by QVResamplerLanes.cpp, which includes this inside a namespace
// of its own after defining Vec. Not a header: no include guard, nothing of its own included.

// How many registers run side by side: two chains overlap, which is what the processor needs to fill
// the time one step of a chain waits for the last.
constexpr int numRegisters = 2;
constexpr int numPlaces = numRegisters * Vec::lanes;

void filterLanes (FilterLane* lanes, int numLanes) noexcept
{
    if (numLanes <= 0)
        return;

    // A lane that has run its frames hands its place to the next one waiting. A place with nobody left
    // filters a steady 1 through a history of 1s, which never flushes, out of the way of the others
    // (its results go back where it read them, and stay 1).
    constexpr int maxRun = 256;
    float idle[maxRun];

    for (auto& frame : idle)
        frame = 1.0f;

    static constexpr double unity[6] = { 1.0, 0.0, 0.0, 1.0, 0.0, 0.0 };
    alignas (32) double coefficients[5][numPlaces];
    alignas (32) double history[4][numPlaces];
    FilterLane* occupant[numPlaces] = {};
    float* frames[numPlaces];
    int remaining[numPlaces] = {};
    int next = 0;

    const auto fill = [&] (int place)
    {
        // Lanes with nothing to do leave their history alone.
        while (next < numLanes && lanes[next].count <= 0)
            ++next;

        const double* c = unity;
        FilterHistory h{ 1.0, 1.0, 1.0, 1.0 };

        if (next < numLanes)
        {
            auto& lane = lanes[next++];
            occupant[place] = &lane;
            remaining[place] = lane.count;
            frames[place] = lane.frames;
            c = lane.coefficients;
            h = *lane.history;
        }
        else
        {
            occupant[place] = nullptr;
            remaining[place] = 0;
            frames[place] = idle;
        }

        coefficients[0][place] = c[0];
        coefficients[1][place] = c[1];
        coefficients[2][place] = c[2];
        coefficients[3][place] = c[4];
        coefficients[4][place] = c[5];
        history[0][place] = h.x1;
        history[1][place] = h.x2;
        history[2][place] = h.y1;
        history[3][place] = h.y2;
    };

    for (int place = 0; place < numPlaces; ++place)
        fill (place);

    struct Register
    {
        typename Vec::D b0, b1, b2, a1, a2, x1, x2, y1, y2;
    };

    const auto load = [&] (int r)
    {
        const int at = r * Vec::lanes;
        return Register{ Vec::load (coefficients[0] + at), Vec::load (coefficients[1] + at),
                         Vec::load (coefficients[2] + at), Vec::load (coefficients[3] + at),
                         Vec::load (coefficients[4] + at), Vec::load (history[0] + at),
                         Vec::load (history[1] + at),      Vec::load (history[2] + at),
                         Vec::load (history[3] + at) };
    };

    const auto save = [&] (int r, const Register& reg)
    {
        const int at = r * Vec::lanes;
        Vec::store (history[0] + at, reg.x1);
        Vec::store (history[1] + at, reg.x2);
        Vec::store (history[2] + at, reg.y1);
        Vec::store (history[3] + at, reg.y2);
    };

    const auto magnitude = Vec::absMask();
    const auto threshold = Vec::set1 (1.0e-8);

    // One frame of a register's lanes, in place.
    const auto step = [&] (Register& reg, float* const* f, int i)
    {
        const auto in = Vec::gather (f, i);
        auto out = Vec::sub (
            Vec::sub (Vec::add (Vec::add (Vec::mul (reg.b0, in), Vec::mul (reg.b1, reg.x1)), Vec::mul (reg.b2, reg.x2)),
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

    for (;;)
    {
        int run = maxRun;
        bool busy[numRegisters] = {};

        for (int place = 0; place < numPlaces; ++place)
            if (occupant[place] != nullptr)
            {
                run = std::min (run, remaining[place]);
                busy[place / Vec::lanes] = true;
            }

        if (!busy[0] && !busy[1])
            break;

        auto first = load (0), second = load (1);
        float* const* const firstFrames = frames;
        float* const* const secondFrames = frames + Vec::lanes;

        // A register with nobody in it would only keep the other waiting.
        if (busy[0] && busy[1])
        {
            for (int i = 0; i < run; ++i)
            {
                step (first, firstFrames, i);
                step (second, secondFrames, i);
            }
        }
        else if (busy[0])
        {
            for (int i = 0; i < run; ++i)
                step (first, firstFrames, i);
        }
        else
        {
            for (int i = 0; i < run; ++i)
                step (second, secondFrames, i);
        }

        save (0, first);
        save (1, second);

        for (int place = 0; place < numPlaces; ++place)
        {
            if (occupant[place] == nullptr)
                continue;

            frames[place] += run;
            remaining[place] -= run;

            if (remaining[place] == 0)
            {
                *occupant[place]->history = { history[0][place], history[1][place], history[2][place],
                                              history[3][place] };
                fill (place);
            }
        }
    }
}

void interpolateLanes (InterpolationLane* lanes, int numLanes, int numSamples) noexcept
{
    // First the offsets' recursion, the lanes of two registers advancing together, which leaves each
    // frame's position and fraction in a table; then each lane's frames from its table, which nothing
    // chains together.
    constexpr int maxPiece = 64;
    alignas (32) float alphas[maxPiece][numPlaces];
    alignas (32) std::int32_t positions[maxPiece][numPlaces];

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
        inline void advance (float* alphasOut, std::int32_t* positionsOut, const typename Vec::D unit) noexcept
        {
            Vec::toFloats (offset, alphasOut);
            Vec::storeInts (positionsOut, position);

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

    for (int first = 0; first < numLanes; first += numPlaces)
    {
        InterpolationLane* group[numPlaces];
        const int used = std::min (numPlaces, numLanes - first);

        for (int i = 0; i < numPlaces; ++i)
            group[i] = i < used ? &lanes[first + i] : &spare;

        Register a, b;
        a.begin (group);
        b.begin (group + Vec::lanes);
        const bool both = used > Vec::lanes;

        for (int piece = 0; piece < numSamples; piece += maxPiece)
        {
            const int n = std::min (maxPiece, numSamples - piece);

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

            for (int i = 0; i < used; ++i)
            {
                const auto& lane = *group[i];

                for (int c = 0; c < lane.channels; ++c)
                {
                    const float* const s = lane.source[c];
                    float* const d = lane.destination[c] + piece;

                    for (int m = 0; m < n; ++m)
                    {
                        const int p = positions[m][i];
                        d[m] = s[p] + alphas[m][i] * (s[p + 1] - s[p]);
                    }
                }
            }
        }

        a.end (group);

        if (both)
            b.end (group + Vec::lanes);
    }
}
