// Builds a panel-layout text line by line, so a type hands its layout to the
// repository whole: the WIDTH line first, then one control line per call,
// every line ending with a line feed.
#pragma once
#include <initializer_list>
#include <string>

class PanelLayoutText {
public:
    explicit PanelLayoutText(int width);

    // keyword x, y, min, max, index, then ", item" for each item. Returns
    // *this for chaining.
    PanelLayoutText& Line(const char* keyword, int x, int y, int min, int max, int index,
                          std::initializer_list<const char*> items = {});

    const char* c_str() const { return text.c_str(); }

private:
    std::string text;
};
