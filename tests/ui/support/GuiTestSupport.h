#pragma once

#include "processor/MidiLearn.h"
#include "processor/MorvaneFXProcessor.h"
#include "ui/look/FXLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace guitest
{
/** Runs the message loop for a while: timers, asynchronous updates, menu results, window events. */
void pumpMessages (int milliseconds);

/** Runs the message loop until a condition holds or a time-out passes; returns the condition. */
bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 10000);

/** A real top-level window on the (virtual) display with the editor's look, holding the control under test. */
class TestWindow : public juce::Component
{
public:
    TestWindow (juce::Component& content, int width, int height);
    ~TestWindow() override;

    juce::ComponentPeer& peer() const;
    FXLookAndFeel look;

private:
    juce::Component& content;
};

/** Drives a window's controls with the framework's own mouse events, as the windowing system delivers
    them: a position in the window, the buttons and keyboard modifiers, and an event time. Separate clicks
    lie a second apart, so they never read as a double-click by accident. The window is a test window or
    any other one on the desktop. */
class Mouse
{
public:
    explicit Mouse (juce::Component& window);

    void move (juce::Component& target, juce::Point<float> local, juce::ModifierKeys keys = {});
    void press (juce::Component& target, juce::Point<float> local, juce::ModifierKeys keys = {}, bool rightButton = false);
    void dragTo (juce::Component& target, juce::Point<float> local);
    void release();
    void click (juce::Component& target, juce::Point<float> local, juce::ModifierKeys keys = {});
    void rightClick (juce::Component& target, juce::Point<float> local);
    void doubleClick (juce::Component& target, juce::Point<float> local, juce::ModifierKeys keys = {});
    /** Moves the pointer out of the window. */
    void leave();
    /** Lets time pass before the next event, so that a press after a release is not taken for a double-click. */
    void wait (int milliseconds) { time += milliseconds; }

    static juce::ModifierKeys shift() { return juce::ModifierKeys (juce::ModifierKeys::shiftModifier); }
    static juce::ModifierKeys alt()   { return juce::ModifierKeys (juce::ModifierKeys::altModifier); }
    static juce::ModifierKeys ctrl()  { return juce::ModifierKeys (juce::ModifierKeys::ctrlModifier); }

private:
    void send (juce::Point<float> windowPosition, juce::ModifierKeys buttonsAndKeys, juce::int64 advanceMs);
    juce::Point<float> toWindow (juce::Component& target, juce::Point<float> local) const;

    juce::Component& window;
    juce::Point<float> position;
    juce::ModifierKeys buttons, keys;
    juce::int64 time;
};

/** The popup menu window showing now (the newest), or null. */
juce::Component* activeMenuWindow();

/** Presses a key in the menu showing now; false when no menu shows. */
bool pressMenuKey (int keyCode);

/** Walks the menu showing now with the keyboard: down to the n-th selectable item (from 1) and return. */
bool chooseMenuItemByKeys (int downPresses);

/** Writes an image as a PNG under the build folder's snapshots/<group>/<name>.png; returns the file (none
    when it could not be written). */
juce::File savePicture (const juce::Image& image, const juce::String& group, const juce::String& name);

/** Writes a snapshot of a component as a PNG under the build folder's snapshots/<group>/<name>.png and
    returns the file. */
juce::File saveSnapshot (juce::Component& component, const juce::String& group, const juce::String& name,
                         float scale = 2.0f);

/** The folder snapshots are written to. */
juce::File snapshotFolder();

/** Paints a component with the software renderer at scale 1 and returns the picture (no window needed). */
juce::Image render (juce::Component& component);

/** Whether every pixel of an image lies inside a region, counting only pixels with some alpha. */
bool paintsOnlyInside (const juce::Image& image, juce::Rectangle<int> region);

/** Counts pixels of an image close to a colour (per channel within a tolerance, alpha at least minAlpha). */
int countPixelsNear (const juce::Image& image, juce::Colour colour, int tolerance = 12,
                     juce::Rectangle<int> region = {}, int minAlpha = 1);

/** A processor built once for the GUI tests: the parameter tree, modulation engine and MIDI learn. */
MorvaneFXProcessor& sharedProcessor();

/** The MIDI learn of a processor. */
MidiLearn& midiLearnOf (MorvaneFXProcessor& processor);

/** Deletes the shared processor (before the framework shuts down). */
void releaseSharedProcessor();

/** Puts every parameter of a processor back to its default and clears learn and modulation. */
void resetProcessor (MorvaneFXProcessor& processor);

/** A parameter's value in its own units. */
float parameterValue (MorvaneFXProcessor& processor, const juce::String& id);

/** Sets a parameter in its own units, with host notification. */
void setParameter (MorvaneFXProcessor& processor, const juce::String& id, float value);

/** Counts the host notifications and gestures a processor reports for one parameter. */
class HostListener : public juce::AudioProcessorListener
{
public:
    HostListener (MorvaneFXProcessor& processor, const juce::String& parameterId);
    ~HostListener() override;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;

    int changes = 0, gestureBegins = 0, gestureEnds = 0;

private:
    MorvaneFXProcessor& processor;
    int parameterIndex = -1;
};
} // namespace guitest
