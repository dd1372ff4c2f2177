// dlopen-based loading of VST 2 shared objects.
#include "platform/vst2_module.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <filesystem>
#include <vector>

namespace {

// The shared object inside folder: the one named after the folder's stem,
// else the only .so; empty when there is none or several without that name.
std::string SharedObjectIn(const std::filesystem::path& folder)
{
    std::error_code ec;
    const std::filesystem::path named = folder / (folder.stem().string() + ".so");
    if (std::filesystem::is_regular_file(named, ec))
        return named.string();
    std::vector<std::string> found;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".so" && it->is_regular_file(ec))
            found.push_back(it->path().string());
    }
    return found.size() == 1 ? found[0] : std::string();
}

// The load address of the object behind a dlopen handle.
void* BaseOf(void* handle)
{
    struct link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map)
        return nullptr;
    return reinterpret_cast<void*>(map->l_addr);
}

}  // namespace

bool Vst2LoadModule(const char* path, Vst2Module* module, std::string* error)
{
    *module = Vst2Module{};
    struct stat info {};
    if (!path || !*path || stat(path, &info) != 0) {
        *error = std::string(path ? path : "") + ": no such file or folder";
        return false;
    }
    std::string file = path;
    if (S_ISDIR(info.st_mode)) {
        // Trailing slashes would make the folder's stem empty.
        while (file.size() > 1 && file.back() == '/')
            file.pop_back();
        file = SharedObjectIn(file);
        if (file.empty()) {
            *error = std::string(path) + ": the folder holds no single shared object";
            return false;
        }
    }
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        *error = std::string(file) + ": " + (why ? why : "cannot be loaded");
        return false;
    }
    // "main" is the older name of the same entry, the only one that some
    // Linux plug-ins export; it counts only when the object itself defines it.
    void* entry = dlsym(handle, "VSTPluginMain");
    if (!entry) {
        entry = dlsym(handle, "main");
        Dl_info where {};
        if (entry && (!dladdr(entry, &where) || !where.dli_fbase || where.dli_fbase != BaseOf(handle)))
            entry = nullptr;
    }
    if (!entry) {
        *error = file + ": no VSTPluginMain entry";
        return false;
    }
    module->file = file;
    module->entry = reinterpret_cast<VstPluginMainProc>(entry);
    return true;
}

AEffect* Vst2CreateEffect(const Vst2Module& module, audioMasterCallback host, std::string* error)
{
    AEffect* effect = module.entry ? module.entry(host) : nullptr;
    if (!effect) {
        *error = module.file + ": VSTPluginMain gave no effect";
        return nullptr;
    }
    if (effect->magic != kEffectMagic) {
        *error = module.file + ": the effect record lacks the 'VstP' mark";
        return nullptr;
    }
    return effect;
}
