// Host chunks into one open Synth instance through effSetChunk: the blob
// ("KYTZ"), the legacy text bank ("PLX" + unique id) and state XML, whole or
// in pieces, as a bank or as one program (the first byte chooses). The
// instance stays usable: a block renders finite samples and, for the inputs
// whose size is a multiple of four (a quarter; the text seeds among them),
// effGetChunk answers a blob. Writing and compressing the whole state back
// took a third of an input's time; the state a chunk left is what varies,
// and a quarter of the inputs still cover every such state's writer. The
// choice is the size's, not a flag's: a flag byte passes unchanged to
// nearly every mutant of a large input, so an input's whole lineage read
// back or none of it did, while most mutations that insert or erase bytes
// move an input between the quarters. The readers never read past the
// host's bytes: the
// chunk is the input's own tail, and libFuzzer hands each input over in a
// buffer of exactly its size (a copy of a grown input, a megabyte, cost more
// than its parse in page faults), nor write into them (libFuzzer fails a
// target that changes its input).
//
// Input: [flags byte: bit 0 isPreset] then the chunk's bytes.
#include "fuzz/plugins/vst/vst_synth_fuzz.h"
#include "plugins/vst/plx_audio_effect.h"
#include "plugins/vst/plx_vst.h"
#include "plugins/common/plugin_runtime.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

AEffect* gEffect = nullptr;
using vst_fuzz::Check;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gEffect = vst_fuzz::OpenSynth("vst_chunk");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (16u << 20))
        return 0;
    const bool isPreset = (data[0] & 1) != 0;
    const bool readBack = size % 4 == 0;
    const size_t bytes = size - 1;
    // Exactly the host's bytes: a read past them is caught.
    void* chunk = bytes ? const_cast<uint8_t*>(data + 1) : nullptr;
    gEffect->dispatcher(gEffect, effSetChunk, isPreset ? 1 : 0, intptr_t(bytes), chunk, 0.0f);
    // One short block: what a chunk left that cannot play shows in its
    // first samples, and the output stages' effects cost per frame (256
    // frames were a fifth of an input's time).
    constexpr int kFrames = 64;
    static float left[kFrames], right[kFrames];
    float* out[2] = {left, right};
    gEffect->processReplacing(gEffect, nullptr, out, kFrames);
    for (int i = 0; i < kFrames; ++i)
        Check(std::isfinite(left[i]) && std::isfinite(right[i]), "a sample is not finite");
    if (!readBack)
        return 0;
    // The UI thread's tick is not half through a change while the state is read back.
    PluginUiLockScope uiLock;
    void* saved = nullptr;
    const intptr_t savedSize = gEffect->dispatcher(gEffect, effGetChunk, 0, 0, &saved, 0.0f);
    Check(savedSize > 16 && saved && std::memcmp(saved, "KYTZ", 4) == 0, "no state blob after the chunk");
    return 0;
}
