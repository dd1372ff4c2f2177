// The application-state reader on a 1 MB state (a document with large preset
// and patch texts) beside Expat with empty handlers over the same bytes, so
// the reader's own cost shows; and a 2 MB state for how its cost grows.
#include "plx/plx_xml_state_parser.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>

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

}  // namespace

BENCHMARK(BM_StateParse)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpatEmptyHandlers)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
