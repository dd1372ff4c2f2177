// The port factory: the one interface through which the application core
// obtains its ports and learns the available devices and MIDI systems.
// CPortFactory answers every question neutrally (the plug-in builds derive their
// own); CStandalonePortFactory lists the devices of every enabled audio system
// and drives the enabled MIDI systems. UI thread only.
#pragma once
#include <string>
#include <vector>

class AudioPortSystem;
class CAudioPort;
class CMidiInputPort;
class CMidiInputPortManager;
class CMidiOutputPort;
class CMidiSyncInputPort;
class CSyncInputPort;
class MidiPortSystem;

class CPortFactory {
public:
    CPortFactory();
    virtual ~CPortFactory();
    CPortFactory(const CPortFactory&) = delete;
    CPortFactory& operator=(const CPortFactory&) = delete;

    // Builds the device table; once, before the audio port manager opens a port.
    virtual bool Initialize();
    // New ports, owned by the caller; null when the factory has none.
    virtual CAudioPort* CreateAudioInputPort(int deviceIndex);
    virtual CAudioPort* CreateAudioPort(int deviceIndex);
    virtual CMidiInputPort* CreateMidiInputPort();
    virtual CMidiOutputPort* CreateMidiOutputPort();
    virtual CSyncInputPort* CreateSyncInputPort();
    // The MIDI input port manager that receives the events (null to forget it).
    virtual void SetOwner(CMidiInputPortManager* owner);

    // The device table. Byte strings stay owned by the factory and valid until
    // the table changes. Indices must be below the counts reported.
    virtual const char* GetInputDeviceDriverName(int index);
    virtual const char* GetOutputDeviceDriverName(int index);
    virtual int GetInputDeviceFlags(int index);
    virtual int GetOutputDeviceFlags(int index);
    virtual int GetInputDeviceCount();
    virtual int GetOutputDeviceCount();
    virtual int GetInputDeviceSystemIndex(int index);
    virtual int GetOutputDeviceSystemIndex(int index);
    virtual const char* GetInputDeviceName(int index);
    virtual const char* GetOutputDeviceName(int index);
    virtual void GetInputDeviceKey(int index, std::string& key);
    virtual void GetOutputDeviceKey(int index, std::string& key);

    // MIDI sources of the selected MIDI system.
    virtual int GetMidiInputCount();
    virtual bool GetMidiInputId(int sourceIndex, int& id);
    virtual bool GetMidiInputName(int id, std::string& name);
    virtual bool FormatMidiInputId(int id, std::string& text);
    virtual bool ParseMidiInputId(const char* text, int& id);

    // MIDI systems; an index counts in the enabled MIDI systems.
    virtual int GetMidiSystemCount();
    virtual void GetMidiSystemName(int systemIndex, std::string& name);
    virtual bool SelectMidiSystem(int systemIndex);
    virtual void ReleaseMidiSystem();
    virtual bool RestoreMidiSystem(int& systemIndex);
    virtual void SaveMidiSystem();
    virtual bool GetMidiConfig(int systemIndex, std::string& config);
    virtual void SetMidiConfig(int systemIndex, const char* config);
    virtual bool HasMidiSetupApplication();
    virtual void OpenMidiSetupApplication();

    virtual bool CreateInputDeviceTable();
    virtual bool BuildDeviceTable();

    CMidiInputPortManager* GetOwner() const { return m_owner; }

protected:
    CMidiInputPortManager* m_owner;
};

// One device of an enabled audio system.
struct CPortOutputDevice {
    std::string displayName;
    std::string driverName;
    std::string key;           // persistent identity, at most 255 bytes (saved as "Audio_Default")
    int tableIndex;            // position in the table
    int systemIndex;           // index within its own audio system (what the port's Open expects)
    int reserved;              // 0
    AudioPortSystem* system;   // the system that lists it
};

struct CPortInputDevice {
    std::string name;
    std::string driverName;
    std::string key;
    int reserved1;
    int systemIndex;
    int flags;
    int reserved2;
};

// Longest device key kept in the table, in bytes.
constexpr size_t kPortDeviceKeyMax = 255;

// Cuts a device key the way the device table stores it: its first 255 bytes,
// less the start of a UTF-8 character that the cut would split.
std::string PortDeviceKeyCut(const char* key);

class CStandalonePortFactory : public CPortFactory {
public:
    // Makes sure the standalone program's port systems exist.
    CStandalonePortFactory();
    ~CStandalonePortFactory() override;

    CAudioPort* CreateAudioInputPort(int deviceIndex) override;
    CAudioPort* CreateAudioPort(int deviceIndex) override;
    CMidiInputPort* CreateMidiInputPort() override;
    CSyncInputPort* CreateSyncInputPort() override;

    const char* GetInputDeviceDriverName(int index) override;
    const char* GetOutputDeviceDriverName(int index) override;
    int GetInputDeviceFlags(int index) override;
    int GetOutputDeviceFlags(int index) override;
    int GetInputDeviceCount() override;
    int GetOutputDeviceCount() override;
    int GetInputDeviceSystemIndex(int index) override;
    int GetOutputDeviceSystemIndex(int index) override;
    const char* GetInputDeviceName(int index) override;
    const char* GetOutputDeviceName(int index) override;
    void GetInputDeviceKey(int index, std::string& key) override;
    void GetOutputDeviceKey(int index, std::string& key) override;

    int GetMidiInputCount() override;
    bool GetMidiInputId(int sourceIndex, int& id) override;
    bool GetMidiInputName(int id, std::string& name) override;
    bool FormatMidiInputId(int id, std::string& text) override;
    bool ParseMidiInputId(const char* text, int& id) override;

    int GetMidiSystemCount() override;
    void GetMidiSystemName(int systemIndex, std::string& name) override;
    bool SelectMidiSystem(int systemIndex) override;
    void ReleaseMidiSystem() override;
    bool RestoreMidiSystem(int& systemIndex) override;
    void SaveMidiSystem() override;
    bool GetMidiConfig(int systemIndex, std::string& config) override;
    void SetMidiConfig(int systemIndex, const char* config) override;
    bool HasMidiSetupApplication() override;
    void OpenMidiSetupApplication() override;

    bool CreateInputDeviceTable() override;
    // Lists every device of every enabled audio system, in system order. The
    // table is built once; devices plugged in later wait for the next start.
    bool BuildDeviceTable() override;

    MidiPortSystem* GetSelectedMidiSystem() const { return m_selectedMidiSystem; }
    const std::vector<CPortOutputDevice>& GetOutputDevices() const { return m_outputDevices; }

private:
    const CPortOutputDevice* OutputDevice(int index) const;
    const CPortInputDevice* InputDevice(int index) const;
    static MidiPortSystem* EnabledMidiSystem(int systemIndex);

    int m_inputDeviceCount;    // always 0 in this build
    int m_outputDeviceCount;
    std::vector<CPortInputDevice> m_inputDevices;
    std::vector<CPortOutputDevice> m_outputDevices;
    MidiPortSystem* m_selectedMidiSystem;   // null when none is selected
};

// The standalone factory with only the silent "None" audio system enabled and
// no MIDI system, for a program that must open no device (a demo, a test, a
// benchmark). The systems are the process's: the choice outlives the factory.
class CSilentPortFactory : public CStandalonePortFactory {
public:
    CSilentPortFactory();
};
