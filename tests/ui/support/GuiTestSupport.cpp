/*
 * Lets GUI tests act as user, screen and host at once: show a component in a window, feed it
 * input, then look at its pixels or the processor behind it. The tests run JUCE's message loop by
 * hand, so timers, repaints and menu results only take effect while messages are pumped. Mouse
 * events carry a simulated clock, independent of the time spent pumping. One processor is shared
 * between tests; it is built on first use, can be put back to defaults, and must be released while
 * JUCE is still running.
 */
#include "ui/support/GuiTestSupport.h"

#include <thread>

namespace juce
{
// The framework's own step of the Linux message loop (what its dispatch loop calls).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace guitest
{
// Sleeps only when the queue is empty, so a burst of messages is handled without pauses. The
// deadline is checked between messages, so a slow handler can overrun it; zero dispatches nothing.
void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;

    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

// The condition is tested before the deadline: one that already holds returns true without
// pumping, and one that comes true during the last 5 ms slice still counts.
bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMilliseconds;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return false;
        pumpMessages (5);
    }
    return true;
}

//==============================================================================
TestWindow::TestWindow (juce::Component& contentToShow, int width, int height)
    : content (contentToShow)
{
    setLookAndFeel (&look);
    setOpaque (true);
    addAndMakeVisible (content);
    setBounds (20, 20, width, height);
    // Creates the native peer, which the focus calls below and peer() depend on.
    addToDesktop (juce::ComponentPeer::windowIsTemporary);
    setVisible (true);
    // Popup menus close when no window of the program has the keyboard focus, as when the user switches
    // to another program; the window takes it as a window manager would give it.
    setWantsKeyboardFocus (true);
    grabKeyboardFocus();
    pumpMessages (30);

    // The display's FocusIn must be handled now: handled later (when other traffic from the display wakes
    // the loop, an OpenGL context's for one) the framework gives the focus back to this window, taking it
    // from whatever control grabbed it meanwhile. Asking the display whether the window has the focus reads
    // the event into Xlib's queue, where the loop does not see it; a repaint brings more traffic, which
    // makes the loop read the queue.
    pumpUntil ([this] { return getPeer()->isFocused(); }, 2000);
    repaint();
    pumpMessages (50);
}

TestWindow::~TestWindow()
{
    // The content belongs to the caller, so it is only detached here and outlives the window.
    removeChildComponent (&content);
    removeFromDesktop();
    // The look is a member and is destroyed before the Component base, so the window must let go
    // of it first.
    setLookAndFeel (nullptr);
}

juce::ComponentPeer& TestWindow::peer() const
{
    return *getPeer();
}

//==============================================================================
Mouse::Mouse (juce::Component& windowToDrive)
    : window (windowToDrive), time (juce::Time::currentTimeMillis())
{
}

// The target may be nested at any depth: a direct child at (10, 20) with local point (5, 5) gives
// (15, 25).
juce::Point<float> Mouse::toWindow (juce::Component& target, juce::Point<float> local) const
{
    return window.getLocalPoint (&target, local);
}

// JUCE finds the receiver from the position, so a target passed to the public methods only
// supplies coordinates: a component lying over it gets the event instead. The clock advances
// first, so later events carry later times.
void Mouse::send (juce::Point<float> windowPosition, juce::ModifierKeys buttonsAndKeys, juce::int64 advanceMs)
{
    time += advanceMs;
    position = windowPosition;
    // Keyboard modifiers reach mouse events through the framework's current modifier state.
    juce::ModifierKeys::currentModifiers = buttonsAndKeys;
    window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, windowPosition, buttonsAndKeys,
                                        juce::MouseInputSource::defaultPressure,
                                        juce::MouseInputSource::defaultOrientation, time);
}

// Carries no button flags, which JUCE reads as all buttons up. While a button is held, use
// dragTo() instead.
void Mouse::move (juce::Component& target, juce::Point<float> local, juce::ModifierKeys withKeys)
{
    keys = withKeys;
    send (toWindow (target, local), keys, 20);
}

void Mouse::press (juce::Component& target, juce::Point<float> local, juce::ModifierKeys withKeys, bool rightButton)
{
    keys = withKeys;
    const auto at = toWindow (target, local);
    send (at, keys, 20); // arrive first, as a real pointer does
    buttons = juce::ModifierKeys (rightButton ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier);
    send (at, keys.withFlags (buttons.getRawFlags()), 20);
}

// One call is one jump, with the button and keys kept from press(); call it repeatedly for
// intermediate positions.
void Mouse::dragTo (juce::Component& target, juce::Point<float> local)
{
    send (toWindow (target, local), keys.withFlags (buttons.getRawFlags()), 20);
}

void Mouse::release()
{
    buttons = {};
    // The keys are still sent with the button-up event and cleared only afterwards, so a handler
    // for it sees the same modifiers as the press did.
    send (position, keys, 20);
    juce::ModifierKeys::currentModifiers = {};
    keys = {};
}

void Mouse::click (juce::Component& target, juce::Point<float> local, juce::ModifierKeys withKeys)
{
    // From time T the button goes down at T+1040 and up at T+1060; the next click goes down at
    // T+2100, too late to pair with this one.
    time += 1000;
    press (target, local, withKeys);
    release();
}

void Mouse::rightClick (juce::Component& target, juce::Point<float> local)
{
    time += 1000;
    press (target, local, {}, true);
    release();
}

// The two presses fall 60 ms apart, at T+1040 and T+1100, because the extra second is added only
// once.
void Mouse::doubleClick (juce::Component& target, juce::Point<float> local, juce::ModifierKeys withKeys)
{
    time += 1000;
    press (target, local, withKeys);
    release();
    press (target, local, withKeys);
    release();
}

void Mouse::leave()
{
    send ({ -200.0f, -200.0f }, {}, 20);
}

//==============================================================================
juce::Component* activeMenuWindow()
{
    auto& desktop = juce::Desktop::getInstance();

    // Searches from the front of the desktop's order, so an open submenu is found before its
    // parent. The menu window's class is internal to JUCE, hence the match on the runtime type
    // name.
    for (int i = desktop.getNumComponents(); --i >= 0;)
    {
        auto* component = desktop.getComponent (i);
        if (component != nullptr && component->isShowing()
            && juce::String (typeid (*component).name()).contains ("MenuWindow"))
            return component;
    }
    return nullptr;
}

bool pressMenuKey (int keyCode)
{
    auto* menu = activeMenuWindow();
    if (menu == nullptr)
        return false;

    // The key goes straight to the menu, whatever has the keyboard focus. Pumping then lets the
    // menu act on it and may delete it, so the pointer must not be used after that.
    menu->keyPressed (juce::KeyPress (keyCode));
    pumpMessages (20);
    return true;
}

// The menu is looked up again for each key. With 2, the keys are down, down, return; with 0,
// return acts on whatever is already highlighted.
bool chooseMenuItemByKeys (int downPresses)
{
    for (int i = 0; i < downPresses; ++i)
        if (! pressMenuKey (juce::KeyPress::downKey))
            return false;

    return pressMenuKey (juce::KeyPress::returnKey);
}

//==============================================================================
juce::File snapshotFolder()
{
    return juce::File (MORVANE_SNAPSHOT_DIR);
}

juce::File savePicture (const juce::Image& image, const juce::String& group, const juce::String& name)
{
    const auto file = snapshotFolder().getChildFile (group).getChildFile (name + ".png");
    file.getParentDirectory().createDirectory();
    // JUCE's file stream appends to an existing file, so an older picture has to go first.
    file.deleteFile();

    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    if (! image.isValid() || ! stream.openedOk() || ! png.writeImageToStream (image, stream))
        return {};
    return file;
}

juce::File saveSnapshot (juce::Component& component, const juce::String& group, const juce::String& name, float scale)
{
    // The scale multiplies the pixel size: a 100 x 50 component at 2.0 gives a 200 x 100 picture.
    return savePicture (component.createComponentSnapshot (component.getLocalBounds(), true, scale), group, name);
}

juce::Image render (juce::Component& component)
{
    // The minimum of 1 keeps the image valid for a component without a size. It starts out
    // transparent, so alpha shows where the component painted.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

// The region's right and bottom edges are exclusive. A fully transparent image passes too, so this
// does not show that anything was painted.
bool paintsOnlyInside (const juce::Image& image, juce::Rectangle<int> region)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0 && ! region.contains (x, y))
                return false;
    return true;
}

int countPixelsNear (const juce::Image& image, juce::Colour colour, int tolerance, juce::Rectangle<int> region,
                     int minAlpha)
{
    // An empty region means the whole image, so a caller whose computed area collapses to nothing
    // gets the full count, not 0.
    if (region.isEmpty())
        region = image.getBounds();

    int count = 0;
    for (int y = region.getY(); y < region.getBottom(); ++y)
    {
        for (int x = region.getX(); x < region.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            // With a tolerance of 12, a red of 200 accepts 188 to 212; all three channels must
            // match.
            if (p.getAlpha() >= minAlpha && std::abs (p.getRed() - colour.getRed()) <= tolerance
                && std::abs (p.getGreen() - colour.getGreen()) <= tolerance
                && std::abs (p.getBlue() - colour.getBlue()) <= tolerance)
                ++count;
        }
    }
    return count;
}

//==============================================================================
namespace
{
std::unique_ptr<MorvaneFXProcessor>& sharedProcessorHolder()
{
    static std::unique_ptr<MorvaneFXProcessor> processor;
    return processor;
}
} // namespace

MorvaneFXProcessor& sharedProcessor()
{
    auto& holder = sharedProcessorHolder();
    if (holder == nullptr)
        holder = std::make_unique<MorvaneFXProcessor>();
    return *holder;
}

MidiLearn& midiLearnOf (MorvaneFXProcessor& processor)
{
    return processor.midiLearn;
}

// Called while JUCE is still initialised, since the static holder would otherwise delete the
// processor at program exit. References from sharedProcessor() end here; a later call builds a new
// processor.
void releaseSharedProcessor()
{
    sharedProcessorHolder().reset();
}

void resetProcessor (MorvaneFXProcessor& processor)
{
    // These changes notify listeners, so a HostListener already attached counts its parameter's
    // reset as well.
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());

    midiLearnOf (processor).clearAll();
    processor.modulation.loadModulationXml (nullptr);

    for (int i = 0; i < processor.modulation.getTargetCount(); ++i)
    {
        auto& target = processor.modulation.targets[(size_t) i];
        target.displayValue = -1.0f;
        target.displayStart = -1.0f;
        target.displayEnd = -1.0f;
    }
}

float parameterValue (MorvaneFXProcessor& processor, const juce::String& id)
{
    // The id must name an existing parameter, as the result is dereferenced unchecked.
    return processor.parameters.getRawParameterValue (id)->load();
}

void setParameter (MorvaneFXProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    // On a linear range of 0 to 200, a value of 50 is sent as 0.25. No gesture is opened, so a
    // HostListener sees a change but no begin or end.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

//==============================================================================
HostListener::HostListener (MorvaneFXProcessor& processorToWatch, const juce::String& parameterId)
    : processor (processorToWatch)
{
    // An unknown id leaves the index at -1, which matches no parameter, so the counters stay at 0.
    if (auto* parameter = processor.parameters.getParameter (parameterId))
        parameterIndex = parameter->getParameterIndex();
    processor.addListener (this);
}

HostListener::~HostListener()
{
    // The processor can outlive this listener and would otherwise keep calling it.
    processor.removeListener (this);
}

void HostListener::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float)
{
    if (index == parameterIndex)
        ++changes;
}

// Counted apart from changes, so a test can tell one drag with three changes (1 begin, 3 changes,
// 1 end) from three separate edits.
void HostListener::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    if (index == parameterIndex)
        ++gestureBegins;
}

void HostListener::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    if (index == parameterIndex)
        ++gestureEnds;
}
} // namespace guitest
