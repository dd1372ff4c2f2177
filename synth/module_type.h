// A module type of the repository: identifier, display texts, help, inlets,
// outlets, creator arguments, panel controls, panel layout and creator.
// UI thread (the repository is filled once at start-up, then only read).
#pragma once
#include "synth/kyt_type_repository.h"
#include "synth/panel_layout.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CCategory;

// A text of a type or message: a copy of its own, or a text kept for the
// process that it points to (the catalogue's static tables: some 100 KB of
// names, help and layouts a start need not copy). Null when unset.
class CTypeText {
public:
    const char* Get() const { return text; }
    // Stores a copy of value (null: unset), unless value is this very text.
    void Copy(const char* value);
    // Points to value, which outlives the holder.
    void Keep(const char* value)
    {
        copy.reset();
        text = value;
    }

private:
    const char* text = nullptr;     // copy.get(), a kept text, or null
    std::unique_ptr<char[]> copy;
};

// Any thread. A count that every change to a repository's types moves on:
// a type registered or unregistered, and any setting, addition or removal on
// a type or one of its arguments. What is derived from the types (the MOM
// compiler's descriptions of them) is kept under the count it was made at and
// made again when the count has moved.
uint64_t module_type_changes();
// Moves the count on; the types' and the repository's changes call it.
void module_type_changed();
// Sets a field of a type, one of its arguments or messages: a change.
template <typename T>
void module_type_set(T& field, T value)
{
    field = value;
    module_type_changed();
}

// One argument of a type's creator. Only the fields of its kind are set; the
// others stay 0.
class CParameter : public KYTParameter {
public:
    CParameter() = default;
    // A free-standing integer argument description, owned by the caller.
    static CParameter* Create(const char* name, int defaultValue, int min, int max, bool flag);
    // Holds text, kept for the process (see CTypeText), as its name; no change of a type.
    void KeepName(const char* text) { name.Keep(text); }

    const char* GetName() override;
    int GetKind() override { return kind; }
    float GetFloatDefault() override { return floatDefault; }
    float GetFloatMax() override { return floatMax; }
    float GetFloatMin() override { return floatMin; }
    int GetIntDefault() override { return intDefault; }
    int GetIntMax() override { return intMax; }
    int GetIntMin() override { return intMin; }
    bool GetFlag() override { return flag; }
    void SetName(const char* text) override;
    void SetKind(int value) override { module_type_set(kind, value); }
    void SetFloatDefault(float value) override { module_type_set(floatDefault, value); }
    void SetFloatMax(float value) override { module_type_set(floatMax, value); }
    void SetFloatMin(float value) override { module_type_set(floatMin, value); }
    void SetIntDefault(int value) override { module_type_set(intDefault, value); }
    void SetIntMax(int value) override { module_type_set(intMax, value); }
    void SetIntMin(int value) override { module_type_set(intMin, value); }
    void SetFlag(bool value) override { module_type_set(flag, value); }

private:
    CTypeText name;  // e.g. "Sampling Rate"
    int kind = kParameterKindInt;
    float floatDefault = 0, floatMax = 0, floatMin = 0;
    int intDefault = 0, intMax = 0, intMin = 0;
    bool flag = false;  // 1: the user sets it in the builder's settings dialog
};

// The description of one panel control's parameter.
class CMessage : public KYTMessage {
public:
    CMessage(int id, const char* name, const char* helpText);
    // Holding the two texts, which are kept for the process (see CTypeText).
    struct Kept {};
    CMessage(int id, const char* name, const char* helpText, Kept);

    int GetId() override { return id; }
    const char* GetName() override;
    const char* GetHelpText() override;
    void SetId(int value) override { module_type_set(id, value); }
    void SetName(const char* text) override;
    void SetHelpText(const char* text) override;

private:
    CTypeText name;      // e.g. "Cutoff Frequency"
    CTypeText helpText;  // e.g. "Set the cutoff frequency"
    int id = 0;  // the parameter index of the control: the fifth number of its panel-layout line
};

class CModuleType : public KYTModuleTypeUse {
public:
    // Made by CCategory::CreateModuleType; everything but the name starts empty.
    CModuleType(const char* typeName, CCategory* category);
    ~CModuleType() override;

    void SetCreator(t_module_creator function) override
    {
        creator = function;
        module_type_changed();
    }
    void SetTypeRecord(const t_type_record* value) override
    {
        record = value;
        module_type_changed();
    }
    void SetDescription(const char* displayName, const char* label, const char* helpText) override;
    void SetPanelLayout(const char* text) override;
    void SetPanelLayoutMaker(const char* (*make)()) override;
    void SetKeptDescription(const char* displayName, const char* label, const char* helpText) override;
    void SetKeptPanelLayout(const char* text) override;
    void AddKeptMessage(int id, const char* name, const char* helpText) override;
    void AddKeptInlet(const char* name) override;
    void AddKeptOutlet(const char* name) override;
    void AddKeptIntArgument(const char* name, int defaultValue, int min, int max, bool flag) override;
    void AddKeptFloatArgument(const char* name, float defaultValue, float min, float max, bool flag) override;
    void AddInlet(const char* name) override;
    void AddOutlet(const char* name) override;
    void AddIntArgument(const char* name, int defaultValue, int min, int max, bool flag) override;
    void AddFloatArgument(const char* name, float defaultValue, float min, float max, bool flag) override;
    void AddMessage(int id, const char* name, const char* helpText) override;
    void SetOutlet() override { module_type_set(isOutlet, true); }
    void SetInlet() override { module_type_set(isInlet, true); }
    void SetAttribute2() override { module_type_set(attributes[2], true); }
    void SetAttribute3() override { module_type_set(attributes[3], true); }
    void SetAttribute4() override { module_type_set(attributes[4], true); }
    void SetAttribute5() override { module_type_set(attributes[5], true); }
    void SetAttribute6() override { module_type_set(attributes[6], true); }
    void SetAttribute7() override { module_type_set(attributes[7], true); }
    void SetAttribute8() override { module_type_set(attributes[8], true); }
    void SetHidden() override { module_type_set(isHidden, true); }

    int GetInletCount() override { return static_cast<int>(inletNames.size()); }
    int GetOutletCount() override { return static_cast<int>(outletNames.size()); }
    int GetArgumentCount() override { return static_cast<int>(arguments.size()); }
    int GetMessageCount() override { return static_cast<int>(messages.size()); }
    bool IsOutlet() override { return isOutlet; }
    bool IsInlet() override { return isInlet; }
    bool GetAttribute2() override { return attributes[2]; }
    bool GetAttribute3() override { return attributes[3]; }
    bool GetAttribute4() override { return attributes[4]; }
    bool GetAttribute5() override { return attributes[5]; }
    bool GetAttribute6() override { return attributes[6]; }
    bool GetAttribute7() override { return attributes[7]; }
    bool GetAttribute8() override { return attributes[8]; }
    bool IsHidden() override { return isHidden; }
    const char* GetTypeName() override { return typeName.c_str(); }
    const char* GetDisplayName() override;
    const char* GetLabel() override;
    const char* GetHelpText() override;
    const char* GetPanelLayout() override;
    const char* GetInletName(unsigned index) override;
    const char* GetOutletName(unsigned index) override;
    CParameter* GetArgument(unsigned index) override;
    CMessage* FindMessage(int id) override;
    CMessage* GetMessage(unsigned index) override;
    // The owning category (a CCategory; typed by its interface because the
    // two classes name each other).
    KYTCategoryUse* GetCategory() override;
    t_module* CreateModule(const char* argumentText) override;
    t_module_creator GetCreator() override { return creator; }
    const t_type_record* GetTypeRecord() override { return record; }
    void RemoveInlet(unsigned index) override;
    void RemoveOutlet(unsigned index) override;
    void RemoveArgument(unsigned index) override;
    void RemoveMessage(unsigned index) override;

    // The scanned panel layout, or null when the text is missing, does not scan,
    // or has no width or no widget. Lives until the layout is replaced or the
    // type is destroyed. Scanned at the first call, not when the text is set:
    // a process that shows no panel (an offline render) never scans the
    // catalogue's hundreds of layouts. Any thread once the type is filled.
    const t_panel_layout* GetParsedLayout() const;

private:
    std::string typeName;                    // identifier: repository key and MOM creator name
    CTypeText displayName;                   // shown to the user
    CTypeText label;                         // second name, set with the display name
    mutable CTypeText panelLayout;           // panel-layout text; null when none or empty
    CTypeText helpText;                      // RTF
    std::vector<CTypeText> inletNames;       // never null: a null name is kept as ""
    std::vector<CTypeText> outletNames;
    std::vector<std::unique_ptr<CMessage>> messages;
    std::vector<std::unique_ptr<CParameter>> arguments;  // in creator-argument order
    CCategory* category;                                 // the category that created the type
    // The text from layoutMaker and its scan are made by PrepareLayout, at
    // the first read; layoutReady (release after both are set) says they
    // have been, so readers on several threads make them once.
    void PrepareLayout() const;
    const char* (*layoutMaker)() = nullptr;
    mutable std::unique_ptr<t_panel_layout> parsedLayout;
    mutable std::atomic<bool> layoutReady{false};
    t_module_creator creator = nullptr;
    const t_type_record* record = nullptr;   // the record the catalogue registered it from
    bool isInlet = false;        // a sub-patch inlet type
    bool isOutlet = false;       // a sub-patch outlet type
    bool attributes[9] = {};     // attribute flags 2..8; 0 and 1 unused
    bool isHidden = false;       // compiled but not offered to the user
};

// Library listing rule: a type is listed unless hidden; a type without a
// creator only when it is a sub-patch inlet or outlet type.
bool module_type_is_listed(KYTModuleTypeUse& type);

// Builder naming rule: an inlet type is named by its outlet count and "in", an
// outlet type by its inlet count and "out", any other by its identifier in
// lower case.
std::string module_type_builder_name(KYTModuleTypeUse& type);
