// Catalogue family "In/Out" > "Inputs", and the audio sends and the
// recorders of "Outputs".
#include "catalogue/audio_io_types.h"

#include "catalogue/help_texts.h"
#include "catalogue/in_out_category.h"
#include "catalogue/type_entry.h"
#include "modules/analog/audio_in.h"
#include "modules/analog/audio_send.h"
#include "modules/analog/recorder.h"

#include <cstdio>

using catalogue::help_text;

// Registers the audio inputs, audio outputs and recorders as module types, with their help texts,
// inlets or outlets, and messages and panels where they have them. register_audio_io_types takes
// the two sub-categories in turn and adds their types one by one, and register_recorder serves
// both recorders through its gated flag. After its width line, a layout text holds one widget per
// line: a keyword, x, y, lowest and highest value, and a number that ties the widget to a
// parameter or message. A null sub-category or type is passed over and the rest still register.
static const char kAudioOutPanel[] = "WIDTH 58\n"
                                     "SWITCH 5, 54, 0, 3, 1\n"
                                     "LED 20, 41, 0, 1, 2, red\n"
                                     "WORD 7, 44, 0, 127, 0, on\n";

// The last numbers of the controls match the message ids in register_recorder: 11 on the eject
// button is Load, 1 and 2 are Record on and off, 3 is Soft clip. The closing newline must stay,
// because Recorder2 appends more lines straight after it.
static const char kRecorderPanel[] = "WIDTH 95\n"
                                     "EJECT_ROUNDED_BUTTON 41, 37, 0, 1, 11\n"
                                     "REC_ROUNDED_BUTTON 41, 60, 0, 3, 1\n"
                                     "STOP_ROUNDED_BUTTON 41, 83, 0, 1, 2\n"
                                     "TEXT 0, 9, 0, 127, 10, empty______________\n"
                                     "WORD 60, 22, 0, 127, 0, clip\n"
                                     "LED 46, 20, 0, 1, 9, red\n"
                                     "WORD 9, 28, 0, 127, 0, soft\n"
                                     "WORD 24, 28, 0, 127, 0, clip\n"
                                     "SELECTOR2 17, 38, 0, 0, 3\n"
                                     "WORD 7, 38, 0, 127, 0, on\n"
                                     "WORD 6, 48, 0, 127, 0, off\n";
// A continuation of kRecorderPanel, so it has no width line of its own. The selector carries 8,
// the id of Trig source, and its three labels step down 8 pixels at a time, from y 68 to 84.
static const char kRecorder2Lines[] = "SELECTOR3 17, 68, 0, 0, 8\n"
                                      "WORD 1, 68, 0, 127, 0, gate\n"
                                      "WORD 4, 76, 0, 127, 0, trig\n"
                                      "WORD 0, 84, 0, 127, 0, none\n";

// The recorders' arguments ("Buffer Size", "Format") are their records';
// the machine hands the creator its own rate and block only.
static void register_recorder(KYTCategoryFill* outputs, bool gated)
{
    KYTModuleTypeFill* type = catalogue::add_type(outputs, gated ? recorder2_type : recorder_type);
    if (!type)
        return;
    type->AddMessage(1, "Record on", gated ? "Switch the recorder on" : "switch the recorder on");
    type->AddMessage(2, "Record off", "Switch the recorder off");
    type->AddMessage(11, "Load", "Change the name of the file");
    type->AddMessage(3, "Soft clip", "Apply soft clipping to the output");
    type->AddMessage(8, "Trig source", "Change the trigger source");
    if (gated) {
        type->SetDescription("Recorder2", "Recorder2", help_text("recorder2"));
        // Added before the two signals, so the trigger comes first in Recorder2 and left and right
        // move to second and third place; in Recorder they are first and second.
        type->AddInlet("Input Trig Signal");
    } else {
        type->SetDescription("Recorder", "Recorder", help_text("recorder"));
    }
    type->AddInlet("Input Left Signal");
    type->AddInlet("Input Right Signal");
    if (gated) {
        // Each sizeof counts its own terminating zero, so the sum is one byte more than the joined
        // text needs and snprintf cannot cut it short.
        char panel[sizeof kRecorderPanel + sizeof kRecorder2Lines];
        snprintf(panel, sizeof panel, "%s%s", kRecorderPanel, kRecorder2Lines);
        type->SetPanelLayout(panel);
    } else {
        type->SetPanelLayout(kRecorderPanel);
    }
}

void register_audio_io_types(KYTTypeRepositoryFill& repository)
{
    if (KYTCategoryFill* inputs = in_out_sub_category(repository, "Inputs")) {
        if (KYTModuleTypeFill* type = catalogue::add_type(inputs, audio_in_type)) {
            type->SetDescription("Audio In", "Audio In", help_text("audio_in"));
            type->AddOutlet("Output Signal");
            type->SetAttribute6();   // audio input
        }
        if (KYTModuleTypeFill* type = catalogue::add_type(inputs, stereo_audio_in_type)) {
            type->SetDescription("Stereo Audio In", "Stereo Audio In", help_text("stereo_audio_in"));
            type->AddOutlet("Output Left Signal");
            type->AddOutlet("Output Right Signal");
            type->SetAttribute6();   // audio input
        }
    }

    // Stands apart from the block above, so the outputs register even when the Inputs sub-category
    // could not be had.
    if (KYTCategoryFill* outputs = in_out_sub_category(repository, "Outputs")) {
        if (KYTModuleTypeFill* type = catalogue::add_type(outputs, audio_out_type)) {
            catalogue::add_message(type, audio_out_type, "on", "On", "Switch the audio_out");
            type->SetDescription("Audio Out", "Audio Out", help_text("audio_out"));
            type->AddInlet("Input Signal");
            type->SetAttribute5();   // audio output
            type->SetPanelLayout(kAudioOutPanel);
        }
        if (KYTModuleTypeFill* type = catalogue::add_type(outputs, stereo_audio_out_type)) {
            catalogue::add_message(type, stereo_audio_out_type, "on", "On", "Switch the stereo_audio_out");
            type->SetDescription("Stereo Audio Out", "Stereo Audio Out", help_text("stereo_audio_out"));
            type->AddInlet("Input Left Signal");
            type->AddInlet("Input Right Signal");
            type->SetAttribute5();   // audio output
            type->SetPanelLayout(kAudioOutPanel);
        }
        register_recorder(outputs, false);
        register_recorder(outputs, true);
    }
}
