// Meta types: the builder's view of a module type. A MetaType wraps one type of
// the module-type repository; a UserMetaType describes a sub-patch (a library
// patch used as a module) or the patch on the bench itself. Both answer the
// pin counts and pin steps, the bench picture, names, help texts, parameters,
// role flags and their "[_MetaType]" text form. UI thread only.
#pragma once
#include "toolkit/kyt_point.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class CMessage;
class CModuleType;
class CParameter;
class SectionReader;

// Largest pin count a text may give a type; a bigger or negative count reads
// as none (inlet and outlet modules have at most 12 pins).
constexpr int kMetaTypePinCountMax = 255;

class _MetaType {
public:
    // Sets both counts, both pin-step vectors and the picture names.
    _MetaType(int inputs, int outputs);
    _MetaType(const _MetaType&) = delete;
    _MetaType& operator=(const _MetaType&) = delete;

    // False, and nothing changes, when n is the current count; otherwise the
    // steps and picture names follow the new count.
    virtual bool SetInputCount(int n);
    virtual bool SetOutputCount(int n);
    virtual ~_MetaType() = default;

    virtual std::string GetName() const = 0;
    // GetName as a MOM identifier in lower case ("My Patch 2" → "my_patch_2").
    virtual std::string GetMomName() const;
    virtual std::string GetShortName() const = 0;
    virtual std::string GetLongName() const = 0;
    virtual std::string GetHelp() const = 0;
    virtual std::string GetMessageName(int i) const = 0;
    virtual std::string GetInputHelp(int i) const = 0;
    virtual std::string GetOutputHelp(int i) const = 0;
    virtual int GetMessageCount() const = 0;
    virtual CMessage* GetMessage(int i) const = 0;
    virtual int GetParameterCount() const = 0;
    virtual CParameter* GetParameter(int i) const = 0;
    virtual int GetInputCount() const { return inputCount; }
    virtual int GetOutputCount() const { return outputCount; }
    virtual bool IsUserType() const = 0;
    virtual bool HasPanel() const = 0;
    virtual bool IsPolyphonicSource() const = 0;
    virtual bool IsVoiceMixer() const = 0;
    virtual bool IsInlet() const = 0;
    virtual bool IsOutlet() const = 0;
    virtual bool IsAudioOutput() const = 0;
    virtual bool IsOpenableSubPatch() const { return false; }
    virtual bool IsPinless() const { return false; }
    // "nb_in_slot=", "nb_out_slot=", then "in_help_<i>=" and "out_help_<j>=" lines.
    virtual std::ostream& WriteFields(std::ostream& out) const;
    // Counts from "nb_in_slot" and "nb_out_slot" (0 when absent or not a
    // number) through the virtual setters. Always true.
    virtual bool ReadFields(const SectionReader& section);
    // "[_MetaType]" and the fields.
    virtual std::ostream& WriteSection(std::ostream& out) const;

    const std::string& GetIcon() const { return icon; }
    const std::string& GetPicture() const { return picture; }
    // Vertical step of each pin: the first from the module's top, each next from the previous pin.
    const std::vector<int16_t>& GetInputOffsets() const { return inputOffsets; }
    const std::vector<int16_t>& GetOutputOffsets() const { return outputOffsets; }

protected:
    // Icon and picture both.
    void SetPictureNames(const std::string& name);
    void SetIcon(const std::string& name) { icon = name; }

private:
    void ComputePinLayout();
    void SetPictureFromCounts();

    std::string icon;
    std::string picture;
    std::vector<int16_t> inputOffsets;
    std::vector<int16_t> outputOffsets;
    int inputCount = 0;
    int outputCount = 0;
};

// One type of the module-type repository.
class MetaType : public _MetaType {
public:
    explicit MetaType(CModuleType* type);

    std::string GetName() const override;
    std::string GetShortName() const override;
    std::string GetLongName() const override;
    std::string GetHelp() const override;
    std::string GetMessageName(int i) const override;
    std::string GetInputHelp(int i) const override;
    std::string GetOutputHelp(int i) const override;
    int GetMessageCount() const override;
    CMessage* GetMessage(int i) const override;
    int GetParameterCount() const override;
    CParameter* GetParameter(int i) const override;
    bool IsUserType() const override { return false; }
    bool HasPanel() const override;
    bool IsPolyphonicSource() const override;
    bool IsVoiceMixer() const override;
    bool IsInlet() const override;
    bool IsOutlet() const override;
    bool IsAudioOutput() const override;

    CModuleType* GetModuleType() const { return type; }

private:
    CModuleType* type;                    // not owned
    std::vector<CParameter*> parameters;  // the type's, index order; not owned
};

// A sub-patch type, or the patch's own type.
class UserMetaType : public _MetaType {
public:
    // Blanks of name become '_'; one help text per pin, empty.
    UserMetaType(const std::string& name, const std::string& help, int inputs, int outputs, int id);
    ~UserMetaType() override;

    // Adds "inlet #<n>" texts for new pins (1-based) or drops the last ones, then the base.
    bool SetInputCount(int n) override;
    bool SetOutputCount(int n) override;
    // The patch's own type: the count, then the icon "LIB.BMP" and the picture "_Mod_<i>input.<o>output".
    bool SetPatchInputCount(int n);
    bool SetPatchOutputCount(int n);

    std::string GetName() const override { return name; }
    std::string GetShortName() const override;  // '_' back to blanks
    std::string GetLongName() const override { return GetShortName(); }
    std::string GetHelp() const override { return help; }
    std::string GetMessageName(int) const override { return std::string(); }
    std::string GetInputHelp(int i) const override;
    std::string GetOutputHelp(int i) const override;
    int GetMessageCount() const override { return 0; }
    CMessage* GetMessage(int) const override { return nullptr; }
    int GetParameterCount() const override { return dummy ? 1 : 0; }
    CParameter* GetParameter(int i) const override;
    bool IsUserType() const override { return true; }
    bool HasPanel() const override { return true; }
    bool IsPolyphonicSource() const override { return false; }
    bool IsVoiceMixer() const override { return false; }
    bool IsInlet() const override { return false; }
    bool IsOutlet() const override { return false; }
    bool IsAudioOutput() const override { return audioOutput; }
    bool IsOpenableSubPatch() const override { return GetInputCount() != 0 || GetOutputCount() != 0; }
    bool IsPinless() const override { return GetInputCount() == 0 && GetOutputCount() == 0; }
    // The base, then the help texts (each cut to 255 characters).
    bool ReadFields(const SectionReader& section) override;

    int GetId() const { return id; }
    void SetId(int value) { id = value; }
    void SetHelp(const std::string& text) { help = text; }
    void SetName(const std::string& text) { name = text; }
    void SetAudioOutput(bool flag) { audioOutput = flag; }
    // Replaces help text i (cut to 255 characters); false when there is no pin i.
    bool SetInputHelp(int i, const std::string& text);
    bool SetOutputHelp(int i, const std::string& text);

private:
    void UseLibraryIcon(const std::string& pictureName);

    std::string name;
    int id;
    std::string help;
    std::vector<std::string> inputHelp;   // one per input, at most 255 characters each
    std::vector<std::string> outputHelp;  // one per output
    bool audioOutput = false;
    std::unique_ptr<CParameter> dummy;    // "Dummy", 1 in 1..1
};

// True when both types have the same GetName (exact).
bool SameTypeName(const _MetaType& a, const _MetaType& b);
// The size of a new module before its bitmap is attached: 48 × 48.
KytPoint DefaultModuleSize(const _MetaType& type);
// A help text as a line of the layout text, which also lands in a MOM comment:
// "*/" becomes "* /" and line breaks become blanks; then cut to 255
// characters and trimmed of blanks, so that it reads back as written.
std::string HelpTextForLayout(const std::string& text);
