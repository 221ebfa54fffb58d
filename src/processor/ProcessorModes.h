#pragma once

// The processor's settings that are modes rather than host parameters. The state stores them by name; the
// numbers are their order there.

/** What the host's transport does to the plug-in: nothing, a clean slate at each start (FOLLOW), or the
    frozen layers saved with the session (SAVE). */
enum class SessionMode { off = 0, follow = 1, save = 2 };

/** What a host stop does under FOLLOW: the layers hold, or FREEZE, ORBIT and ORBIT PAUSE switch off. */
enum class OnStopMode { hold = 0, release = 1 };

/** How the effects move to a new preset: at once, with the old tails ringing out, or with a cross-fade. */
enum class PresetChangeMode { off = 0, spillover = 1, morph = 2 };

constexpr int modeCount (SessionMode) noexcept { return 3; }
constexpr int modeCount (OnStopMode) noexcept { return 2; }
constexpr int modeCount (PresetChangeMode) noexcept { return 3; }

/** A mode from the number the state stores; a number outside the mode's range gives the fallback, which
    is how the processor always treated such a number. */
template <typename Mode>
constexpr Mode modeFromState (int value, Mode fallback) noexcept
{
    return value >= 0 && value < modeCount (fallback) ? static_cast<Mode> (value) : fallback;
}
