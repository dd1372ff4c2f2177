// The compressed state blob the plug-in builds hand their hosts: a 16-byte
// ASCII header that names the format and the uncompressed size, then a zlib
// stream.
//
// | offset | length    | content                                              |
// |--------|-----------|------------------------------------------------------|
// | 0      | 4         | "KYTZ"                                               |
// | 4      | 1         | a space (not examined when reading)                  |
// | 5      | 1..10     | the uncompressed size in decimal ("%d")              |
// | ..15   | 1 or more | spaces up to offset 15; no NUL in the header         |
// | 16     | rest      | zlib stream as compress() writes it at level default |
#pragma once
#include <cstdint>

class CompressedBlob {
public:
    // The header's length; the zlib stream starts here.
    static constexpr int32_t kHeaderSize = 16;
    // Hosts, the bridge and the Audio Unit restore hand us blocks from
    // outside, so the size a header may declare is bounded: deflate reaches
    // at most 1032:1, and no state we write comes near 256 MiB.
    static constexpr int64_t kMaxRawSize = int64_t(256) << 20;

    CompressedBlob() = default;
    // Releases both buffers.
    ~CompressedBlob();
    CompressedBlob(const CompressedBlob&) = delete;
    CompressedBlob& operator=(const CompressedBlob&) = delete;

    // Raw bytes to a block. Empties the blob first; keeps a copy of the raw
    // bytes and, on success, answers the block (packedData, packedSize).
    // Null for null data, size 0, a failed allocation or compression.
    uint8_t* Pack(const void* data, uint32_t size);
    // A block to raw bytes. Empties the blob first; keeps a copy of the block
    // and, on success, answers the raw bytes (rawData, rawSize). Null for null
    // data, a block too short to hold a header and a stream, a wrong magic, a
    // size field that is empty, 0, negative, not a number or larger than the
    // stream can hold, a failed allocation, or a stream that does not inflate
    // into the declared size.
    uint8_t* Unpack(const void* data, int32_t size);
    // Both buffers released, both sizes 0.
    void Clear();

    // Read by the callers; owned by the blob.
    uint8_t* rawData = nullptr;     // uncompressed bytes, or null
    int32_t rawSize = 0;            // valid bytes in rawData
    uint8_t* packedData = nullptr;  // header and stream, or null
    int32_t packedSize = 0;         // valid bytes in packedData (the buffer may be longer)
};
