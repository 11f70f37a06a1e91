#pragma once

#include <algorithm>

namespace sonoveil
{
/** How long a switch or a control change the user makes during playback takes to reach its new
    value: short enough to feel instant, long enough that the change adds no step of its own. */
inline constexpr double switchRampSeconds = 0.01;

/** The crossfade of the loudspeaker delays' bypass. It acts on the strips' inputs, ahead of the
    room responses, so the room switches later than the direct sound; where the two partly cancel,
    the sum swells during the fade by about that lag over the fade's length. A settings toggle
    can take the longer fade. */
inline constexpr double delaySwitchRampSeconds = 0.05;

/** A value that moves to each new target in a straight line over a fixed number of samples,
    starting from wherever it is. Audio thread; no allocation. */
class LinearRamp
{
public:
    /** Samples a ramp takes (at least 1); a ramp under way keeps its own pace. */
    void setLength (int samples) noexcept { length = std::max (1, samples); }

    /** Jumps to `value` at once. */
    void snapTo (float value) noexcept
    {
        current = target = value;
        remaining = 0;
    }

    /** Starts a ramp from the current value, unless `value` is already the target. */
    void setTarget (float value) noexcept
    {
        if (value == target)
            return;

        target = value;
        remaining = length;
        step = (target - current) / (float) length;
    }

    /** Advances one sample and returns the value there; the last sample of a ramp is exactly
        the target. */
    float next() noexcept
    {
        if (remaining <= 0)
            return current;

        current = --remaining == 0 ? target : current + step;
        return current;
    }

    void skip (int samples) noexcept
    {
        if (samples <= 0 || remaining <= 0)
            return;

        if (samples >= remaining)
        {
            snapTo (target);
            return;
        }

        remaining -= samples;
        current += step * (float) samples;
    }

    bool isRamping() const noexcept { return remaining > 0; }
    int getRemaining() const noexcept { return remaining; }
    float getCurrent() const noexcept { return current; }
    float getTarget() const noexcept { return target; }

private:
    float current = 1.0f, target = 1.0f, step = 0.0f;
    int length = 1, remaining = 0;
};
} // namespace sonoveil
