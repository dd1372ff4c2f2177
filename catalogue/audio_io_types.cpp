// Catalogue family "In/Out" > "Inputs", and the audio sends and the
// recorders of "Outputs".
#include "catalogue/audio_io_types.h"

#include "catalogue/in_out_category.h"
#include "catalogue/type_entry.h"
#include "modules/analog/audio_in.h"
#include "modules/analog/audio_send.h"

#include <cstdio>

static const char kAudioOutPanel[] = "WIDTH 58\n"
                                     "SWITCH 5, 54, 0, 3, 1\n"
                                     "LED 20, 41, 0, 1, 2, red\n"
                                     "WORD 7, 44, 0, 127, 0, on\n";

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
static const char kRecorder2Lines[] = "SELECTOR3 17, 68, 0, 0, 8\n"
                                      "WORD 1, 68, 0, 127, 0, gate\n"
                                      "WORD 4, 76, 0, 127, 0, trig\n"
                                      "WORD 0, 84, 0, 127, 0, none\n";

// "Buffer Size" first and no "Sampling Rate".
static constexpr t_type_argument kRecorderArguments[] = {
    kBlockSizeArgument,
    int_argument("Format", 1, 0, 1, false),
};

// The recorders register in full, without a creator: the module that records
// comes with the master recorder, and until then the module tree leaves them
// out and MOM text that calls one stops with a run error.
static void register_recorder(KYTCategoryFill* outputs, bool gated)
{
    KYTModuleTypeFill* type = outputs->CreateModuleType(gated ? "recorder2" : "recorder");
    if (!type)
        return;
    type->AddMessage(1, "Record on", gated ? "Switch the recorder on" : "switch the recorder on");
    type->AddMessage(2, "Record off", "Switch the recorder off");
    type->AddMessage(11, "Load", "Change the name of the file");
    type->AddMessage(3, "Soft clip", "Apply soft clipping to the output");
    type->AddMessage(8, "Trig source", "Change the trigger source");
    if (gated) {
        type->SetDescription("Recorder2", "Recorder2",
                             "{{\\b Recorder2} \\par Records its left and right inputs to an AIFF file, as "
                             "Recorder does, and takes a gate on its first input. \\par The Gate / Trig / None "
                             "selector says what the gate does: {\\i Gate } starts recording on a rising edge "
                             "and stops on a falling edge, {\\i Trig } starts on a rising edge, {\\i None } "
                             "ignores the gate. \\par Choose the file with the eject button; the selector sets "
                             "soft clipping.\\par} ");
        type->AddInlet("Input Trig Signal");
    } else {
        type->SetDescription("Recorder", "Recorder",
                             "{{\\b Recorder} \\par Records its left and right inputs to an AIFF file. \\par "
                             "Recording starts and stops with the panel's buttons; the eject button chooses the "
                             "file, and the selector sets soft clipping.\\par} ");
    }
    type->AddInlet("Input Left Signal");
    type->AddInlet("Input Right Signal");
    catalogue::add_arguments(type, kRecorderArguments);
    if (gated) {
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
            type->SetDescription("Audio In", "Audio In",
                                 "{{\\b Audio In} \\par Passes a mono input signal from a host application, "
                                 "such as a sequencer, to its output.\\par} ");
            type->AddOutlet("Output Signal");
            type->SetAttribute6();   // audio input
        }
        if (KYTModuleTypeFill* type = catalogue::add_type(inputs, stereo_audio_in_type)) {
            type->SetDescription("Stereo Audio In", "Stereo Audio In",
                                 "{{\\b Stereo Audio In} \\par Passes a stereo input signal from a host "
                                 "application, such as a sequencer, to its two outputs.\\par} ");
            type->AddOutlet("Output Left Signal");
            type->AddOutlet("Output Right Signal");
            type->SetAttribute6();   // audio input
        }
    }

    if (KYTCategoryFill* outputs = in_out_sub_category(repository, "Outputs")) {
        if (KYTModuleTypeFill* type = catalogue::add_type(outputs, audio_out_type)) {
            catalogue::add_message(type, audio_out_type, "on", "On", "Switch the audio_out");
            type->SetDescription("Audio Out", "Audio Out",
                                 "{{\\b Audio Out} \\par Sends its input to both channels of the sound card "
                                 "through a saturation curve: linear from -0.7 V to +0.7 V, larger values "
                                 "compressed into -1 V to +1 V.\\par} ");
            type->AddInlet("Input Signal");
            type->SetAttribute5();   // audio output
            type->SetPanelLayout(kAudioOutPanel);
        }
        if (KYTModuleTypeFill* type = catalogue::add_type(outputs, stereo_audio_out_type)) {
            catalogue::add_message(type, stereo_audio_out_type, "on", "On", "Switch the stereo_audio_out");
            type->SetDescription("Stereo Audio Out", "Stereo Audio Out",
                                 "{{\\b Stereo Audio Out} \\par As Audio Out: the first input goes to the "
                                 "left channel, the second to the right channel, through the same "
                                 "saturation curve.\\par} ");
            type->AddInlet("Input Left Signal");
            type->AddInlet("Input Right Signal");
            type->SetAttribute5();   // audio output
            type->SetPanelLayout(kAudioOutPanel);
        }
        register_recorder(outputs, false);
        register_recorder(outputs, true);
    }
}
