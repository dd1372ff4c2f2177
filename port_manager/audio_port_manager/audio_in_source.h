// The captured-input interface an audio port offers (CAudioPort::GetInputSource)
// and the audio input modules read. A reader keeps its own cursor into the
// source's captured samples of the current block and passes it by reference to
// every operation; the source moves it on. Audio thread.
#pragma once

class AudioInSource {
public:
    // Position of the current block's first captured frame.
    virtual void Start(const float*& cursor) = 0;
    // The next n captured frames into both blocks (zeros where the source has
    // no data); the cursor moves on by n.
    virtual void ReadStereoBlock(const float*& cursor, float* left, float* right, int n) = 0;
    // The next n samples of the first channel (n zeros when the cursor is
    // null); the cursor moves on by n.
    virtual void ReadMonoBlock(const float*& cursor, float* out, int n) = 0;
    // The next frame into the two cells (0 where there is no data); the
    // cursor moves on by one.
    virtual void ReadStereoSample(const float*& cursor, float* left, float* right) = 0;
    // The next sample of the first channel, or 0 when the cursor is null; the
    // cursor moves on by one.
    virtual void ReadMonoSample(const float*& cursor, float* out) = 0;

protected:
    // Owned by the port; never deleted through this interface.
    ~AudioInSource() = default;
};
