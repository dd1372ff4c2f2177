// The builder's INI-like layout text: a reader that cuts it into sections
// ("[Node]", "[Connection]", ...) of key=value entries, the trimming and
// number-to-text helpers its readers and writers share, the comparison of
// instance names, the "HSplitter" preference and the per-window bitmap cache.
// UI thread only.
#pragma once
#include "framework/kyt_registry.h"

#include <cstddef>
#include <istream>
#include <map>
#include <string>

class KytSurface;
class KytWindow;

// The longest text kept in a fixed field (names and help texts).
constexpr size_t kBuilderFixedTextMax = 255;

// Reads one section at a time from a stream it does not own. Lines before the
// first header, blank lines and lines without '=' are skipped; the first '='
// splits key from value and both lose their leading and trailing blanks (tabs
// stay). Lines and values have no length limit: a long wire path or a long
// argument list comes back whole.
class SectionReader {
public:
    // A stream already failed gives a reader with no stream: NextSection
    // answers false at once.
    explicit SectionReader(std::istream& in);

    // Reads the next section: true when a header was read (its name is then
    // Name() and its lines are the entries), false at the end of the text.
    bool NextSection();
    // The value of the first entry with exactly that key, or null.
    const std::string* Find(const std::string& key) const;
    // True at the end of the stream or when the next section's header is waiting.
    bool AtEnd() const;

    const std::string& Name() const { return name; }
    const std::multimap<std::string, std::string>& Entries() const { return entries; }

private:
    bool ReadLine();

    std::multimap<std::string, std::string> entries;  // equal keys stay in reading order
    std::string name;
    std::istream* stream = nullptr;
    bool pendingSection = false;  // a '[' line waits for the next NextSection
    bool beforeSection = true;    // no header read since NextSection began
};

// Every leading (trailing) c removed; Trim removes blanks at both ends.
void TrimLeft(std::string& text, char c = ' ');
void TrimRight(std::string& text, char c = ' ');
void Trim(std::string& text);
// n in decimal.
std::string IntToText(int n);
inline void ClearString(std::string& s) { s.clear(); }
// text cut to the fixed fields' 255 characters.
std::string CutToFixedText(std::string text);

// True when the name and the instance name are equal once each has lost its
// unique prefix; exact and case-sensitive.
bool NameMatchesNode(const std::string& name, const std::string& instanceName);

// The builder's preference keys. The product registry derives from it.
class BuilderRegistry : public virtual KytRegistry {
public:
    // "HSplitter": false when there is no process registry, when it is not a
    // BuilderRegistry, or when the value cannot be stored or read (out then
    // stays as it was).
    static bool SetHSplitter(int position);
    static bool GetHSplitter(int& position);
};

// The window's surface for Bitmaps/<name>.png, loaded on first request and
// kept (and freed) by the window; null without a window or when the file
// cannot be loaded, in which case nothing is stored and the next request tries again.
KytSurface* GetCachedSurface(KytWindow* window, const std::string& name);
