#pragma once

#include "engine/freeze/LayerFilter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace fxpanels
{
/** The filter types of "filtType" + n, in choice order. */
enum FilterType { filterFull = 0, filterLowCut = 1, filterHighCut = 2, filterBand = 3 };

/** The magnitude response of one layer's filter setting, worked out from the stages the engine runs: the
    low-cut and high-cut stages of the layer filter, taken through the same target intake (cutoff and Q
    limits) and settled on their targets, as a steady setting sounds. */
class LayerFilterCurve
{
public:
    LayerFilterCurve (int type, float lowHz, float highHz, float q, double sampleRate) noexcept;

    /** The gain at a frequency, in dB (at least -240 dB). */
    double db (double frequencyHz) const noexcept;

private:
    LayerFilter lowCut, highCut;
    bool useLowCut = false, useHighCut = false;
};

/** The response in dB of a filter setting at one frequency (see LayerFilterCurve). */
double filterResponseDb (int type, float lowHz, float highHz, float q, double sampleRate, double frequencyHz);

/** The FILTERS page's curve of one layer's filter: the magnitude response over 20 Hz - 20 kHz on a log axis
    and +24 to -48 dB, the cutoff markers and a label with the setting. The panel hands it the values it
    shows; a filter that acts nowhere (IN and OUT off, or type FULL) is drawn flat and grey. */
class FilterResponse : public juce::Component
{
public:
    FilterResponse();

    void paint (juce::Graphics&) override;

    /** Whether the filter acts: IN or OUT is on and the type is not FULL. */
    bool isActive() const noexcept { return (inOn || outOn) && type != filterFull; }

    /** The curve's points for a width and height in pixels, left to right: one per pixel column (at least two). */
    std::vector<juce::Point<float>> curvePoints (int width, int height) const;

    /** The text of the value label. */
    juce::String labelText() const;

    /** The height in pixels of a level on the curve's axis (clamped to +24 .. -48 dB). */
    static float yForDb (double db, int height) noexcept;

    /** The frequency of a proportion 0..1 of the width (20 Hz .. 20 kHz, logarithmic). */
    static double frequencyAt (double proportion) noexcept;

    int type = filterLowCut;
    float lowHz = 20.0f, highHz = 20000.0f, q = 0.70710677f;
    bool inOn = false, outOn = false;
    double sampleRate = 48000.0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterResponse)
};
} // namespace fxpanels
