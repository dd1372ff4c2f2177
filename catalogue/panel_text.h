// A panel-layout text assembled line by line in one fixed buffer, so that
// building the layouts of the catalogue allocates nothing until the module
// type copies the finished text.
#pragma once
#include <cstddef>

class CPanelText {
public:
    static constexpr size_t kCapacity = 8192;   // the longest layout (sync_lfo) is under 4 KB

    // Empties the buffer for the next type.
    void Clear();
    // "WIDTH n".
    void Width(int width);
    // A control line: keyword, x, y, min, max, index, then each item after a
    // comma (an empty item leaves a trailing comma). Integers in decimal.
    void Line(const char* keyword, int x, int y, int min, int max, int index, const char* item1 = nullptr,
              const char* item2 = nullptr);
    // A static label: keyword x, y, 0, 0, 0, word.
    void Word(int x, int y, const char* word);
    // The text so far, NUL-terminated.
    const char* Text() const { return text; }
    // True when a line did not fit and the text was cut short.
    bool Overflowed() const { return overflowed; }

private:
    void Append(const char* s);
    void AppendInt(int v);

    char text[kCapacity] = {};
    size_t length = 0;
    bool overflowed = false;
};
