// Catalogue family "In/Out" > "Inputs" and the audio sends of "Outputs".
#include "catalogue/audio_io_types.h"

#include "catalogue/in_out_category.h"
#include "catalogue/type_entry.h"
#include "modules/analog/audio_in.h"
#include "modules/analog/audio_send.h"

static const char kAudioOutPanel[] = "WIDTH 58\n"
                                     "SWITCH 5, 54, 0, 3, 1\n"
                                     "LED 20, 41, 0, 1, 2, red\n"
                                     "WORD 7, 44, 0, 127, 0, on\n";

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
    }
}
