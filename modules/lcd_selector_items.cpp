// LCD label lists: fixed texts, and numbered lists built in one pass into
// capacity reserved up front (no reallocation while the list grows).
#include "modules/lcd_selector_items.h"

namespace {

void append_right_aligned(std::string& text, unsigned n, unsigned width)
{
    char digits[10];
    unsigned count = 0;
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n);
    for (unsigned i = count; i < width; ++i)
        text += ' ';
    while (count)
        text += digits[--count];
}

// '"', head, first … last in the width, '"'; capacity covers it all and one more.
std::string numbered(const char* head, unsigned first, unsigned last, unsigned width, size_t capacity)
{
    std::string text;
    text.reserve(capacity);
    text += '"';
    text += head;
    for (unsigned n = first; n <= last; ++n)
        append_right_aligned(text, n, width);
    text += '"';
    return text;
}

}  // namespace

std::string lcd_selector_items(uint32_t kind)
{
    switch (kind) {
    case 0:
        return "\" FWD BWDPENDRDM1RDM2\"";
    case 1:
        return "\" --  FWD BWDPENDRDM1RDM2\"";
    case 2:
        return "\"--A1A2A3A4A5A6A7A8B1B2B3B4B5B6B7B8C1C2C3C4C5C6C7C8D1D2D3D4D5D6D7D8\"";
    case 3:
        return "\"-SE\"";
    case 4:
        return numbered("--", 1, 99, 2, 204);
    case 5:
        return numbered("", 1, 99, 2, 202);
    case 6:
        return "\"0123456789\"";
    case 7:
        return numbered("", 1, 999, 3, 3001);
    case 8:
        return numbered("", 0, 127, 3, 388);
    default:
        return std::string();
    }
}
