// One repaint of each control with the software renderer, at the size the editor gives it, as the
// editor's 30 Hz refresh would ask for it; and the one-off cost of building the look (its two images are
// hue-shifted then, never while painting).

#include "BenchScenarios.h"

#include "ui/look/ChannelSwitch.h"
#include "ui/look/FXKnob.h"
#include "ui/look/FXLookAndFeel.h"
#include "ui/look/FXToggle.h"
#include "ui/look/FreezeButton.h"
#include "ui/look/HeaderButtons.h"
#include "ui/look/Meters.h"
#include "ui/look/Toast.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{
// Spreads the two clock readings of a run over many paints. A run of 10 ms comes to 10000 / 200 =
// 50 us per paint.
constexpr int paintsPerRun = 200;
// Odd, so that the sorted results have a true middle: index 5 / 2 = 2, the third of five.
constexpr int runs = 5;

/** A porthole picture that is already there, as the renderer hands one out. */
struct StillPicture : fxcloud::ImageSource
{
    juce::Image getImage (int, int size) override
    {
        // A null image has width 0, so the first call draws. Later calls at the same size return
        // the same shared pixels, which keeps the drawing out of all but the first paint.
        if (picture.getWidth() != size)
        {
            picture = juce::Image (juce::Image::ARGB, size, size, true);
            juce::Graphics g (picture);
            g.setGradientFill (juce::ColourGradient (juce::Colours::orange, 0, 0, juce::Colours::teal, (float) size, (float) size, true));
            g.fillEllipse (0, 0, (float) size, (float) size);
        }
        return picture;
    }
    juce::Image picture;
};

/** Median microseconds of one full repaint of a component (its children included). */
double microsecondsPerPaint (juce::Component& component)
{
    // The software image type is named outright because the platform's native type could bring in
    // another renderer.
    juce::Image canvas (juce::Image::ARGB, component.getWidth(), component.getHeight(), true, juce::SoftwareImageType());
    std::vector<double> perPaint;

    for (int run = 0; run < runs; ++run)
    {
        const auto began = std::chrono::steady_clock::now();
        for (int i = 0; i < paintsPerRun; ++i)
        {
            // A fresh context for each paint, so no clip, colour or transform carries over from
            // the one before.
            juce::Graphics g (canvas);
            // Passing true ignores the component's own alpha, so a translucent control is not
            // first painted into a temporary layer.
            component.paintEntireComponent (g, true);
        }
        perPaint.push_back (std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - began).count()
                            / paintsPerRun);
    }

    std::sort (perPaint.begin(), perPaint.end());
    return perPaint[perPaint.size() / 2];
}

void runLookBench()
{
    // Declared first and so destroyed last: the controls below are built on its parameter tree.
    MorvaneFXProcessor processor;
    auto& tree = processor.parameters;

    const auto lookStart = std::chrono::steady_clock::now();
    FXLookAndFeel look;
    const double lookMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - lookStart).count();
    std::printf ("%-48s %10.2f ms (once per editor: decodes and hue-shifts both images)\n", "build the look", lookMs);

    juce::Component host;
    // A component without a look of its own takes its parent's, so setting it here reaches each
    // control that measure() adds.
    host.setLookAndFeel (&look);
    host.setSize (400, 400);

    std::printf ("%-48s %10s %10s\n", "control (size)", "us/paint", "paints/s");
    const auto measure = [&] (const char* name, juce::Component& component, int width, int height)
    {
        // Added before it is sized and painted, so that the look is already found through the
        // host.
        host.addAndMakeVisible (component);
        component.setBounds (0, 0, width, height);
        const double us = microsecondsPerPaint (component);
        // Paints per second is the reciprocal of the time: 50 us gives 1.0e6 / 50 = 20000.
        std::printf ("%-48s %10.1f %10.0f\n", (juce::String (name) + " (" + juce::String (width) + " x "
                                               + juce::String (height) + ")").toRawUTF8(), us, 1.0e6 / us);
        // The host does not own its children; taking the control out leaves the next one alone in
        // it.
        host.removeChildComponent (&component);
    };

    FXKnob knob (tree, "space", "REVERB", false);
    measure ("knob", knob, 60, 76);

    FXKnob modulated (tree, "drift", "DRIFT", false);
    modulated.enableModulation (processor.modulation, tree);
    // The index is read only after enableModulation() has been given the modulation whose targets
    // it selects.
    auto& target = processor.modulation.targets[(size_t) modulated.targetIndex];
    target.source = fxmod::sourceLfo1;
    target.slotSource[fxmod::slotRange] = fxmod::sourceMacro;
    // No modulation block is rendered here, so the displayed value and window are written by hand,
    // with 0.4 inside 0.2 to 0.8.
    target.displayValue = 0.4f;
    target.displayStart = 0.2f;
    target.displayEnd = 0.8f;
    // Called by hand after the fields are set, since no message loop runs here to deliver a timer
    // tick.
    modulated.refreshModulation();
    measure ("knob, modulated, both lamps", modulated, 60, 76);

    FreezeButton freeze;
    freeze.setToggleState (true, juce::dontSendNotification);
    freeze.level = 0.8f;
    freeze.soloOn = true;
    measure ("FREEZE, glowing", freeze, 110, 110);

    // Declared before the button that keeps a plain pointer to it, so it is destroyed after that
    // button.
    StillPicture picture;
    FreezeButton withPicture;
    withPicture.imageSource = &picture;
    withPicture.level = 1.0f;
    withPicture.labelsAside = true;
    measure ("FREEZE, porthole picture and halos", withPicture, 110, 110);

    OrbitButton orbit;
    orbit.setToggleState (true, juce::dontSendNotification);
    orbit.stepPosition = 0.4f;
    measure ("ORBIT, running", orbit, 110, 110);

    ChannelSwitch mute (tree, "mute1", false, 0);
    measure ("channel switch", mute, 22, 16);

    FXToggle toggle (tree, "reverbOn", "REVERB");
    measure ("toggle", toggle, 100, 24);

    fxfreezes::Toast toast;
    toast.show ("SAVED  Init 3", false);
    measure ("toast", toast, 280, 24);

    fxmeters::VuMeter vu;
    vu.channels[0].level = vu.channels[1].level = 0.7f;
    // Held above the level of 0.7, so the two readings do not coincide.
    vu.channels[0].hold = vu.channels[1].hold = 0.8f;
    measure ("VU meter", vu, 24, 104);

    fxmeters::GainReductionMeter gr;
    gr.value = gr.hold = 4.0f;
    measure ("gain-reduction meter", gr, 40, 136);

    CompactButton compact;
    measure ("compact button", compact, 28, 20);

    fxfreezes::LibraryButton library;
    measure ("library button", library, 28, 20);

    // JUCE expects a look to be detached from its components before it is destroyed.
    host.setLookAndFeel (nullptr);
}

bench::SectionRegistration lookPainting ("control painting", runLookBench);
} // namespace
