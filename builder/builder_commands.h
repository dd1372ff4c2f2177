// The builder's undoable commands. Undo rests on whole-graph snapshots, never
// on inverse operations: the first execution saves the patch as layout text
// with the selection, then performs the edit; every later undo or redo
// exchanges the current state with the saved one. UI thread only.
#pragma once
#include "builder/argument_value.h"
#include "builder/graph.h"
#include "toolkit/kyt_command_handler.h"
#include "toolkit/kyt_data_format.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

class CBenchWnd;
class CBuilder;
class KytDataObject;

// The drag flavour of exchange-file text that a drop on the bench reads.
inline constexpr KytDataFormat kBuilderDropFormat{0, FourCC("CXML"), false};

namespace BuilderCmd {

// The saved state of a bench.
struct BuilderSnapshot {
    std::string layout;                        // the whole graph as layout text
    std::vector<std::string> selectedModules;  // instance names, selection order
    std::string wireModule;                    // with no module selected: the selected wire's destination
    uint16_t wireInput = 0;                    // and its input index
};

class Command : public KytCommand {
public:
    Command(const char* name, CBenchWnd* bench, bool recheckPolyphony);

    bool Undo() override;
    // The first call saves, performs and refreshes; later ones exchange as Undo does.
    bool Redo() override;
    // Rebinds the command to a bench and its frame (a restored history).
    virtual void SetBench(CBenchWnd* bench);

    const BuilderSnapshot& GetSnapshot() const { return snapshot; }

protected:
    virtual void Perform() = 0;
    void SaveSnapshot(BuilderSnapshot& target);
    void RestoreSnapshot(const BuilderSnapshot& source);
    void Refresh();

    CBenchWnd* bench;   // not owned
    CBuilder* builder;  // the bench's frame; not owned
    BuilderSnapshot snapshot;
    bool first = true;
    bool recheckPolyphony;
};

// The help texts of an inlet's outputs or an outlet's inputs, into the patch's own type.
class LetModuleSettings : public Command {
public:
    LetModuleSettings(CBenchWnd* bench, UserMetaType* patchType, _MetaType* moduleType,
                      const std::vector<std::string>* helps);

private:
    void Perform() override;
    UserMetaType* patchType;
    _MetaType* moduleType;
    const std::vector<std::string>* helps;  // borrowed until performed
};

class ModulesCommitRow : public Command {
public:
    ModulesCommitRow(CBenchWnd* bench, const std::list<Node*>* modules, int row);

private:
    void Perform() override;
    const std::list<Node*>* modules;  // borrowed until performed
    int row;
};

class ModuleSettings : public Command {
public:
    ModuleSettings(CBenchWnd* bench, Node* module, const std::string& name, int row, const ArgumentList* values,
                   _MetaType* type);

private:
    void Perform() override;
    Node* module;
    std::string name;  // without unique prefix
    int row;
    const ArgumentList* values;  // borrowed until performed
    _MetaType* type;
};

class Duplicate : public Command {
public:
    explicit Duplicate(CBenchWnd* bench);

private:
    void Perform() override;
};

class SimplifyWire : public Command {
public:
    explicit SimplifyWire(CBenchWnd* bench);

private:
    void Perform() override;
};

class SplitWire : public Command {
public:
    SplitWire(CBenchWnd* bench, const KytPoint& point);

private:
    void Perform() override;
    KytPoint point;
};

class MoveWire : public Command {
public:
    MoveWire(CBenchWnd* bench, const KytPoint& point, const KytPoint& vector);
    // One step of the drag; the bench calls it again on the top command.
    void Apply(const KytPoint& point, const KytPoint& vector);

private:
    void Perform() override { Apply(point, vector); }
    KytPoint point, vector;
};

class MoveModule : public Command {
public:
    MoveModule(CBenchWnd* bench, const KytPoint& point, const KytPoint& vector, bool keyboard);
    // One step of a drag or one nudge; the bench calls it again on the top command.
    void Apply(const KytPoint& point, const KytPoint& vector);
    bool IsKeyboard() const { return keyboard; }

private:
    void Perform() override { Apply(point, vector); }
    KytPoint point, vector;
    bool keyboard;
};

// Completes the wire the bench is drawing to an input pin and adds it.
class Connect : public Command {
public:
    Connect(CBenchWnd* bench, Node* target, const KytPoint& anchor, int input);

private:
    void Perform() override;
    Node* target;
    KytPoint anchor;
    int input;
};

class Align : public Command {
public:
    // mode 0 low edges, 1 centres, 2 high edges; horizontal: x is adjusted.
    Align(CBenchWnd* bench, int mode, bool horizontal);

private:
    void Perform() override;
    int mode;
    bool horizontal;
};

// A module for each sub-patch and module type of the dropped exchange items.
class Drop : public Command {
public:
    Drop(CBenchWnd* bench, const KytPoint& point, KytDataObject* data);

private:
    void Perform() override;
    KytPoint point;
    KytDataObject* data;  // borrowed until performed
};

class Paste : public Command {
public:
    explicit Paste(CBenchWnd* bench);

private:
    void Perform() override;
};

class DeleteWire : public Command {
public:
    explicit DeleteWire(CBenchWnd* bench);

private:
    void Perform() override;
};

class DeleteModule : public Command {
public:
    DeleteModule(CBenchWnd* bench, bool cut);

private:
    void Perform() override;
};

}  // namespace BuilderCmd
