// State chunks as a host hands them back: fuzzer bytes go to the restore
// request of an application over an in-memory library, which must neither
// read past the bytes nor leave anything half-applied that crashes the next
// save.
#include <cstdlib>
#include <cstring>
#include <string>

#include "database/plx_db.h"
#include "framework/kyt_queue.h"
#include "app/plx.h"
#include "app/plx_parameter_set.h"
#include "tests/app/test_document.h"

namespace {

class FuzzSet : public PlxParameterSet {
public:
    KytSimpleGuiQueueWriter writer;
    KytGuiQueueWriter* GetGuiQueueWriter() override { return &writer; }
};

class FuzzPlx : public Plx {
public:
    FuzzPlx() : Plx(true)
    {
        library = new PlxDb(PlxDb::InMemory{});
        library->UpgradeSchema();
    }
    bool HandleMidiPortNotify(const MidiPortNotify&) override { return true; }
    CPortFactory* CreatePortFactory() override { return nullptr; }
    SynthDocument* CreateDocument() override { return new TestDocument; }
    PlxParameterSet* CreateParameterSet() override { return new FuzzSet; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzPlx* app = [] {
        auto* a = new FuzzPlx;
        a->AddDocument();
        return a;
    }();
    // The bytes in a buffer of their own length: a read past it is a finding.
    uint8_t* copy = static_cast<uint8_t*>(malloc(size ? size : 1));
    if (size)
        memcpy(copy, data, size);
    PlxPortRequest restore{10, reinterpret_cast<intptr_t>(copy), intptr_t(size), 0, 0};
    PlxPortRequestCallback(&restore, app);
    free(copy);
    PlxPortRequest save{8, 0, 0, 0, 0};
    PlxPortRequestCallback(&save, app);
    return 0;
}
