// The RTAS edition's product configuration (see the header).
#include "plugins/rtas/template_no_ui_group.h"

namespace {

// Four ASCII characters, the first in the most significant byte; built by
// shifts so the value does not depend on the processor's byte order.
constexpr OSType FourCC(const char (&text)[5])
{
    // The unsigned char step keeps a character above 127 from sign-extending over the higher
    // bytes. "rt11" gives 0x72743131.
    return (static_cast<OSType>(static_cast<unsigned char>(text[0])) << 24) |
           (static_cast<OSType>(static_cast<unsigned char>(text[1])) << 16) |
           (static_cast<OSType>(static_cast<unsigned char>(text[2])) << 8) |
           static_cast<OSType>(static_cast<unsigned char>(text[3]));
}

// Callers use fixed positions: 0 manufacturer, 1 product, 2 mono to mono, 3 mono to stereo, 4
// stereo to stereo. Inserting an entry before the end shifts the IDs after it.
constexpr OSType kIdentifiers[] = {FourCC("KYT "), FourCC("Crv4"), FourCC("rt11"), FourCC("rt12"), FourCC("rt22")};

constexpr std::int32_t kCategorySoftwareGenerator = 2048;
constexpr std::int32_t kSampleRateSupport = 6;
constexpr std::int32_t kTypeGestalts[] = {8, 48, 30, 7};
constexpr std::int32_t kGestaltMoreThanTwoOutputs = 41;
constexpr std::int32_t kGroupGestalt = 14;

}  // namespace

CTemplateNoUIGroup::CTemplateNoUIGroup()
{
    DefineManufacturerNamesAndID(m_sPluginVendor, Get4CCID(0));
    DefinePlugInNamesAndVersion(m_sPluginName, kPlugInVersion);
    AddGestalt(kGroupGestalt);
}

OSType CTemplateNoUIGroup::Get4CCID(int index)
{
    // Valid indexes are 0 to 4; any other shows the message and yields 0.
    if (index < 0 || index >= static_cast<int>(std::size(kIdentifiers))) {
        FxMessageBox("Bad ID request");
        return 0;
    }
    return kIdentifiers[index];
}

int CTemplateNoUIGroup::GetSupportedIO(int inputs, int outputs) const
{
    // The conditional applies to the whole chain of alternatives: 1 in, 2 out answers 1, while 2
    // in, 1 out answers 0.
    return (inputs == 2 && outputs == 2) || (inputs == 1 && outputs == 1) || (inputs == 1 && outputs == 2) ? 1 : 0;
}

void CTemplateNoUIGroup::Initialize() { CEffectGroup::Initialize(); }

ComponentResult CTemplateNoUIGroup::CreateEffectTypes()
{
    const OSType mono_mono = Get4CCID(2);
    const OSType mono_stereo = Get4CCID(3);
    const OSType stereo_stereo = Get4CCID(4);
    const OSType product = Get4CCID(1);
    // The group's own output count, not a layout's; above 2 it adds one more gestalt to each type
    // made below.
    const int outputs = GetNumOutputs();

    struct Layout {
        int inputs, outputs;
        OSType type;
        // For 1 in, 2 out this is {0, 1, 0}; the third entry is 0 in all the layouts.
        std::int32_t stems[3];  // input, output, third: 0 mono, 1 stereo
    };
    const Layout layouts[] = {
        {2, 2, stereo_stereo, {1, 1, 0}},
        {1, 1, mono_mono, {0, 0, 0}},
        {1, 2, mono_stereo, {0, 1, 0}},
    };

    ComponentResult result = 0;
    for (const Layout& layout : layouts) {
        // The table and GetSupportedIO must agree: a pair refused there is skipped here without
        // counting as an error.
        if (!GetSupportedIO(layout.inputs, layout.outputs)) {
            result = 0;
            continue;
        }
        // Names, rates, gestalts, stems and the process creator are all set before AddEffectType
        // hands the type to the group.
        auto* type = new CEffectTypeRTAS(layout.type, product, kCategorySoftwareGenerator);
        type->DefineTypeNames(m_sPluginName);
        type->DefineSampleRateSupport(kSampleRateSupport);
        for (std::int32_t gestalt : kTypeGestalts)
            type->AddGestalt(gestalt);
        if (outputs > 2)
            type->AddGestalt(kGestaltMoreThanTwoOutputs);
        type->DefineStemFormats(layout.stems[0], layout.stems[1], layout.stems[2]);
        type->AttachEffectProcessCreator(&NewTemplateProcessRTAS);
        result = AddEffectType(type);
    }
    return result;
}
