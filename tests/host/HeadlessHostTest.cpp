// A host run without a display (Ardour's headless export, a render server): the plug-in must not open one.
// Xlib ends the whole host process when a display it holds goes away, and :0 is often the virtual display
// of some other program (Xvfb gives out :0 first), which ends when that program does.

#include <gtest/gtest.h>

#include "PluginHost.h"

#include <X11/Xlib.h>

#include <cstdlib>
#include <set>

namespace
{
/** A window of another program may close between the listing and the question about it: Xlib's default
    handler would end this program for that. */
int ignoreXError (Display*, XErrorEvent*) { return 0; }

/** The input-only windows on a display's root: every JUCE process makes one as its message window
    as soon as it opens the display. */
std::set<Window> inputOnlyWindows (Display* display)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::set<Window> found;
    const auto previousHandler = XSetErrorHandler (ignoreXError);

    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes {};

            if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.c_class == InputOnly)
                found.insert (children[i]);
        }

        XFree (children);
    }

    XSync (display, False);
    XSetErrorHandler (previousHandler);
    return found;
}

/** Runs a function with DISPLAY unset, as a host started without a display has it. */
template <typename Function>
void withoutDisplaySet (Function&& function)
{
    const std::string saved = std::getenv ("DISPLAY") != nullptr ? std::getenv ("DISPLAY") : "";
    unsetenv ("DISPLAY");
    function();

    if (! saved.empty())
        setenv ("DISPLAY", saved.c_str(), 1);
}
} // namespace

TEST (HeadlessHost, APluginLoadedWithoutADisplaySetOpensNone)
{
    // JUCE took :0 when no display was set: watch :0, started here when no program has it.
    juce::ChildProcess virtualDisplay;
    Display* watched = XOpenDisplay (":0");

    // A server starting on a busy machine (this one, or another program's that took :0 first) may take
    // many seconds to answer: the wait ends as soon as :0 answers.
    if (watched == nullptr && virtualDisplay.start ("Xvfb :0 -nolisten tcp -terminate -screen 0 640x480x24", 0))
        for (int attempt = 0; attempt < 600 && watched == nullptr; ++attempt, juce::Thread::sleep (50))
            watched = XOpenDisplay (":0");

    ASSERT_NE (watched, nullptr) << "no display :0 to watch, and Xvfb could not start one";

    struct Format
    {
        const char* name;
        std::function<std::unique_ptr<juce::AudioPluginInstance> (juce::String&)> load;
    };
    const Format formats[] = {
        { "VST3", [] (juce::String& error) { return host::loadVst3 (48000.0, 512, error); } },
        { "LV2", [] (juce::String& error) { return host::loadLv2 (48000.0, 512, error); } },
    };

    for (const auto& format : formats)
    {
        SCOPED_TRACE (format.name);
        const auto before = inputOnlyWindows (watched);
        std::unique_ptr<juce::AudioPluginInstance> plugin;
        juce::String error;

        // The plug-in's message thread has opened its display (or not) once the instance exists.
        withoutDisplaySet ([&] { plugin = format.load (error); });
        ASSERT_NE (plugin, nullptr) << error;
        host::pumpMessages();

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        buffer.clear();
        host::render (*plugin, buffer, midi);

        const auto loaded = inputOnlyWindows (watched);
        plugin->releaseResources();
        plugin.reset();
        host::pumpMessages();
        const auto released = inputOnlyWindows (watched);

        // A window that came with the plug-in and went with it is the plug-in's; another program may open
        // :0 meanwhile, and its windows stay.
        int opened = 0;
        for (auto window : loaded)
            opened += before.count (window) == 0 && released.count (window) == 0 ? 1 : 0;

        EXPECT_EQ (opened, 0) << "the plug-in opened the display :0";
    }

    // A display started here ends (and cleans up) once its last client has gone.
    XCloseDisplay (watched);

    if (virtualDisplay.isRunning() && ! virtualDisplay.waitForProcessToFinish (2000))
        virtualDisplay.kill();
}
