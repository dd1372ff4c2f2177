// The CoreAudio output port: enumeration, opening with recovery, the render
// procedure and the sample-rate listener.
#include "port_manager/audio_port_manager/CoreAudio/core_audio_output_port.h"

#include <memory>

#include "framework/kyt_report.h"
#include "framework/kyt_text_utils.h"
#include "platform/ls_find_application.h"
#include "platform/text_encoding.h"

namespace {

const char kDisabledWarning[] = "The device you chose has been disabled. Please choose another audio device.";
const char kOpenWarning[] =
    "Can't open the selected audio device.  It may have been disabled. Please choose another audio device.";

// The list is a local static, built on first use, so it exists whichever code asks first. A device
// index in this class means a position in this list.
std::vector<CCoreAudioDevice>& DeviceList()
{
    static std::vector<CCoreAudioDevice> devices;
    return devices;
}

ComponentDescription HalOutputDescription()
{
    return ComponentDescription{kAudioUnitType_Output, kAudioUnitSubType_HALOutput, kAudioUnitManufacturer_Apple, 0,
                                0};
}

// A CFString device property as text; false when it cannot be read or converted.
bool DeviceText(AudioDeviceID device, AudioDevicePropertyID property, std::string& out)
{
    // The property hands over a CFString reference that the caller must release. It is released
    // whether or not the conversion worked, so the result waits in ok until after CFRelease.
    CFStringRef value = nullptr;
    UInt32 size = sizeof value;
    if (AudioDeviceGetProperty(device, 0, false, property, &size, &value) != noErr || !value)
        return false;
    const bool ok = KytCFStringToString(value, CFStringEncoding(GetApplicationTextEncoding()), out) == noErr;
    CFRelease(value);
    return ok;
}

}  // namespace

CCoreAudioOutputPort::CCoreAudioOutputPort()
    : m_sampleRate(0), m_device(kAudioDeviceUnknown), m_unit(nullptr), m_captureBlock(nullptr)
{
}

CCoreAudioOutputPort::~CCoreAudioOutputPort()
{
    delete[] m_captureBlock;
    if (m_unit) {
        StopUnit();
        CAudioPort::Close();
    }
}

const std::vector<CCoreAudioDevice>& CCoreAudioOutputPort::Devices() { return DeviceList(); }

void CCoreAudioOutputPort::ForgetDevices() { DeviceList().clear(); }

void CCoreAudioOutputPort::SetDeviceEnabled(int deviceIndex, bool enabled)
{
    auto& list = DeviceList();
    if (deviceIndex >= 0 && size_t(deviceIndex) < list.size())
        list[size_t(deviceIndex)].enabled = enabled;
}

// A filled list is not rebuilt, so device indices keep their meaning, and a device plugged in
// later does not appear. An attempt that found nothing leaves the list empty, and the next call
// tries again.
void CCoreAudioOutputPort::EnumerateDevices()
{
    std::vector<CCoreAudioDevice>& list = DeviceList();
    if (!list.empty())
        return;

    UInt32 size = 0;
    if (AudioHardwareGetPropertyInfo(kAudioHardwarePropertyDevices, &size, nullptr) != noErr)
        return;
    // The first call gives the size in bytes, so 12 bytes make three 4-byte ids. The second call
    // writes back the size it filled, and the resize then drops unfilled ids if a device vanished
    // in between.
    std::vector<AudioDeviceID> ids(size / sizeof(AudioDeviceID));
    if (AudioHardwareGetProperty(kAudioHardwarePropertyDevices, &size, ids.data()) != noErr)
        return;
    ids.resize(size / sizeof(AudioDeviceID));

    // A probe unit: a device it refuses as its current device has no output.
    ComponentDescription description = HalOutputDescription();
    Component component = FindNextComponent(nullptr, &description);
    AudioUnit probe = nullptr;
    if (!component || OpenAComponent(component, &probe) != noErr || !probe)
        return;
    const UInt32 enable = 1;
    if (AudioUnitInitialize(probe) != noErr ||
        AudioUnitSetProperty(probe, kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Output, 0, &enable,
                             sizeof enable) != noErr) {
        AudioUnitUninitialize(probe);
        CloseComponent(probe);
        return;
    }
    // Devices that fail a test are skipped before push_back, so list indices have no gaps and can
    // differ from positions in ids: if the first of three ids is refused, the second can get index
    // 0.
    for (AudioDeviceID id : ids) {
        if (AudioUnitSetProperty(probe, kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0, &id,
                                 sizeof id) != noErr)
            continue;
        std::string name, uid;
        if (!DeviceText(id, kAudioDevicePropertyDeviceNameCFString, name) ||
            !DeviceText(id, kAudioDevicePropertyDeviceUID, uid))
            continue;
        list.push_back(CCoreAudioDevice{id, name, name, uid, true});
    }
    AudioOutputUnitStop(probe);
    AudioUnitUninitialize(probe);
    CloseComponent(probe);
}

int CCoreAudioOutputPort::GetDeviceCount() { return int(DeviceList().size()); }

const char* CCoreAudioOutputPort::GetDriverName(int i)
{
    const auto& list = DeviceList();
    return i >= 0 && size_t(i) < list.size() ? list[size_t(i)].driverName.c_str() : "";
}

const char* CCoreAudioOutputPort::GetDisplayName(int i)
{
    const auto& list = DeviceList();
    return i >= 0 && size_t(i) < list.size() ? list[size_t(i)].name.c_str() : "";
}

const char* CCoreAudioOutputPort::GetDeviceKey(int i)
{
    const auto& list = DeviceList();
    return i >= 0 && size_t(i) < list.size() ? list[size_t(i)].key.c_str() : "";
}

bool CCoreAudioOutputPort::SupportsDeviceSelection() { return true; }

CAudioPortProperties* CCoreAudioOutputPort::GetProperties() { return this; }

bool CCoreAudioOutputPort::OpenSetupApplication(void*)
{
    FSRef application;
    if (LSFindApplicationForInfo(kLSUnknownCreator, CFSTR("com.apple.audio.AudioMIDISetup"), nullptr, &application,
                                 nullptr) != noErr)
        return false;
    return LSOpenFSRef(&application, nullptr) == noErr;
}

AudioInSource* CCoreAudioOutputPort::GetInputSource() { return nullptr; }

// Prepares the unit step by step inside a do-while that runs once, so each failure breaks out to
// one shared clean-up. The base Open comes first because it takes the callbacks, which rendering
// needs as soon as the unit starts.
bool CCoreAudioOutputPort::Open(int deviceIndex, CAudioPortEventCallback eventCallback, void* eventData,
                                CAudioPortRenderCallback renderCallback, void* renderData, CAudioPortManager* manager)
{
    const auto& list = DeviceList();
    // Tested before the current unit is closed, so refusing a disabled device leaves the one
    // already open running.
    if (deviceIndex >= 0 && size_t(deviceIndex) < list.size() && !list[size_t(deviceIndex)].enabled) {
        KytReportWarning(nullptr, __FILE__, __LINE__, "%s", kDisabledWarning);
        return false;
    }
    if (m_unit)
        Close();   // a port opens one device at a time
    CAudioPort::Open(deviceIndex, eventCallback, eventData, renderCallback, renderData, manager);
    m_device = deviceIndex >= 0 && size_t(deviceIndex) < list.size() ? list[size_t(deviceIndex)].device
                                                                       : kAudioDeviceUnknown;

    bool initialized = false;
    bool ok = false;
    do {
        ComponentDescription description = HalOutputDescription();
        Component component = FindNextComponent(nullptr, &description);
        if (!component || OpenAComponent(component, &m_unit) != noErr || !m_unit)
            break;
        if (AudioUnitInitialize(m_unit) != noErr)
            break;
        initialized = true;
        const UInt32 enable = 1;
        if (AudioUnitSetProperty(m_unit, kAudioOutputUnitProperty_EnableIO, kAudioUnitScope_Output, 0, &enable,
                                 sizeof enable) != noErr)
            break;
        if (AudioUnitSetProperty(m_unit, kAudioOutputUnitProperty_CurrentDevice, kAudioUnitScope_Global, 0, &m_device,
                                 sizeof m_device) != noErr)
            break;
        // The input scope of element 0 is the side the render callback feeds. Its rate goes into
        // the format below, so the callback is asked for samples at the rate the unit reported.
        Float64 rate = 0;
        UInt32 size = sizeof rate;
        if (AudioUnitGetProperty(m_unit, kAudioUnitProperty_SampleRate, kAudioUnitScope_Input, 0, &rate, &size) !=
            noErr)
            break;
        m_sampleRate.store(rate);
        AudioStreamBasicDescription format = {};
        format.mSampleRate = rate;
        format.mFormatID = kAudioFormatLinearPCM;
        format.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked | kAudioFormatFlagIsNonInterleaved;
        // Non-interleaved data counts bytes per channel: 32 bits are 4 bytes, and one frame per
        // packet makes a packet 4 bytes too, although there are 2 channels. Interleaved stereo
        // would need 8.
        format.mBytesPerPacket = 4;
        format.mFramesPerPacket = 1;
        format.mBytesPerFrame = 4;
        format.mChannelsPerFrame = 2;
        format.mBitsPerChannel = 32;
        if (AudioUnitSetProperty(m_unit, kAudioUnitProperty_StreamFormat, kAudioUnitScope_Input, 0, &format,
                                 sizeof format) != noErr)
            break;
        // The unit keeps this as a raw refCon, so the port must stay alive and in place until
        // StopUnit has run.
        const AURenderCallbackStruct callback = {RenderProc, this};
        if (AudioUnitSetProperty(m_unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &callback,
                                 sizeof callback) != noErr)
            break;
        if (AudioUnitAddPropertyListener(m_unit, kAudioUnitProperty_SampleRate, RateListener, this) != noErr)
            break;
        // Starting comes last: from here RenderProc may run on the I/O thread, so the callbacks,
        // rate and format have to be in place.
        if (AudioUnitInitialize(m_unit) != noErr || AudioOutputUnitStart(m_unit) != noErr)
            break;
        ok = true;
    } while (false);
    if (ok)
        return true;

    KytReportWarning(nullptr, __FILE__, __LINE__, "%s", kOpenWarning);
    // Undoes as much as the attempt reached. m_unit can still be null if no component was found;
    // setting it to null otherwise keeps a later Close or the destructor from closing the unit
    // twice.
    if (m_unit) {
        if (initialized)
            AudioUnitUninitialize(m_unit);
        CloseComponent(m_unit);
        m_unit = nullptr;
    }
    CAudioPort::Close();
    return false;
}

// Needs a non-null m_unit. Rendering stops first, then the unit gives up its resources and is
// closed; the null marks the port as closed for Open, Close and the destructor.
void CCoreAudioOutputPort::StopUnit()
{
    AudioOutputUnitStop(m_unit);
    AudioUnitUninitialize(m_unit);
    CloseComponent(m_unit);
    m_unit = nullptr;
}

void CCoreAudioOutputPort::Close()
{
    if (!m_unit)
        return;
    StopUnit();
    CAudioPort::Close();
}

int CCoreAudioOutputPort::GetBufferFrameSize()
{
    UInt32 frames = 0;
    UInt32 size = sizeof frames;
    if (AudioDeviceGetProperty(m_device, 0, false, kAudioDevicePropertyBufferFrameSize, &size, &frames) != noErr)
        return -1;
    return int(frames);
}

int CCoreAudioOutputPort::GetSampleRate() { return int(m_sampleRate.load()); }

OSStatus CCoreAudioOutputPort::RenderProc(void* refCon, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32,
                                          UInt32 frames, AudioBufferList* data)
{
    CCoreAudioOutputPort* port = static_cast<CCoreAudioOutputPort*>(refCon);
    // The non-interleaved format set in Open delivers one buffer per channel, hence two. With
    // fewer, nothing is rendered and the buffers stay as they came; the unit is told noErr either
    // way.
    if (data && data->mNumberBuffers >= 2) {
        float* channels[2] = {static_cast<float*>(data->mBuffers[0].mData), static_cast<float*>(data->mBuffers[1].mData)};
        port->Render(int(frames), channels);
    }
    return noErr;
}

void CCoreAudioOutputPort::RateListener(void* refCon, AudioUnit unit, AudioUnitPropertyID property,
                                        AudioUnitScope scope, AudioUnitElement)
{
    // A change on the output scope is ignored; the rate this port renders at is the one Open read
    // on the input scope.
    if (property != kAudioUnitProperty_SampleRate ||
        (scope != kAudioUnitScope_Global && scope != kAudioUnitScope_Input))
        return;
    CCoreAudioOutputPort* port = static_cast<CCoreAudioOutputPort*>(refCon);
    Float64 rate = 0;
    UInt32 size = sizeof rate;
    if (AudioUnitGetProperty(unit, kAudioUnitProperty_SampleRate, kAudioUnitScope_Input, 0, &rate, &size) != noErr)
        return;
    // Stored before the event is raised, so code that handles it and calls GetSampleRate sees the
    // new rate. If the query above fails, the old rate stays and no event is raised.
    port->m_sampleRate.store(rate);
    port->RaisePendingEvent(port->GetSampleRate());
}
