#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace platform
{
/** How a file was shown to the user. */
enum class RevealResult
{
    fileManager, // the desktop's file manager shows it selected in its folder
    opener,      // its folder was handed to xdg-open
    failed       // neither could be asked
};

/** Shows a file or folder selected inside its parent folder in the user's file manager, through the
    freedesktop FileManager1 service on the session bus (ShowItems). When there is no session bus, or no file
    manager answers it within the time-out, the folder itself (for a file: the folder holding it) is opened
    with xdg-open instead, as a process of its own that is not waited for. Never starts a bus of its own.
    Blocks for up to about the time-out: call it off the message thread (see FileRevealer). */
RevealResult revealInFileManager (const juce::File& item, int timeoutMilliseconds = 4000);

/** Runs revealInFileManager on a thread of its own so that the window never waits for the desktop: a
    request made while one is under way replaces any request still waiting. The destructor waits for the
    request under way, which the time-out bounds. */
class FileRevealer : private juce::Thread
{
public:
    FileRevealer();
    ~FileRevealer() override;

    /** Asks for the item to be shown; returns at once. */
    void reveal (const juce::File& item);

private:
    void run() override;

    juce::CriticalSection lock;
    juce::File pending;
};
} // namespace platform
