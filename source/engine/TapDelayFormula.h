#pragma once

#include "NoteValues.h"

#include <algorithm>

namespace olva
{
/** Works out a tap's delay time for one block: its note value at the block's
    tempo when sync is on, else its free time; the subdivision scales both.
    The result is limited to minDelaySeconds .. maxDelaySeconds.
*/
struct TapDelayFormula
{
    bool sync = true;
    double secondsPerBeat = 0.5;

    /** Makes the block's function object from the sync flag and a tempo in BPM (limited to
        slowestBpm .. fastestBpm). */
    static TapDelayFormula forBlock (bool syncOn, int bpm) noexcept
    {
        return { syncOn, 60.0 / std::clamp (bpm, slowestBpm, fastestBpm) };
    }

    double operator() (int noteIndex, int subdivisionIndex, double freeSeconds) const noexcept
    {
        // "None" has no factor: the subdivisions before it are the ones that scale a time.
        const auto factor = subdivisionFactors[(size_t) std::clamp (subdivisionIndex, 0, subdivisionNone - 1)].factor;
        const auto beats = noteLengthBeats[(size_t) std::clamp (noteIndex, 0, (int) noteLengthBeats.size() - 1)].beats;
        const auto seconds = sync ? factor * (secondsPerBeat * beats) : factor * freeSeconds;

        return seconds < minDelaySeconds ? minDelaySeconds
                                         : std::min (seconds, maxDelaySeconds);
    }
};
}
