// Catalogue family "In/Out" > "Inputs" and the audio sends of "Outputs".
#include "catalogue/audio_io_types.h"

#include "catalogue/in_out_category.h"
#include "modules/analog/audio_in.h"
#include "modules/analog/audio_send.h"

static void add_rate_and_block(KYTModuleTypeFill* type)
{
    type->AddIntArgument("Sampling Rate", 44100, 4000, 44100, false);
    type->AddIntArgument("Buffer Size", 1024, 256, 4096, false);
}

static const char kAudioOutPanel[] = "WIDTH 58\n"
                                     "SWITCH 5, 54, 0, 3, 1\n"
                                     "LED 20, 41, 0, 1, 2, red\n"
                                     "WORD 7, 44, 0, 127, 0, on\n";

void register_audio_io_types(KYTTypeRepositoryFill& repository)
{
    if (KYTCategoryFill* inputs = in_out_sub_category(repository, "Inputs")) {
        if (KYTModuleTypeFill* type = inputs->CreateModuleType("audio_in")) {
            type->SetDescription("Audio In", "Audio In",
                                 "{{\\b Audio In} \\par Passes a mono input signal from a host application, "
                                 "such as a sequencer, to its output.\\par} ");
            type->AddOutlet("Output Signal");
            add_rate_and_block(type);
            type->SetAttribute6();   // audio input
            type->SetCreator(create_audio_in);
        }
        if (KYTModuleTypeFill* type = inputs->CreateModuleType("stereo_audio_in")) {
            type->SetDescription("Stereo Audio In", "Stereo Audio In",
                                 "{{\\b Stereo Audio In} \\par Passes a stereo input signal from a host "
                                 "application, such as a sequencer, to its two outputs.\\par} ");
            type->AddOutlet("Output Left Signal");
            type->AddOutlet("Output Right Signal");
            add_rate_and_block(type);
            type->SetAttribute6();   // audio input
            type->SetCreator(create_stereo_audio_in);
        }
    }

    if (KYTCategoryFill* outputs = in_out_sub_category(repository, "Outputs")) {
        if (KYTModuleTypeFill* type = outputs->CreateModuleType("audio_out")) {
            type->AddMessage(1, "On", "Switch the audio_out");
            type->SetDescription("Audio Out", "Audio Out",
                                 "{{\\b Audio Out} \\par Sends its input to both channels of the sound card "
                                 "through a saturation curve: linear from -0.7 V to +0.7 V, larger values "
                                 "compressed into -1 V to +1 V.\\par} ");
            type->AddInlet("Input Signal");
            add_rate_and_block(type);
            type->SetAttribute5();   // audio output
            type->SetPanelLayout(kAudioOutPanel);
            type->SetCreator(create_audio_out);
        }
        if (KYTModuleTypeFill* type = outputs->CreateModuleType("stereo_audio_out")) {
            type->AddMessage(1, "On", "Switch the stereo_audio_out");
            type->SetDescription("Stereo Audio Out", "Stereo Audio Out",
                                 "{{\\b Stereo Audio Out} \\par As Audio Out: the first input goes to the "
                                 "left channel, the second to the right channel, through the same "
                                 "saturation curve.\\par} ");
            type->AddInlet("Input Left Signal");
            type->AddInlet("Input Right Signal");
            add_rate_and_block(type);
            type->SetAttribute5();   // audio output
            type->SetPanelLayout(kAudioOutPanel);
            type->SetCreator(create_stereo_audio_out);
        }
    }
}
