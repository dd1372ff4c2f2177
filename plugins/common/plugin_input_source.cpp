/*
 * Every read, block or mono, comes down to ReadStereoSample one frame at a time, so its range
 * check covers them all.
 */
#include "plugins/common/plugin_input_source.h"

void PluginInputSource::ReadStereoSample(const float*& cursor, float* l, float* r)
{
    // The cursor's distance from left also indexes right; a null cursor or a silent block gives
    // -1, which reads as 0.0.
    const long at = cursor && left ? cursor - left : -1;
    const bool has = at >= 0 && at < frames;
    *l = has ? left[at] : 0.0f;
    *r = has ? right[at] : 0.0f;
    // A null cursor stays null, so a reader started in silence stays silent until its next Start.
    if (cursor)
        ++cursor;
}

void PluginInputSource::ReadMonoSample(const float*& cursor, float* out)
{
    float unused;
    ReadStereoSample(cursor, out, &unused);
}

void PluginInputSource::ReadStereoBlock(const float*& cursor, float* l, float* r, int n)
{
    for (int i = 0; i < n; ++i)
        ReadStereoSample(cursor, l + i, r + i);
}

void PluginInputSource::ReadMonoBlock(const float*& cursor, float* out, int n)
{
    for (int i = 0; i < n; ++i)
        ReadMonoSample(cursor, out + i);
}
