// Sound-file writer: the recorder's samples travel from the audio thread through
// a lock-free float ring to a writer thread that writes a 16-bit stereo WAV or
// AIFF file and patches its size fields when the recording ends.
#pragma once
#include "framework/kyt_thread.h"
#include "platform/mac_types.h"

#include <atomic>
#include <cstdio>
#include <string>

// Header sizes of the files written (an empty 16-bit stereo file).
constexpr int kKytWavHeaderSize = 44;
constexpr int kKytAiffHeaderSize = 54;

// Largest data size written to one file: the biggest size field (the AIFF FORM
// size, data + 46) must still fit in 32 bits, rounded down to whole frames.
constexpr UInt64 kKytSoundFileMaxDataBytes = (0xFFFFFFFFull - 46) / 4 * 4;

// Writes x as a big-endian IEEE 754 80-bit extended number into out[0..9]:
// zero as ten zero bytes, values too large (and infinities) as exponent 7FFF
// with a zero significand, values too small for a normal number as denormals,
// NaN as exponent 7FFF with a quiet-NaN significand. Any thread.
void KytDoubleToExtended80(double x, UInt8* out);

// Builds the header of a 16-bit stereo WAV (wav true, 44 bytes) or AIFF (54
// bytes) file holding dataBytes bytes of frames (a multiple of 4, at most
// kKytSoundFileMaxDataBytes) at sampleRate Hz; returns its size. Any thread.
int KytBuildSoundFileHeader(bool wav, UInt32 sampleRate, UInt64 dataBytes, UInt8* out);

// Converts count float samples to 16-bit frames bytes (2 * count bytes, little
// endian for WAV, big endian for AIFF): values outside [-1, 1] saturate, NaN
// gives 0. What every writer of these files puts in the data. Any thread.
void KytEncodeSamples16(bool wav, const float* samples, int count, UInt8* out);

// Writes frames stereo frames (interleaved, left first) as a 32-bit float WAV
// file (WAVE_FORMAT_IEEE_FLOAT), so that every sample reaches a checker as it
// was rendered, non-finite ones included. False when the file cannot be
// written whole or holds more than 4 GiB. UI thread (tools and tests).
bool KytWriteFloatWav(const char* path, int sampleRate, const float* frames, size_t frameCount);

// The recorder's view of a sink.
class KytSoundSink {
public:
    virtual ~KytSoundSink();
    // Audio thread. Ends the recording: the rest is written and the file finished.
    virtual bool Finish() = 0;
    // Audio thread. Begins a recording (see KytGenericSoundSink::Start).
    virtual bool Start() = 0;
    // Audio thread. Appends frames frames of channels channels (data[c][i]);
    // returns frames, or 0 when nothing was taken. Never blocks or allocates.
    virtual int Write(int channels, int frames, const float* const* data) = 0;
};

// A ring of float samples between one producer (the audio thread) and one
// consumer (the writer thread). Pushes and pops are whole or nothing for the
// producer; the consumer's Pop pads with zeros.
class KytSampleFifo {
public:
    KytSampleFifo();
    ~KytSampleFifo();
    KytSampleFifo(const KytSampleFifo&) = delete;
    KytSampleFifo& operator=(const KytSampleFifo&) = delete;

    // Owner thread, before either side runs. Allocates capacity samples (false
    // when that fails: every push is then refused), clears indices, count and flags.
    bool Init(int capacity, int pollMs);
    // Audio thread while the consumer is idle, or the writer thread while the
    // producer is held off by the aborted flag: empties the ring, clears finished.
    void Reset();
    // Any thread. No more samples will come; pops hand out what is left.
    void SetFinished();
    // Audio thread. Stores frames frames of channels samples interleaved (frame
    // by frame, channel 0 first); false and nothing stored when finished or
    // aborted is set, the ring is missing, or they do not all fit.
    bool Push(int channels, int frames, const float* const* data);
    // Writer thread. Takes wanted samples into dest (see the .cpp for the cases);
    // *got is the number really taken, the rest of dest is zero.
    bool Pop(float* dest, int wanted, int* got);
    // Writer thread. Waits in polling steps until wanted samples are there, the
    // ring is finished, aborted or missing; then Pop.
    bool BlockingPop(float* dest, int wanted, int* got);
    // Owner thread, after both sides stopped. Frees the ring.
    void Free();

    // Any thread. Samples in the ring.
    int FillCount() const { return KytAtomicRead(&fill_count_); }
    int Capacity() const { return capacity_; }
    int PollMs() const { return poll_ms_; }
    bool IsFinished() const { return finished_.load(std::memory_order_acquire); }

    // 0 or 1: the current recording is abandoned. Set by the audio thread,
    // cleared by the writer thread after it has reset the ring.
    std::atomic<int> aborted;

private:
    int capacity_ = 0;                 // samples
    int poll_ms_ = 100;                // writer's wait between looks at the count
    std::atomic<int> read_index_{0};   // consumer's, 0..capacity-1
    std::atomic<int> write_index_{0};  // producer's, 0..capacity-1
    SInt32 fill_count_ = 0;            // samples in the ring; changed only by KytAtomicAdd
    float* ring_ = nullptr;            // capacity samples, owned
    std::atomic<bool> finished_{false};
};

// A sink that writes a 16-bit stereo WAV or AIFF file, whatever bit depth and
// channel count it was created with (those are kept for the recorder's display).
//
// States: constructed (no file) → recording (file opened with the first block of
// 65536 samples, or at Finish when shorter) → finished (header patched, file
// closed). Start while a file is open abandons the queued samples (abort); the
// open file is patched and closed when the next recording opens the path again,
// when Finish comes, or when the sink is destroyed. The sink's errors (file
// cannot be created, write error, size limit reached) are reported once per file
// with KytReportError and end that file, patched with what really reached it;
// the rest of that recording is consumed and dropped.
class KytGenericSoundSink : public KytSoundSink {
public:
    // UI thread. Keeps the arguments, prepares the ring (262144 samples) and
    // starts the writer thread; opens no file.
    KytGenericSoundSink(int sampleRate, int bitsPerSample, int channels, bool wav, const char* path);
    // UI thread, once the audio side no longer calls the sink. Writes what is
    // queued, patches and closes any open file, stops the writer thread.
    ~KytGenericSoundSink() override;

    // Audio thread. With a file open: abort (pushes refused until the writer has
    // dropped the queued samples). Otherwise empties the ring for a new recording.
    bool Start() override;
    // Audio thread. Refused samples are counted in GetDroppedSamples.
    int Write(int channels, int frames, const float* const* data) override;
    // Audio thread. Marks the end of the recording.
    bool Finish() override;

    // Any thread.
    int GetSampleRate() const { return sample_rate_; }
    int GetBitsPerSample() const { return bits_per_sample_; }
    int GetChannelCount() const { return channel_count_; }
    bool IsWav() const { return wav_; }
    const std::string& GetPath() const { return path_; }
    // A file is open and receiving samples.
    bool IsRecording() const { return recording_.load(std::memory_order_acquire); }
    // Samples refused by Write since construction (ring full, finished or abort pending).
    SInt64 GetDroppedSamples() const { return dropped_samples_.load(std::memory_order_relaxed); }
    // Frames the ring takes now without refusing (the writer frees room as it writes).
    int GetFreeFrames() const { return (fifo_.Capacity() - fifo_.FillCount()) / 2; }
    // Some file of this sink could not be created or written completely.
    bool HadFileError() const { return file_error_.load(std::memory_order_acquire); }

    // UI thread, before the first recording. Lowers the data size at which a file
    // is closed (default kKytSoundFileMaxDataBytes; rounded down to whole frames).
    void SetDataLimit(UInt64 bytes);

    static constexpr int kFifoCapacity = 0x40000;  // samples: 131072 stereo frames
    static constexpr int kBlockSamples = 65536;    // writer's block: 32768 stereo frames

private:
    static int WriterThread(KytThread* self, void* sink);
    void RunWriter(float* block, UInt8* bytes);
    void WriteHeader();
    void WriteSamples(const float* block, UInt8* bytes, int count);
    void FinishFile();
    void FileError(const char* format);

    int sample_rate_;                     // Hz
    int bits_per_sample_;                 // as created; the file is always 16-bit
    int channel_count_;                   // as created; the file is always stereo
    FILE* file_ = nullptr;                // writer thread's; null while no file is open
    KytSampleFifo fifo_;
    KytThread thread_;
    bool thread_started_ = false;
    std::atomic<bool> recording_{false};  // written by the writer, read by Start
    std::string path_;                    // passed to fopen unchanged
    bool wav_;                            // WAV, else AIFF
    std::atomic<bool> quit_{false};       // tells the writer thread to end
    UInt8 header_[kKytAiffHeaderSize] = {};  // header last written, patched at the end
    int header_size_ = 0;                 // 0 while no header is kept
    UInt64 data_bytes_ = 0;               // frame bytes that reached the current file
    UInt64 data_limit_ = kKytSoundFileMaxDataBytes;
    bool file_failed_ = false;            // the current recording lost its file
    std::atomic<SInt64> dropped_samples_{0};
    std::atomic<bool> file_error_{false};
};
