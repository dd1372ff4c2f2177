// Finding, loading and describing the VST 2 build that an AAX plug-in hosts:
// where the bundle is looked for, and the effect description the host
// registers (identifiers, names, category, MIDI and transport nodes, stems,
// factories).
#pragma once
#include "platform/aax_facade.h"
#include "platform/vst2_abi.h"

#include <string>
#include <vector>

// Each AAX build's entry defines these two: the VST bundle it loads
// ("Corvane 4 VST Synth.vst") and its own AAX name ("Corvbridge Synth AAX").
extern const char* kAaxHostedVstBundle;
extern const char* kAaxOwnName;

// The reverse-domain prefix of every effect identifier.
constexpr char kAaxIdentifierPrefix[] = "com.kytmark.";
// Manufacturer and plug-in identifiers.
constexpr AAX_CTypeID kAaxManufacturerID = AAX_FourCC("KYT ");
constexpr AAX_CTypeID kAaxPluginID = AAX_FourCC("KYTN");

// The places bundle is looked for, in order: with $KYT_LOAD_FROM_BUILD_DIRECTORY
// set and not empty, the build's bin folder first; then each entry of
// $VST_PATH, ~/.vst and /usr/lib/vst. Each place offers NAME.so and the
// folder NAME.vst.
std::vector<std::string> HostedVstCandidates(const char* bundle);

// Any thread. A new instance of the hosted VST made with host as its callback,
// from the first readable candidate; null when none loads or its record is
// no VST 2 effect. effOpen is not sent.
AEffect* LoadHostedVstBundle(audioMasterCallback host);

// The AAX name of a VST product: the two product strings of the table get
// their builds' names, the product string of our own VST build this build's
// name (both of our builds report one product), and any other P "P AAX".
std::string AaxNameForProduct(const std::string& product);

// The registration's description routine: 0, or the first failing result
// (-20004 without a descriptor or a VST).
AAX_Result DescribeEffects(AAX_ICollection* collection);
