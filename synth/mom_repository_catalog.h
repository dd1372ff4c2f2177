// The module-type repository as the MOM compiler's catalogue: every type in
// registration order, with its port counts, argument kinds and creator.
#pragma once
#include "synth/kyt_type_repository.h"
#include "mom/mom_catalog.h"

#include <cstdint>
#include <memory>
#include <vector>

class MomRepositoryCatalog : public MomTypeCatalog {
public:
    explicit MomRepositoryCatalog(KYTTypeRepositoryUse& repository) : repository_(&repository) {}

    int TypeCount() const override { return repository_->GetModuleTypeCount(); }
    bool TypeAt(int index, MomTypeInfo& out) const override;
    // A CTypeRepository's descriptions are kept, process-wide, under the
    // count of type changes they were made at (module_type_changes): every
    // build of an instrument declares every type, and describing them all
    // afresh was a quarter of a build. Any change to any type, and any type
    // registered or unregistered, makes them again at the next build. Other
    // repositories keep nothing.
    const MomTypeInfo* KeptTypeAt(int index) const override;
    std::shared_ptr<const void> KeptOwner() const override;
    // A CTypeRepository's programs are kept under the same count.
    bool ProgramKey(const void*& owner, uint64_t& generation) const override;

    // The descriptions of every type of the repository, kept or made now.
    struct Kept {
        const KYTTypeRepositoryUse* repository = nullptr;
        uint64_t changes = 0;
        std::vector<MomTypeInfo> types;
        std::vector<bool> present;   // per index: TypeAt found a type there
    };

private:
    const Kept* KeptTypes() const;

    KYTTypeRepositoryUse* repository_;
    mutable std::shared_ptr<const Kept> kept_;   // taken at the first KeptTypeAt
    mutable bool looked_ = false;
};
