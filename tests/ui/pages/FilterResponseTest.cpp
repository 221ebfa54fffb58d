// The FILTERS page's response curve: what it draws is what the layer filter does to the sound (measured
// with sines through the engine's own filter stages), its labels, and its painting at any size.

#include "engine/freeze/LayerFilter.h"
#include "ui/pages/FilterResponse.h"
#include "ui/pages/PagePainting.h"
#include "ui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using fxpanels::FilterResponse;

struct Setting
{
    int type;
    float low, high, q;
    double rate;
    bool in = true, out = false;
};

/** The gain in dB of a steady sine through a layer filter set as the engine sets it (both stages, their
    sections in series), measured after the stages have faded in and rung out their start. */
double measuredDb (const Setting& s, double hz)
{
    juce::ScopedNoDenormals noDenormals;
    const bool on = s.in || s.out;
    const bool lowCut = s.type == 1 || s.type == 3, highCut = s.type == 2 || s.type == 3;

    LayerFilterTiming timing;
    timing.prepare (s.rate);
    LayerFilter low, high;
    low.prepare (timing, true);
    high.prepare (timing, false);
    low.setTargets (on && lowCut, s.low, s.q, timing.sampleRate);
    high.setTargets (on && highCut, s.high, s.q, timing.sampleRate);

    // Long enough for a resonant 20 Hz cut to ring out, then whole periods of the tone to measure.
    const int settle = (int) (1.5 * s.rate);
    const int periods = juce::jmax (20, (int) std::round (0.5 * hz));
    const int measure = (int) std::round (periods * s.rate / hz);
    const double w = 2.0 * juce::MathConstants<double>::pi * hz / s.rate;

    constexpr int block = 256;
    std::vector<float> left (block), right (block);
    double sinSum = 0.0, cosSum = 0.0;

    for (int start = 0; start < settle + measure; start += block)
    {
        const int n = juce::jmin (block, settle + measure - start);
        for (int i = 0; i < n; ++i)
            left[(size_t) i] = right[(size_t) i] = (float) (0.25 * std::sin (w * (start + i)));

        if (low.isActive())
            low.process (timing, left.data(), right.data(), n);
        if (high.isActive())
            high.process (timing, left.data(), right.data(), n);

        for (int i = 0; i < n; ++i)
        {
            if (start + i < settle)
                continue;
            sinSum += left[(size_t) i] * std::sin (w * (start + i));
            cosSum += left[(size_t) i] * std::cos (w * (start + i));
        }
    }

    const double amplitude = 2.0 / measure * std::sqrt (sinSum * sinSum + cosSum * cosSum);
    return 20.0 * std::log10 (amplitude / 0.25);
}

void show (FilterResponse& response, const Setting& s)
{
    response.type = s.type;
    response.lowHz = s.low;
    response.highHz = s.high;
    response.q = s.q;
    response.sampleRate = s.rate;
    response.inOn = s.in;
    response.outOn = s.out;
}

TEST (FilterResponse, TheDrawnCurveAgreesWithTheSoundOfTheLayerFilter)
{
    // Every type, flat and resonant, at several rates; HIGH at 20 kHz at 44.1 kHz lies above the engine's
    // limit of 0.45 of the rate, where the curve follows the engine.
    const Setting settings[] = {
        { 1, 20.0f, 20000.0f, 0.70710677f, 48000.0 },
        { 1, 400.0f, 20000.0f, 0.70710677f, 44100.0, false, true },
        { 1, 150.0f, 20000.0f, 10.0f, 48000.0 },
        { 2, 20.0f, 1000.0f, 0.70710677f, 48000.0 },
        { 2, 20.0f, 5000.0f, 4.0f, 96000.0 },
        { 2, 20.0f, 20000.0f, 0.70710677f, 44100.0 },
        { 3, 89.44f, 4472.14f, 0.70710677f, 48000.0 },
        { 3, 400.0f, 1000.0f, 0.5f, 48000.0, true, true },
        { 0, 100.0f, 2000.0f, 3.0f, 48000.0 },               // FULL: flat
        { 3, 100.0f, 2000.0f, 3.0f, 48000.0, false, false }, // IN and OUT off: flat
    };

    constexpr int width = 400, height = 380;

    for (const auto& s : settings)
    {
        FilterResponse response;
        show (response, s);
        const auto points = response.curvePoints (width, height);
        ASSERT_EQ ((int) points.size(), width);

        int compared = 0;
        for (const int column : { 5, 50, 95, 140, 185, 230, 275, 320, 350, 370, 385, 399 })
        {
            const auto point = points[(size_t) column];
            const double hz = FilterResponse::frequencyAt (point.x / width);
            const double drawnDb = 24.0 - (point.y - 2.0) * 72.0 / (height - 18);
            const double heardDb = measuredDb (s, hz);

            // The axis ends at +24 and -48 dB: beyond them the curve is drawn at the edge.
            if (heardDb > 23.5 || heardDb < -47.5)
                continue;

            ++compared;
            EXPECT_NEAR (drawnDb, heardDb, 0.5) << "type " << s.type << " at " << hz << " Hz, rate " << s.rate;
        }

        EXPECT_GE (compared, 4) << "type " << s.type;
    }
}

TEST (FilterResponse, CutsAreFourthOrderButterworthAtTheDefaultQ)
{
    struct Case { Setting setting; double hz, db, tolerance; };
    const Case cases[] = {
        { { 1, 20.0f, 20000.0f, 0.70710677f, 48000.0 }, 20.0, -3.01, 0.05 },     // -3 dB at the LOW marker
        { { 1, 200.0f, 20000.0f, 0.70710677f, 48000.0 }, 100.0, -24.1, 0.1 },    // 24 dB per octave below it
        { { 1, 200.0f, 20000.0f, 0.70710677f, 48000.0 }, 50.0, -48.2, 0.1 },
        { { 2, 20.0f, 1000.0f, 0.70710677f, 48000.0 }, 1000.0, -3.01, 0.05 },
        { { 2, 20.0f, 1000.0f, 0.70710677f, 48000.0 }, 2000.0, -24.1, 0.3 },
        { { 3, 400.0f, 1000.0f, 0.70710677f, 48000.0 }, 100.0, -48.2, 0.3 },     // BAND: both cuts
        { { 3, 400.0f, 1000.0f, 0.70710677f, 48000.0 }, 4000.0, -48.2, 1.0 },    // (a digital cut falls a little
                                                                                 // faster towards the top)
        { { 1, 200.0f, 20000.0f, 4.0f, 48000.0 }, 200.0, 12.0, 3.0 },            // a higher Q: a bump at the edge
        { { 2, 20.0f, 20000.0f, 0.70710677f, 44100.0 }, 0.45 * 44100.0, -3.01, 0.05 }, // HIGH held at 0.45 of the rate
    };

    for (const auto& c : cases)
        EXPECT_NEAR (fxpanels::filterResponseDb (c.setting.type, c.setting.low, c.setting.high, c.setting.q,
                                                 c.setting.rate, c.hz),
                     c.db, c.tolerance)
            << "type " << c.setting.type << " at " << c.hz << " Hz";
}

TEST (FilterResponse, LabelsAndFrequencyTexts)
{
    struct Case { Setting setting; const char* text; bool active; };
    const Case cases[] = {
        { { 3, 89.44f, 4472.14f, 0.7071f, 48000.0 }, "89 Hz - 4.47 kHz  Q 0.71", true },
        { { 1, 20.0f, 20000.0f, 0.70710677f, 48000.0 }, "20 Hz  Q 0.71", true },
        { { 2, 20.0f, 12345.0f, 10.0f, 48000.0, false, true }, "12.3 kHz  Q 10.00", true },
        { { 0, 20.0f, 20000.0f, 0.70710677f, 48000.0 }, "FULL RANGE", false },
        { { 1, 20.0f, 20000.0f, 0.70710677f, 48000.0, false, false }, "OFF", false },
        { { 0, 20.0f, 20000.0f, 0.70710677f, 48000.0, false, false }, "FULL RANGE", false },
    };

    for (const auto& c : cases)
    {
        FilterResponse response;
        show (response, c.setting);
        EXPECT_EQ (response.labelText(), c.text);
        EXPECT_EQ (response.isActive(), c.active) << c.text;
    }

    const std::pair<double, const char*> hz[] = { { 89.44, "89 Hz" }, { 999.4, "999 Hz" }, { 1000.0, "1.00 kHz" },
                                                  { 7000.0, "7.00 kHz" }, { 9999.0, "10.00 kHz" }, { 12000.0, "12.0 kHz" } };
    for (const auto& [value, text] : hz)
        EXPECT_EQ (fxpanels::formatHz (value), text) << value;
}

TEST (FilterResponse, AnInactiveFilterIsDrawnFlatOnTheZeroLine)
{
    FilterResponse response;
    show (response, { 3, 400.0f, 1000.0f, 8.0f, 48000.0, false, false });

    for (const auto& point : response.curvePoints (200, 120))
        EXPECT_FLOAT_EQ (point.y, FilterResponse::yForDb (0.0, 120));
}

TEST (FilterResponse, PaintsAtAnySizeWithoutDividingByIt)
{
    // A curve laid out with no room (a page at zero size) paints nothing or a clipped frame, and never a
    // point that is not a number.
    const std::pair<int, int> sizes[] = { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 17 }, { 17, 3 }, { 40, 18 }, { 0, 300 }, { 300, 0 } };

    for (const auto active : { true, false })
    {
        for (const auto& [w, h] : sizes)
        {
            FilterResponse response;
            show (response, { 3, 100.0f, 3000.0f, 10.0f, 48000.0, active, false });
            response.setSize (w, h);
            guitest::render (response);

            const auto points = response.curvePoints (w, h);
            EXPECT_GE (points.size(), 2u);
            for (const auto& p : points)
                EXPECT_TRUE (std::isfinite (p.x) && std::isfinite (p.y)) << w << " x " << h;
        }
    }
}
} // namespace
