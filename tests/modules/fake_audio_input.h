// A fake source of captured audio for the audio-input tests.
#pragma once
#include "port_manager/audio_port_manager/audio_in_source.h"

#include <vector>

// Captured stereo input of one block: left and right arrays of `frames`; the
// cursor points into the left array, the right sample sits at the same offset.
class FakeInputSource : public AudioInSource {
public:
    explicit FakeInputSource(int frames) : left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames))
    {
        for (int i = 0; i < frames; ++i) {
            left[i] = 0.001f * static_cast<float>(i + 1);
            right[i] = -0.001f * static_cast<float>(i + 1);
        }
    }
    void Start(const float*& cursor) override { cursor = left.data(); }
    void ReadStereoBlock(const float*& cursor, float* l, float* r, int n) override
    {
        for (int i = 0; i < n; ++i)
            ReadStereoSample(cursor, l + i, r + i);
    }
    void ReadMonoBlock(const float*& cursor, float* out, int n) override
    {
        for (int i = 0; i < n; ++i)
            ReadMonoSample(cursor, out + i);
    }
    void ReadStereoSample(const float*& cursor, float* l, float* r) override
    {
        const long at = cursor ? cursor - left.data() : -1;
        const bool has = at >= 0 && at < static_cast<long>(left.size());
        *l = has ? left[at] : 0.0f;
        *r = has ? right[at] : 0.0f;
        if (cursor)
            ++cursor;
    }
    void ReadMonoSample(const float*& cursor, float* out) override
    {
        float unused;
        ReadStereoSample(cursor, out, &unused);
    }

    std::vector<float> left, right;
};
