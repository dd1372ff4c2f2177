// CorvPlayer: the edition's player view. The scrolling pane that shows the
// running instrument as rows of module panels under the effect row of the
// output bus's master stages. It builds one panel per module with a front
// panel, creates rows on demand, routes engine records to the panel of
// their module and tears everything down when the instrument changes.
// UI thread only.
#pragma once
#include "app/player.h"

#include <map>
#include <string>
#include <vector>

class CModuleType;
class CorvEffectRow;
class CorvModule;
class CorvRow;
class CorvSprites;
class KytObserver;
struct t_module_info;

class CorvPlayer : public Player {
public:
    static constexpr int kScrollRange = 2685;
    static constexpr int kScrollLimit = 2561;
    static constexpr int kEffectRowWidth = 682;

    CorvPlayer();
    ~CorvPlayer() override;

    bool Create(Plx* application, KytActiveRect* parent, KytCommandHandler* handler, CTypeRepository* types,
                KytObserver* panelObserver, SynthDocument* document, PlxParameterSetUI* parameterSetUi);
    void Show(bool visible);
    void Detach() override;
    // Keeps the scroll position within the content for the client size.
    bool OnResize(bool) override;
    void HandleEngineMessage(const t_message& message) override;
    // The panel's answer; false when no panel has the record's module id.
    bool RouteEngineMessage(const t_message& message);

    bool BuildEffectRow();
    // Synth::ForEachModule's callback; view is the CorvPlayer.
    static void AddModuleCallback(t_module_info* info, void* view);
    bool AddModule(const t_module_info& info);
    bool AddModulePanel(int id, CModuleType* type, const char* label, KytActiveRect* parent, int height, int depth,
                        const char* typeName, bool framed, bool effectStage);
    bool EnsureRows(int index);
    CorvRow* FindRow(int index) const;
    CorvModule* FindPanel(int id) const;
    void RefreshEffectPresets();
    // Panels and rows go; the effect row stays.
    void Clear();
    // The document interface's names for Clear and a redraw.
    void ClearRows() { Clear(); }
    void Refresh() { Invalidate(nullptr); }
    // The instrument's module panels (the effect stages left out), and their
    // captions "LABEL (TYPE)" in module id order.
    size_t GetPanelCount() const;
    std::vector<std::string> GetPanelNames() const;

    CorvEffectRow* GetEffectRow() const { return effectRow; }
    const std::map<int, CorvModule*>& GetPanels() const { return panels; }
    const std::map<int, CorvRow*>& GetRows() const { return rows; }

protected:
    // The delay stage's panel (tests make it fail).
    virtual CorvModule* MakeDelayPanel();

private:
    void DeletePanelsAndRows();
    // The effect row and the stage panels it holds (out of the panel map).
    void DeleteEffectRow();
    // A module with children (a sub-patch) or with voice clones.
    bool IsContainer(const t_module_info& info) const;

    CorvSprites* sprites = nullptr;       // shared
    std::map<int, CorvModule*> panels;    // owned
    std::map<int, CorvRow*> rows;         // owned
    KytObserver* panelObserver = nullptr; // not owned
    CorvEffectRow* effectRow = nullptr;   // owned
};
