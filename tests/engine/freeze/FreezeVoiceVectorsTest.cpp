#include <gtest/gtest.h>

#include "engine/freeze/FreezeVoiceVectors.h"

#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

// The regions' turns run eight bins at a time where the processor allows: every bin must still take its own
// region's turn (the running counts carried across groups of eight and into the bins left over), and the
// cleared bins none, whatever the length.
TEST (FreezeVoiceVectors, TurnsEveryBinByItsRegionAndClearsTheClearedSpans)
{
    struct Case
    {
        const char* name;
        int count;
        std::vector<int> regionFirstBins; // the first bin of each region after the first
        std::vector<std::pair<int, int>> clearedSpans; // first and last bin, may overlap
    };

    const Case cases[] = {
        { "one bin", 1, {}, {} },
        { "fewer bins than a group", 7, { 3 }, { { 2, 4 } } },
        { "one group, regions at its edges", 8, { 1, 7 }, { { 0, 0 }, { 7, 7 } } },
        { "a bin left over", 9, { 4, 8 }, { { 6, 8 } } },
        { "regions and spans across groups", 8193, { 5, 8, 9, 16, 17, 100, 4000, 8191, 8192 },
          { { 1, 7 }, { 6, 12 }, { 15, 17 }, { 4090, 4096 }, { 4093, 4099 }, { 8186, 8192 } } },
    };

    std::mt19937 random (7);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int regions = (int) c.regionFirstBins.size() + 1;

        std::vector<std::uint8_t> regionStart ((size_t) c.count + 1, 0);
        std::vector<int> cleared ((size_t) c.count + 2, 0);
        std::vector<int> regionOf ((size_t) c.count, 0);
        std::vector<bool> isCleared ((size_t) c.count, false);

        for (int first : c.regionFirstBins)
        {
            regionStart[(size_t) first] = 1;

            for (int b = first; b < c.count; ++b)
                ++regionOf[(size_t) b];
        }

        for (const auto& [first, last] : c.clearedSpans)
        {
            cleared[(size_t) first] += 1;
            cleared[(size_t) last + 1] -= 1;

            for (int b = first; b <= last; ++b)
                isCleared[(size_t) b] = true;
        }

        std::vector<float> turnRe ((size_t) regions), turnIm ((size_t) regions), z ((size_t) c.count * 2);

        for (int r = 0; r < regions; ++r)
        {
            turnRe[(size_t) r] = value (random);
            turnIm[(size_t) r] = value (random);
        }

        for (auto& x : z)
            x = value (random);

        const auto before = z;
        freezevectors::turnRegions (z.data(), regionStart.data(), cleared.data(), turnRe.data(), turnIm.data(), c.count);

        for (int b = 0; b < c.count; ++b)
        {
            const auto r = (size_t) regionOf[(size_t) b];
            const float keep = isCleared[(size_t) b] ? 0.0f : 1.0f;
            const float tr = keep * turnRe[r], ti = keep * turnIm[r];
            const float re = before[(size_t) b * 2], im = before[(size_t) b * 2 + 1];

            ASSERT_EQ (z[(size_t) b * 2], re * tr - im * ti) << "bin " << b;
            ASSERT_EQ (z[(size_t) b * 2 + 1], re * ti + im * tr) << "bin " << b;
        }
    }
}

// The partials' tracking counts with these running sums, eight at a time where the processor allows.
TEST (FreezeVoiceVectors, RunningSumsCarryAcrossGroupsAndIntoTheValuesLeftOver)
{
    std::mt19937 random (11);
    std::uniform_int_distribution<int> value (-3, 5);

    for (const int count : { 1, 7, 8, 9, 16, 8194 })
    {
        SCOPED_TRACE (count);
        std::vector<int> values ((size_t) count), expected ((size_t) count);

        for (auto& v : values)
            v = value (random);

        std::partial_sum (values.begin(), values.end(), expected.begin());
        freezevectors::runningSums (values.data(), count);
        EXPECT_EQ (values, expected);
    }
}
