// The player view an instrument document's interface drives: one placeholder
// panel (the module's instance and type names) per committed module of the
// running synth, laid out in rows, under an effect row caption. It stands in
// for the edition's player view of module panels until that view lands; the
// document interface uses only the operations below. UI thread.
#pragma once
#include "plx/player.h"

#include <memory>
#include <vector>

class KytStaticText;
class KytSubject;
struct t_module_info;

class CorvDocumentPlayer : public Player {
public:
    CorvDocumentPlayer();
    ~CorvDocumentPlayer() override;

    // Sets the view up over the whole parent with the links (the toolbar
    // subject may be null), builds the effect row and shows the view. False
    // without a parent.
    bool Create(Plx* application, KytActiveRect* parent, KytCommandHandler* handler, CTypeRepository* types,
                KytSubject* toolbarSubject, SynthDocument* document, PlxParameterSetUI* parameterSetUi);
    // Shown, the view becomes the command target.
    void Show(bool visible);
    // Redraws the view with the current values.
    void Refresh();
    // Deletes every module panel; the effect row stays.
    void ClearRows();
    // Replaces the effect row.
    bool BuildEffectRow();
    // The callback of Synth::ForEachModule (user data: the view): one panel
    // for each committed module below the top one.
    static void AddModulePanel(t_module_info* info, void* view);
    // Deletes the panels and the effect row with the view.
    void Detach() override;

    size_t GetPanelCount() const { return panels.size(); }
    // The panels' captions in the order they were added.
    std::vector<std::string> GetPanelNames() const;
    int GetEffectRowBuilds() const { return effectRowBuilds; }

private:
    void AddPanel(const std::string& instance, const std::string& type);

    KytSubject* toolbarSubject = nullptr;  // not owned
    std::vector<std::unique_ptr<KytStaticText>> panels;
    std::unique_ptr<KytStaticText> effectRow;
    int effectRowBuilds = 0;
};
