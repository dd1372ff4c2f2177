// The help texts of the types with no record, which the driver registers
// by hand (mover, mult, pr): each says what its type does, in the help
// view's rich-text form ("{{\b " and the title, "}", " \par " between
// lines, "\par} " at the end). The sub-patch ports' helps are generated for
// their number of ports.
#include "catalogue/help_texts.h"

#include <cstdio>
#include <cstring>

namespace catalogue {

namespace {

struct t_help {
    const char* type;
    const char* text;
};

// In catalogue order.
const t_help kHelps[] = {
    {"mover",
     "{{\\b Mover} \\par Kept so that patches that name it still read: no module is made of "
     "this type, and an instrument that calls it stops with a run error.\\par} "},
    {"mult",
     "{{\\b Mult} \\par Kept so that patches that name it still read: no module is made of "
     "this type, and an instrument that calls it stops with a run error.\\par} "},
    {"pr",
     "{{\\b Polar to rectangular} \\par The cosine and the sine of the angle given on the input, "
     "mainly for spatialisation algorithms. \\par The input is the angle in radians: 0 is a zero "
     "angle, 1.5708 (pi / 2) a quarter turn, 3.1416 (pi) a half turn, -1.5708 a quarter turn the "
     "other way. \\par Output 1 is the cosine, output 2 the sine. \\par} "},
};

}  // namespace

const char* help_text(const char* type)
{
    for (const t_help& h : kHelps)
        if (std::strcmp(h.type, type) == 0)
            return h.text;
    return nullptr;
}

std::string sub_patch_help(bool inlet, int n)
{
    char text[1024];
    const char* const plural = n > 1 ? "s" : "";
    const char* const are = n > 1 ? "are" : "is";
    if (inlet) {
        snprintf(text, sizeof text,
                 "{{\\b Inlet %d} \\par This module gives a sub-patch %d input%s. \\par Wire its output%s to "
                 "the input%s inside the sub-patch that %s to connect to another patch. \\par A sub-patch has "
                 "0 to 12 inputs and 0 to 12 outputs, and at least one of them. \\par A patch with an Inlet "
                 "module is a sub-patch.\\par} ",
                 n, n, plural, plural, plural, are);
    } else {
        snprintf(text, sizeof text,
                 "{{\\b Outlet %d} \\par This module gives a sub-patch %d output%s. \\par Wire the output%s "
                 "inside the sub-patch that %s to connect to another patch to its input%s. \\par A sub-patch "
                 "has 0 to 12 inputs and 0 to 12 outputs, and at least one of them. \\par A patch with an "
                 "Outlet module is a sub-patch.\\par} ",
                 n, n, plural, plural, are, plural);
    }
    return text;
}

}  // namespace catalogue
