#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace fxmeters
{
/** The output level: two LED columns (left, right) with a held peak and a clip lamp on top. It paints what
    the editor's timer writes into it; clicks pass through. */
class VuMeter : public juce::Component
{
public:
    struct Channel
    {
        float level = 0.0f;        // displayed level, 0..1 of the column
        float hold = 0.0f;         // held peak, 0..1
        double holdSeconds = 0.0;  // since the hold was last raised
    };

    VuMeter();
    void paint (juce::Graphics&) override;

    std::array<Channel, 2> channels {};
    int clipCountdown = 0;         // the clip lamp is lit while above 0
    double lastSeconds = 0.0;

    /** Segments per column for a meter height: the top two are the clip lamp. */
    static int segmentCount (int height) noexcept;

    /** What paint draws at the meter's size: the lit and the held segment of each column and the clip lamp.
        Equal states paint the same picture, so a refresh that leaves it unchanged needs no repaint. */
    struct Shown
    {
        std::array<int, 2> lit {}, held {};
        bool clip = false;
        bool operator== (const Shown& o) const noexcept { return lit == o.lit && held == o.held && clip == o.clip; }
        bool operator!= (const Shown& o) const noexcept { return ! operator== (o); }
    };
    Shown shownState() const noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VuMeter)
};

/** The limiter's gain reduction: a bar of LEDs hanging from the top (12 dB full scale) over a dB readout of
    the held value. Clicks pass through. */
class GainReductionMeter : public juce::Component
{
public:
    GainReductionMeter();
    void paint (juce::Graphics&) override;

    float value = 0.0f;            // dB of reduction now (positive)
    float hold = 0.0f;             // held dB
    int holdCountdown = 0;

    /** The readout for a held reduction: "0.0 dB" at rest, "-3.2 dB" for 3.2 dB. */
    static juce::String readoutText (float holdDb);

    /** What paint draws at the meter's size: the lit and the held segment and the readout. */
    struct Shown
    {
        int lit = 0, held = 0;
        juce::String readout;
        bool operator== (const Shown& o) const noexcept { return lit == o.lit && held == o.held && readout == o.readout; }
        bool operator!= (const Shown& o) const noexcept { return ! operator== (o); }
    };
    Shown shownState() const;

    static constexpr float fullScaleDb = 12.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainReductionMeter)
};

/** One LED of either meter, 2 pixels high: dim when unlit; lit with a glow around it and a highlight. */
void drawLedSegment (juce::Graphics&, juce::Rectangle<float> box, juce::Colour colour, bool lit, bool clipLamp);
} // namespace fxmeters
