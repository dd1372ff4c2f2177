// Interfaces of the module-type repository: the catalogue of every module type
// the system can instantiate, grouped in a tree of categories. The module
// catalogue fills it through the Fill interfaces; the compiler, builder,
// library and player view read it through the Use interfaces. The interfaces
// hold no data; CTypeRepository, CCategory and CModuleType implement them.
//
// Every operation runs on the UI thread: the repository is filled once at
// start-up and afterwards only read.
#pragma once

struct t_module;        // the module record
struct t_type_record;   // the type record (modular/type_record.h)

// Makes one module from the argument text of one instance (NUL-terminated);
// null when it cannot build it.
typedef t_module* (*t_module_creator)(const char* argumentText);

// Kinds of a creator argument.
enum { kParameterKindInt = 0, kParameterKindFloat = 1 };

class KYTCategoryUse;

// One argument of a type's creator.
class KYTParameter {
public:
    virtual ~KYTParameter() = default;
    virtual const char* GetName() = 0;
    virtual int GetKind() = 0;  // kParameterKindInt or kParameterKindFloat
    virtual float GetFloatDefault() = 0;
    virtual float GetFloatMax() = 0;
    virtual float GetFloatMin() = 0;
    virtual int GetIntDefault() = 0;
    virtual int GetIntMax() = 0;
    virtual int GetIntMin() = 0;
    virtual bool GetFlag() = 0;  // the user sets this argument (the builder shows a field for it)
    virtual void SetName(const char* name) = 0;
    virtual void SetKind(int kind) = 0;
    virtual void SetFloatDefault(float value) = 0;
    virtual void SetFloatMax(float value) = 0;
    virtual void SetFloatMin(float value) = 0;
    virtual void SetIntDefault(int value) = 0;
    virtual void SetIntMax(int value) = 0;
    virtual void SetIntMin(int value) = 0;
    virtual void SetFlag(bool flag) = 0;
};

// The description of one panel control's parameter.
class KYTMessage {
public:
    virtual ~KYTMessage() = default;
    virtual int GetId() = 0;  // the parameter index the control addresses
    virtual const char* GetName() = 0;
    virtual const char* GetHelpText() = 0;
    virtual void SetId(int id) = 0;
    virtual void SetName(const char* name) = 0;
    virtual void SetHelpText(const char* helpText) = 0;
};

// Filling a module type. Text arguments are copied; a null text is kept as
// null, except inlet and outlet names, which become empty texts.
class KYTModuleTypeFill {
public:
    virtual ~KYTModuleTypeFill() = default;
    virtual void SetCreator(t_module_creator creator) = 0;
    // The type record the type was registered from: the MOM machine writes
    // its creation text by the record's rule. Null (the default) for a type
    // registered by hand: the standard rule.
    virtual void SetTypeRecord(const t_type_record* record) = 0;
    // Each text replaces the stored one unless it is that very pointer.
    virtual void SetDescription(const char* displayName, const char* label, const char* helpText) = 0;
    // Stores the text (null for a null or empty one), to be scanned when the
    // parsed layout is first asked for; that is kept only when the scan
    // succeeds with a width and a widget.
    virtual void SetPanelLayout(const char* text) = 0;
    // SetPanelLayout with the text make returns (a text kept for the process,
    // or null for none), called when the layout is first read rather than
    // now: most processes never show the panels of most types.
    virtual void SetPanelLayoutMaker(const char* (*make)()) { SetPanelLayout(make ? make() : nullptr); }
    // SetDescription, SetPanelLayout, AddMessage, AddInlet, AddOutlet and
    // the argument additions for texts kept for the process (the
    // catalogue's static tables): the type may hold the pointers rather than
    // copies. The defaults copy.
    virtual void SetKeptDescription(const char* displayName, const char* label, const char* helpText)
    {
        SetDescription(displayName, label, helpText);
    }
    virtual void SetKeptPanelLayout(const char* text) { SetPanelLayout(text); }
    virtual void AddKeptMessage(int id, const char* name, const char* helpText) { AddMessage(id, name, helpText); }
    virtual void AddKeptInlet(const char* name) { AddInlet(name); }
    virtual void AddKeptOutlet(const char* name) { AddOutlet(name); }
    virtual void AddKeptIntArgument(const char* name, int defaultValue, int min, int max, bool flag)
    {
        AddIntArgument(name, defaultValue, min, max, flag);
    }
    virtual void AddKeptFloatArgument(const char* name, float defaultValue, float min, float max, bool flag)
    {
        AddFloatArgument(name, defaultValue, min, max, flag);
    }
    virtual void AddInlet(const char* name) = 0;
    virtual void AddOutlet(const char* name) = 0;
    virtual void AddIntArgument(const char* name, int defaultValue, int min, int max, bool flag) = 0;
    virtual void AddFloatArgument(const char* name, float defaultValue, float min, float max, bool flag) = 0;
    virtual void AddMessage(int id, const char* name, const char* helpText) = 0;
    virtual void SetOutlet() = 0;
    virtual void SetInlet() = 0;
    virtual void SetAttribute2() = 0;
    virtual void SetAttribute3() = 0;  // polyphonic keyboard
    virtual void SetAttribute4() = 0;  // voice mixer
    virtual void SetAttribute5() = 0;  // audio output
    virtual void SetAttribute6() = 0;  // audio input
    virtual void SetAttribute7() = 0;
    virtual void SetAttribute8() = 0;
    virtual void SetHidden() = 0;
    virtual KYTParameter* GetArgument(unsigned index) = 0;  // null when out of range
    virtual KYTMessage* GetMessage(unsigned index) = 0;     // null when out of range
    virtual KYTMessage* FindMessage(int id) = 0;            // the first with that id, or null
    // The Remove operations close the gap and do nothing out of range.
    virtual void RemoveInlet(unsigned index) = 0;
    virtual void RemoveOutlet(unsigned index) = 0;
    virtual void RemoveArgument(unsigned index) = 0;
    virtual void RemoveMessage(unsigned index) = 0;
};

// Reading a module type. Name getters return null when out of range or unset.
class KYTModuleTypeUse : public KYTModuleTypeFill {
public:
    virtual int GetInletCount() = 0;
    virtual int GetOutletCount() = 0;
    virtual int GetArgumentCount() = 0;
    virtual int GetMessageCount() = 0;
    virtual bool IsOutlet() = 0;
    virtual bool IsInlet() = 0;
    virtual bool GetAttribute2() = 0;
    virtual bool GetAttribute3() = 0;
    virtual bool GetAttribute4() = 0;
    virtual bool GetAttribute5() = 0;
    virtual bool GetAttribute6() = 0;
    virtual bool GetAttribute7() = 0;
    virtual bool GetAttribute8() = 0;
    virtual bool IsHidden() = 0;
    virtual const char* GetTypeName() = 0;
    virtual const char* GetDisplayName() = 0;
    virtual const char* GetLabel() = 0;
    virtual const char* GetHelpText() = 0;
    virtual const char* GetPanelLayout() = 0;
    virtual const char* GetInletName(unsigned index) = 0;
    virtual const char* GetOutletName(unsigned index) = 0;
    virtual KYTCategoryUse* GetCategory() = 0;
    // The creator's module for the argument text; null when there is no creator.
    virtual t_module* CreateModule(const char* argumentText) = 0;
    virtual t_module_creator GetCreator() = 0;
    virtual const t_type_record* GetTypeRecord() = 0;
};

class KYTCategoryFill {
public:
    virtual ~KYTCategoryFill() = default;
    // A new type of that identifier in this category; null when the
    // repository already holds one.
    virtual KYTModuleTypeFill* CreateModuleType(const char* typeName) = 0;
    // The sub-category of that name, created when missing.
    virtual KYTCategoryFill* GetSubCategory(const char* name) = 0;
    virtual const char* GetName() = 0;
    virtual int GetModuleTypeCount() = 0;
    virtual KYTModuleTypeFill* GetModuleType(unsigned index) = 0;
    // Takes the first type of that identifier out of this category's list; it
    // stays registered and is released with the category.
    virtual void RemoveModuleType(const char* typeName) = 0;
    virtual int GetSubCategoryCount() = 0;
    virtual KYTCategoryFill* GetSubCategoryAt(unsigned index) = 0;
};

class KYTCategoryUse : public KYTCategoryFill {
public:
    KYTModuleTypeUse* GetModuleType(unsigned index) override = 0;
    KYTCategoryUse* GetSubCategoryAt(unsigned index) override = 0;
};

class KYTTypeRepositoryFill {
public:
    virtual ~KYTTypeRepositoryFill() = default;
    virtual int GetVersion() = 0;  // 1
    // The top-level category of that name, created and appended when missing.
    virtual KYTCategoryFill* GetCategory(const char* name) = 0;
    virtual int GetModuleTypeCount() = 0;
    virtual KYTModuleTypeFill* FindModuleType(const char* typeName) = 0;
    // Every registered type, sub-categories' included, in registration order;
    // null when index >= GetModuleTypeCount().
    virtual KYTModuleTypeFill* GetModuleType(unsigned index) = 0;
    virtual int GetCategoryCount() = 0;
    virtual KYTCategoryFill* FindCategory(const char* name) = 0;  // creates nothing
    virtual KYTCategoryFill* GetCategoryAt(unsigned index) = 0;
};

class KYTTypeRepositoryUse : public KYTTypeRepositoryFill {
public:
    KYTModuleTypeUse* FindModuleType(const char* typeName) override = 0;
    KYTModuleTypeUse* GetModuleType(unsigned index) override = 0;
    KYTCategoryUse* FindCategory(const char* name) override = 0;
    KYTCategoryUse* GetCategoryAt(unsigned index) override = 0;
};
