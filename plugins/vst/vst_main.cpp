// The one symbol the plug-in's shared object exports. The build chooses the
// product: the effect ('Cr4E') or the instrument ('Crv4').
#include "plugins/vst/plx_audio_effect.h"

#ifndef CORV_VST_INSTRUMENT
#error "CORV_VST_INSTRUMENT (0 or 1) chooses the build"
#endif

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback host)
{
    return CorvVstPluginMain(host, CORV_VST_INSTRUMENT != 0);
}
