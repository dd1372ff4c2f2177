// MOM symbol tables: interned names, the static and stack scopes, cell
// allocation and the predeclared names that every compilation starts with.
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <memory>
#include <new>
#include <string>

#include "mom/mom_compiler_int.h"
#include "mom/mom_vm.h"

const char* put_name(MomCompiler* cc, std::string_view text) { return put_name(cc, text, mom_name_hash(text)); }

const char* put_name(MomCompiler* cc, std::string_view text, uint64_t hash)
{
    try {
        if (mom_allocation_fails())
            throw std::bad_alloc();
        return cc->names.Intern(text, hash);
    } catch (const std::bad_alloc&) {
        const std::string message = "put_name: can't allocate memory for " + KytQuoted(text) + "\n";
        report_error(cc, message.c_str());
        throw MomAbort{};
    }
}

SymTable* make_sym_table(MomCompiler* cc, SymTable* parent)
{
    mom_sym_trace(cc, "Make a new symbol table");
    try {
        if (mom_allocation_fails())
            throw std::bad_alloc();
        SymTable* t = new SymTable;
        t->parent = parent;
        return t;
    } catch (const std::bad_alloc&) {
        // The scope stays open without a table: its names are not entered.
        report_error(cc, "make_sym_table can't allocate memory\n");
        return nullptr;
    }
}

// Its entries stay in the compilation's pool until the compilation ends.
static void free_table(SymTable* t) { delete t; }

// Scope stacks report nesting beyond kMomMaxScopes as an error but keep
// working, so pushes and pops stay paired and the compilation ends cleanly.
// Only the push that crosses the limit reports: deeper levels of the same
// nest add nothing the first line did not say.
static void check_depth(MomCompiler* cc, size_t depth)
{
    if (depth == static_cast<size_t>(kMomMaxScopes) + 1)
        report_error(cc, "too many nested scopes");
}

void push_static_table(MomCompiler* cc, SymTable* t)
{
    mom_sym_trace(cc, "push static symbol table");
    cc->static_tables.push_back(t);
    check_depth(cc, cc->static_tables.size());
}

void pop_static_table(MomCompiler* cc)
{
    if (cc->static_tables.empty()) {
        mom_sym_trace(cc, "can't pop static symbol table: stack empty");
        return;
    }
    mom_sym_trace(cc, "pop static symbol table");
    free_table(cc->static_tables.back());
    cc->static_tables.pop_back();
}

void push_stack_table(MomCompiler* cc, SymTable* t)
{
    mom_sym_trace(cc, "push stack symbol table");
    cc->stack_tables.push_back(t);
    check_depth(cc, cc->stack_tables.size());
}

void pop_stack_table(MomCompiler* cc)
{
    if (cc->stack_tables.empty()) {
        mom_sym_trace(cc, "can't pop stack symbol table: stack empty");
        return;
    }
    mom_sym_trace(cc, "pop stack symbol table");
    free_table(cc->stack_tables.back());
    cc->stack_tables.pop_back();
}

void push_static_offset(MomCompiler* cc, int offset)
{
    mom_sym_trace(cc, "push static offset");
    cc->static_offsets.push_back(offset);
}

void pop_static_offset(MomCompiler* cc)
{
    mom_sym_trace(cc, "pop static offset");
    if (!cc->static_offsets.empty())
        cc->static_offsets.pop_back();
}

void push_stack_offset(MomCompiler* cc, int offset)
{
    mom_sym_trace(cc, "push stack offset");
    cc->stack_offsets.push_back(offset);
}

void pop_stack_offset(MomCompiler* cc)
{
    mom_sym_trace(cc, "pop stack offset");
    if (!cc->stack_offsets.empty())
        cc->stack_offsets.pop_back();
}

SymTable* current_static_table(MomCompiler* cc)
{
    return cc->static_tables.empty() ? nullptr : cc->static_tables.back();
}

SymTable* current_stack_table(MomCompiler* cc)
{
    return cc->stack_tables.empty() ? nullptr : cc->stack_tables.back();
}

// Counters are kept below kMomMaxValueWidth apart by the width checks, and the
// static total is checked when the compilation ends; saturate anyway so no
// text can overflow them.
static int advance(std::vector<int>& counters, int n)
{
    if (counters.empty())
        counters.push_back(0);
    const int offset = counters.back();
    const long next = static_cast<long>(offset) + n;
    counters.back() = next > 0x3fffffff ? 0x3fffffff : static_cast<int>(next);
    return offset;
}

int allocate_static(MomCompiler* cc, int n) { return advance(cc->static_offsets, n); }
int allocate_stack(MomCompiler* cc, int n) { return advance(cc->stack_offsets, n); }

SymEntry* enter_sym(MomCompiler* cc, SymTable* table, const char* name, MomType* type, int width, int offset,
                    int storage)
{
    if (!table || !name)
        return nullptr;
    return enter_sym(cc, table, name, mom_name_hash(name), type, width, offset, storage);
}

SymEntry* enter_sym(MomCompiler* cc, SymTable* table, const char* name, uint64_t hash, MomType* type, int width,
                    int offset, int storage)
{
    if (!table || !name)
        return nullptr;
    SymEntry* e = nullptr;
    try {
        if (mom_allocation_fails())
            throw std::bad_alloc();
        e = cc->sym_entries.Make();
        e->name = name;
        table->index.Set(e, hash);
    } catch (const std::bad_alloc&) {
        // An entry already made stays unused in the pool.
        report_error(cc, "enter_sym: can't allocate memory \n");
        return nullptr;
    }
    e->type = type;
    e->width = width;
    e->offset = offset;
    e->storage = storage;
    e->next = table->first;
    table->first = e;
    if (mom_tracing(cc))
        mom_sym_trace(cc, "new %s entrie for %s %s width:%d offset:%d", storage == S_STATIC ? "static" : "stack",
                      name, mom_type_text(type).c_str(), width, offset);
    return e;
}

static int location_of(const SymEntry* e)
{
    const int kind = e->type ? e->type->kind : 0;
    return kind == K_FUNCTION ? e->entry : e->offset;
}

void SymIndex::Set(SymEntry* e, uint64_t hash)
{
    if ((used_ + 1) * 2 > slots_.size())
        Grow();
    const size_t mask = slots_.size() - 1;
    for (size_t i = static_cast<size_t>(hash) & mask;; i = (i + 1) & mask) {
        Slot& s = slots_[i];
        if (!s.entry) {
            s = {hash, e};
            ++used_;
            return;
        }
        if (s.hash == hash && s.entry->name == e->name) {
            s.entry = e;
            return;
        }
    }
}

// Both open-addressed tables move their slots to a table of `size` (a power
// of two) the same way; `taken` is the member that marks a slot in use.
template <class Slot, class Taken>
static void rehash_slots(std::vector<Slot>& slots, size_t size, Taken Slot::* taken)
{
    std::vector<Slot> grown(size);
    const size_t mask = grown.size() - 1;
    for (const Slot& s : slots) {
        if (!(s.*taken))
            continue;
        size_t i = static_cast<size_t>(s.hash) & mask;
        while (grown[i].*taken)
            i = (i + 1) & mask;
        grown[i] = s;
    }
    slots = std::move(grown);
}

void SymIndex::Grow() { rehash_slots(slots_, slots_.empty() ? 16 : slots_.size() * 2, &Slot::entry); }

void SymIndex::Reserve(size_t more)
{
    size_t size = 16;
    while (size < (used_ + more) * 2 + 2)
        size *= 2;
    if (size > slots_.size())
        rehash_slots(slots_, size, &Slot::entry);
}

const char* NameSet::Intern(std::string_view text) { return Intern(text, mom_name_hash(text)); }

const char* NameSet::Intern(std::string_view text, uint64_t hash)
{
    if ((storage_.size() + 1) * 2 > slots_.size())
        Grow();
    const size_t mask = slots_.size() - 1;
    size_t i = static_cast<size_t>(hash) & mask;
    for (; slots_[i].name; i = (i + 1) & mask)
        if (slots_[i].hash == hash && *slots_[i].name == text)
            return slots_[i].name->c_str();
    storage_.emplace_back(text);
    slots_[i] = {hash, &storage_.back()};
    return storage_.back().c_str();
}

void NameSet::Reserve(size_t names)
{
    size_t size = 64;
    while (size < names * 2 + 2)
        size *= 2;
    if (size > slots_.size())
        Rehash(size);
}

void NameSet::Grow() { Rehash(slots_.empty() ? 64 : slots_.size() * 2); }

void NameSet::Rehash(size_t size) { rehash_slots(slots_, size, &Slot::name); }

SymEntry* lookup(MomCompiler* cc, SymTable* table, const char* name)
{
    const std::string_view text = name ? std::string_view(name) : std::string_view();
    return lookup(cc, table, text, mom_name_hash(text));
}

SymEntry* lookup(MomCompiler* cc, SymTable* table, std::string_view name, uint64_t hash)
{
    if (mom_tracing(cc))
        mom_sym_trace(cc, "lookup for %s", std::string(name).c_str());
    for (const SymTable* t = table; t; t = t->parent) {
        if (SymEntry* e = t->index.Find(name, hash)) {
            if (mom_tracing(cc))
                mom_sym_trace(cc, "found entrie %s %s width:%d offset:%d", e->name.c_str(),
                              mom_type_text(e->type).c_str(), e->width, location_of(e));
            return e;
        }
    }
    return nullptr;
}

SymEntry* lookup_visible(MomCompiler* cc, std::string_view name, uint64_t hash)
{
    if (mom_tracing(cc)) {
        if (SymEntry* e = lookup(cc, current_stack_table(cc), name, hash))
            return e;
        return lookup(cc, current_static_table(cc), name, hash);
    }
    for (const std::vector<SymTable*>* tables : {&cc->stack_tables, &cc->static_tables}) {
        if (tables->empty())
            continue;
        for (const SymTable* t = tables->back(); t; t = t->parent)
            if (SymEntry* e = t->index.Find(name, hash))
                return e;
    }
    return nullptr;
}

// The parameter product of a list of types: t1, (t1 x t2), ((t1 x t2) x t3) ...
static MomType* product_of(MomCompiler* cc, const std::vector<MomType*>& members)
{
    MomType* list = nullptr;
    for (MomType* t : members)
        list = list ? build_type(cc, list, K_PRODUCT, t) : t;
    return list;
}

static void declare_external(MomCompiler* cc, const MomBuiltin* builtin, MomType* result,
                             const std::vector<MomType*>& params)
{
    MomType* type = build_type(cc, result, K_EXTERNAL, product_of(cc, params));
    SymEntry* e = enter_sym(cc, current_static_table(cc), put_name(cc, builtin->name), type, 1, allocate_static(cc, 1),
                            S_STATIC);
    if (e)
        e->callback = builtin;
}

// Declares into the compile's current static table, from offset 0 on.
static void declare_types(MomCompiler* cc)
{
    // Every module type of the repository, in its order, as a module creator.
    // A catalogue that keeps its descriptions lends them:
    // the creator copies the name and shares the arguments; otherwise one
    // description is reused from type to type, and its name and arguments
    // move into the creator rather than being copied twice.
    const int count = cc->catalog ? cc->catalog->TypeCount() : 0;
    // Room for every type's name and entry from the start: the two tables
    // otherwise double over and over, rehashing all they hold each time.
    // Without the room they still grow as they go.
    try {
        if (count > 0) {
            cc->names.Reserve(cc->names.size() + size_t(count) + 8);
            if (SymTable* statics = current_static_table(cc))
                statics->index.Reserve(size_t(count) + 8);
        }
    } catch (const std::bad_alloc&) {
    }
    MomTypeInfo made;
    std::vector<MomType*> params;
    using Arguments = std::vector<MomArgumentInfo>;
    const std::shared_ptr<const void> owner = count > 0 ? cc->catalog->KeptOwner() : nullptr;
    for (int i = 0; i < count; ++i) {
        const MomTypeInfo* kept = cc->catalog->KeptTypeAt(i);
        if (!kept && !cc->catalog->TypeAt(i, made))
            continue;
        const MomTypeInfo& info = kept ? *kept : made;
        params.clear();
        for (int kind : info.parameter_kinds) {
            if (kind == 0)
                params.push_back(mom_int(cc));
            else if (kind == 1)
                params.push_back(mom_float(cc));
        }
        MomType* type = build_type(cc, mom_module_type(cc, info.inputs, info.outputs), K_CREATOR, product_of(cc, params));
        const uint64_t hash = mom_name_hash(info.name);
        const char* name = put_name(cc, info.name, hash);
        // The entry is found by its name up to a 0 byte, as a token spells it.
        const uint64_t entry_hash = info.name.find('\0') == std::string::npos ? hash : mom_name_hash(name);
        MomCreator& creator = cc->program->creators.emplace_back();
        creator.create = info.create;
        creator.rule = info.rule;
        if (kept) {
            creator.type_name = kept->name;
            if (kept->arguments.size() == params.size())
                creator.arguments = owner ? std::shared_ptr<const Arguments>(owner, &kept->arguments)
                                          : std::make_shared<const Arguments>(kept->arguments);
        } else {
            creator.type_name = std::move(made.name);
            if (made.arguments.size() == params.size())
                creator.arguments = std::make_shared<const Arguments>(std::move(made.arguments));
        }
        SymEntry* e =
            enter_sym(cc, current_static_table(cc), name, entry_hash, type, 1, allocate_static(cc, 1), S_STATIC);
        if (e)
            e->creator = &creator;
    }

    auto module = [cc] { return mom_module_type(cc, 0, 0); };
    auto i = [cc] { return mom_int(cc); };
    auto f = [cc] { return mom_float(cc); };
    declare_external(cc, &mom_builtin_wire, i(), {module(), i(), module(), i()});
    declare_external(cc, &mom_builtin_link_module_ctrl, i(), {module(), i(), i(), i(), f(), f()});
    declare_external(cc, &mom_builtin_enslave, i(), {module(), module()});
    declare_external(cc, &mom_builtin_power, f(), {f(), f()});
}

// What declaring the types left: a compile of their own, kept whole (its
// static table is the types' and builtins' entries, its registry their
// types, its program's creators theirs after the container's place).
// Nothing writes to it once made: a compile's entries go into its own
// table, whose parent this one is, and newer entries there hide these by
// name as a later entry of the same table did.
struct MomDeclaredTypes {
    const void* owner = nullptr;
    uint64_t generation = 0;
    MomCompiler made;
    const SymTable* table = nullptr;
    int cells = 0;   // the static cells the declarations take, from 0
};

namespace {

// The declared types of the last few repositories: one in the ordinary
// case, one per plug-in instance in a host, whose builds take turns. Made
// once and never destroyed (a build during static destruction still finds
// it); guarded by the build lock, as every compile is.
struct DeclaredStore {
    static constexpr size_t kKept = 4;
    std::shared_ptr<const MomDeclaredTypes> kept[kKept];
    size_t next = 0;   // the place the next repository's declarations take
};

DeclaredStore& declared_store()
{
    static DeclaredStore* const store = new DeclaredStore;
    return *store;
}

// The declarations of the catalogue's types at the count of changes read
// before they are made (a change while they are made leaves them under an
// older count, never found again), or null when they cannot be made.
std::shared_ptr<const MomDeclaredTypes> declared_types(const MomTypeCatalog& catalog, const void* owner,
                                                       uint64_t generation)
{
    DeclaredStore& store = declared_store();
    for (const auto& kept : store.kept)
        if (kept && kept->owner == owner && kept->generation == generation)
            return kept;
    std::shared_ptr<MomDeclaredTypes> made;
    try {
        made = std::make_shared<MomDeclaredTypes>();
        made->owner = owner;
        made->generation = generation;
        MomCompiler& cc = made->made;
        // Untraced; an error here (memory) is no compile's: the compile then
        // declares its own types and reports what it meets.
        cc.options.trace = [](const std::string&) {};
        cc.options.trace_to_log = false;
        cc.options.alert_first_error = false;
        cc.tracing_known = true;
        cc.tracing = false;
        cc.catalog = &catalog;
        cc.program = std::make_unique<MomProgram>();
        cc.program->creators.emplace_back();   // the container's place in every program
        push_static_table(&cc, make_sym_table(&cc, nullptr));
        push_static_offset(&cc, 0);
        declare_types(&cc);
        cc.catalog = nullptr;   // the catalogue lives only as long as the compile
        made->table = current_static_table(&cc);
        if (cc.error_flag || !made->table)
            return nullptr;
        made->cells = cc.static_offsets.back();
        // A compile's program copies the creators in order, so a type's
        // entry finds its copy by its cell (mom_entry_creator).
        const std::deque<MomCreator>& creators = cc.program->creators;
        for (const SymEntry* e = made->table->first; e; e = e->next)
            if (e->creator && (e->offset < 0 || size_t(e->offset) + 1 >= creators.size() ||
                               &creators[size_t(e->offset) + 1] != e->creator))
                return nullptr;
    } catch (const MomAbort&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // In the place of this repository's older declarations, or else of the
    // longest kept.
    for (auto& kept : store.kept)
        if (kept && kept->owner == owner) {
            kept = made;
            return made;
        }
    store.kept[store.next] = made;
    store.next = (store.next + 1) % DeclaredStore::kKept;
    return made;
}

}  // namespace

void mom_declare_predeclared(MomCompiler* cc)
{
    // Every compile declares every type of the repository (a factory
    // instrument's own program is a fraction of that): under a catalogue
    // that names the count of its types' changes they are declared once
    // and read from beneath the compile's static table. A traced compile
    // declares its own, since each entry made is a line of its trace, and
    // so does one with an allocation failure armed, which counts each of
    // the declaring's allocations.
    SymTable* statics = current_static_table(cc);
    const void* owner = nullptr;
    uint64_t generation = 0;
    if (statics && !statics->first && !statics->parent && !mom_tracing(cc) && g_mom_allocation_countdown < 0 &&
        cc->static_offsets.size() == 1 && cc->static_offsets.back() == 0 && cc->program->creators.size() == 1 &&
        cc->catalog && cc->catalog->ProgramKey(owner, generation)) {
        if (std::shared_ptr<const MomDeclaredTypes> declared = declared_types(*cc->catalog, owner, generation)) {
            const std::deque<MomCreator>& creators = declared->made.program->creators;
            try {
                cc->program->creators.insert(cc->program->creators.end(), creators.begin() + 1, creators.end());
            } catch (const std::bad_alloc&) {
                cc->program->creators.resize(1);
                declare_types(cc);
                return;
            }
            statics->parent = declared->table;
            allocate_static(cc, declared->cells);
            cc->declared = std::move(declared);
            return;
        }
    }
    declare_types(cc);
}

const MomCreator* mom_entry_creator(const MomCompiler* cc, const SymEntry* e)
{
    if (!cc->declared || !e->creator || e->offset < 0)
        return e->creator;
    const std::deque<MomCreator>& declared = cc->declared->made.program->creators;
    const size_t at = size_t(e->offset) + 1;
    if (at >= declared.size() || &declared[at] != e->creator)
        return e->creator;
    return &cc->program->creators[at];
}

void mom_free_tables(MomCompiler* cc)
{
    for (SymTable* t : cc->static_tables)
        free_table(t);
    for (SymTable* t : cc->stack_tables)
        free_table(t);
    cc->static_tables.clear();
    cc->stack_tables.clear();
    cc->static_offsets.clear();
    cc->stack_offsets.clear();
}
