// Hostile XML for every reader of outside text: long tokens of each kind,
// long element text, deep nesting and huge counts, each inside a document of
// the reader's own root. Each row says whether a correct read or a refusal
// is due, and the words the refusal names. The time bound holds for all.
#pragma once
#include <ctime>
#include <string>
#include <vector>

namespace hostile_xml {

constexpr size_t kMiB = size_t(1) << 20;
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif
// Every row, up to 16 MiB of text, reads or is refused within this; the
// sanitizers slow our handlers (not Expat, which is not instrumented) about
// threefold.
constexpr double kSeconds = kSanitized ? 1.5 : 0.5;

struct Row {
    const char* what;
    std::string text;
    const char* refusal;  // words the error names; null: the text reads
};

// How a reader's documents look: the root's start and end tags, an element
// inside the root whose long text is read, and an element the reader counts
// in its nesting bound (with the words of its refusal).
struct Form {
    std::string open, close;
    std::string textElement;
    std::string deepOpen, deepClose;
    const char* deepRefusal;
};

inline std::vector<Row> Table(const Form& form, bool rows8 = true)
{
    const std::string& open = form.open;
    const std::string& close = form.close;
    const std::string& textElement = form.textElement;
    const auto wrap = [&](const std::string& inner) { return open + inner + close; };
    const auto fill = [](size_t n) { return std::string(n, 'x'); };
    std::vector<Row> rows;
    if (rows8) {
        rows.push_back({"8 MiB comment", wrap("<!--" + fill(8 * kMiB) + "-->"), "a comment of 8388608 bytes"});
        rows.push_back({"8 MiB attribute", wrap("<e a=\"" + fill(8 * kMiB) + "\"/>"), "a start tag of 8388610 bytes"});
    }
    rows.push_back({"16 MiB comment", wrap("<!--" + fill(16 * kMiB) + "-->"), "a comment of 16777216 bytes"});
    rows.push_back({"16 MiB attribute", wrap("<e a=\"" + fill(16 * kMiB) + "\"/>"), "a start tag of 16777218 bytes"});
    rows.push_back({"16 MiB element name", wrap("<" + fill(16 * kMiB) + "/>"), "a start tag of 16777216 bytes"});
    rows.push_back({"16 MiB processing instruction", wrap("<?pi " + fill(16 * kMiB) + "?>"),
                    "a processing instruction of 16777218 bytes"});
    rows.push_back({"16 MiB unfinished comment", open + "<!--" + fill(16 * kMiB), "line 1: unclosed token"});
    rows.push_back({"16 MiB element text",
                    wrap("<" + textElement + ">" + fill(16 * kMiB) + "</" + textElement + ">"), nullptr});
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += form.deepOpen;
    for (int i = 0; i < 100000; ++i)
        deep += form.deepClose;
    rows.push_back({"100000 elements deep", wrap(deep), form.deepRefusal});
    std::string many;
    many.reserve(4 * 200000);
    for (int i = 0; i < 200000; ++i)
        many += "<m/>";
    rows.push_back({"200000 empty elements", wrap(many), nullptr});
    return rows;
}

// The processor time the calling thread spends from its making: every reader
// does its whole read on the thread that hands it the text, and a clock on the
// wall would also count the time other processes of a busy machine take from
// it (a CI run pinned to two cores read 0.52 s for a 0.27 s read).
class Stopwatch {
public:
    double Seconds() const { return Now() - start; }

private:
    static double Now()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    }
    double start = Now();
};

}  // namespace hostile_xml
