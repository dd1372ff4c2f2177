// Panel-layout lines with the keyword padded to a column (the padding carries
// no meaning) and the numbers in decimal.
#include "catalogue/panel_layout_text.h"

#include <cstdio>

PanelLayoutText::PanelLayoutText(int width)
{
    char line[48];
    std::snprintf(line, sizeof line, "WIDTH %d\n", width);
    text = line;
}

PanelLayoutText& PanelLayoutText::Line(const char* keyword, int x, int y, int min, int max, int index,
                                       std::initializer_list<const char*> items)
{
    char line[128];
    std::snprintf(line, sizeof line, "%-20s %d, %d, %d, %d, %d", keyword, x, y, min, max, index);
    text += line;
    for (const char* item : items) {
        text += ", ";
        text += item;
    }
    text += '\n';
    return *this;
}
