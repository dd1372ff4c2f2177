// CorvToolbar: the 58-pixel strip across the top of the main window. For the
// document in front it shows the instrument, performance, preset (a pop-up of
// the instrument's presets) and MIDI-links names, each beside a save icon that
// opens a Save / Save As... menu; the voices and MIDI-channel pop-ups; the
// value of the control being touched; the processor load; a MIDI-input light
// and the player/builder switch. It learns what to show from the messages of
// the application and the documents (its observer side) and reports the
// user's choices as its own messages, as commands and as menu commands.
// UI thread only.
#pragma once
#include "app/plx_window.h"

#include <cstdint>
#include <list>
#include <map>
#include <string>

class CorvDocument;
class KytButton;
class KytComboBox;
class KytLed;
class KytNotifyActiveRect;
class KytStaticText;

// Where one item goes: beside (1) or below (2) its anchor item, or at the
// anchor's place (other kinds), moved by the offsets; without an anchor the
// offsets are the position.
struct ToolbarItemLayout {
    int32_t anchorKind = 0;
    int32_t anchorId = 0;
    int32_t x = 0, y = 0;
    int32_t width = 0, height = 0;
    bool placed = false;
    int32_t placedX = 0, placedY = 0;
};

class CorvToolbar : public PlxWindowToolbar {
public:
    enum Item : int {
        kPerformanceIcon = 1,
        kPerformanceName = 2,
        kInstrumentIcon = 3,
        kInstrumentName = 4,
        kPresetIcon = 5,
        kPresetPopUp = 6,
        kMidiLinksIcon = 7,
        kMidiLinksName = 8,
        kVoicesLabel = 9,
        kVoicesPopUp = 10,
        kChannelLabel = 11,
        kChannelPopUp = 12,
        kValueLabel = 13,
        kValueText = 14,
        kMidiLabel = 15,
        kMidiLight = 16,
        kModeButton = 17,
        kCpuLabel = 18,
        kCpuText = 19,
        kItemCount = 20,
    };
    static constexpr int kHeight = 58;
    // The voices pop-up's entry for "not applicable".
    static constexpr uint32_t kNoVoicesData = 1000;
    static constexpr uint32_t kNoPresetData = 0xFFFFFFFFu;  // -1

    explicit CorvToolbar(uint32_t creationArgument);
    ~CorvToolbar() override;

    // Stores the channel and the voice count, lays the items out and makes the
    // view at the parent's origin, as wide as the parent and 58 high.
    bool Create(void* owner, KytActiveRect* parent, int channel, int voices);
    // settings: two ints, the channel and the voice count.
    bool Setup(void* owner, KytActiveRect* parent, const void* settings) override;
    // The main window's entry: the application is the owner (its library
    // lists the presets).
    bool CreateFor(Plx* application, KytWindow* window, int channel, int polyphony, int viewId) override;
    bool Initialize() override { return CreateControls(); }
    // Every item control; false when one other than the five labels and the
    // processor-load read-out cannot be made.
    bool CreateControls() override;
    // The item's position before stretching, from its layout record.
    KytPoint GetItemPosition(int id) const;

    void Update(KytMsg* msg) override;
    bool HandleNotification(KytNotification* record) override;
    // Stretches the layout to the toolbar's width. True.
    bool OnResize(bool) override;
    // Counts the MIDI-input light down.
    void OnTimer() override;
    void Detach() override;

    // Shows a document (null: none) from what the toolbar stored for it.
    void SetDocument(CorvDocument* document);
    void SetVoiceCount(int count);

    CorvDocument* GetDocument() const { return document; }
    KytActiveRect* GetItemControl(int id) const { return id > 0 && id < kItemCount ? controls[id] : nullptr; }
    const ToolbarItemLayout& GetLayout(int id) const;
    int GetChannel() const { return channel; }
    int GetVoiceCount() const { return voiceCount; }
    int GetLightCountdown() const { return lightCountdown; }
    uint32_t GetCreationArgument() const { return creationArgument; }
    // The preset id stored for the current document (-1 none).
    int32_t GetStoredPreset() const;

protected:
    // A subclass's own items and re-anchored ones, between Create and CreateControls.
    ToolbarItemLayout& EditLayout(int id) { return layout[id]; }

private:
    void BuildLayout();
    void Place(int id);
    void Stretch();
    // Keeps the mode button inside the toolbar when the toolbar is narrower
    // than the layout (it is the way back from the builder); modeX is its
    // place in the layout, where it goes back once there is room.
    void KeepModeButtonInView();
    void RefreshPresets(bool reselect);
    void SelectPreset(int32_t id);
    void SelectChannel();
    void SetIcon(int id, int sprite);
    void ShowInstrumentIcon(bool modified);
    void SetText(int id, const std::string& text);
    void PopUpSaveMenu(int id);
    KytComboBox* PopUp(int id) const;
    PlxDb* Library() const;

    uint32_t creationArgument;
    std::map<int, ToolbarItemLayout> layout;
    int32_t lightCountdown = 0;
    int modeX = -1;  // the mode button's x in the laid-out toolbar; -1 before the first layout
    int32_t channel = 1;
    int32_t voiceCount = 0;
    KytActiveRect* controls[kItemCount] = {};  // owned by the base's item list
    CorvDocument* document = nullptr;
    bool instrumentKind = true;
    std::list<TKytRowRef<PlxDbTree>> presetRows;
    std::map<CorvDocument*, std::string> names;
    std::map<CorvDocument*, int32_t> presets;
    std::map<CorvDocument*, std::string> midiLinksNames;
    std::map<CorvDocument*, bool> kinds;
    bool presetGuard = false;
    bool voicesGuard = false;
};
