// Sound-file writer: float ring, writer thread, 16-bit stereo WAV and AIFF files.
//
// WAV file written (numbers little-endian):
//
//   offset  size  content
//        0     4  "RIFF"
//        4     4  36 + data bytes (36 until patched)
//        8     4  "WAVE"
//       12     4  "fmt "
//       16     4  16
//       20     2  1 (integer PCM)
//       22     2  2 (channels)
//       24     4  sample rate
//       28     4  sample rate * 4 (bytes per second)
//       32     2  4 (bytes per frame)
//       34     2  16 (bits per sample)
//       36     4  "data"
//       40     4  data bytes (0 until patched)
//       44     …  frames: signed 16-bit left, then right
//
// AIFF file written (numbers big-endian):
//
//   offset  size  content
//        0     4  "FORM"
//        4     4  46 + data bytes (46 until patched)
//        8     4  "AIFF"
//       12     4  "COMM"
//       16     4  18
//       20     2  2 (channels)
//       22     4  frame count (0 until patched)
//       26     2  16 (bits per sample)
//       28    10  sample rate, 80-bit IEEE extended
//       38     4  "SSND"
//       42     4  8 + data bytes (8 until patched)
//       46     4  0 (offset)
//       50     4  0 (block size)
//       54     …  frames: signed 16-bit left, then right
#include "framework/kyt_sound_file_writer.h"

#include "framework/kyt_report.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include <sys/stat.h>

static const char kSourceName[] = "framework/kyt_sound_file_writer";

static void put_le16(UInt8* p, UInt32 v) { p[0] = UInt8(v); p[1] = UInt8(v >> 8); }
static void put_le32(UInt8* p, UInt32 v) { put_le16(p, v); put_le16(p + 2, v >> 16); }
static void put_be16(UInt8* p, UInt32 v) { p[0] = UInt8(v >> 8); p[1] = UInt8(v); }
static void put_be32(UInt8* p, UInt32 v) { put_be16(p, v >> 16); put_be16(p + 2, v); }
static void put_id(UInt8* p, const char* id) { memcpy(p, id, 4); }

void KytEncodeSamples16(bool wav, const float* samples, int count, UInt8* out)
{
    for (int i = 0; i < count; ++i) {
        // Samples arrive in [-1, 1]; anything outside saturates rather than wraps.
        float x = samples[i];
        x = x > 1.0f ? 1.0f : x < -1.0f ? -1.0f : x == x ? x : 0.0f;
        const UInt32 v = UInt32(SInt32(x * 32767.0f)) & 0xFFFF;
        if (wav)
            put_le16(out + 2 * i, v);
        else
            put_be16(out + 2 * i, v);
    }
}

void KytDoubleToExtended80(double x, UInt8* out)
{
    UInt32 sign = 0;
    if (std::isnan(x)) {
        put_be16(out, 0x7FFF);
        put_be32(out + 2, 0xC0000000u);
        put_be32(out + 6, 0);
        return;
    }
    if (x < 0) {
        sign = 0x8000;
        x = -x;
    }
    if (x == 0) {
        memset(out, 0, 10);
        return;
    }
    int e = 0;
    double f = std::frexp(x, &e);  // x = f * 2^e, f in [0.5, 1)
    UInt32 exponent, high, low;
    if (std::isinf(x) || e > 16384 || f >= 1) {
        exponent = 0x7FFF;
        high = low = 0;
    } else {
        int biased = e + 16382;
        if (biased < 0) {
            f = std::ldexp(f, biased);
            biased = 0;
        }
        exponent = UInt32(biased);
        const double scaled = std::ldexp(f, 32);
        const double h = std::floor(scaled);
        high = UInt32(h);
        low = UInt32(std::floor(std::ldexp(scaled - h, 32)));
    }
    put_be16(out, sign | exponent);
    put_be32(out + 2, high);
    put_be32(out + 6, low);
}

int KytBuildSoundFileHeader(bool wav, UInt32 sampleRate, UInt64 dataBytes, UInt8* out)
{
    dataBytes = std::min(dataBytes, kKytSoundFileMaxDataBytes) / 4 * 4;
    const UInt32 bytes = UInt32(dataBytes);
    if (wav) {
        put_id(out + 0, "RIFF");
        put_le32(out + 4, 36 + bytes);
        put_id(out + 8, "WAVE");
        put_id(out + 12, "fmt ");
        put_le32(out + 16, 16);
        put_le16(out + 20, 1);
        put_le16(out + 22, 2);
        put_le32(out + 24, sampleRate);
        put_le32(out + 28, sampleRate * 4);
        put_le16(out + 32, 4);
        put_le16(out + 34, 16);
        put_id(out + 36, "data");
        put_le32(out + 40, bytes);
        return kKytWavHeaderSize;
    }
    put_id(out + 0, "FORM");
    put_be32(out + 4, 46 + bytes);
    put_id(out + 8, "AIFF");
    put_id(out + 12, "COMM");
    put_be32(out + 16, 18);
    put_be16(out + 20, 2);
    put_be32(out + 22, bytes / 4);  // frames: 2 channels of 2 bytes
    put_be16(out + 26, 16);
    KytDoubleToExtended80(double(sampleRate), out + 28);
    put_id(out + 38, "SSND");
    put_be32(out + 42, 8 + bytes);
    put_be32(out + 46, 0);
    put_be32(out + 50, 0);
    return kKytAiffHeaderSize;
}

KytSoundSink::~KytSoundSink() = default;

// ---------------------------------------------------------------------------
// KytSampleFifo

KytSampleFifo::KytSampleFifo() : aborted(0) {}

KytSampleFifo::~KytSampleFifo() { Free(); }

bool KytSampleFifo::Init(int capacity, int pollMs)
{
    Free();
    capacity_ = std::max(capacity, 0);
    poll_ms_ = pollMs;
    read_index_.store(0, std::memory_order_relaxed);
    write_index_.store(0, std::memory_order_relaxed);
    fill_count_ = 0;
    finished_.store(false, std::memory_order_relaxed);
    aborted.store(0, std::memory_order_relaxed);
    ring_ = capacity_ > 0 ? new (std::nothrow) float[size_t(capacity_)] : nullptr;
    return ring_ != nullptr;
}

void KytSampleFifo::Reset()
{
    read_index_.store(0, std::memory_order_relaxed);
    write_index_.store(0, std::memory_order_relaxed);
    std::atomic_ref<SInt32>(fill_count_).store(0, std::memory_order_release);
    finished_.store(false);
}

void KytSampleFifo::SetFinished() { finished_.store(true); }

bool KytSampleFifo::Push(int channels, int frames, const float* const* data)
{
    if (finished_.load(std::memory_order_acquire) || !ring_ || aborted.load(std::memory_order_acquire) != 0)
        return false;
    if (channels < 0 || frames < 0)
        return false;
    const SInt64 n = SInt64(channels) * frames;
    if (FillCount() + n > capacity_)
        return false;
    int w = write_index_.load(std::memory_order_relaxed);
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            ring_[w] = data[c][i];
            if (++w == capacity_)
                w = 0;
        }
    }
    write_index_.store(w, std::memory_order_relaxed);
    KytAtomicAdd(&fill_count_, SInt32(n));  // full barrier: publishes the samples
    return true;
}

// Copies n samples from the read index on, wrapping at the capacity.
static int copy_out(const float* ring, int capacity, int r, float* dest, int n)
{
    const int first = std::min(n, capacity - r);
    memcpy(dest, ring + r, size_t(first) * sizeof(float));
    memcpy(dest + first, ring, size_t(n - first) * sizeof(float));
    return (r + n) % capacity;
}

// Cases: ring missing or aborted → all zero, false. At least wanted there →
// wanted taken, true. Finished → what is there taken, the rest zero, true.
// Otherwise → all zero, nothing taken, false.
bool KytSampleFifo::Pop(float* dest, int wanted, int* got)
{
    *got = 0;
    if (!ring_ || aborted.load(std::memory_order_acquire) != 0 || wanted < 0) {
        std::fill(dest, dest + std::max(wanted, 0), 0.0f);
        return false;
    }
    const int count = FillCount();
    int k;
    if (count >= wanted)
        k = wanted;
    else if (finished_.load(std::memory_order_acquire))
        k = std::min(FillCount(), wanted);  // a push may have landed just before finished was set
    else {
        std::fill(dest, dest + wanted, 0.0f);
        return false;
    }
    if (k > 0) {
        read_index_.store(copy_out(ring_, capacity_, read_index_.load(std::memory_order_relaxed), dest, k),
                          std::memory_order_relaxed);
        KytAtomicAdd(&fill_count_, -k);
    }
    std::fill(dest + k, dest + wanted, 0.0f);
    *got = k;
    return true;
}

bool KytSampleFifo::BlockingPop(float* dest, int wanted, int* got)
{
    while (!finished_.load(std::memory_order_acquire) && FillCount() < wanted) {
        if (aborted.load(std::memory_order_acquire) != 0 || !ring_)
            break;
        KytSleep(poll_ms_);
    }
    return Pop(dest, wanted, got);
}

void KytSampleFifo::Free()
{
    delete[] ring_;
    ring_ = nullptr;
}

// ---------------------------------------------------------------------------
// KytGenericSoundSink

// Polling interval of the writer: 100 ms at 44100 Hz, 91 at 48000, 45 at 96000;
// a rate that is not positive polls every 100 ms, and very high rates every 1 ms.
static int poll_interval_ms(int sampleRate)
{
    if (sampleRate <= 0)
        return 100;
    return std::max(int(4.41e6f / float(sampleRate)), 1);
}

KytGenericSoundSink::KytGenericSoundSink(int sampleRate, int bitsPerSample, int channels, bool wav, const char* path)
    : sample_rate_(sampleRate), bits_per_sample_(bitsPerSample), channel_count_(channels), thread_(false),
      path_(path ? path : ""), wav_(wav)
{
    fifo_.Init(kFifoCapacity, poll_interval_ms(sampleRate));
    thread_started_ = thread_.Start(&KytGenericSoundSink::WriterThread, this);
}

KytGenericSoundSink::~KytGenericSoundSink()
{
    if (thread_started_) {
        quit_.store(true);  // before finished: the writer looks at quit after any reset of the ring
        fifo_.SetFinished();
        thread_.Join();
        thread_.Stop();
    }
    // The writer has ended; a file it left open (an abandoned recording) is
    // finished here so that it never stays unpatched.
    if (file_)
        FinishFile();
    fifo_.Free();
}

bool KytGenericSoundSink::Start()
{
    if (recording_.load(std::memory_order_acquire))
        fifo_.aborted.store(1, std::memory_order_release);
    else
        fifo_.Reset();
    return true;
}

int KytGenericSoundSink::Write(int channels, int frames, const float* const* data)
{
    if (fifo_.Push(channels, frames, data))
        return frames;
    if (channels > 0 && frames > 0)
        dropped_samples_.fetch_add(SInt64(channels) * frames, std::memory_order_relaxed);
    return 0;
}

bool KytGenericSoundSink::Finish()
{
    fifo_.SetFinished();
    return true;
}

void KytGenericSoundSink::SetDataLimit(UInt64 bytes)
{
    data_limit_ = std::min(bytes, kKytSoundFileMaxDataBytes) / 4 * 4;
}

int KytGenericSoundSink::WriterThread(KytThread*, void* sink)
{
    float* block = new (std::nothrow) float[kBlockSamples];
    UInt8* bytes = new (std::nothrow) UInt8[kBlockSamples * 2];
    if (block && bytes)
        static_cast<KytGenericSoundSink*>(sink)->RunWriter(block, bytes);
    delete[] block;
    delete[] bytes;
    return 0;
}

// Runs until quit is set and everything queued before it has been written.
void KytGenericSoundSink::RunWriter(float* block, UInt8* bytes)
{
    for (;;) {
        const bool quitting = quit_.load();
        int k = 0;
        if (!fifo_.BlockingPop(block, kBlockSamples, &k)) {
            if (fifo_.aborted.load(std::memory_order_acquire) == 1) {
                // Abort: drop the queued samples; an open file stays open until
                // the next recording, a Finish or the end decides its fate.
                fifo_.Reset();
                recording_.store(false, std::memory_order_release);
                fifo_.aborted.store(0, std::memory_order_release);
                if (quit_.load())
                    break;  // the reset may have cleared the destructor's finished flag
            } else if (quitting) {
                break;
            } else {
                KytSleep(10);
            }
            continue;
        }
        if (quitting && k == 0)
            break;
        if (!recording_.load(std::memory_order_relaxed)) {
            if (k == 0) {
                // Finished and idle: wake once per polling interval. A file an
                // aborted recording left open is finished with what it holds.
                KytSleep(fifo_.PollMs());
                FinishFile();
                continue;
            }
            if (file_)
                FinishFile();  // the abandoned file: patched before the path is reopened
            file_failed_ = false;
            data_bytes_ = 0;
            file_ = fopen(path_.c_str(), "wb");
            if (file_)
                WriteHeader();
            else
                FileError("The audio file %s could not be created.");
            recording_.store(true, std::memory_order_release);
        }
        if (k > 0) {
            if (file_)
                WriteSamples(block, bytes, k);
            if (k == kBlockSamples)
                continue;  // more may follow
        }
        FinishFile();
    }
    if (file_)
        FinishFile();
}

void KytGenericSoundSink::WriteHeader()
{
    header_size_ = KytBuildSoundFileHeader(wav_, UInt32(sample_rate_), 0, header_);
    if (fwrite(header_, 1, size_t(header_size_), file_) != size_t(header_size_))
        FileError("The audio file %s could not be written.");
}

void KytGenericSoundSink::WriteSamples(const float* block, UInt8* bytes, int count)
{
    KytEncodeSamples16(wav_, block, count, bytes);
    UInt64 n = UInt64(count) * 2;
    const bool limited = data_bytes_ + n > data_limit_;
    if (limited)
        n = data_limit_ - data_bytes_;
    const size_t done = fwrite(bytes, 1, size_t(n), file_);
    data_bytes_ += done;
    if (done != n)
        FileError("The audio file %s could not be written; the recording is cut short.");
    else if (limited)
        FileError("The audio file %s has reached the largest size its format can hold; the rest of the recording is not saved.");
}

// Reports a file error once, then patches and closes the file with what reached
// it; the rest of the recording is consumed without a file.
void KytGenericSoundSink::FileError(const char* format)
{
    if (!file_failed_)
        KytReportError(nullptr, kSourceName, __LINE__, format, path_.c_str());
    file_failed_ = true;
    file_error_.store(true, std::memory_order_release);
    if (file_)
        FinishFile();
    recording_.store(true, std::memory_order_release);
}

void KytGenericSoundSink::FinishFile()
{
    recording_.store(false, std::memory_order_release);
    FILE* f = file_;
    if (!f)
        return;
    file_ = nullptr;
    bool ok = fflush(f) == 0;
    UInt64 bytes = data_bytes_;
    if (!ok || file_failed_) {
        // Some of what fwrite accepted may not have reached the file: the header
        // announces only what is really there.
        struct stat st;
        if (fstat(fileno(f), &st) == 0) {
            const UInt64 size = UInt64(std::max<off_t>(st.st_size, 0));
            bytes = std::min(bytes, size > UInt64(header_size_) ? size - UInt64(header_size_) : 0);
        }
    }
    if (header_size_ > 0) {
        KytBuildSoundFileHeader(wav_, UInt32(sample_rate_), bytes, header_);
        rewind(f);
        ok = fwrite(header_, 1, size_t(header_size_), f) == size_t(header_size_) && ok;
    }
    ok = fclose(f) == 0 && ok;
    header_size_ = 0;
    data_bytes_ = 0;
    if (!ok && !file_failed_) {
        file_failed_ = true;
        file_error_.store(true, std::memory_order_release);
        KytReportError(nullptr, kSourceName, __LINE__, "The audio file %s could not be written.", path_.c_str());
    }
}

bool KytWriteFloatWav(const char* path, int sampleRate, const float* frames, size_t frameCount)
{
    const uint64_t dataBytes = uint64_t(frameCount) * 8;
    if (dataBytes > 0xFFFFFFFFull - 36)
        return false;
    UInt8 header[44];
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            header[at + i] = UInt8(v >> (8 * i));
    };
    auto put16 = [&](int at, uint16_t v) {
        header[at] = UInt8(v);
        header[at + 1] = UInt8(v >> 8);
    };
    std::memcpy(header, "RIFF", 4);
    put32(4, uint32_t(36 + dataBytes));
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 3);   // IEEE float
    put16(22, 2);   // channels
    put32(24, uint32_t(sampleRate));
    put32(28, uint32_t(sampleRate) * 8);
    put16(32, 8);   // bytes per frame
    put16(34, 32);  // bits per sample
    std::memcpy(header + 36, "data", 4);
    put32(40, uint32_t(dataBytes));
    FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    bool ok = std::fwrite(header, 1, sizeof header, file) == sizeof header &&
              std::fwrite(frames, 8, frameCount, file) == frameCount;
    ok = std::fclose(file) == 0 && ok;
    return ok;
}
