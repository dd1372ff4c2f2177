// The application-state reader on a 1 MB state (a document with large preset
// and patch texts) beside Expat with empty handlers over the same bytes, so
// the reader's own cost shows; and a 2 MB state for how its cost grows.
// BM_StatePeakMemory: the heap the reader holds at its peak while parsing
// (the input stream made before), at 1 MB and 2 MB: about twice as much.
#include "app/plx_xml_state_parser.h"

#include <benchmark/benchmark.h>
#include <expat.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sstream>
#include <string>

// Every allocation of this program counted: the bytes live now and the most
// seen since the last reset.
namespace {
std::atomic<long> liveBytes{0}, peakBytes{0};
void* Counted(std::size_t n)
{
    void* p = std::malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    const long now = liveBytes.fetch_add(long(malloc_usable_size(p))) + long(malloc_usable_size(p));
    long peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
    return p;
}
void Uncounted(void* p)
{
    if (!p)
        return;
    liveBytes.fetch_sub(long(malloc_usable_size(p)));
    std::free(p);
}
}  // namespace

void* operator new(std::size_t n) { return Counted(n); }
void* operator new[](std::size_t n) { return Counted(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    try {
        return Counted(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { Uncounted(p); }
void operator delete[](void* p) noexcept { Uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { Uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { Uncounted(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Uncounted(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Uncounted(p); }

namespace {

// A state of about bytes bytes: the patch and preset texts share the size.
std::string State(size_t bytes)
{
    std::string line = "module vco_12 freq=440 &amp; gain=0.5 &lt;osc&gt;\n";
    std::string body;
    while (body.size() < bytes / 2)
        body += line;
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plx-state version=\"2\" midi-channel=\"1\" "
           "omni-mode=\"true\">\n<performance polyphony=\"8\" state=\"player\">\n<performance-name>p"
           "</performance-name>\n</performance>\n<document state=\"player\"  type=\"corvane\">\n"
           "<patch>Instruments<separator/>Lead<separator/></patch>\n<patch_source>" +
           body + "</patch_source>\n<preset_source>" + body + "</preset_source>\n<midilink_source>"
           "</midilink_source>\n</document>\n</plx-state>\n";
}

void BM_StateParse(benchmark::State& state)
{
    const std::string text = State(size_t(state.range(0)) << 20);
    for (auto _ : state) {
        std::istringstream in(text);
        PlxXmlStateParser parser;
        benchmark::DoNotOptimize(parser.Parse(in));
        parser.Clear();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void XMLCALL NoStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL NoEnd(void*, const XML_Char*) {}
void XMLCALL NoText(void*, const XML_Char*, int) {}

void BM_ExpatEmptyHandlers(benchmark::State& state)
{
    const std::string text = State(size_t(state.range(0)) << 20);
    for (auto _ : state) {
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetElementHandler(parser, NoStart, NoEnd);
        XML_SetCharacterDataHandler(parser, NoText);
        for (size_t at = 0; at < text.size(); at += 1024) {
            const size_t n = std::min<size_t>(1024, text.size() - at);
            void* buffer = XML_GetBuffer(parser, 1024);
            std::memcpy(buffer, text.data() + at, n);
            XML_ParseBuffer(parser, int(n), 0);
        }
        benchmark::DoNotOptimize(XML_ParseBuffer(parser, 0, 1));
        XML_ParserFree(parser);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// The reader's peak heap above what was live before the parse.
long PeakWhileParsing(const std::string& text)
{
    std::istringstream in(text);
    PlxXmlStateParser parser;
    const long before = liveBytes.load();
    peakBytes.store(before);
    benchmark::DoNotOptimize(parser.Parse(in));
    const long peak = peakBytes.load() - before;
    parser.Clear();
    return peak;
}

void BM_StatePeakMemory(benchmark::State& state)
{
    const std::string one = State(size_t(1) << 20), two = State(size_t(2) << 20);
    long peakOne = 0, peakTwo = 0;
    for (auto _ : state) {
        peakOne = PeakWhileParsing(one);
        peakTwo = PeakWhileParsing(two);
    }
    state.counters["peak_1mb_kb"] = double(peakOne) / 1024.0;
    state.counters["peak_2mb_kb"] = double(peakTwo) / 1024.0;
    state.counters["ratio_2mb_to_1mb"] = peakOne > 0 ? double(peakTwo) / double(peakOne) : 0.0;
}

}  // namespace

BENCHMARK(BM_StatePeakMemory)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StateParse)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpatEmptyHandlers)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
