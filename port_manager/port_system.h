// Port systems: one object per driver family (an audio output family or a MIDI
// input family). Each registers itself in a process-wide list when constructed;
// the standalone port factory walks the lists to build its device table and to
// offer the MIDI systems. The lists hold non-owning pointers and have no lock:
// registration, removal and SetEnabled run on the UI thread.
#pragma once
#include <list>
#include <string>
#include <vector>

class CAudioPort;
class CMidiInputPort;
class CMidiInputPortManager;

class PortSystem {
public:
    PortSystem(const char* name, const char* description);
    virtual ~PortSystem();
    PortSystem(const PortSystem&) = delete;
    PortSystem& operator=(const PortSystem&) = delete;

    // UI thread. A disabled audio system lists no devices; a disabled MIDI
    // system is not offered.
    virtual void SetEnabled(bool enabled);

    bool IsEnabled() const { return m_enabled; }
    // The identifier, also stored in preferences for the selected MIDI system.
    const std::string& GetName() const { return m_name; }
    // The name shown to the user.
    const std::string& GetDescription() const { return m_description; }

protected:
    bool m_enabled;

private:
    std::string m_name;
    std::string m_description;
};

class AudioPortSystem : public PortSystem {
public:
    // Appends the system to the end of the audio system list.
    AudioPortSystem(const char* name, const char* description, int flags);
    ~AudioPortSystem() override;

    // A new, closed port of this family, owned by the caller; null when none
    // can be made (the base has no port to make). UI thread.
    virtual CAudioPort* CreatePort();

    // Reported by the port factory for every device of the system (7 CoreAudio,
    // 1 "None"); the audio settings dialog gives the bits their meaning.
    int GetFlags() const { return m_flags; }

private:
    int m_flags;
};

class MidiPortSystem : public PortSystem {
public:
    // Appends the system to the MIDI system vector and to the enabled vector.
    MidiPortSystem(const char* name, const char* description);
    ~MidiPortSystem() override;

    // Stores the flag and takes the system out of the enabled vector; when now
    // enabled it goes back in at the end. UI thread.
    void SetEnabled(bool enabled) override;

    // The operations below have neutral answers here; a real system overrides them.
    // Opens the family's client; events are queued into owner. UI thread.
    virtual bool Open(CMidiInputPortManager* owner);
    virtual void Close();
    virtual int GetSourceCount();
    virtual bool GetSourceId(int index, int& id);
    virtual bool GetSourceName(int id, std::string& text);
    // A new, closed input port owned by the caller, or null.
    virtual CMidiInputPort* CreateInputPort();
    // The saved text of a source id, and back.
    virtual bool ParseSourceId(const char* text, int& id);
    virtual bool FormatSourceId(int id, std::string& text);
    virtual bool HasSetupApplication();
    virtual void OpenSetupApplication();
};

typedef std::list<AudioPortSystem*> AudioPortSystemList;
typedef std::vector<MidiPortSystem*> MidiPortSystemVector;

// Every audio system in registration order, enabled or not; null while none exists.
AudioPortSystemList* GetAudioPortSystemList();
// Every MIDI system in registration order; null while none exists.
MidiPortSystemVector* GetMidiPortSystems();
// The enabled MIDI systems; a re-enabled system sits at the end. The port
// factory's MIDI system indices count in this vector. Never null.
MidiPortSystemVector* GetEnabledMidiPortSystems();

// Creates the standalone program's systems, once, in their fixed order:
// "CoreAudio", then "CoreMIDI", then "None"; the factory thus lists CoreAudio
// devices before the silent device, and CoreMIDI is MIDI system 0. They live
// until process exit and are destroyed in reverse order. UI thread.
void InstallStandardPortSystems();
