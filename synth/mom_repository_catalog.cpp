// The repository's types described for the MOM compiler, and the
// descriptions kept from one build to the next.
#include "synth/mom_repository_catalog.h"

#include "synth/module_type.h"
#include "synth/type_repository.h"

#include <mutex>

namespace {

// The descriptions of the last few repositories built from: a process holds
// one in the ordinary case, and a plug-in host one per instance (each filled
// once), whose builds may take turns. Made once and never destroyed, so a
// build during static destruction still finds it.
struct KeptStore {
    static constexpr int kRepositories = 4;
    std::mutex lock;
    std::shared_ptr<const MomRepositoryCatalog::Kept> kept[kRepositories];
    int next = 0;   // the place the next repository's descriptions take
};

KeptStore& Store()
{
    static KeptStore* const store = new KeptStore;
    return *store;
}

}  // namespace

bool MomRepositoryCatalog::TypeAt(int index, MomTypeInfo& out) const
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

const MomRepositoryCatalog::Kept* MomRepositoryCatalog::KeptTypes() const
{
    if (looked_)
        return kept_.get();
    looked_ = true;
    // Only the repository whose types move the count on can be kept.
    if (!dynamic_cast<CTypeRepository*>(repository_))
        return nullptr;
    KeptStore& store = Store();
    // Read before the types are: a change while they are described leaves
    // these under an older count, made again next time.
    const uint64_t changes = module_type_changes();
    {
        std::lock_guard<std::mutex> hold(store.lock);
        for (const auto& kept : store.kept)
            if (kept && kept->repository == repository_ && kept->changes == changes) {
                kept_ = kept;
                return kept_.get();
            }
    }
    auto made = std::make_shared<Kept>();
    made->repository = repository_;
    made->changes = changes;
    const int count = TypeCount();
    made->types.resize(size_t(count > 0 ? count : 0));
    made->present.resize(made->types.size());
    for (int i = 0; i < count; ++i)
        made->present[size_t(i)] = TypeAt(i, made->types[size_t(i)]);
    kept_ = made;
    std::lock_guard<std::mutex> hold(store.lock);
    // In the place of this repository's older descriptions, or else of the
    // longest kept.
    for (auto& kept : store.kept)
        if (kept && kept->repository == repository_) {
            kept = std::move(made);
            return kept_.get();
        }
    store.kept[store.next] = std::move(made);
    store.next = (store.next + 1) % KeptStore::kRepositories;
    return kept_.get();
}

const MomTypeInfo* MomRepositoryCatalog::KeptTypeAt(int index) const
{
    const Kept* kept = KeptTypes();
    if (!kept || index < 0 || size_t(index) >= kept->types.size() || !kept->present[size_t(index)])
        return nullptr;
    return &kept->types[size_t(index)];
}

std::shared_ptr<const void> MomRepositoryCatalog::KeptOwner() const
{
    KeptTypes();
    return kept_;
}

bool MomRepositoryCatalog::ProgramKey(const void*& owner, uint64_t& generation) const
{
    if (!dynamic_cast<CTypeRepository*>(repository_))
        return false;
    owner = repository_;
    generation = module_type_changes();
    return true;
}
