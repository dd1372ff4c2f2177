// Recording stand-ins for the RTAS adapter kit and the Pro Tools plug-in
// library it builds on. Neither exists on Linux: these classes keep the names
// and signatures the product configuration calls, and write each call with its
// arguments, in order, to one log that a test reads.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using OSType = std::uint32_t;          // four characters, the first in the top byte
using ComponentResult = std::int32_t;  // 0 is success

namespace rtas_stand_in {

// Every recorded call, one line each: the operation's name, then its arguments.
inline std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

// What the next CEffectGroup::AddEffectType returns (0 unless a test sets it).
inline ComponentResult& AddEffectTypeResult()
{
    static ComponentResult result = 0;
    return result;
}

inline std::string Hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

inline void Record(std::string line) { Log().push_back(std::move(line)); }

}  // namespace rtas_stand_in

// The kit's message box; recorded instead of shown.
inline void FxMessageBox(const char* text)
{
    rtas_stand_in::Record(std::string("FxMessageBox ") + text);
}

// The kit's process template creator; its address is what a type records.
inline void* NewTemplateProcessRTAS() { return nullptr; }
using ProcessCreator = void* (*)();

class CEffectType {
public:
    virtual ~CEffectType() = default;
    void DefineTypeNames(const char* name) { rtas_stand_in::Record(std::string("DefineTypeNames ") + name); }
    void DefineSampleRateSupport(std::int32_t support)
    {
        rtas_stand_in::Record("DefineSampleRateSupport " + std::to_string(support));
    }
    void DefineStemFormats(std::int32_t input, std::int32_t output, std::int32_t third)
    {
        rtas_stand_in::Record("DefineStemFormats " + std::to_string(input) + " " + std::to_string(output) + " " +
                              std::to_string(third));
    }
    void AttachEffectProcessCreator(ProcessCreator creator)
    {
        rtas_stand_in::Record(creator == &NewTemplateProcessRTAS ? "AttachEffectProcessCreator NewTemplateProcessRTAS"
                                                                 : "AttachEffectProcessCreator other");
    }
};

class CEffectTypeRTAS : public CEffectType {
public:
    CEffectTypeRTAS(OSType type, OSType product, std::int32_t category)
    {
        rtas_stand_in::Record("CEffectTypeRTAS " + rtas_stand_in::Hex(type) + " " + rtas_stand_in::Hex(product) + " " +
                              std::to_string(category));
    }
    void AddGestalt(std::int32_t gestalt) { rtas_stand_in::Record("CEffectTypeRTAS::AddGestalt " + std::to_string(gestalt)); }
};

class CEffectGroup {
public:
    CEffectGroup() = default;
    virtual ~CEffectGroup() = default;
    CEffectGroup(const CEffectGroup&) = delete;
    CEffectGroup& operator=(const CEffectGroup&) = delete;

    void DefineManufacturerNamesAndID(const char* name, OSType id)
    {
        rtas_stand_in::Record(std::string("DefineManufacturerNamesAndID ") + name + " " + rtas_stand_in::Hex(id));
    }
    void DefinePlugInNamesAndVersion(const char* name, std::int32_t version)
    {
        rtas_stand_in::Record(std::string("DefinePlugInNamesAndVersion ") + name + " " + std::to_string(version));
    }
    void AddGestalt(std::int32_t gestalt) { rtas_stand_in::Record("CEffectGroup::AddGestalt " + std::to_string(gestalt)); }
    // The group owns the types it is given, as the library's group does.
    ComponentResult AddEffectType(CEffectType* type)
    {
        types_.emplace_back(type);
        rtas_stand_in::Record("AddEffectType");
        return rtas_stand_in::AddEffectTypeResult();
    }
    virtual void Initialize() { rtas_stand_in::Record("CEffectGroup::Initialize"); }
    virtual ComponentResult CreateEffectTypes() = 0;

    std::size_t EffectTypeCount() const { return types_.size(); }

private:
    std::vector<std::unique_ptr<CEffectType>> types_;
};
