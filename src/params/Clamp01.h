#pragma once

namespace fxmod
{
/** 0..1, with anything below 0 (and NaN) giving 0. */
inline float clamp01 (float v) noexcept { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }
} // namespace fxmod
