// Module types, their creator arguments and panel-control messages.
#include "synth/module_type.h"

#include "synth/type_repository.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// A layout text as it is stored: null for a null or empty one.
const char* layout_text(const char* text)
{
    // With empty stored as null, PrepareLayout can tell "no layout" from the pointer alone.
    return text && *text ? text : nullptr;
}

std::string copy_name(const char* text)
{
    // A std::string must not be built from a null pointer, so null becomes the empty string.
    return text ? std::string(text) : std::string();
}

// An inlet or outlet name: a copy, or the text kept; "" for null.
CTypeText port_name(const char* text, bool keep)
{
    CTypeText name;
    // Null takes the Keep branch even when keep is false: the literal "" lives as long as the
    // process and needs no copy.
    if (!text || keep)
        name.Keep(text ? text : "");
    else
        name.Copy(text);
    return name;
}

template <typename T>
T* element_or_null(std::vector<std::unique_ptr<T>>& list, unsigned index)
{
    // The index is unsigned, so a negative number passed by a caller arrives as a huge one and
    // fails this single test. The list keeps ownership of what is returned.
    return index < list.size() ? list[index].get() : nullptr;
}

// One counter for all types: a reader compares it with the value it saw earlier to learn that
// something changed, but not which type.
std::atomic<uint64_t> g_type_changes{0};

// A removal from one of a type's lists: a change of the type.
template <typename T>
void erase_at(std::vector<T>& list, unsigned index)
{
    // Later elements move down by one: after removing index 1 of four, the old index 2 is found at
    // 1. The counter moves even when the index is out of range and nothing was erased.
    if (index < list.size())
        list.erase(list.begin() + index);
    module_type_changed();
}

}  // namespace

// The acquire pairs with the release in module_type_changed, so a reader that sees a new count
// also sees the writes made before that count.
uint64_t module_type_changes() { return g_type_changes.load(std::memory_order_acquire); }
void module_type_changed() { g_type_changes.fetch_add(1, std::memory_order_acq_rel); }

void CTypeText::Copy(const char* value)
{
    // Compares pointers, not contents. Copying a text onto itself does nothing, so a kept text
    // stays kept instead of becoming an owned copy.
    if (value == text)
        return;
    std::unique_ptr<char[]> made;
    if (value) {
        // The extra byte is the terminating NUL: "abc" takes 4. A null value skips this block and
        // leaves both copy and text null.
        const size_t size = std::strlen(value) + 1;
        made.reset(new char[size]);
        std::memcpy(made.get(), value, size);
    }
    // Made before the old copy goes: value may lie inside it.
    copy = std::move(made);
    text = copy.get();
}

// Returns a raw pointer that the caller must take over; the two int-argument additions hand it to
// the arguments list.
CParameter* CParameter::Create(const char* name, int defaultValue, int min, int max, bool flag)
{
    // A new description changes no type (adding it to one does): its
    // fields are set here rather than through the setters, which count a change.
    auto* parameter = new CParameter;
    parameter->name.Copy(name);
    parameter->kind = kParameterKindInt;
    parameter->intDefault = defaultValue;
    parameter->intMin = min;
    parameter->intMax = max;
    parameter->flag = flag;
    return parameter;
}

const char* CParameter::GetName() { return name.Get(); }
void CParameter::SetName(const char* text)
{
    name.Copy(text);
    module_type_changed();
}

CMessage::CMessage(int id, const char* name, const char* helpText) : id(id)
{
    // Both setters count a change, so one AddMessage moves the counter by three. Compare the
    // counter for inequality; do not use it to count additions.
    SetName(name);
    SetHelpText(helpText);
}

CMessage::CMessage(int id, const char* name, const char* helpText, Kept) : id(id)
{
    // Only the pointers are stored, so both texts must outlive the message.
    this->name.Keep(name);
    this->helpText.Keep(helpText);
    module_type_changed();
}

const char* CMessage::GetName() { return name.Get(); }
const char* CMessage::GetHelpText() { return helpText.Get(); }
void CMessage::SetName(const char* text)
{
    name.Copy(text);
    module_type_changed();
}
void CMessage::SetHelpText(const char* text)
{
    helpText.Copy(text);
    module_type_changed();
}

CModuleType::CModuleType(const char* typeName, CCategory* category) : typeName(copy_name(typeName)), category(category)
{
}

// Destruction counts as a change too, so code that caches type pointers by the counter can tell
// they may be stale.
CModuleType::~CModuleType() { module_type_changed(); }

void CModuleType::SetDescription(const char* newDisplayName, const char* newLabel, const char* newHelpText)
{
    // All three texts are replaced together, and a null clears its text. To change the label
    // alone, pass the current display name and help text back in; Copy leaves those untouched.
    displayName.Copy(newDisplayName);
    label.Copy(newLabel);
    helpText.Copy(newHelpText);
    module_type_changed();
}

void CModuleType::SetKeptDescription(const char* newDisplayName, const char* newLabel, const char* newHelpText)
{
    displayName.Keep(newDisplayName);
    label.Keep(newLabel);
    helpText.Keep(newHelpText);
    module_type_changed();
}

void CModuleType::SetPanelLayout(const char* text)
{
    module_type_changed();
    panelLayout.Copy(layout_text(text));  // copied before the old text goes, in case text is it
    // A maker left in place would overwrite the new text at the next PrepareLayout.
    layoutMaker = nullptr;
    parsedLayout.reset();
    // Reopens PrepareLayout for the new text. The layout setters take no lock, so they must not
    // run while another thread reads this type's layout.
    layoutReady.store(false, std::memory_order_relaxed);
}

void CModuleType::SetKeptPanelLayout(const char* text)
{
    module_type_changed();
    panelLayout.Keep(layout_text(text));
    layoutMaker = nullptr;
    parsedLayout.reset();
    layoutReady.store(false, std::memory_order_relaxed);
}

void CModuleType::SetPanelLayoutMaker(const char* (*make)())
{
    module_type_changed();
    // The maker is not called here. Dropping the old text means that a null maker leaves the type
    // with no layout at all.
    panelLayout.Keep(nullptr);
    parsedLayout.reset();
    layoutMaker = make;
    layoutReady.store(false, std::memory_order_relaxed);
}

void CModuleType::PrepareLayout() const
{
    // The fast path takes no lock. Its acquire pairs with the release store at the end, so a
    // thread that sees true also sees the finished text and parsed layout.
    if (layoutReady.load(std::memory_order_acquire))
        return;
    static std::mutex preparing;  // one text and one scan, whichever thread asks first
    // The mutex is shared by all types and is not recursive, so a layout maker must not itself ask
    // any type for its layout.
    const std::lock_guard<std::mutex> hold(preparing);
    // Another thread may have finished the work while this one waited. Relaxed is enough because
    // the mutex already orders the two.
    if (layoutReady.load(std::memory_order_relaxed))
        return;
    if (layoutMaker) {
        panelLayout.Copy(layout_text(layoutMaker()));
    }
    if (const char* text = panelLayout.Get()) {
        // A text that does not scan, or has no width or no control line, keeps
        // the text alone; nothing is reported (the player builds no controls).
        auto scratch = std::make_unique<t_panel_layout>();
        // Scanned into a scratch object so that a failed scan cannot leave a half-filled layout in
        // parsedLayout.
        const int result = panel_layout_scan(text, std::strlen(text), scratch.get());
        if (result == kPanelLayoutScanDone && scratch->widgetCount >= 1 && scratch->width > 0)
            parsedLayout = std::move(scratch);
    }
    // Set after a failed scan as well, so a bad text is not scanned again on every call. It must
    // stay last, since readers on the fast path trust everything written before it.
    layoutReady.store(true, std::memory_order_release);
}

const t_panel_layout* CModuleType::GetParsedLayout() const
{
    PrepareLayout();
    // The type owns the layout; the pointer is good until the next layout setter call.
    return parsedLayout.get();
}

void CModuleType::AddInlet(const char* name)
{
    inletNames.push_back(port_name(name, false));
    module_type_changed();
}

void CModuleType::AddOutlet(const char* name)
{
    outletNames.push_back(port_name(name, false));
    module_type_changed();
}

void CModuleType::AddIntArgument(const char* name, int defaultValue, int min, int max, bool flag)
{
    arguments.emplace_back(CParameter::Create(name, defaultValue, min, max, flag));
    module_type_changed();
}

void CModuleType::AddFloatArgument(const char* name, float defaultValue, float min, float max, bool flag)
{
    auto parameter = std::make_unique<CParameter>();
    parameter->SetName(name);
    parameter->SetKind(kParameterKindFloat);
    parameter->SetFloatDefault(defaultValue);
    parameter->SetFloatMin(min);
    parameter->SetFloatMax(max);
    parameter->SetFlag(flag);
    arguments.push_back(std::move(parameter));
    module_type_changed();
}

void CModuleType::AddKeptInlet(const char* name)
{
    inletNames.push_back(port_name(name, true));
    module_type_changed();
}

void CModuleType::AddKeptOutlet(const char* name)
{
    outletNames.push_back(port_name(name, true));
    module_type_changed();
}

void CModuleType::AddKeptIntArgument(const char* name, int defaultValue, int min, int max, bool flag)
{
    CParameter* parameter = CParameter::Create(nullptr, defaultValue, min, max, flag);
    parameter->KeepName(name);
    arguments.emplace_back(parameter);
    module_type_changed();
}

void CModuleType::AddKeptFloatArgument(const char* name, float defaultValue, float min, float max, bool flag)
{
    // The name is left null so that no copy is made, then set on the last element. This relies on
    // AddFloatArgument appending at the end.
    AddFloatArgument(nullptr, defaultValue, min, max, flag);
    arguments.back()->KeepName(name);
}

void CModuleType::AddMessage(int id, const char* name, const char* helpText)
{
    // Messages are held by pointer, so one handed out by GetMessage or FindMessage stays valid
    // while the list grows, until that message is removed. Duplicate ids are accepted.
    messages.push_back(std::make_unique<CMessage>(id, name, helpText));
    module_type_changed();
}

void CModuleType::AddKeptMessage(int id, const char* name, const char* helpText)
{
    messages.push_back(std::make_unique<CMessage>(id, name, helpText, CMessage::Kept{}));
    module_type_changed();
}

const char* CModuleType::GetDisplayName() { return displayName.Get(); }
const char* CModuleType::GetLabel() { return label.Get(); }
const char* CModuleType::GetHelpText() { return helpText.Get(); }
const char* CModuleType::GetPanelLayout()
{
    // With a maker set, the text does not exist until this call has fetched it.
    PrepareLayout();
    return panelLayout.Get();
}

const char* CModuleType::GetInletName(unsigned index)
{
    // Null means no such inlet; an inlet added with a null name gives "" instead.
    if (index >= static_cast<unsigned>(GetInletCount()))
        return nullptr;
    return inletNames[index].Get();
}

const char* CModuleType::GetOutletName(unsigned index)
{
    if (index >= static_cast<unsigned>(GetOutletCount()))
        return nullptr;
    return outletNames[index].Get();
}

CParameter* CModuleType::GetArgument(unsigned index) { return element_or_null(arguments, index); }
CMessage* CModuleType::GetMessage(unsigned index) { return element_or_null(messages, index); }

CMessage* CModuleType::FindMessage(int id)
{
    for (auto& message : messages) {
        if (message->GetId() == id)
            return message.get();
    }
    return nullptr;
}

KYTCategoryUse* CModuleType::GetCategory() { return category; }

t_module* CModuleType::CreateModule(const char* argumentText)
{
    return creator ? creator(argumentText) : nullptr;
}

void CModuleType::RemoveInlet(unsigned index) { erase_at(inletNames, index); }

void CModuleType::RemoveOutlet(unsigned index) { erase_at(outletNames, index); }

// This destroys the parameter, so a pointer obtained earlier from GetArgument must not be used
// afterwards.
void CModuleType::RemoveArgument(unsigned index) { erase_at(arguments, index); }

void CModuleType::RemoveMessage(unsigned index) { erase_at(messages, index); }


bool module_type_is_listed(KYTModuleTypeUse& type)
{
    // Hidden wins over everything else. Below, inlet and outlet types are listed even without a
    // creator.
    if (type.IsHidden())
        return false;
    return type.GetCreator() != nullptr || type.IsInlet() || type.IsOutlet();
}

std::string module_type_builder_name(KYTModuleTypeUse& type)
{
    // An inlet type is named by its outlets, the side that feeds the modules around it: two
    // outlets give "2in". An outlet type with one inlet gives "1out".
    if (type.IsInlet())
        return std::to_string(type.GetOutletCount()) + "in";
    if (type.IsOutlet())
        return std::to_string(type.GetInletCount()) + "out";
    std::string name = type.GetTypeName();
    for (char& c : name) {
        // Only A to Z change, whatever the locale: "OscB2" becomes "oscb2".
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return name;
}
