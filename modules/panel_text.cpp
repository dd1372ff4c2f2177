// Panel-layout text assembly.
#include "modules/panel_text.h"

#include "framework/kyt_report.h"

#include <cassert>
#include <charconv>
#include <initializer_list>
#include <cstring>

// Builds a layout text by appending pieces to one fixed buffer, where length marks the end and
// text[length] stays NUL. Clear starts a new text; the line-writing methods all end in Append, the
// one place where capacity is checked. Once a piece does not fit, the flag stays set and later
// pieces are dropped, so Text withholds the cut text until the next Clear.
void CPanelText::Clear()
{
    length = 0;
    text[0] = '\0';
    overflowed = false;
}

std::atomic<int> CPanelText::overflows{0};

const char* CPanelText::Text() const
{
    assert(!overflowed && "a panel-layout text overflowed its buffer");
    return overflowed ? nullptr : text;
}

void CPanelText::Append(const char* s)
{
    if (overflowed)
        return;
    const size_t n = strlen(s);
    // length never exceeds kCapacity, so the subtraction cannot wrap. A text of exactly kCapacity
    // characters still fits, because the array has one more for the NUL.
    if (n > kCapacity - length) {
        overflowed = true;
        overflows.fetch_add(1, std::memory_order_relaxed);
        KytLog(__FILE__, __LINE__, "a panel-layout text overflowed its %zu characters; it is not registered\n",
               kCapacity);
        return;
    }
    memcpy(text + length, s, n);
    length += n;
    text[length] = '\0';
}

void CPanelText::AppendInt(int v)
{
    // An int needs at most 11 characters with its sign, so the conversion cannot fail and the byte
    // held back takes the NUL.
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf - 1, v);
    *r.ptr = '\0';
    Append(buf);
}

void CPanelText::Width(int width)
{
    Append("WIDTH ");
    AppendInt(width);
    Append("\n");
}

void CPanelText::SequencerKind(const char* word)
{
    Append("IS_A_SEQUENCER_OF_TYPE ");
    Append(word);
    Append("\n");
}

void CPanelText::Line(const char* keyword, int x, int y, int min, int max, int index, const char* item1,
                      const char* item2, const char* item3)
{
    Append(keyword);
    // Pad the keyword column; the blanks carry no meaning.
    for (size_t n = strlen(keyword); n < 20; ++n)
        Append(" ");
    Append(" ");
    const int fields[] = {x, y, min, max, index};
    for (int k = 0; k < 5; ++k) {
        if (k)
            Append(", ");
        AppendInt(fields[k]);
    }
    // The first null item ends the list: item3 is written only if item1 and item2 are given.
    for (const char* item : {item1, item2, item3}) {
        if (!item)
            break;
        Append(", ");
        Append(item);
    }
    Append("\n");
}

void CPanelText::Word(int x, int y, const char* word)
{
    Line("WORD", x, y, 0, 0, 0, word);
}

void CPanelText::Lines(std::initializer_list<t_panel_line> lines)
{
    for (const t_panel_line& l : lines)
        Line(l.keyword, l.x, l.y, l.min, l.max, l.index, l.item1, l.item2);
}

void CPanelText::Fixed(int width, std::initializer_list<t_panel_line> lines)
{
    Clear();
    Width(width);
    Lines(lines);
}

void CPanelText::ChickenHeadDots(int x, int y)
{
    Lines({{"DOT", x, y, 0, 0, 0}, {"DOT", x + 7, y - 4, 0, 0, 0}, {"DOT", x + 14, y - 4, 0, 0, 0},
           {"DOT", x + 21, y, 0, 0, 0}});
}
