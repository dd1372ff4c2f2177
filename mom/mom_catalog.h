// What the MOM compiler needs of the module-type repository: the types in
// registration order, each with its name, port counts, creator-argument kinds
// and creator. The repository is reached through this small interface so the
// compiler can be driven by a plain list in tools and tests.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mom/mom_code.h"

struct MomTypeInfo {
    std::string name;
    int inputs = 0;
    int outputs = 0;
    std::vector<int> parameter_kinds;  // per creator argument: 0 int, 1 float, other kinds are left out
    mom_create_fn create = nullptr;
    t_creation_rule rule = t_creation_rule::standard;   // how the machine writes the creation text
    std::vector<MomArgumentInfo> arguments = {};   // beside parameter_kinds, when the catalogue knows them
};

class MomTypeCatalog {
public:
    virtual ~MomTypeCatalog() = default;
    virtual int TypeCount() const = 0;
    // The type at an index in registration order; false when there is none.
    virtual bool TypeAt(int index, MomTypeInfo& out) const = 0;
    // The same description, kept by the catalogue for as long as it lives,
    // or null when it keeps none (then TypeAt says what there is).
    virtual const MomTypeInfo* KeptTypeAt(int index) const
    {
        (void)index;
        return nullptr;
    }
    // Whether a program compiled against this catalogue may be kept and
    // reused for the same text, and its types declared once for every
    // compile: true with the owner of the types and the generation they are
    // at, when any change to any of them moves the generation on. A
    // catalogue that cannot say keeps nothing.
    // What keeps KeptTypeAt's descriptions alive (a program compiled from
    // them may outlive the catalogue), or null when it keeps none.
    virtual std::shared_ptr<const void> KeptOwner() const { return nullptr; }
    virtual bool ProgramKey(const void*& owner, uint64_t& generation) const
    {
        (void)owner;
        (void)generation;
        return false;
    }
};

// A catalogue held in a vector, for tools and tests.
class MomTypeList : public MomTypeCatalog {
public:
    std::vector<MomTypeInfo> types;

    int TypeCount() const override { return static_cast<int>(types.size()); }
    bool TypeAt(int index, MomTypeInfo& out) const override
    {
        if (index < 0 || index >= TypeCount())
            return false;
        out = types[index];
        return true;
    }

    // Reads a type list, one type a line: name, inputs, outputs, then one word
    // per creator argument, "int" or "float", and optionally the creation
    // rule as "rule=standard", "rule=constant", "rule=no_numbers" or
    // "rule=skip_one". '#' starts a comment. Every type gets the given
    // creator. Returns false with a message for a bad line.
    bool Parse(const std::string& text, mom_create_fn create, std::string& error);
};
