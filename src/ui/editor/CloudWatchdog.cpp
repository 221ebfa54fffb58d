/*
 * Reports when an attached, showing view has drawn no new frame for graceMs, and separately keeps
 * a failure flag that blocks attaching until it is cleared. check does not set that flag itself.
 */
#include "ui/editor/CloudWatchdog.h"

#include "platform/OpenGLDisplay.h"

namespace fxcloud
{
namespace
{
bool cloudFailed = false; // message thread
} // namespace

bool CloudWatchdog::check (bool attached, bool showing, std::uint64_t frames, double nowMs) noexcept
{
    if (! attached)
    {
        reset();
        return false;
    }

    if (! watching)
    {
        watching = true;
        framesAtAttach = frames;
    }

    // One new frame is enough: the view then stays trusted until it detaches.
    if (trusted || frames != framesAtAttach)
    {
        trusted = true;
        return false;
    }

    if (! showing)
    {
        // Hidden time does not count, so the grace period starts over at the next showing.
        showingSinceMs = -1.0;
        return false;
    }

    if (showingSinceMs < 0.0)
    {
        showingSinceMs = nowMs;
        return false;
    }

    if (nowMs - showingSinceMs < graceMs)
        return false;

    reset();
    return true;
}

void CloudWatchdog::reset() noexcept
{
    watching = trusted = false;
    framesAtAttach = 0;
    showingSinceMs = -1.0;
}

bool cloudCanAttach()
{
    return ! cloudFailed && platform::displayOffersOpenGL();
}

void markCloudFailed()
{
    cloudFailed = true;
}

void clearCloudFailure()
{
    cloudFailed = false;
}
} // namespace fxcloud
