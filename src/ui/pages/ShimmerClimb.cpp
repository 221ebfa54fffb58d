/*
 * Models how a note climbs through a feedback pitch shifter and draws the result as a graph. On
 * each timer step, refresh reads the inputs, with modulation included, and compares them with the
 * set last used. When they differ, computeClimb builds a new list of partials pass by pass and a
 * repaint is requested. Painting and the status text work only from that stored pair of inputs and
 * model, so the picture and its caption describe the same moment.
 */
#include "ui/pages/ShimmerClimb.h"

#include "engine/effects/ShimmerIntervals.h"
#include "params/ModulationEngine.h"
#include "ui/look/LookResources.h"
#include "ui/look/Palette.h"
#include "ui/pages/PagePainting.h"

#include <cmath>

namespace fxpanels
{
namespace
{
// Also sets the row spacing in yForPass; the "PASS 10" label in paint is a literal and has to
// change with it.
constexpr int maxPasses = 10;
// Tested only after a whole pass, so a pass is not cut short and the list may end somewhat longer
// than this.
constexpr size_t entryLimit = 601;
// Matches the 48 in paint's strength scale, where a partial at this level reaches zero strength.
constexpr float droppedBelowDb = -48.0f;
// Wider than the drawn axis: a partial between 16 and 32 kHz is kept as a parent and drawn at the
// right edge.
constexpr float lowestChildHz = 20.0f, highestChildHz = 32000.0f;
// Five cents, a ratio of about 1.0029: near 440 Hz, partials less than about 1.3 Hz apart become
// one.
constexpr double mergeOctaves = 1.0 / 240.0;
constexpr float audibleDb = -30.0f;

// With these corners each low-pass term below is 1/sqrt(2) (-3 dB) where its frequency equals the cut:
// sqrt(2^(1/4) - 1) for the four-pole term and sqrt(sqrt(2) - 1) for the two-pole term.
constexpr double fourPoleCorner = 0.4349794;
constexpr double twoPoleCorner = 0.6435942;
constexpr double loopGain = 0.85;              // the shimmer loop's feedback scale
constexpr double twoIntervalGain = 0.70710677; // two intervals share the feedback

constexpr double lowestShownHz = 40.0, highestShownHz = 16000.0;

// In the order of the Input enum, which indexes this table and the two lookup arrays filled from
// it.
const char* const inputIds[] = { "shimmerPitch", "reverbShimmer", "shimmerLowCut", "shimmerHighCut" };

// Adds two levels as powers, not amplitudes: -20 dB and -20 dB give about -17 dB.
double powerSumDb (double a, double b)
{
    return 10.0 * std::log10 (std::pow (10.0, a / 10.0) + std::pow (10.0, b / 10.0));
}
} // namespace

//==============================================================================
ClimbModel computeClimb (const ClimbInputs& inputs)
{
    ClimbModel model;
    const auto& interval = shimmerIntervals[(size_t) juce::jlimit (0, (int) shimmerIntervals.size() - 1, inputs.mode)];
    const double r1 = interval.firstRatio, r2 = interval.secondRatio;

    // The note is the 0 dB reference. Intervals reaching a ratio of 2.9 start an octave lower,
    // which leaves them more room below the high cut.
    model.entries.push_back ({ std::max (r1, r2) >= 2.9 ? 220.0f : 440.0f, 0.0f, 0, -1 });

    // Written as a negated comparison so that a NaN amount also ends here, with the note alone and
    // a pass count of 0.
    if (! inputs.reverbOn || ! (inputs.amount > 0.0f))
        return model;

    const double high = inputs.highCutHz, low = inputs.lowCutHz;
    // The four-pole term is applied to the parent's frequency, before the shift, so its corner is
    // divided by the larger ratio. With a 7000 Hz cut and a ratio of 2 it is -3 dB at a 3500 Hz
    // parent, whose child lands on the cut. Ratios below 1 do not raise the corner.
    const double cornerA = high / std::max (std::max (r1, r2), 1.0) / fourPoleCorner;
    const double cornerB = high / twoPoleCorner;
    // A second ratio of 0 means a single interval. At full amount one interval gets 0.85 per pass
    // (-1.4 dB); two get about 0.6 each, which sum in power to the same 0.85.
    const double passGain = inputs.amount * loopGain * (r2 > 0.0 ? twoIntervalGain : 1.0);

    size_t parentsBegin = 0;

    for (int pass = 1; pass <= maxPasses; ++pass)
    {
        // Fixed before children are appended: entries from parentsBegin up to here are the
        // previous pass, those from here on are the current one.
        const size_t parentsEnd = model.entries.size();
        bool anyChild = false;

        for (size_t p = parentsBegin; p < parentsEnd; ++p)
        {
            // Copied out rather than held by reference, because the push_back below may move the
            // vector's storage.
            const double f = model.entries[p].frequency;
            const double parentLevel = model.entries[p].level;

            for (const double r : { r1, r2 })
            {
                if (r <= 0.0)
                    continue;

                const double g = r * f;
                const double fa = f / cornerA, gb = g / cornerB;
                // In order: the four-pole low-pass on the parent, a one-pole low cut on the child
                // (-3 dB at the cut, no loss when the cut is 0) and the two-pole low-pass on the
                // child.
                const double gain = passGain / ((1.0 + fa * fa) * (1.0 + fa * fa)) * g / std::sqrt (g * g + low * low)
                                    / (1.0 + gb * gb);
                // The floor of 0.000001 (-120 dB) keeps the logarithm finite when the gain is 0;
                // such a child is then dropped as too quiet.
                const double level = 20.0 * std::log10 (std::max (gain, 0.000001)) + parentLevel;

                if (level < droppedBelowDb || g < lowestChildHz || g > highestChildHz)
                    continue;

                anyChild = true;
                bool merged = false;

                // Only this pass's children are searched. Two intervals applied in either order
                // reach the same frequency, so without merging the count could double with each
                // pass.
                for (size_t c = parentsEnd; c < model.entries.size(); ++c)
                {
                    auto& existing = model.entries[c];

                    if (std::abs (std::log2 (existing.frequency / g)) < mergeOctaves)
                    {
                        // The merged partial keeps the frequency and parent of its first arrival,
                        // so the graph links it to that one parent only.
                        existing.level = (float) powerSumDb (level, existing.level);
                        merged = true;
                        break;
                    }
                }

                if (! merged)
                    model.entries.push_back ({ (float) g, (float) level, pass, (int) p });
            }
        }

        if (! anyChild)
            break;

        float loudest = -1000.0f;
        for (size_t c = parentsEnd; c < model.entries.size(); ++c)
            loudest = std::max (loudest, model.entries[c].level);

        // At an amount of 0.35 with one interval, and ignoring the cuts, the passes lie near
        // -10.5, -21.1 and -31.6 dB, so the count stays at 2.
        if (loudest >= audibleDb)
            model.passesWithin30dB = pass;

        if (model.entries.size() >= entryLimit)
            break;

        parentsBegin = parentsEnd;
    }

    return model;
}

//==============================================================================
ShimmerClimb::ShimmerClimb (juce::AudioProcessorValueTreeState& treeToUse, fxmod::ModulationEngine& engineToUse)
    : tree (treeToUse), engine (engineToUse)
{
    setName ("CLIMB");

    for (int i = 0; i < numInputs; ++i)
    {
        targetIndices[(size_t) i] = engine.findTarget (inputIds[i]);
        inputParameters[(size_t) i] = tree.getParameter (inputIds[i]);
    }

    reverbOnParameter = tree.getParameter ("reverbOn");
    setInterceptsMouseClicks (false, false);
    // Computes the first model: the default mode of -1 cannot equal the clamped mode from
    // readInputs, so the comparison fails and the work is done.
    refresh();
}

// Returns a value in the parameter's own units from the first source available: the modulated
// position, the target's plain value, then the parameter itself.
float ShimmerClimb::valueOf (int input) const
{
    const int index = targetIndices[(size_t) input];

    if (index >= 0 && index < engine.getTargetCount())
    {
        const auto& target = engine.targets[(size_t) index];
        const float position = target.displayValue.load (std::memory_order_relaxed);

        // The position is normalised and counts only while a source is assigned; a negative one
        // falls through to the plain value.
        if (target.source.load (std::memory_order_relaxed) != fxmod::sourceNone && position >= 0.0f && target.parameter != nullptr)
            return target.parameter->convertFrom0to1 (juce::jlimit (0.0f, 1.0f, position));

        return target.value.load();
    }

    if (auto* parameter = inputParameters[(size_t) input])
        return parameter->convertFrom0to1 (parameter->getValue());

    return 0.0f;
}

ClimbInputs ShimmerClimb::readInputs() const
{
    ClimbInputs inputs;
    // Modulation can put the pitch between two settings; rounding picks the nearest, and the clamp
    // keeps it a valid table index.
    inputs.mode = juce::jlimit (0, (int) shimmerIntervals.size() - 1, juce::roundToInt (valueOf (pitchInput)));
    inputs.amount = valueOf (amountInput) * 0.01f;
    inputs.lowCutHz = valueOf (lowCutInput);
    inputs.highCutHz = valueOf (highCutInput);
    // Read straight from the parameter, without modulation; if the parameter does not exist the
    // reverb counts as off.
    inputs.reverbOn = reverbOnParameter != nullptr && reverbOnParameter->getValue() > 0.5f;
    return inputs;
}

void ShimmerClimb::refresh()
{
    const auto inputs = readInputs();

    // Exact float comparison is intended: any change, however small, recomputes, and an unchanged
    // set costs no repaint.
    if (inputs == shown)
        return;

    shown = inputs;
    model = computeClimb (inputs);
    repaint();
}

juce::String ShimmerClimb::statusText() const
{
    const auto& interval = shimmerIntervals[(size_t) juce::jlimit (0, (int) shimmerIntervals.size() - 1, shown.mode)];
    juce::String text;
    text << "PITCH " << interval.label << "   " << formatHz (shown.lowCutHz) << " - " << formatHz (shown.highCutHz) << "   ";

    // Checked before the amount, so with both off the text names the reverb.
    if (! shown.reverbOn)
        return text + "REVERB OFF";

    if (! (shown.amount > 0.0f))
        return text + "SHIMMER 0 - NO CLIMB";

    const int n = model.passesWithin30dB;
    return text + juce::String (n) + (n == 1 ? " PASS" : " PASSES") + " WITHIN 30 dB";
}

float ShimmerClimb::xForHz (double hz, int width) noexcept
{
    // The clamp also keeps the logarithm defined for 0 Hz. With a width of 416 the axis runs from
    // x = 8 to 408, and 800 Hz, the geometric middle, falls at 208.
    const double c = juce::jlimit (lowestShownHz, highestShownHz, hz);
    return (float) (8.0 + (width - 16) * std::log (c / lowestShownHz) / std::log (highestShownHz / lowestShownHz));
}

float ShimmerClimb::yForPass (int pass, int height) noexcept
{
    // Leaves 34 pixels below the note's row for the cut markers and labels, and 26 above the top
    // row for the pill. At a height of 160 the rows are 10 apart, from y = 126 up to 26.
    return (float) (height - 34) - (float) pass * (float) (height - 60) / (float) maxPasses;
}

void ShimmerClimb::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    // A graph with no room draws nothing.
    if (w <= 0 || h <= 0)
        return;

    const auto box = getLocalBounds().toFloat();
    fxpanels::fillGraphBackdrop (g, box);

    {
        juce::Graphics::ScopedSaveState clipped (g);
        fxpanels::clipToGraph (g, box);

        // The shimmer band.
        const float lowX = xForHz (shown.lowCutHz, w), highX = xForHz (shown.highCutHz, w);
        // No band is filled when the cuts cross or are clamped to the same edge; their markers are
        // still drawn.
        if (highX > lowX)
        {
            g.setGradientFill (juce::ColourGradient (fxcolours::accent.withAlpha ((juce::uint8) 0x0d), 0.0f, (float) h,
                                                     fxcolours::accentBright.withAlpha ((juce::uint8) 0x29), 0.0f, 0.0f, false));
            g.fillRect (juce::Rectangle<float> (lowX, 0.0f, highX - lowX, (float) h));
        }

        // Frequency grid.
        g.setFont (fxFont (9.0f, 1.0f));
        const std::pair<double, const char*> lines[] = { { 100.0, "100" }, { 1000.0, "1k" }, { 10000.0, "10k" } };
        for (const auto& [hz, text] : lines)
        {
            const int x = (int) xForHz (hz, w);
            g.setColour (fxcolours::pointer.withAlpha ((juce::uint8) 0x1a));
            g.fillRect (x, 0, 1, h - 1);
            g.setColour (fxcolours::textDim.withAlpha ((juce::uint8) 0xb2));
            g.drawText (text, x - 18, h - 13, 36, 10, juce::Justification::centred, false);
        }

        // Pass rows, the note's row stronger.
        for (int pass = 0; pass <= maxPasses; ++pass)
        {
            g.setColour (fxcolours::pointer.withAlpha ((juce::uint8) (pass == 0 ? 0x2e : 0x0f)));
            g.fillRect (0, (int) yForPass (pass, h), w, 1);
        }

        g.setColour (fxcolours::textDim.withAlpha ((juce::uint8) 0x8c));
        g.drawText ("NOTE", 4, (int) yForPass (0, h) - 11, 40, 10, juce::Justification::centredLeft, false);
        g.drawText ("PASS 10", 4, (int) yForPass (maxPasses, h) - 11, 60, 10, juce::Justification::centredLeft, false);

        // The cut markers.
        for (const float x : { lowX, highX })
        {
            g.setColour (fxcolours::pointer.withAlpha ((juce::uint8) 0x4c));
            g.fillRect ((int) x, 0, 1, h);
            g.setColour (fxcolours::warm.withAlpha ((juce::uint8) 0x40));
            g.fillEllipse (x - 6.0f, (float) h - 26.0f, 12.0f, 12.0f);
            g.setColour (fxcolours::warm);
            g.fillEllipse (x - 3.0f, (float) h - 23.0f, 6.0f, 6.0f);
        }

        // Links, then dots.
        const float dim = shown.reverbOn ? 1.0f : 0.35f;
        // Maps 0 dB to 1, -24 dB to 0.5 and -48 dB to 0; it drives the opacity of links and dots
        // and the dots' radius, 2 to 5 pixels.
        const auto strength = [] (float db) { return juce::jlimit (0.0f, 1.0f, 1.0f + db / 48.0f); };
        const auto& entries = model.entries;

        for (const auto& entry : entries)
        {
            // Skips the note, whose parent is -1, and keeps the index within the list.
            if (entry.parent < 0 || entry.parent >= (int) entries.size())
                continue;

            const auto& parent = entries[(size_t) entry.parent];
            g.setColour (fxcolours::accentBright.withAlpha (0.45f * strength (entry.level) * dim));
            g.drawLine (xForHz (parent.frequency, w), yForPass (parent.pass, h), xForHz (entry.frequency, w),
                        yForPass (entry.pass, h), 1.2f);
        }

        for (const auto& entry : entries)
        {
            const float t = strength (entry.level);
            const float r = 2.0f + 3.0f * t;
            const float x = xForHz (entry.frequency, w), y = yForPass (entry.pass, h);
            const auto colour = entry.pass == 0 ? fxcolours::warm
                                                : fxcolours::accentBright.interpolatedWith (fxcolours::textBright, 0.35f * t);

            g.setColour (colour.withAlpha ((0.25f + 0.25f * t) * dim));
            g.fillEllipse (x - r - 2.0f, y - r - 2.0f, 2.0f * r + 4.0f, 2.0f * r + 4.0f);
            g.setColour (colour.withAlpha ((0.35f + 0.65f * t) * dim));
            g.fillEllipse (x - r, y - r, 2.0f * r, 2.0f * r);
        }

        // The status pill, top right.
        const auto text = statusText();
        const auto font = fxFont (10.0f, 1.0f);
        // Text width plus padding, capped to leave 4 pixels at either side; in a graph 8 pixels
        // wide or less nothing is left and the pill is skipped.
        const int pw = juce::jmin ((int) std::ceil (font.getStringWidthFloat (text)) + 8, w - 8);

        if (pw > 0)
        {
            const juce::Rectangle<float> pill ((float) (w - pw - 4), 4.0f, (float) pw, 13.0f);
            g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x99));
            g.fillRoundedRectangle (pill, 3.0f);
            g.setColour (shown.reverbOn ? fxcolours::textBright : fxcolours::textDim);
            g.setFont (font);
            g.drawText (text, pill, juce::Justification::centred, false);
        }
    }

    // Drawn after the clip is restored, so the clip does not cut the outline; the half-pixel inset
    // puts the one-pixel stroke on whole pixels.
    g.setColour (fxcolours::accentLine);
    g.drawRoundedRectangle (0.5f, 0.5f, (float) w - 1.0f, (float) h - 1.0f, 6.0f, 1.0f);
}
} // namespace fxpanels
