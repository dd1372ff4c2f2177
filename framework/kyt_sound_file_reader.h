// Sound-file reader: parses WAV, AIFF and AIFC headers and streams the samples,
// converted to floats, through a ring of three blocks filled by a thread of its
// own, so that the audio thread never touches the file.
#pragma once
#include "framework/kyt_thread.h"
#include "platform/mac_types.h"

#include <atomic>
#include <fstream>
#include <istream>
#include <memory>
#include <string>

// Value of a big-endian IEEE 754 80-bit extended number: 0 when exponent and
// significand are all zero, infinity when the exponent is 7FFF. Any thread.
double KytExtended80ToDouble(const UInt8* in);

// What the header of a sound file says about its frames.
struct KytSoundFileFormat {
    int channels = 0;            // 1 or 2 once parsed
    int bytes_per_sample = 2;    // 1..4; bit depths that are no multiple of 8 round up
    bool little_endian = true;   // WAV; AIFF and AIFC are big-endian
    bool float_samples = false;  // 32-bit IEEE float, else integer
    SInt64 data_start = 0;       // byte position of the first frame in the file
    UInt32 frame_count = 0;      // frames the header announces
    UInt32 sample_rate = 44100;  // Hz, as stored (AIFF: clamped to 0..2^32-1)
};

// Walks the chunks of a RIFF/WAVE or FORM/AIFF/AIFC stream. Sizes and positions
// are 64-bit, so no size a header claims can wrap them.
class KytChunkReader {
public:
    // Reads the 12-byte file header and the first chunk header; null for any
    // other kind of file. The stream is not owned.
    static std::unique_ptr<KytChunkReader> Open(std::istream& stream);

    // Moves to the chunk after the current one (skipping its pad byte when its
    // size is odd); true while the stream is good.
    bool NextChunk();
    // Back to the first chunk.
    bool Rewind();
    // Searches id from the current chunk on; gives up when the stream fails or
    // after kMaxChunks chunks, so no header can make it loop without end.
    bool FindChunk(const char* id);

    static constexpr int kMaxChunks = 10000;

    std::istream& stream;
    char form_type[4];       // "WAVE", "AIFF" or "AIFC"
    bool little_endian;
    SInt64 first_chunk = 12; // position of the first chunk header
    char chunk_id[4] = {' ', ' ', ' ', ' '};
    UInt32 chunk_size = 0;   // in the file's byte order, as stored
    SInt64 chunk_data = 0;   // position of the current chunk's data

private:
    KytChunkReader(std::istream& s, const char* form, bool le);
    bool ReadChunkHeader();
};

// The sample player's view of a reader.
class KytSoundSource {
public:
    virtual ~KytSoundSource();
    // Any thread.
    virtual UInt32 GetFrameCount() const = 0;
    virtual UInt32 GetSampleRate() const = 0;
    virtual int GetChannelCount() const = 0;
    virtual int GetBitsPerSample() const = 0;
    virtual bool AcceptChannelCount(int count) = 0;
    // Audio thread.
    virtual void SetLoop(bool loop) = 0;
    // Any thread.
    virtual bool IsSeekable() const = 0;
    // Audio thread. Asks for playback from frame on; the frame, or -1 when it
    // lies outside the file (nothing changes then).
    virtual SInt64 Seek(SInt64 frame) = 0;
    // Any thread.
    virtual void Idle() = 0;
    // Audio thread. Fills *frames frames of the output buffers. True, or false
    // when the end of the file was reached without loop; *frames becomes the
    // frames delivered when fewer came, and the rest of the buffers is zero.
    virtual bool Read(int* frames, float* const* buffers) = 0;
    // Audio thread, while not reading: completes a pending seek.
    virtual void Update() = 0;
};

// Streams a WAV (integer PCM of 8 to 32 bits, 32-bit float, extensible), AIFF
// (integer) or AIFC ("NONE", "fl32") file of one or two channels. The object
// holds its whole ring (about 1 MiB): create it with new, on the UI thread.
class KytGenericSoundSource : public KytSoundSource {
public:
    static constexpr int kBlockFrames = 32768;
    static constexpr int kBlockCount = 3;
    static constexpr int kReadBufferBytes = kBlockFrames * 2 * 4;  // a block of the widest frames

    // UI thread. Opens and parses the file and starts the streaming thread;
    // engineSampleRate only paces that thread. Throws std::runtime_error with
    // "Error opening file: " or "Initialization error for file " and the path.
    KytGenericSoundSource(const char* path, UInt32 engineSampleRate, int outputChannels);
    // UI thread, while the audio thread cannot reach the source (the player's
    // gate). Stops the streaming thread and closes the file.
    ~KytGenericSoundSource() override;
    KytGenericSoundSource(const KytGenericSoundSource&) = delete;
    KytGenericSoundSource& operator=(const KytGenericSoundSource&) = delete;

    UInt32 GetFrameCount() const override { return format_.frame_count; }
    UInt32 GetSampleRate() const override { return format_.sample_rate; }
    int GetChannelCount() const override { return format_.channels; }
    int GetBitsPerSample() const override { return format_.bytes_per_sample * 8; }
    bool AcceptChannelCount(int) override { return true; }
    void SetLoop(bool loop) override { loop_ = loop; }
    bool IsSeekable() const override { return true; }
    SInt64 Seek(SInt64 frame) override;
    void Idle() override {}
    bool Read(int* frames, float* const* buffers) override;
    void Update() override;

    // Any thread. True when every block of the ring holds frames the audio
    // thread has not released: the streaming thread has nothing to do until
    // frames are taken. An offline render waits for this between blocks, where
    // a live engine would simply run later.
    bool IsRingFull() const;

    // Header parsers, on a reader positioned at its first chunk; true and the
    // format filled when the file is one this reader plays. Any thread.
    static bool ParseWave(KytChunkReader& reader, KytSoundFileFormat* format);
    static bool ParseAiff(KytChunkReader& reader, bool compressed, KytSoundFileFormat* format);
    // Opens a chunk reader on the stream and runs the parser of its form.
    static bool ParseHeader(std::istream& stream, KytSoundFileFormat* format);
    // Reads up to frames (at most kBlockFrames) frames at the stream's position
    // through buffer (kReadBufferBytes) into left and right (mono: both get the
    // channel). Frames the stream cannot deliver are 0.0; returns the frames read.
    static UInt32 ReadFrames(std::istream& stream, const KytSoundFileFormat& format, UInt32 frames,
                             UInt8* buffer, float* left, float* right);

private:
    struct Block {
        float left[kBlockFrames];
        float right[kBlockFrames];
        std::atomic<bool> valid{false};  // set (release) by the streaming thread, cleared by the audio thread
        UInt32 start_frame = 0;
        UInt32 frame_count = 0;
        bool end_of_file = false;
    };

    static int StreamThread(KytThread* self, void* source);
    void RunStream();
    void FillBlock(Block& block);
    void ReleaseReadBlock();
    bool ReachPendingSeek();

    std::string path_;
    std::ifstream stream_;
    std::unique_ptr<KytChunkReader> reader_;
    bool ok_ = false;              // header accepted, thread started
    UInt32 engine_sample_rate_;    // Hz; paces the streaming thread
    KytSoundFileFormat format_;
    bool loop_ = false;            // audio thread's
    int output_channels_;          // 2 fills two buffers; otherwise the first gets the left channel
    Block blocks_[kBlockCount];
    int write_slot_ = 0;           // streaming thread's: next block to fill
    UInt32 file_frame_ = 0;        // streaming thread's: next frame to read
    int read_slot_ = 0;            // audio thread's: block being consumed
    UInt32 read_position_ = 0;     // audio thread's: frames taken from it
    KytThread thread_;
    std::atomic<SInt64> seek_request_{-1};  // frame or -1; set by the audio thread, taken by the streaming thread
    SInt64 pending_seek_ = -1;     // audio thread's: skip blocks until one starts here
    std::atomic<bool> quit_{false};
    UInt8 read_buffer_[kReadBufferBytes];  // streaming thread's
};
