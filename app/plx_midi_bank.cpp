// The plug-ins' program bank.
#include "app/plx_midi_bank.h"

#include "database/kyt_db.h"

PlxMidiProgram::PlxMidiProgram() : name("Empty"), sessionId("none")
{
    KytDbParseDate(kDefaultDate, date);
}

void PlxMidiProgram::Set(const std::string& n, const std::string& s, bool d, int32_t k, const struct tm& t,
                         const std::string& session)
{
    name = n;
    source = s;
    dirty = d;
    key = k;
    date = t;
    sessionId = session;
}

// Copies of one empty program: each would read the default date anew.
PlxMidiBank::PlxMidiBank() : programs(kProgramCount, PlxMidiProgram()) {}

void PlxMidiBank::SetProgram(int n, const PlxMidiProgram& program)
{
    if (n < 1 || n > Count())
        return;
    PlxMidiProgram& slot = programs[static_cast<size_t>(n - 1)];
    slot = program;
    // A slot that names no library row has nothing to be checked against;
    // one that does was filled from that row just now.
    slot.initialized = true;
}

const PlxMidiProgram* PlxMidiBank::GetProgram(int n) const
{
    return n < 1 || n > Count() ? nullptr : &programs[static_cast<size_t>(n - 1)];
}

std::string PlxMidiBank::GetProgramName(int n) const
{
    const PlxMidiProgram* p = GetProgram(n);
    return p ? p->name : std::string("Empty");
}

void PlxMidiBank::SetProgramName(int n, const std::string& name)
{
    if (n >= 1 && n <= Count())
        programs[static_cast<size_t>(n - 1)].name = name;
}

void PlxMidiBank::Clear()
{
    const PlxMidiProgram empty;
    for (PlxMidiProgram& p : programs)
        p = empty;
}

void PlxMidiBank::SetCurrentIndex(int index)
{
    if (index >= 0 && index < Count())
        current = index;
}
