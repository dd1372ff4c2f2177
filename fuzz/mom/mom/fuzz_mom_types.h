// The module types both MOM fuzzers compile against: a few of every
// argument shape, so the texts reach calls, wires and their checks.
#pragma once
#include <string>

#include "mom/mom_compiler.h"

inline const MomTypeList& fuzz_mom_types()
{
    static const MomTypeList list = [] {
        MomTypeList t;
        std::string error;
        t.Parse("vco 2 1 float int float float\n"
                "vca 2 1 float int\n"
                "constant 0 1 int int float\n"
                "recorder 2 0 float int\n"
                "hold 1 1 int float\n"
                "inverter 1 1 int\n",
                nullptr, error);
        return t;
    }();
    return list;
}
