// The module-type repository and its tree of categories.
#include "synth/type_repository.h"

#include <algorithm>
#include <cstring>

namespace {

template <typename T>
T* element_or_null(std::vector<std::unique_ptr<T>>& list, unsigned index)
{
    // The unsigned index covers negative input too: a caller's -1 converts to a huge value, fails
    // the bound check and gives null.
    return index < list.size() ? list[index].get() : nullptr;
}

// Takes `item` out of `list` without deleting it; nothing when absent.
template <typename T>
void release_from(std::vector<std::unique_ptr<T>>& list, T* item)
{
    // Matches by pointer identity, so a second element with the same name is left alone.
    auto it = std::find_if(list.begin(), list.end(), [item](const auto& p) { return p.get() == item; });
    if (it != list.end()) {
        (void)it->release();
        // The element was released on the line above because the item is already inside its own
        // destructor; erasing a pointer that still owned it would delete it a second time.
        list.erase(it);
    }
}

// Deletes every element in order, the list staying valid while it shrinks,
// so that elements which look themselves up during deletion find nothing.
template <typename T>
void delete_in_order(std::vector<std::unique_ptr<T>>& list)
{
    // Ownership moves to a local list first. Each destroyed category then calls release_from on
    // the emptied member list, finds nothing, and cannot disturb this loop or be deleted twice.
    std::vector<std::unique_ptr<T>> doomed = std::move(list);
    list.clear();
    for (auto& item : doomed)
        item.reset();
}

}  // namespace

CCategory::CCategory(const char* name, CTypeRepository* repository, CCategory* parent)
    : name(name ? name : ""), repository(repository), parent(parent)
{
}

CCategory::~CCategory()
{
    if (parent)
        release_from(parent->subCategories, this);
    else if (repository)
        repository->ForgetCategory(this);
    // Removed types are handled as well, since RemoveModuleType leaves them registered and the
    // repository would otherwise keep pointers to deleted types.
    for (auto* list : {&moduleTypes, &removedTypes}) {
        for (auto& type : *list) {
            // Must come before the reset, because unregistering reads the type's name.
            repository->UnregisterModuleType(type.get());
            type.reset();
        }
        list->clear();
    }
    delete_in_order(subCategories);
}

CModuleType* CCategory::CreateModuleType(const char* typeName)
{
    // The name must be unique across the whole repository, not just this category. A type taken
    // out by RemoveModuleType still holds its name, so creating it again gives null.
    if (typeName == nullptr || repository->FindModuleType(typeName) != nullptr)
        return nullptr;
    moduleTypes.push_back(std::make_unique<CModuleType>(typeName, this));
    CModuleType* type = moduleTypes.back().get();
    repository->RegisterModuleType(type);
    return type;
}

CCategory* CCategory::GetSubCategory(const char* subName)
{
    if (subName == nullptr)
        return nullptr;
    // Finds or creates: asking twice for the same name gives the same category. The comparison is
    // case-sensitive.
    for (auto& sub : subCategories) {
        if (sub->name == subName)
            return sub.get();
    }
    subCategories.push_back(std::make_unique<CCategory>(subName, repository, this));
    return subCategories.back().get();
}

CModuleType* CCategory::GetModuleType(unsigned index) { return element_or_null(moduleTypes, index); }
CCategory* CCategory::GetSubCategoryAt(unsigned index) { return element_or_null(subCategories, index); }

void CCategory::RemoveModuleType(const char* typeName)
{
    if (typeName == nullptr)
        return;
    auto it = std::find_if(moduleTypes.begin(), moduleTypes.end(),
                           [typeName](const auto& type) { return std::strcmp(type->GetTypeName(), typeName) == 0; });
    if (it == moduleTypes.end())
        return;
    removedTypes.push_back(std::move(*it));
    // Drops the emptied slot, so later types move down: with A, B, C, removing B makes index 1
    // return C. FindModuleType still finds B.
    moduleTypes.erase(it);
    module_type_changed();
}

CTypeRepository::~CTypeRepository()
{
    // Done in the body, while the name map and order list still exist, because the dying
    // categories unregister their types from them.
    delete_in_order(categories);
}

CCategory* CTypeRepository::GetCategory(const char* name)
{
    if (name == nullptr)
        return nullptr;
    if (CCategory* category = FindCategory(name))
        return category;
    // The null parent is what sends the category's destructor to ForgetCategory instead of a
    // parent's list.
    categories.push_back(std::make_unique<CCategory>(name, this, nullptr));
    return categories.back().get();
}

CModuleType* CTypeRepository::FindModuleType(const char* typeName)
{
    if (typeName == nullptr)
        return nullptr;
    auto it = typesByName.find(typeName);
    return it == typesByName.end() ? nullptr : it->second;
}

CModuleType* CTypeRepository::GetModuleType(unsigned index)
{
    return index < moduleTypes.size() ? moduleTypes[index] : nullptr;
}

CCategory* CTypeRepository::FindCategory(const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (auto& category : categories) {
        if (category->name == name)
            return category.get();
    }
    return nullptr;
}

CCategory* CTypeRepository::GetCategoryAt(unsigned index) { return element_or_null(categories, index); }

void CTypeRepository::RegisterModuleType(CModuleType* type)
{
    if (type == nullptr)
        return;
    typesByName[type->GetTypeName()] = type;
    moduleTypes.push_back(type);
    module_type_changed();
}

void CTypeRepository::UnregisterModuleType(CModuleType* type)
{
    if (type == nullptr)
        return;
    auto named = typesByName.find(type->GetTypeName());
    // The entry may have been replaced by a later type of the same name; that one keeps its place.
    if (named != typesByName.end() && named->second == type)
        typesByName.erase(named);
    auto it = std::find(moduleTypes.begin(), moduleTypes.end(), type);
    if (it != moduleTypes.end())
        moduleTypes.erase(it);
    module_type_changed();
}

void CTypeRepository::ForgetCategory(CCategory* category)
{
    release_from(categories, category);
}
