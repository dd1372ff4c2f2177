// A panel-layout text assembled line by line in one fixed buffer: a layout
// made by rule (the sequencers', in their entries' make_layout) is put
// together here and copied out once, whole.
#pragma once
#include <atomic>
#include <cstddef>
#include <initializer_list>

// One control line of a fixed layout: keyword, x, y, min, max, index and up
// to two items.
struct t_panel_line {
    const char* keyword;
    int x, y, min, max, index;
    const char* item1 = nullptr;
    const char* item2 = nullptr;
};

class CPanelText {
public:
    // The longest layout, the sequencers' with songs, stays below this many
    // characters.
    static constexpr size_t kCapacity = 50000;

    // Empties the buffer for the next type.
    void Clear();
    // "WIDTH n".
    void Width(int width);
    // "IS_A_SEQUENCER_OF_TYPE word".
    void SequencerKind(const char* word);
    // A control line: keyword, x, y, min, max, index, then each item after a
    // comma (an empty item leaves a trailing comma). Integers in decimal.
    void Line(const char* keyword, int x, int y, int min, int max, int index, const char* item1 = nullptr,
              const char* item2 = nullptr, const char* item3 = nullptr);
    // A static label: keyword x, y, 0, 0, 0, word.
    void Word(int x, int y, const char* word);
    // Each line in turn.
    void Lines(std::initializer_list<t_panel_line> lines);
    // The four position dots of a four-position chicken head at (x, y):
    // (x, y), (x + 7, y - 4), (x + 14, y - 4), (x + 21, y).
    void ChickenHeadDots(int x, int y);
    // A whole fixed layout: cleared, then the width and the lines.
    void Fixed(int width, std::initializer_list<t_panel_line> lines);
    // The text so far, NUL-terminated, to hand over whole. Null when a line
    // did not fit: a cut text is never registered (the type then has no
    // layout). A debug build stops here on a cut text.
    const char* Text() const;
    // True when a line did not fit since the last Clear.
    bool Overflowed() const { return overflowed; }
    // How many texts of the process ever overflowed (each counted once); the
    // catalogue's tests require 0 after the driver.
    static int Overflows() { return overflows.load(std::memory_order_relaxed); }

private:
    void Append(const char* s);
    void AppendInt(int v);

    char text[kCapacity + 1] = {};
    size_t length = 0;
    bool overflowed = false;
    static std::atomic<int> overflows;
};
