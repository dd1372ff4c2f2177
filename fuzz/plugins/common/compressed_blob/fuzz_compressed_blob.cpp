// Hosts, the bridge and Audio Unit restores hand us state blocks from
// outside: Unpack must refuse or read any of them safely, and what Pack makes
// of any bytes must unpack to the same bytes.
#include "plugins/common/compressed_blob.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > size_t(INT32_MAX))
        return 0;
    CompressedBlob outside;
    outside.Unpack(data, int32_t(size));

    CompressedBlob packed;
    if (packed.Pack(data, uint32_t(size)) == nullptr)
        return 0;  // only empty input
    CompressedBlob back;
    if (back.Unpack(packed.packedData, packed.packedSize) == nullptr || back.rawSize != int32_t(size) ||
        memcmp(back.rawData, data, size) != 0)
        abort();
    return 0;
}
