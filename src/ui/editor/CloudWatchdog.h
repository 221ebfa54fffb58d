#pragma once

#include <cstdint>

namespace fxcloud
{
/** Notices an OpenGL context that never renders. While the context is attached it draws the whole editor,
    so a context the driver cannot make (a remote display, a broken driver) would leave the window blank.
    Fed on the message thread with what it can see, it answers true once, when the context has rendered no
    frame during graceMs of the editor showing on screen; time off screen does not count, and a context
    that has rendered a frame is trusted from then on. */
class CloudWatchdog
{
public:
    static constexpr double graceMs = 4000.0;

    /** attached: the context is attached to the editor; showing: the editor is on screen; frames: the
        renderer's frame count; nowMs: the monotonic clock. True when the context should be given up. */
    bool check (bool attached, bool showing, std::uint64_t frames, double nowMs) noexcept;

    /** Starts watching afresh (a new attach). */
    void reset() noexcept;

private:
    bool watching = false, trusted = false;
    std::uint64_t framesAtAttach = 0;
    double showingSinceMs = -1.0;
};

/** Whether the editors of this process may attach the spectral cloud's OpenGL context: the display offers
    OpenGL and no context of this process has been given up. Message thread. */
bool cloudCanAttach();

/** Remembers that a context was given up: later editors of this process paint without the cloud, so that
    none of them shows a blank window again. The user's SPECTRAL CLOUD setting is left as it is. */
void markCloudFailed();

/** Forgets a failure (tests). */
void clearCloudFailure();
} // namespace fxcloud
