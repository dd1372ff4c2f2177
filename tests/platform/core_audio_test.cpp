// The audio stand-in's device queries the bridge server asks: the default
// output device and a device's nominal rate.
#include "platform/core_audio.h"
#include "platform/core_audio_backend.h"

#include <gtest/gtest.h>

namespace {

AudioDeviceID DefaultOutput(OSStatus* status)
{
    // Matches no expected answer, so the kAudioDeviceUnknown checked below has to be written by
    // the call.
    AudioDeviceID device = 12345;
    UInt32 size = sizeof device;
    *status = AudioHardwareGetProperty(kAudioHardwarePropertyDefaultOutputDevice, &size, &device);
    EXPECT_EQ(size, sizeof device);
    return device;
}

}  // namespace

TEST(CoreAudioDefaults, TheDefaultOutputIsTheFlaggedDeviceElseTheFirstWithOutputs)
{
    // The queries take no backend argument yet answer from this object's devices, so it has to
    // exist before the first call.
    FakeCoreAudioBackend backend;
    OSStatus status = -1;
    // Having no devices is not an error: the answer is the unknown id together with noErr.
    EXPECT_EQ(DefaultOutput(&status), kAudioDeviceUnknown);
    EXPECT_EQ(status, noErr);

    // It has no outputs, so it is passed over and Speakers, added second, becomes the default.
    backend.AddDevice("Microphone", "alsa:mic", 0);
    const AudioDeviceID first = backend.AddDevice("Speakers", "alsa:hw:0,0", 2, 48000);
    const AudioDeviceID second = backend.AddDevice("Headphones", "jack:system", 2, 96000);
    EXPECT_EQ(DefaultOutput(&status), first);
    backend.SetDefaultOutput(second);
    EXPECT_EQ(DefaultOutput(&status), second);
    EXPECT_EQ(status, noErr);

    UInt32 size = 0;
    Boolean writable = true;
    EXPECT_EQ(AudioHardwareGetPropertyInfo(kAudioHardwarePropertyDefaultOutputDevice, &size, &writable), noErr);
    EXPECT_EQ(size, sizeof(AudioDeviceID));
    AudioDeviceID small = 0;
    // Two bytes cannot hold the four-byte device id.
    size = 2;
    EXPECT_EQ(AudioHardwareGetProperty(kAudioHardwarePropertyDefaultOutputDevice, &size, &small),
              kAudioHardwareBadPropertySizeError);

    backend.FailCall(1);
    // The injected failure shows in the status; the helper still expects the size to be unchanged.
    DefaultOutput(&status);
    EXPECT_EQ(status, kAudioHardwareUnspecifiedError);
}

TEST(CoreAudioDefaults, TheNominalRateIsTheDevicesRate)
{
    FakeCoreAudioBackend backend;
    const AudioDeviceID device = backend.AddDevice("Speakers", "alsa:hw:0,0", 2, 96000);
    Float64 rate = 0;
    UInt32 size = sizeof rate;
    EXPECT_EQ(AudioDeviceGetProperty(device, 0, false, kAudioDevicePropertyNominalSampleRate, &size, &rate), noErr);
    EXPECT_EQ(rate, 96000.0);
    EXPECT_EQ(size, sizeof rate);
    // Room for a Float32 only, while the rate is an eight-byte Float64.
    size = 4;
    EXPECT_EQ(AudioDeviceGetProperty(device, 0, false, kAudioDevicePropertyNominalSampleRate, &size, &rate),
              kAudioHardwareBadPropertySizeError);
    // Set back to the full size so that only the device id can cause the error: one device was
    // added, and the id after it names none.
    size = sizeof rate;
    EXPECT_EQ(AudioDeviceGetProperty(device + 1, 0, false, kAudioDevicePropertyNominalSampleRate, &size, &rate),
              kAudioHardwareBadDeviceError);
}
