// The module-type repository as the MOM compiler's catalogue: every type in
// registration order, with its port counts, argument kinds and creator.
#pragma once
#include "synth/kyt_type_repository.h"
#include "mom/mom_catalog.h"

class MomRepositoryCatalog : public MomTypeCatalog {
public:
    explicit MomRepositoryCatalog(KYTTypeRepositoryUse& repository) : repository_(&repository) {}

    int TypeCount() const override { return repository_->GetModuleTypeCount(); }

    bool TypeAt(int index, MomTypeInfo& out) const override
    {
        if (index < 0)
            return false;
        KYTModuleTypeUse* type = repository_->GetModuleType(static_cast<unsigned>(index));
        if (!type || !type->GetTypeName())
            return false;
        // Field by field: a caller that walks every type reuses one
        // description, and its lists keep their room from type to type.
        out.name = type->GetTypeName();
        out.inputs = type->GetInletCount();
        out.outputs = type->GetOutletCount();
        out.parameter_kinds.clear();
        out.arguments.clear();
        out.rule = t_creation_rule::standard;
        const int count = type->GetArgumentCount();
        out.parameter_kinds.reserve(size_t(count > 0 ? count : 0));
        out.arguments.reserve(size_t(count > 0 ? count : 0));
        for (int i = 0; i < count; ++i)
            if (KYTParameter* p = type->GetArgument(static_cast<unsigned>(i))) {
                const int kind = p->GetKind();
                out.parameter_kinds.push_back(kind);
                if (kind == 0)
                    out.arguments.push_back({p->GetName() ? p->GetName() : "", 0, double(p->GetIntMin()),
                                             double(p->GetIntMax())});
                else if (kind == 1)
                    out.arguments.push_back({p->GetName() ? p->GetName() : "", 1, double(p->GetFloatMin()),
                                             double(p->GetFloatMax())});
            }
        out.create = type->GetCreator();
        if (const t_type_record* record = type->GetTypeRecord())
            out.rule = record->rule;
        return true;
    }

private:
    KYTTypeRepositoryUse* repository_;
};
