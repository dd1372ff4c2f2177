// The host's two input channels of the current block, or silence, as the
// audio-input modules read them in a plug-in build. The readers' cursor
// points into the left channel; the right sample sits at the same offset.
//
// Threads: SetBlock and the reads run on the host's audio thread and never
// lock, wait or allocate.
#pragma once
#include "port_manager/audio_port_manager/audio_in_source.h"

class PluginInputSource : public AudioInSource {
public:
    // Audio thread, for one block: both channels, or null for silence.
    void SetBlock(const float* l, const float* r, int n)
    {
        left = l && r ? l : nullptr;
        right = l && r ? r : nullptr;
        frames = left ? n : 0;
    }
    const float* GetLeft() const { return left; }
    const float* GetRight() const { return right; }
    void Start(const float*& cursor) override { cursor = left; }
    void ReadStereoBlock(const float*& cursor, float* l, float* r, int n) override;
    void ReadMonoBlock(const float*& cursor, float* out, int n) override;
    void ReadStereoSample(const float*& cursor, float* l, float* r) override;
    void ReadMonoSample(const float*& cursor, float* out) override;

private:
    const float* left = nullptr;
    const float* right = nullptr;
    int frames = 0;
};
