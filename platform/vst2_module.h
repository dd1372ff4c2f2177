// Loading a VST 2 plug-in's shared object in place of a Mac bundle: the path
// names a .so file, or a folder holding one, and its VSTPluginMain entry is
// looked up. A loaded object stays loaded for the life of the process (plug-ins
// keep threads, atexit handlers and static objects that a dlclose would pull
// from under them).
#pragma once
#include "platform/vst2_abi.h"

#include <cstring>
#include <string>

struct Vst2Module {
    std::string file;                   // the .so actually loaded
    VstPluginMainProc entry = nullptr;  // VSTPluginMain
};

// UI thread. Loads path: a .so file, or a folder holding exactly one .so or one
// named after the folder (Name.vst/Name.so). False with *error filled (the
// path and what failed: missing, no shared object, dlopen's message, no
// VSTPluginMain) when no entry could be found.
bool Vst2LoadModule(const char* path, Vst2Module* module, std::string* error);

// UI thread. Calls the module's entry with host and checks the record's magic;
// null (and *error filled) when the entry gives null or a record without 'VstP'.
AEffect* Vst2CreateEffect(const Vst2Module& module, audioMasterCallback host, std::string* error);

// Any thread. A host callback's answer to a text query (the product string):
// text and its NUL copied into buffer and 1, or 0 for a null buffer.
inline intptr_t Vst2AnswerText(void* buffer, const char* text)
{
    if (!buffer)
        return 0;
    std::memcpy(buffer, text, std::strlen(text) + 1);
    return 1;
}

// Any thread. The dispatcher call with every argument spelled out.
inline intptr_t Vst2Dispatch(AEffect* effect, int32_t opcode, int32_t index = 0, intptr_t value = 0,
                             void* ptr = nullptr, float opt = 0.0f)
{
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}
