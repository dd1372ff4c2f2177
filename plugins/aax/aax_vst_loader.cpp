// The hosted VST's bundle search and the effect description.
#include "plugins/aax/aax_vst_loader.h"

#include "plugins/aax/vst_aax_wrapper.h"
#include "plugins/aax/vst_aax_wrapper_gui.h"
#include "platform/vst2_module.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

// The product string our VST builds report (effect and synth alike).
constexpr char kOwnVstProduct[] = "Corvane 4.1";
constexpr int kVendorTextBytes = 80;
// The answer buffer is larger than the limit: a longer name is cut to kShortNameMax characters
// only after it has been read.
constexpr int kShortNameBytes = 24;
constexpr size_t kShortNameMax = 16;
constexpr int32_t kShortNameSelector = 0x6000;

// "Name.vst" names the bundle; on Linux its shared object is "Name.so".
std::string Stem(const char* bundle)
{
    std::string name = bundle;
    // "Corvane 4 VST Synth.vst" becomes "Corvane 4 VST Synth"; a bare ".vst" is left whole, so the
    // stem is empty only for an empty bundle name.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".vst") == 0)
        name.resize(name.size() - 4);
    return name;
}

AAX_CEffectParameters* CreateEffectParameters() { return new VSTAAXWrapper; }
AAX_CEffectGUI* CreateEffectGUI() { return new VSTAAXWrapperGUI; }

}  // namespace

// Collects the folders first, then offers two paths for each, without testing that any exists.
// With VST_PATH "/x::/y" and HOME "/home/a" the result is eight paths, from "/x" through "/y" and
// "/home/a/.vst" to "/usr/lib/vst".
std::vector<std::string> HostedVstCandidates(const char* bundle)
{
    const std::string stem = Stem(bundle);
    std::vector<std::string> folders;
    const char* fromBuild = std::getenv("KYT_LOAD_FROM_BUILD_DIRECTORY");
    if (fromBuild && *fromBuild)
        folders.push_back(CORVANE_BIN_DIR);
    if (const char* list = std::getenv("VST_PATH")) {
        std::stringstream entries(list);
        // Empty entries are skipped: one would otherwise turn into a path directly under the root
        // folder.
        for (std::string entry; std::getline(entries, entry, ':');)
            if (!entry.empty())
                folders.push_back(entry);
    }
    if (const char* home = std::getenv("HOME"); home && *home)
        folders.push_back(std::string(home) + "/.vst");
    folders.push_back("/usr/lib/vst");
    std::vector<std::string> candidates;
    for (const std::string& folder : folders) {
        // Folder order outranks the form: a .vst in an earlier folder comes before a .so in a
        // later one.
        candidates.push_back(folder + "/" + stem + ".so");
        candidates.push_back(folder + "/" + stem + ".vst");
    }
    return candidates;
}

// The first readable candidate settles the search. If it fails to load, the result is null and
// later folders are not tried; the error text is dropped, so callers see only the null.
AEffect* LoadHostedVstBundle(audioMasterCallback host)
{
    for (const std::string& candidate : HostedVstCandidates(kAaxHostedVstBundle)) {
        if (access(candidate.c_str(), R_OK) != 0)
            continue;
        Vst2Module module;
        std::string error;
        if (!Vst2LoadModule(candidate.c_str(), &module, &error))
            return nullptr;
        return Vst2CreateEffect(module, host, &error);
    }
    return nullptr;
}

// Matches are exact and case-sensitive. DescribeEffects builds the effect identifier from this
// result, so changing a name here changes the identifier the host registers.
std::string AaxNameForProduct(const std::string& product)
{
    if (product == "Corvane 4 Effect")
        return "Corvbridge Effect AAX";
    if (product == "Corvane 4 Synth")
        return "Corvbridge Synth AAX";
    if (product == kOwnVstProduct)
        return kAaxOwnName;
    return product + " AAX";
}

// Makes a temporary VST instance, asks it for its properties, turns the answers into the
// descriptor and the package data, and closes it. The VST has to load here for the effect to be
// registered at all.
AAX_Result DescribeEffects(AAX_ICollection* collection)
{
    AAX_IEffectDescriptor* descriptor = collection ? collection->NewDescriptor() : nullptr;
    if (!descriptor)
        return AAX_ERROR_NULL_OBJECT;
    AEffect* effect = LoadHostedVstBundle(&VSTAAXWrapper::audioMaster);
    if (!effect)
        return AAX_ERROR_NULL_OBJECT;

    // LoadHostedVstBundle does not open the instance, so this comes before the questions below.
    Vst2Dispatch(effect, effOpen);
    const bool isSynth = effect->flags & effFlagsIsSynth;
    const bool hasEditor = effect->flags & effFlagsHasEditor;
    // canDo answers 1 for yes and -1 for no: only a yes takes MIDI.
    const bool takesMidi = Vst2Dispatch(effect, effCanDo, 0, 0, const_cast<char*>("receiveVstMidiEvent")) > 0;
    // Zeroed so that a question the VST leaves unanswered reads as an empty string.
    char vendor[kVendorTextBytes] = {}, product[kVendorTextBytes] = {};
    Vst2Dispatch(effect, effGetVendorString, 0, 0, vendor);
    Vst2Dispatch(effect, effGetProductString, 0, 0, product);
    vendor[sizeof vendor - 1] = product[sizeof product - 1] = '\0';
    const std::string effectID = kAaxIdentifierPrefix + AaxNameForProduct(product);

    AAX_Result result = descriptor->AddName(product);
    result |= descriptor->AddCategory(isSynth ? AAX_ePlugInCategory_SWGenerators : AAX_ePlugInCategory_Effect);
    AAX_SInstrumentSetupInfo setup;
    setup.mNeedsInputMIDI = takesMidi;
    if (takesMidi) {
        setup.mInputMIDINodeName = std::string(product) + " MIDI In";
        setup.mInputMIDIChannelMask = 1;
    }
    // VSTAAXWrapper::RenderAudio reads the play state and tempo from this node.
    setup.mNeedsTransport = true;
    setup.mTransportMIDINodeName = "Transport";
    // Stereo on both sides, for synths too; RenderAudio relies on it when it clears exactly two
    // output channels.
    setup.mInputStemFormat = AAX_eStemFormat_Stereo;
    setup.mOutputStemFormat = AAX_eStemFormat_Stereo;
    // Goes with the GUI factory below: a VST without an editor gets the host's generated controls
    // and no factory.
    setup.mUseHostGeneratedGUI = !hasEditor;
    setup.mCanBypass = true;
    setup.mManufacturerID = kAaxManufacturerID;
    // GetChunk writes the same three identifiers into each saved chunk, so the two places must
    // stay in step.
    setup.mProductID = AAX_CTypeID(effect->uniqueID);
    setup.mPluginID = kAaxPluginID;
    result |= AAX_CInstrumentParameters::StaticDescribe(descriptor, setup);
    result |= descriptor->AddProcPtr(reinterpret_cast<void*>(&CreateEffectParameters),
                                     kAAX_ProcPtrID_Create_EffectParameters);
    if (hasEditor)
        result |= descriptor->AddProcPtr(reinterpret_cast<void*>(&CreateEffectGUI), kAAX_ProcPtrID_Create_EffectGUI);
    if (result == AAX_SUCCESS)
        result = collection->AddEffect(effectID.c_str(), descriptor);

    // The package data is set even when registering the effect failed.
    collection->SetManufacturerName(vendor);
    collection->AddPackageName(product);
    char shortName[kShortNameBytes] = {};
    std::string packageShort = product;
    // A zero answer means the VST has no short name, and the product string stands in. Either is
    // then cut: "Corvane 4 Effect" has exactly 16 characters and stays whole.
    if (Vst2Dispatch(effect, effVendorSpecific, kShortNameSelector, 0, shortName) != 0) {
        shortName[sizeof shortName - 1] = '\0';
        packageShort = shortName;
    }
    if (packageShort.size() > kShortNameMax)
        packageShort.resize(kShortNameMax);
    collection->AddPackageName(packageShort.c_str());
    collection->SetPackageVersion(1);

    // The instance made to describe is not used again.
    Vst2Dispatch(effect, effClose);
    return result;
}
