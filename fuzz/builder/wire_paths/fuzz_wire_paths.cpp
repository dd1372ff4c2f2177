// A wire path read from text, then edited by a sequence of operations the
// input decodes: SetEnds, ExtendTo, splits, RemoveSegment, vertex and segment
// moves, LineHit and AddDamage. The text is the input up to its first NUL
// byte; the operations are the bytes after it, five at a time (an operation
// code, a segment or vertex number, and two signed offsets).
//
// The path always keeps its end on its last vertex when it starts so: every
// edit moves them together.
#include "builder/section_reader.h"
#include "builder/wire_path.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t textSize = nul ? size_t(nul - data) : size;
    std::istringstream text(std::string(reinterpret_cast<const char*>(data), textSize));
    SectionReader reader(text);
    GLine line;
    if (reader.NextSection())
        line.Read(reader);
    const bool consistent = line.end == line.LastVertex();

    DamageList damage;
    const uint8_t* op = nul ? nul + 1 : data + size;
    const uint8_t* stop = data + size;
    for (; stop - op >= 5; op += 5) {
        const int n = line.SegmentCount();
        const int which = op[1];
        const int dx = int8_t(op[2]), dy = int8_t(op[3]);
        const KytPoint offset{dx, dy};
        const KytPoint far{dx * 300, dy * 300};
        DamageList* list = op[4] & 1 ? &damage : nullptr;
        switch (op[0] % 10) {
        case 0: line.SetEnds(line.origin + offset, line.end + far); break;
        case 1: line.ExtendTo(line.end + offset); break;
        case 2: line.SplitAfter(GZoneLine::PSegment(line, which % (n + 1)), line.origin + far); break;
        case 3: line.SplitBefore(GZoneLine::PSegment(line, which % (n + 1)), line.end + offset); break;
        case 4: line.RemoveSegment(GZoneLine::PSegment(line, which % (n + 1)), list); break;
        case 5: GZoneLine::PPoint(line, which % (n + 2)).Move(offset, list); break;
        case 6: GZoneLine::PSegment(line, which % (n + 1)).Move(far, list); break;
        case 7: {
            LineHit hit(&offset, int16_t(op[4]));
            if (hit.Find(line) && !hit.Segment()->HitTest(offset, int16_t(op[4])))
                __builtin_trap();
            break;
        }
        case 8: line.AddDamage(damage); break;
        default: {
            // A cursor walked to the end and back stays on the path.
            GZoneLine::PSegment s(line);
            while (s.Prev()) {
            }
            if (consistent && (s.Index() != 0 || s.corner1 != line.origin))
                __builtin_trap();
            break;
        }
        }
        if (consistent && line.end != line.LastVertex())
            __builtin_trap();
        if (damage.size() > 100000)
            damage = DamageList();
    }
    std::ostringstream out;
    line.Write(out);
    return 0;
}
