// Loading, opening and closing the served plug-in, its host callback, event
// block and editor window.
#include "bridge/vst_wrapper.h"

#include "platform/ui/x11_editor_window.h"
#include "platform/vst2_module.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr char kProductString[] = "KYT Corvane Bridge";   // 19 bytes with its NUL
constexpr char kWindowTitle[] = "Corvane Bridge";

}  // namespace

// When loading or creation fails, m_effect stays null and m_loadError holds the reason. Open still
// runs, so the time record is filled either way, and the later methods test m_effect before they
// dispatch.
VSTWrapper::VSTWrapper(const char* path)
{
    Vst2Module module;
    if (Vst2LoadModule(path, &module, &m_loadError))
        m_effect = Vst2CreateEffect(module, &VSTWrapper::audioMaster, &m_loadError);
    Open();
}

VSTWrapper::VSTWrapper(AEffect* effect) : m_effect(effect)
{
    if (!m_effect)
        m_loadError = "no effect";
    Open();
}

void VSTWrapper::Open()
{
    if (m_effect) {
        // Set before effOpen goes out: the plug-in may call audioMaster while it handles that
        // opcode, and audioMasterGetTime finds the wrapper through this field.
        m_effect->resvd1 = reinterpret_cast<intptr_t>(this);
        Vst2Dispatch(m_effect, effOpen);
    }
    m_timeInfo.sampleRate = 44100.0;
    m_timeInfo.tempo = 120.0;
    m_timeInfo.timeSigNumerator = 4;
    m_timeInfo.timeSigDenominator = 4;
    m_timeInfo.flags = kVstPpqPosValid | kVstTempoValid;
    CreateWindow();
}

VSTWrapper::~VSTWrapper()
{
    // The order matters: processing off, editor closed, then effClose, after which the effect
    // record may be gone and must not be dispatched to. m_window is a member, so it is destroyed
    // after this body, when its editor is already closed.
    if (m_effect) {
        if (resumed)
            Vst2Dispatch(m_effect, effMainsChanged, 0, 0);
        if (m_editorOpen)
            Vst2Dispatch(m_effect, effEditClose);
        Vst2Dispatch(m_effect, effClose);
        m_effect = nullptr;
    }
    FreeEvents();
}

intptr_t VSTWrapper::audioMaster(AEffect* effect, int32_t opcode, int32_t, intptr_t, void* ptr, float)
{
    switch (opcode) {
    case audioMasterVersion:
        return kVstVersion;
    case audioMasterGetTime: {
        // Before VSTPluginMain returns, the record has no wrapper yet.
        VSTWrapper* wrapper = effect ? reinterpret_cast<VSTWrapper*>(effect->resvd1) : nullptr;
        // The plug-in reads the record in place, so the address handed out is good for as long as
        // the wrapper lives.
        return wrapper ? reinterpret_cast<intptr_t>(&wrapper->m_timeInfo) : 0;
    }
    case audioMasterGetProductString:
        return Vst2AnswerText(ptr, kProductString);
    default:
        return 0;
    }
}

void VSTWrapper::FreeEvents()
{
    std::free(m_events);
    std::free(m_eventRecords);
    m_events = nullptr;
    m_eventRecords = nullptr;
    m_eventCapacity = 0;
}

bool VSTWrapper::ReserveEvents(uint32_t count)
{
    // The test of m_events matters for a count of 0: a wrapper without a block has capacity 0,
    // which would pass the comparison alone.
    if (m_events && m_eventCapacity >= count)
        return true;
    // The old block goes before the new one is made and its events are not carried over, so a
    // caller reserves first and fills afterwards.
    FreeEvents();
    auto* events = static_cast<VstEvents*>(std::calloc(1, VstEventsBytes(count)));
    // calloc may return null for zero records, which the check below would take for lack of
    // memory; hence at least one.
    auto* records = static_cast<VstMidiEvent*>(std::calloc(count ? count : 1, sizeof(VstMidiEvent)));
    if (!events || !records) {
        std::free(events);
        std::free(records);
        return false;
    }
    VstEvent** slots = VstEventSlots(events);
    for (uint32_t i = 0; i < count; ++i)
        slots[i] = reinterpret_cast<VstEvent*>(&records[i]);
    m_events = events;
    m_eventRecords = records;
    m_eventCapacity = count;
    return true;
}

bool VSTWrapper::EditorSize(int* width, int* height)
{
    ERect* rect = nullptr;
    if (!m_effect)
        return false;
    // The plug-in answers by storing a pointer to its own rectangle, which is not freed here; rect
    // stays null when it does not answer.
    Vst2Dispatch(m_effect, effEditGetRect, 0, 0, &rect);
    if (!rect)
        return false;
    *width = rect->right - rect->left;
    *height = rect->bottom - rect->top;
    return true;
}

void VSTWrapper::CreateWindow()
{
    // Without a display there is no window, and the plug-in is not asked for
    // its editor: some editors end the process when they find no display.
    auto window = std::make_unique<X11EditorWindow>();
    int width = 0, height = 0;
    if (m_window || !window->Connect() || !EditorSize(&width, &height))
        return;
    if (window->Create(width, height, kWindowTitle))
        m_window = std::move(window);
}

bool VSTWrapper::CreateEditor()
{
    int width = 0, height = 0;
    if (!m_window || !EditorSize(&width, &height))
        return false;
    // The size is asked for again at this point, so the window made at load time fits the
    // rectangle the plug-in gives now, before the editor opens in it.
    m_window->SetContentSize(width, height);
    // The window's X11 id itself travels in the pointer argument; it is not the address of
    // anything.
    Vst2Dispatch(m_effect, effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(m_window->Id())));
    m_editorOpen = true;
    return true;
}

void VSTWrapper::ShowEditor()
{
    if (!m_effect || !m_window)
        return;
    if (!m_editorOpen && !CreateEditor())
        return;
    m_window->ShowCentred();
}

void VSTWrapper::HideEditor()
{
    // The window is hidden before its editor closes, and is kept: the next ShowEditor opens a new
    // editor in the same one.
    if (m_window)
        m_window->Hide();
    if (m_editorOpen) {
        Vst2Dispatch(m_effect, effEditClose);
        m_editorOpen = false;
    }
}

int VSTWrapper::WindowFd() const
{
    return m_window ? m_window->ConnectionFd() : -1;
}

void VSTWrapper::PumpWindow()
{
    if (m_window)
        m_window->Pump();
}

void VSTWrapper::IdleEditor()
{
    if (m_effect && m_editorOpen)
        Vst2Dispatch(m_effect, effEditIdle);
}
