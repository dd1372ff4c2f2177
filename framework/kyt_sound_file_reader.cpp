// Sound-file reader: WAV, AIFF and AIFC headers, sample conversion, streaming.
//
// File header, 12 bytes:
//
//   offset  size  content
//        0     4  "RIFF" (little-endian file) or "FORM" (big-endian file)
//        4     4  size (ignored)
//        8     4  form type: "WAVE" after "RIFF"; "AIFF" or "AIFC" after "FORM"
//
// Then chunks: id (4), size (4, file byte order), data of that size, and one pad
// byte when the size is odd.
//
// WAV "fmt " chunk (at least 16 bytes):
//
//   offset  size  content
//        0     2  format code: 1 integer PCM, 3 float, 0xFFFE extensible
//        2     2  channels
//        4     4  sample rate
//        8     4  bytes per second (ignored)
//       12     2  block alignment (ignored)
//       14     2  bits per sample
//   extensible only:
//       16     2  extension size
//       18     2  valid bits
//       20     4  channel mask
//       24    16  sub-format GUID; its first two bytes are the format code used
//
// WAV "data" chunk: the frames.
//
// AIFF "COMM" chunk (at least 18 bytes; 22 for AIFC):
//
//   offset  size  content
//        0     2  channels (signed)
//        2     4  frame count
//        6     2  bits per sample (signed)
//        8    10  sample rate, 80-bit IEEE extended
//       18     4  AIFC only: compression type, "NONE" or "fl32"
//
// AIFF "SSND" chunk:
//
//   offset  size  content
//        0     4  offset to the first frame, counted from byte 8
//        4     4  block size (ignored)
//        8     …  offset bytes, then the frames
//
// Sample conversion to float (a frame holds left then right):
//
//   bytes  kind             value
//       1  WAV (unsigned)   (byte - 128) / 128
//       1  AIFF (signed)    byte / 128
//       2  integer          int16 / 2^15
//       3  integer          int24 / 2^23
//       4  integer          int32 / 2^31, in double precision
//       4  float            the stored float
#include "framework/kyt_sound_file_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

static UInt32 get_u16(const UInt8* p, bool le) { return le ? UInt32(p[0] | p[1] << 8) : UInt32(p[0] << 8 | p[1]); }
static UInt32 get_u32(const UInt8* p, bool le)
{
    return le ? get_u16(p, true) | get_u16(p + 2, true) << 16 : get_u16(p, false) << 16 | get_u16(p + 2, false);
}

// Reads n bytes; false when the stream could not give them all.
static bool read_bytes(std::istream& s, UInt8* out, size_t n)
{
    s.read(reinterpret_cast<char*>(out), std::streamsize(n));
    return s.good() || size_t(s.gcount()) == n;
}

double KytExtended80ToDouble(const UInt8* in)
{
    const UInt32 se = get_u16(in, false);
    const int e = int(se & 0x7FFF);
    const UInt32 high = get_u32(in + 2, false);
    const UInt32 low = get_u32(in + 6, false);
    double v;
    if (e == 0 && high == 0 && low == 0)
        v = 0;
    else if (e == 0x7FFF)
        v = HUGE_VAL;
    else
        v = std::ldexp(double(high), e - 16383 - 31) + std::ldexp(double(low), e - 16383 - 63);
    return (se & 0x8000) ? -v : v;
}

// ---------------------------------------------------------------------------
// KytChunkReader

KytChunkReader::KytChunkReader(std::istream& s, const char* form, bool le) : stream(s), little_endian(le)
{
    memcpy(form_type, form, 4);
}

std::unique_ptr<KytChunkReader> KytChunkReader::Open(std::istream& stream)
{
    UInt8 h[12];
    if (!read_bytes(stream, h, 12))
        return nullptr;
    const char* id = reinterpret_cast<const char*>(h);
    const char* form = id + 8;
    std::unique_ptr<KytChunkReader> reader;
    if (memcmp(id, "RIFF", 4) == 0 && memcmp(form, "WAVE", 4) == 0)
        reader.reset(new KytChunkReader(stream, form, true));
    else if (memcmp(id, "FORM", 4) == 0 && (memcmp(form, "AIFF", 4) == 0 || memcmp(form, "AIFC", 4) == 0))
        reader.reset(new KytChunkReader(stream, form, false));
    else
        return nullptr;
    reader->first_chunk = 12;
    reader->ReadChunkHeader();
    return reader;
}

bool KytChunkReader::ReadChunkHeader()
{
    UInt8 h[8];
    if (!read_bytes(stream, h, 8)) {
        stream.setstate(std::ios::failbit);
        return false;
    }
    memcpy(chunk_id, h, 4);
    chunk_size = get_u32(h + 4, little_endian);
    chunk_data = SInt64(stream.tellg());
    return stream.good();
}

bool KytChunkReader::NextChunk()
{
    if (!stream.good())
        return false;
    const SInt64 next = chunk_data + SInt64(chunk_size) + SInt64(chunk_size & 1);
    stream.seekg(std::streamoff(next));
    return stream.good() && ReadChunkHeader();
}

bool KytChunkReader::Rewind()
{
    stream.clear();
    stream.seekg(std::streamoff(first_chunk));
    return stream.good() && ReadChunkHeader();
}

bool KytChunkReader::FindChunk(const char* id)
{
    for (int passed = 0; stream.good(); ++passed) {
        if (memcmp(chunk_id, id, 4) == 0)
            return true;
        if (passed >= kMaxChunks)
            return false;
        NextChunk();
    }
    return false;
}

// ---------------------------------------------------------------------------
// Header parsers

static int bytes_for_bits(int bits) { return bits / 8 + (bits % 8 != 0 ? 1 : 0); }

bool KytGenericSoundSource::ParseWave(KytChunkReader& reader, KytSoundFileFormat* format)
{
    std::istream& s = reader.stream;
    if (!reader.FindChunk("fmt ") || reader.chunk_size < 16)
        return false;
    s.seekg(std::streamoff(reader.chunk_data));
    UInt8 fmt[16];
    if (!read_bytes(s, fmt, 16))
        return false;
    UInt32 code = get_u16(fmt, true);
    const int channels = int(get_u16(fmt + 2, true));
    const UInt32 rate = get_u32(fmt + 4, true);
    const int bits = int(get_u16(fmt + 14, true));
    if (code == 0xFFFE) {
        UInt8 ext[10];  // extension size, valid bits, channel mask, first two bytes of the GUID
        if (!read_bytes(s, ext, sizeof ext))
            return false;
        code = get_u16(ext + 8, true);
    }
    if (!s.good())
        return false;
    KytSoundFileFormat f;
    f.little_endian = true;
    f.channels = channels;
    f.bytes_per_sample = bytes_for_bits(bits);
    f.sample_rate = rate;
    f.float_samples = code == 3;
    if (code == 1) {
        if (f.bytes_per_sample < 1 || f.bytes_per_sample > 4)
            return false;
    } else if (code == 3) {
        if (f.bytes_per_sample != 4)
            return false;
    } else {
        return false;
    }
    if (channels < 1 || channels > 2)
        return false;
    if (!reader.FindChunk("data") || !s.good())
        return false;
    f.frame_count = reader.chunk_size / UInt32(f.bytes_per_sample) / UInt32(f.channels);
    if (f.frame_count == 0)
        return false;
    f.data_start = reader.chunk_data;
    *format = f;
    return true;
}

bool KytGenericSoundSource::ParseAiff(KytChunkReader& reader, bool compressed, KytSoundFileFormat* format)
{
    std::istream& s = reader.stream;
    KytSoundFileFormat f;
    f.little_endian = false;
    if (!reader.FindChunk("COMM") || reader.chunk_size < 18)
        return false;
    s.seekg(std::streamoff(reader.chunk_data));
    UInt8 comm[18];
    if (!read_bytes(s, comm, 18))
        return false;
    const int channels = SInt16(get_u16(comm, false));
    const UInt32 frames = get_u32(comm + 2, false);
    const int bits = SInt16(get_u16(comm + 6, false));
    const double rate = KytExtended80ToDouble(comm + 8);
    if (compressed) {
        if (reader.chunk_size < 22)
            return false;
        UInt8 type[4];
        if (!read_bytes(s, type, 4))
            return false;
        if (memcmp(type, "fl32", 4) == 0)
            f.float_samples = true;
        else if (memcmp(type, "NONE", 4) != 0)
            return false;
    }
    if (!s.good())
        return false;
    f.channels = channels;
    f.bytes_per_sample = bytes_for_bits(bits);
    f.frame_count = frames;
    f.sample_rate = rate <= 0 ? 0 : rate >= 4294967295.0 ? 0xFFFFFFFFu : UInt32(rate);
    if (frames == 0)
        return false;  // no data to play, like an empty WAV data chunk
    if (f.bytes_per_sample < 1 || f.bytes_per_sample > 4 || channels < 1 || channels > 2)
        return false;
    if (f.float_samples && f.bytes_per_sample != 4)
        return false;
    if (!reader.Rewind() || !reader.FindChunk("SSND"))
        return false;
    const UInt64 n = UInt64(f.bytes_per_sample) * frames * UInt64(channels);
    const UInt64 size = reader.chunk_size;
    if (size < n + 8)
        return false;
    s.seekg(std::streamoff(reader.chunk_data));
    UInt8 ssnd[8];
    if (!read_bytes(s, ssnd, 8))
        return false;
    const UInt64 offset = get_u32(ssnd, false);
    if (size < offset + n + 8)
        return false;
    f.data_start = reader.chunk_data + 8 + SInt64(offset);
    *format = f;
    return true;
}

bool KytGenericSoundSource::ParseHeader(std::istream& stream, KytSoundFileFormat* format)
{
    std::unique_ptr<KytChunkReader> reader = KytChunkReader::Open(stream);
    if (!reader || !stream.good())
        return false;
    if (memcmp(reader->form_type, "WAVE", 4) == 0)
        return ParseWave(*reader, format);
    return ParseAiff(*reader, memcmp(reader->form_type, "AIFC", 4) == 0, format);
}

// ---------------------------------------------------------------------------
// Sample conversion

static float sample_value(const UInt8* p, const KytSoundFileFormat& f)
{
    const bool le = f.little_endian;
    switch (f.bytes_per_sample) {
    case 1:
        return le ? float((p[0] - 128.0) * 0.0078125) : float(SInt8(p[0]) * 0.0078125);
    case 2:
        return float(SInt16(get_u16(p, le))) * (1.0f / 32768.0f);
    case 3: {
        const UInt32 u = le ? UInt32(p[0] | p[1] << 8 | p[2] << 16) : UInt32(p[0] << 16 | p[1] << 8 | p[2]);
        const SInt32 v = SInt32(u << 8) >> 8;  // sign-extend bit 23
        return float(v) * (1.0f / 8388608.0f);
    }
    default: {
        const UInt32 u = get_u32(p, le);
        if (f.float_samples) {
            float x;
            memcpy(&x, &u, 4);
            return x;
        }
        return float(double(SInt32(u)) * (1.0 / 2147483648.0));
    }
    }
}

UInt32 KytGenericSoundSource::ReadFrames(std::istream& stream, const KytSoundFileFormat& format, UInt32 frames,
                                         UInt8* buffer, float* left, float* right)
{
    frames = std::min<UInt32>(frames, kBlockFrames);
    const size_t frameBytes = size_t(format.channels) * size_t(format.bytes_per_sample);
    UInt32 got = 0;
    if (frameBytes > 0 && frameBytes <= 8 && stream.good()) {
        stream.read(reinterpret_cast<char*>(buffer), std::streamsize(frames * frameBytes));
        got = UInt32(size_t(std::max<std::streamsize>(stream.gcount(), 0)) / frameBytes);
    }
    const UInt8* p = buffer;
    const int bps = format.bytes_per_sample;
    for (UInt32 i = 0; i < got; ++i) {
        left[i] = sample_value(p, format);
        right[i] = format.channels == 2 ? sample_value(p + bps, format) : left[i];
        p += frameBytes;
    }
    // What the file could not give is silence, never what the buffers held before.
    std::fill(left + got, left + frames, 0.0f);
    std::fill(right + got, right + frames, 0.0f);
    return got;
}

// ---------------------------------------------------------------------------
// KytGenericSoundSource

KytSoundSource::~KytSoundSource() = default;

KytGenericSoundSource::KytGenericSoundSource(const char* path, UInt32 engineSampleRate, int outputChannels)
    : path_(path ? path : ""), engine_sample_rate_(engineSampleRate), output_channels_(outputChannels), thread_(false)
{
    stream_.open(path_, std::ios::in | std::ios::binary);
    if (!stream_.is_open())
        throw std::runtime_error("Error opening file: " + path_);
    reader_ = KytChunkReader::Open(stream_);
    bool parsed = false;
    if (reader_ && stream_.good()) {
        if (memcmp(reader_->form_type, "WAVE", 4) == 0)
            parsed = ParseWave(*reader_, &format_);
        else
            parsed = ParseAiff(*reader_, memcmp(reader_->form_type, "AIFC", 4) == 0, &format_);
    }
    if (!parsed)
        throw std::runtime_error("Initialization error for file " + path_);
    stream_.clear();
    stream_.seekg(std::streamoff(format_.data_start));
    if (!thread_.Start(&KytGenericSoundSource::StreamThread, this))
        throw std::runtime_error("Initialization error for file " + path_);
    ok_ = true;
}

KytGenericSoundSource::~KytGenericSoundSource()
{
    if (ok_) {
        quit_.store(true, std::memory_order_release);
        thread_.Join();
        thread_.Stop();
    }
}

int KytGenericSoundSource::StreamThread(KytThread*, void* source)
{
    static_cast<KytGenericSoundSource*>(source)->RunStream();
    return 0;
}

// Pause between looks at the ring: 10 ms at 44100 Hz, 9 at 48000, 4 at 96000;
// an unknown engine rate uses 10 ms, and very high rates 1 ms rather than spin.
static int stream_pause_ms(UInt32 engineRate)
{
    if (engineRate == 0)
        return 10;
    return std::max(int(441000.0f / float(engineRate)), 1);
}

void KytGenericSoundSource::RunStream()
{
    const int pause = stream_pause_ms(engine_sample_rate_);
    const SInt64 frameBytes = SInt64(format_.channels) * format_.bytes_per_sample;
    while (!quit_.load(std::memory_order_acquire)) {
        SInt64 s = seek_request_.load(std::memory_order_acquire);
        // Taken only if unchanged, so a newer request is never lost.
        if (s >= 0 && s < SInt64(format_.frame_count) && seek_request_.compare_exchange_strong(s, -1)) {
            file_frame_ = UInt32(s);
            stream_.clear();
            stream_.seekg(std::streamoff(format_.data_start + s * frameBytes));
        }
        Block& block = blocks_[write_slot_];
        if (block.valid.load(std::memory_order_acquire)) {
            KytSleep(pause);
            continue;
        }
        FillBlock(block);
        block.valid.store(true, std::memory_order_release);
        write_slot_ = (write_slot_ + 1) % kBlockCount;
    }
}

void KytGenericSoundSource::FillBlock(Block& block)
{
    const UInt32 start = file_frame_;
    const UInt32 n = std::min<UInt32>(format_.frame_count - file_frame_, kBlockFrames);
    const UInt32 got = ReadFrames(stream_, format_, n, read_buffer_, block.left, block.right);
    file_frame_ += n;
    // A read error or data shorter than the header announced ends the pass here:
    // the missing frames are silence and the stream starts again from the top.
    const bool atEnd = file_frame_ >= format_.frame_count || got < n;
    if (atEnd) {
        file_frame_ = 0;
        stream_.clear();
        stream_.seekg(std::streamoff(format_.data_start));
    }
    block.start_frame = start;
    block.frame_count = n;
    block.end_of_file = atEnd;
}

void KytGenericSoundSource::ReleaseReadBlock()
{
    blocks_[read_slot_].valid.store(false, std::memory_order_release);
    read_slot_ = (read_slot_ + 1) % kBlockCount;
    read_position_ = 0;
}

// Drops blocks until the read block starts at the pending seek; true when the
// read block is valid (and no seek is pending any more).
bool KytGenericSoundSource::ReachPendingSeek()
{
    while (blocks_[read_slot_].valid.load(std::memory_order_acquire)) {
        if (pending_seek_ == -1)
            return true;
        const Block& b = blocks_[read_slot_];
        if (SInt64(b.start_frame) == pending_seek_ && read_position_ == 0) {
            pending_seek_ = -1;
            return true;
        }
        ReleaseReadBlock();
    }
    return false;
}

bool KytGenericSoundSource::Read(int* frames, float* const* buffers)
{
    const int m = *frames;
    if (m <= 0)
        return true;
    float* left = buffers[0];
    float* right = output_channels_ == 2 ? buffers[1] : buffers[0];
    int done = 0;
    for (;;) {
        if (!ReachPendingSeek()) {
            // Underrun: the streaming thread is behind; the rest is silence.
            std::fill(left + done, left + m, 0.0f);
            std::fill(right + done, right + m, 0.0f);
            *frames = done;
            return true;
        }
        const Block& b = blocks_[read_slot_];
        const int k = int(std::min<UInt32>(b.frame_count - read_position_, UInt32(m - done)));
        // Right first, so that a single output buffer ends up with the left channel.
        memcpy(right + done, b.right + read_position_, size_t(k) * sizeof(float));
        memcpy(left + done, b.left + read_position_, size_t(k) * sizeof(float));
        read_position_ += UInt32(k);
        done += k;
        if (read_position_ < b.frame_count)
            return true;
        const bool ended = b.end_of_file && !loop_;
        ReleaseReadBlock();
        if (done == m)
            return !ended;
        if (ended) {
            std::fill(left + done, left + m, 0.0f);
            std::fill(right + done, right + m, 0.0f);
            *frames = done;
            return false;
        }
    }
}

bool KytGenericSoundSource::IsRingFull() const
{
    for (const Block& b : blocks_)
        if (!b.valid.load(std::memory_order_acquire))
            return false;
    return true;
}

SInt64 KytGenericSoundSource::Seek(SInt64 frame)
{
    if (frame < 0 || frame >= SInt64(format_.frame_count))
        return -1;
    const Block& b = blocks_[read_slot_];
    if (pending_seek_ == -1 && b.valid.load(std::memory_order_acquire) && SInt64(b.start_frame) == frame &&
        read_position_ == 0)
        return frame;
    pending_seek_ = frame;
    seek_request_.store(frame, std::memory_order_release);
    return frame;
}

void KytGenericSoundSource::Update()
{
    ReachPendingSeek();
    const Block& r = blocks_[read_slot_];
    const Block& next = blocks_[(read_slot_ + 1) % kBlockCount];
    // Two blocks for one position arise when a seek meets a block that the wrap
    // already produced; in short files every block starts at 0.
    if (r.valid.load(std::memory_order_acquire) && next.valid.load(std::memory_order_acquire) &&
        r.start_frame == next.start_frame && format_.frame_count > UInt32(kBlockFrames))
        ReleaseReadBlock();
}
