// The effect's own list of named programs, and the reader of the legacy
// text bank that older sessions stored as the plug-in's chunk:
//
//   PLX<unique id> <version> <program total N>
//   then records: <tag> <L><one space><L bytes>, until the tag "end"
//   (whose length and space are read, and no payload);
//   a "prog" payload, cut at its first NUL: <A><space><A bytes of name>
//   <B><space><B bytes of state XML>, each text cut at its first NUL.
//
// Words and numbers skip white space before them. Every length is checked
// against the bytes left before anything is copied, so a hostile length
// costs nothing. UI thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct VstProgram {
    std::string name;
    std::string xml;   // a plx-state document; empty when never filled

    // One program record; false (this entry unchanged) when it does not read.
    bool Read(std::string_view payload);
};

class VstProgramList {
public:
    static constexpr int32_t kVersion = 1;

    // max(count, 1) entries named "Untitled 1", "Untitled 2", ... with empty XML.
    VstProgramList(int32_t count, int32_t uniqueId);

    // True when the text is a bank of this list's identifier whose total
    // matches the programs read; only then do the entries change (records
    // beyond the entries are read and ignored).
    bool ReadBank(std::string_view text);
    // The current entry's name and XML into entry destination; false outside
    // the entries.
    bool Copy(int32_t destination);

    const std::vector<VstProgram>& Entries() const { return entries; }
    int32_t GetCount() const { return count; }
    int32_t GetCurrent() const { return current; }
    const VstProgram& Current() const { return entries[size_t(current)]; }

private:
    std::vector<VstProgram> entries;
    int32_t count;
    int32_t current = 0;
    int32_t uniqueId;
};
