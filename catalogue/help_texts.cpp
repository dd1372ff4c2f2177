// The help texts of the module types of "Default", "Resonators",
// "Envelopes" and "In/Out" whose entries catalogue/ still holds:
// each says what its type does, in the help view's rich-text form ("{{\b "
// and the title, "}", " \par " between lines, "\par} " at the end). The
// sub-patch family's helps are generated for their number of ports.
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
    {"polyvkey",
     "{{\\b Polyvkey} \\par Reads a MIDI keyboard for a polyphonic instrument. It is always used with "
     "a polymixer: the modules between the two form the polyphonic part of the instrument, with as "
     "many voices as the Number of Voices parameter sets. \\par Each voice has its own outputs. The "
     "gate output is 0 V without a key and 1 V with a key. \\par The pitch output follows 1 V per "
     "octave (1/12 V per semitone), with middle C (C3) at 0 V. \\par The stretch knob stretches the "
     "octaves; the error knob adds a random error to the pitch of each new note. \\par The velocity "
     "output gives the strength of each key press; the velocity knob sets its curve. \\par The pitch "
     "wheel range (up to 2 V) and the MIDI channel are set in the module's parameters.\\par} "},
    {"polykey",
     "{{\\b Polykey} \\par Reads a MIDI keyboard for a polyphonic instrument. It is always used with "
     "a polymixer: the modules between the two form the polyphonic part of the instrument, with as "
     "many voices as the Number of Voices parameter sets. \\par Each voice has its own outputs. The "
     "gate output is 0 V without a key and 1 V with a key. \\par The pitch output follows 1 V per "
     "octave (1/12 V per semitone), with middle C (C3) at 0 V. \\par The stretch knob stretches the "
     "octaves; the error knob adds a random error to the pitch of each new note. \\par The pitch "
     "wheel range (up to 2 V) and the MIDI channel are set in the module's parameters.\\par} "},
    {"keyboard",
     "{{\\b Keyboard} \\par A monophonic MIDI keyboard with high-note priority. \\par The gate output "
     "is 0 V without a key and 1 V while one or more keys are held. \\par The pitch output follows 1 "
     "V per octave (1/12 V per semitone), with middle C (C3) at 0 V. \\par The stretch knob stretches "
     "the octaves; the error knob adds a random error to the pitch of each new note. \\par The pitch "
     "wheel range (up to 2 V) and the MIDI channel are set in the module's parameters.\\par} "},
    {"vkeyboard",
     "{{\\b VKeyboard} \\par A monophonic MIDI keyboard with high-note priority and a velocity "
     "output. \\par The gate output is 0 V without a key and 1 V while one or more keys are held. "
     "\\par The pitch output follows 1 V per octave (1/12 V per semitone), with middle C (C3) at 0 V. "
     "\\par The stretch knob stretches the octaves; the error knob adds a random error to the pitch "
     "of each new note; the velocity knob sets the curve of the velocity output. \\par The pitch "
     "wheel range (up to 2 V) and the MIDI channel are set in the module's parameters.\\par} "},
    {"damper",
     "{{\\b Damper} \\par The sustain pedal (MIDI controller 64) of a MIDI channel: the output is 1 "
     "while the pedal is pressed and 0 when it is released. \\par There is no panel control.\\par} "},
    {"mod_wheel",
     "{{\\b Modulation Wheel} \\par The modulation wheel (MIDI controller 1) of a MIDI channel, from "
     "0 to 1. \\par There is no panel control.\\par} "},
    {"breath_ctrl",
     "{{\\b Breath Controller} \\par The breath controller (MIDI controller 2) of a MIDI channel, "
     "from 0 to 1 with the blowing strength. \\par There is no panel control.\\par} "},
    {"pitch_wheel",
     "{{\\b Pitch Wheel} \\par The pitch wheel of a MIDI channel, from -1 to 1 and 0 at rest. \\par "
     "No input and no panel control.\\par} "},
    {"after_touch",
     "{{\\b After Touch} \\par The after touch (channel pressure) of a MIDI channel, from 0 to 1. "
     "\\par No input and no panel control.\\par} "},
    {"audio_in",
     "{{\\b Audio In} \\par Passes a mono input signal from a host application, such as a sequencer, "
     "to its output.\\par} "},
    {"stereo_audio_in",
     "{{\\b Stereo Audio In} \\par Passes a stereo input signal from a host application, such as a "
     "sequencer, to its two outputs.\\par} "},
    {"level",
     "{{\\b Level}  \\par A level meter of the input signal's root-mean-square value, \\par 1 V full "
     "scale.  The meter shows four steps per dB and the \\par light turns on when the signal goes "
     "over full scale. \\par One input, no output. \\par} "},
    {"audio_out",
     "{{\\b Audio Out} \\par Sends its input to both channels of the sound card through a saturation "
     "curve: linear from -0.7 V to +0.7 V, larger values compressed into -1 V to +1 V.\\par} "},
    {"stereo_audio_out",
     "{{\\b Stereo Audio Out} \\par As Audio Out: the first input goes to the left channel, the "
     "second to the right channel, through the same saturation curve.\\par} "},
    {"recorder",
     "{{\\b Recorder} \\par Records its left and right inputs to an AIFF file. \\par Recording starts "
     "and stops with the panel's buttons; the eject button chooses the file, and the selector sets "
     "soft clipping.\\par} "},
    {"recorder2",
     "{{\\b Recorder2} \\par Records its left and right inputs to an AIFF file, as Recorder does, and "
     "takes a gate on its first input. \\par The Gate / Trig / None selector says what the gate does: "
     "{\\i Gate } starts recording on a rising edge and stops on a falling edge, {\\i Trig } starts "
     "on a rising edge, {\\i None } ignores the gate. \\par Choose the file with the eject button; "
     "the selector sets soft clipping.\\par} "},
    {"master_sync_input",
     "{{\\b Master Sync Input} \\par The synchronisation signals of the Sync module in the player's "
     "first row, whose clock comes from the host sequencer or from external MIDI when that module is "
     "set to ext. \\par Output 1 is a clock for the modules with a sync input, output 2 a gate that "
     "is 1 V while play is active, output 3 a reset. \\par The module has no input and no panel "
     "control.\\par} "},
    {"master_recorder_trig",
     "{{\\b Master Recorder Trig} \\par A gate input that drives the master recorder according to its "
     "Gate / Trig / None selector. \\par With several such modules in one patch, the one rendered "
     "last in a block decides.\\par} "},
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
