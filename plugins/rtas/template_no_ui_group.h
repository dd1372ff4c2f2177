// The RTAS edition's product configuration: the names, four-character
// identifiers, channel layouts and effect types that the adapter kit's
// template group hands to the plug-in library. The kit itself hosts the VST
// effect build and does all processing; this is only what it reads.
#pragma once

#include "platform/rtas_adapter.h"

class CTemplateNoUIGroup : public CEffectGroup {
public:
    static constexpr const char* m_sPluginName = "Corvane 4";
    static constexpr const char* m_sPluginVendor = "KYT";
    static constexpr std::int32_t kPlugInVersion = 1;
    // The bundle the kit's process template loads: the effect build.
    static constexpr const char* kVstBundleName = "Corvane 4 VST Effect.vst";

    CTemplateNoUIGroup();
    ~CTemplateNoUIGroup() override = default;

    // The identifier at `index` (0 manufacturer, 1 product, 2 mono->mono,
    // 3 mono->stereo, 4 stereo->stereo); any other index shows "Bad ID
    // request" and gives 0.
    static OSType Get4CCID(int index);

    int NeedsMidiLogin() const { return 1; }
    virtual int GetNumOutputs() const { return 2; }
    // 1 for the layouts (inputs, outputs) the edition offers: (2, 2), (1, 1), (1, 2).
    virtual int GetSupportedIO(int inputs, int outputs) const;

    void Initialize() override;
    // Adds stereo->stereo, mono->mono and mono->stereo, each only when
    // GetSupportedIO accepts it; returns the last addition's result.
    ComponentResult CreateEffectTypes() override;
};
