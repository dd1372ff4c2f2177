// The compressed state blob against Python's zlib (blob_zlib_table.inc), and
// Unpack over hostile blocks: short, lying about their size, damaged.
#include "plugins/common/compressed_blob.h"
#include "tests/support/alloc_guard.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace {
struct ZlibCase {
    const char* name;
    int kind;
    uint32_t size;
    const char* header;
    uint32_t streamLength;
    uint32_t streamCrc;
};
const ZlibCase kZlibCases[] = {
#include "tests/plugins/common/blob_zlib_table.inc"
};

// The inputs blob_zlib_table.py makes, by the same recipe.
std::vector<uint8_t> MakeInput(int kind, uint32_t size)
{
    std::vector<uint8_t> data(size, 0);
    if (kind == 0)
        memcpy(data.data(), "abc", 4);
    else if (kind == 1)
        data[0] = 0x2a;
    else if (kind == 2) {
        uint32_t x = 12345;
        for (uint8_t& b : data) {
            x = x * 1103515245u + 12345u;
            b = uint8_t(x >> 24);
        }
    }
    return data;
}

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// "abc\0" packed, the block every hostile case below is cut from.
std::vector<uint8_t> AbcBlock()
{
    CompressedBlob blob;
    const uint8_t* p = blob.Pack("abc", 4);
    return {p, p + blob.packedSize};
}

std::vector<uint8_t> WithHeader(const std::string& header16)
{
    std::vector<uint8_t> block = AbcBlock();
    memcpy(block.data(), header16.data(), 16);
    return block;
}
}  // namespace

TEST(CompressedBlob, PackMatchesPythonZlibAndUnpacksBack)
{
    for (const ZlibCase& c : kZlibCases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> input = MakeInput(c.kind, c.size);
        CompressedBlob blob;
        const uint8_t* packed = blob.Pack(input.data(), c.size);
        ASSERT_NE(packed, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(packed), 16), c.header);
        ASSERT_EQ(uint32_t(blob.packedSize), 16 + c.streamLength);
        EXPECT_EQ(crc32(0, packed + 16, c.streamLength), c.streamCrc);
        EXPECT_EQ(blob.rawSize, int32_t(c.size));

        CompressedBlob back;
        const uint8_t* raw = back.Unpack(packed, blob.packedSize);
        ASSERT_NE(raw, nullptr);
        ASSERT_EQ(back.rawSize, int32_t(c.size));
        EXPECT_EQ(memcmp(raw, input.data(), c.size), 0);
    }
}

TEST(CompressedBlob, EmptyInputGivesAnEmptyBlob)
{
    CompressedBlob blob;
    blob.Pack("abc", 4);  // each operation empties what came before
    EXPECT_EQ(blob.Pack(nullptr, 4), nullptr);
    EXPECT_EQ(blob.Pack("abc", 0), nullptr);
    EXPECT_EQ(blob.Unpack(nullptr, 20), nullptr);
    EXPECT_EQ(blob.Unpack("abc", 0), nullptr);
    EXPECT_EQ(blob.rawData, nullptr);
    EXPECT_EQ(blob.packedData, nullptr);
    EXPECT_EQ(blob.rawSize + blob.packedSize, 0);
}

TEST(CompressedBlob, UnpackTakesTheSizeFieldAsTheFormatReadsIt)
{
    struct Case {
        const char* name;
        std::string header;
        bool unpacks;
    };
    const Case cases[] = {
        {"as packed", "KYTZ 4          ", true},
        {"byte 4 not examined", "KYTZx4          ", true},
        {"declared larger than the data", "KYTZ 100        ", true},
        {"eleven digits to offset 15", "KYTZ 00000000004", true},
        {"declared one too small", "KYTZ 3          ", false},
        {"lower-case magic", "kytz 4          ", false},
        {"eleven digits past int", "KYTZ 12345678901", false},
        {"negative", "KYTZ -5         ", false},
        {"space first: empty field", "KYTZ  7         ", false},
        {"zero", "KYTZ 0          ", false},
        {"not a number", "KYTZ abc        ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> block = WithHeader(c.header);
        CompressedBlob blob;
        const uint8_t* raw = blob.Unpack(block.data(), int32_t(block.size()));
        // The caller's block is kept whatever happens.
        ASSERT_EQ(blob.packedSize, int32_t(block.size()));
        EXPECT_EQ(memcmp(blob.packedData, block.data(), block.size()), 0);
        if (c.unpacks) {
            ASSERT_NE(raw, nullptr);
            EXPECT_EQ(blob.rawSize, 4);
            EXPECT_EQ(memcmp(raw, "abc", 4), 0);
        } else {
            EXPECT_EQ(raw, nullptr);
            EXPECT_EQ(blob.rawData, nullptr);
            EXPECT_EQ(blob.rawSize, 0);
        }
    }
}

// Unpack trusted the header: a block under 16 bytes was read past its end.
TEST(CompressedBlob, BlocksWithoutAStreamAreRefused)
{
    const std::vector<uint8_t> block = AbcBlock();
    for (size_t n = 1; n <= 16; ++n) {
        SCOPED_TRACE(n);
        const std::vector<uint8_t> cut(block.begin(), block.begin() + long(n));  // exact size: ASan sees an overread
        CompressedBlob blob;
        EXPECT_EQ(blob.Unpack(cut.data(), int32_t(n)), nullptr);
    }
    // A damaged stream under a sound header.
    std::vector<uint8_t> damaged = block;
    damaged[17] ^= 0xFF;
    CompressedBlob blob;
    EXPECT_EQ(blob.Unpack(damaged.data(), int32_t(damaged.size())), nullptr);
}

// Unpack trusted the header: a declared size up to 2^31 - 1 was allocated
// whatever the stream could hold. Now only the block's own copy is made.
TEST(CompressedBlob, ADeclaredSizeTheStreamCannotHoldAllocatesNothing)
{
    std::vector<uint8_t> block = Bytes("KYTZ 2147483647 ");
    block.resize(30, 0x5A);  // 14 bytes of "stream"
    const int64_t cap = 1032 * 14 + 64;
    const std::string overCap = "KYTZ " + std::to_string(cap + 1);
    const std::string atCap = "KYTZ " + std::to_string(cap);
    for (const std::string& header : {std::string("KYTZ 2147483647"), overCap}) {
        SCOPED_TRACE(header);
        std::vector<uint8_t> b = block;
        memcpy(b.data(), (header + std::string(16 - header.size(), ' ')).data(), 16);
        CompressedBlob blob;
        AllocGuard guard;
        EXPECT_EQ(blob.Unpack(b.data(), int32_t(b.size())), nullptr);
        EXPECT_EQ(guard.c_allocations(), 1);  // the copy of the block
    }
    // At the cap the buffer is made and the damaged stream fails as before.
    memcpy(block.data(), (atCap + std::string(16 - atCap.size(), ' ')).data(), 16);
    CompressedBlob blob;
    AllocGuard guard;
    EXPECT_EQ(blob.Unpack(block.data(), int32_t(block.size())), nullptr);
    EXPECT_EQ(guard.c_allocations(), 2);
}
