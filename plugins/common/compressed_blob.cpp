// The compressed state blob: header and zlib stream (layout in the header).
#include "plugins/common/compressed_blob.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr char kMagic[4] = {'K', 'Y', 'T', 'Z'};
// Deflate never does better than 1032:1 (a run of 258 bytes per 2-bit code);
// the slack covers the zlib header, the trailer and the stored-block edge.
constexpr int64_t kDeflateRatio = 1032;
constexpr int64_t kDeflateSlack = 64;

// The compressor this thread keeps between blobs, ended with the thread: a
// fresh one takes a quarter of a megabyte of tables (the heap hands a block
// that large over in fresh pages each time) for every state written. Reset,
// it writes what a fresh one at the same settings writes.
struct KeptDeflater {
    z_stream stream{};
    bool ready = false;
    ~KeptDeflater()
    {
        if (ready)
            deflateEnd(&stream);
    }
};

thread_local KeptDeflater tDeflater;

// compress() into out over the kept compressor: the same stream, at the
// default level; Z_OK, or zlib's error when out cannot hold it.
int CompressKept(uint8_t* out, uLongf& outLength, const uint8_t* in, uLong inLength)
{
    z_stream& s = tDeflater.stream;
    if (tDeflater.ready) {
        if (deflateReset(&s) != Z_OK) {
            deflateEnd(&s);
            tDeflater.ready = false;
        }
    }
    if (!tDeflater.ready) {
        s = z_stream{};
        const int rc = deflateInit(&s, Z_DEFAULT_COMPRESSION);
        if (rc != Z_OK)
            return rc;
        tDeflater.ready = true;
    }
    s.next_in = const_cast<Bytef*>(in);
    s.avail_in = uInt(inLength);
    s.next_out = out;
    s.avail_out = uInt(outLength);
    const int rc = deflate(&s, Z_FINISH);
    outLength = s.total_out;
    return rc == Z_STREAM_END ? Z_OK : rc == Z_OK ? Z_BUF_ERROR : rc;
}
}  // namespace

CompressedBlob::~CompressedBlob() { Clear(); }

void CompressedBlob::Clear()
{
    free(rawData);
    free(packedData);
    rawData = nullptr;
    packedData = nullptr;
    rawSize = 0;
    packedSize = 0;
}

uint8_t* CompressedBlob::Pack(const void* data, uint32_t size)
{
    Clear();
    // The header holds a signed size and the fields are 32-bit.
    if (data == nullptr || size == 0 || size > uint32_t(INT32_MAX))
        return nullptr;
    rawData = static_cast<uint8_t*>(malloc(size));
    if (rawData == nullptr)
        return nullptr;
    memcpy(rawData, data, size);
    rawSize = int32_t(size);

    // zlib's own bound on a stream of size bytes, and the fixed capacity the
    // format was made with, whichever is larger.
    const uint64_t capacity =
        std::max<uint64_t>(uint64_t(size) + size / 1000 + 29, kHeaderSize + uint64_t(compressBound(size)));
    if (capacity > uint64_t(INT32_MAX))
        return nullptr;
    packedData = static_cast<uint8_t*>(malloc(size_t(capacity)));
    if (packedData == nullptr)
        return nullptr;
    uLongf streamLength = uLongf(capacity - kHeaderSize);
    if (CompressKept(packedData + kHeaderSize, streamLength, rawData, size) != Z_OK) {
        free(packedData);
        packedData = nullptr;
        return nullptr;
    }
    char header[32];
    const int length = snprintf(header, sizeof header, "KYTZ %d", rawSize);
    memset(packedData, ' ', kHeaderSize);
    memcpy(packedData, header, size_t(std::min(length, int(kHeaderSize))));
    packedSize = kHeaderSize + int32_t(streamLength);
    return packedData;
}

uint8_t* CompressedBlob::Unpack(const void* data, int32_t size)
{
    Clear();
    if (data == nullptr || size <= 0)
        return nullptr;
    packedData = static_cast<uint8_t*>(malloc(size_t(size)));
    if (packedData == nullptr)
        return nullptr;
    memcpy(packedData, data, size_t(size));
    packedSize = size;
    // A header and at least one byte of stream; a shorter block would be read past its end.
    if (size <= kHeaderSize || memcmp(packedData, kMagic, sizeof kMagic) != 0)
        return nullptr;

    // The size field: from offset 5 up to the first space, at most 11
    // characters, read as atoi reads (white space, a sign, digits).
    char field[12];
    int n = 0;
    while (n < 11 && packedData[5 + n] != ' ') {
        field[n] = char(packedData[5 + n]);
        ++n;
    }
    field[n] = '\0';
    char* end = nullptr;
    const long long declared = strtoll(field, &end, 10);  // atoi's reading, without its overflow
    if (declared <= 0 || declared > INT32_MAX)
        return nullptr;
    const int64_t streamLength = int64_t(size) - kHeaderSize;
    if (declared > std::min(kMaxRawSize, kDeflateRatio * streamLength + kDeflateSlack))
        return nullptr;

    rawData = static_cast<uint8_t*>(malloc(size_t(declared)));
    if (rawData == nullptr)
        return nullptr;
    uLongf rawLength = uLongf(declared);
    if (uncompress(rawData, &rawLength, packedData + kHeaderSize, uLong(streamLength)) != Z_OK) {
        free(rawData);
        rawData = nullptr;
        return nullptr;
    }
    rawSize = int32_t(rawLength);
    return rawData;
}
