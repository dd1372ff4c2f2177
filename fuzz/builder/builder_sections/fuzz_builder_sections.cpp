// Layout text as the builder reads it: every section through the section
// reader, a sub-patch type's fields and the argument lists of real module
// types (a keyboard with integer and float parameters, a mixer).
#include "builder/argument_value.h"
#include "builder/meta_type.h"
#include "builder/section_reader.h"
#include "catalogue/module_catalogue.h"
#include "synth/type_repository.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

namespace {

struct Types {
    Types()
    {
        register_builtin_module_types(repository);
        keyboard = new MetaType(repository.FindModuleType("polyvkey"));
        mixer = new MetaType(repository.FindModuleType("polymixer"));
    }
    CTypeRepository repository;
    MetaType* keyboard;
    MetaType* mixer;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Types* types = new Types();
    std::istringstream text(std::string(reinterpret_cast<const char*>(data), size));
    SectionReader reader(text);
    UserMetaType own("fuzz", "", 0, 0, 0);
    ArgumentList keyboard, mixer;
    BuildArgumentList(keyboard, *types->keyboard);
    BuildArgumentList(mixer, *types->mixer);
    while (reader.NextSection()) {
        own.ReadFields(reader);
        ReadArgumentList(keyboard, reader);
        ReadArgumentList(mixer, reader);
        if (const std::string* name = reader.Find("name"))
            NameMatchesNode(*name, "vco_1");
    }
    // What was read writes again, and reads back to the same counts.
    std::ostringstream out;
    own.WriteSection(out);
    WriteArgumentList(keyboard, out);
    std::istringstream again(out.str());
    SectionReader back(again);
    UserMetaType copy("copy", "", 0, 0, 0);
    if (!back.NextSection() || !copy.ReadFields(back) || copy.GetInputCount() != own.GetInputCount() ||
        copy.GetOutputCount() != own.GetOutputCount())
        __builtin_trap();
    // A help text comes back as written.
    for (int i = 0; i < own.GetInputCount(); ++i) {
        if (copy.GetInputHelp(i) != HelpTextForLayout(own.GetInputHelp(i)))
            __builtin_trap();
    }
    return 0;
}
