// The module-type repository and its categories. The repository owns its
// top-level categories, a category its types and sub-categories; the
// repository also indexes every type by identifier and in registration order.
// UI thread: filled once at start-up, then only read.
#pragma once
#include "synth/kyt_type_repository.h"
#include "synth/module_type.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CTypeRepository;

class CCategory : public KYTCategoryUse {
public:
    CCategory(const char* name, CTypeRepository* repository, CCategory* parent);
    // Unregisters and deletes this category's types in order, then deletes the
    // sub-categories. A category deleted directly also leaves its owner's list.
    ~CCategory() override;

    CModuleType* CreateModuleType(const char* typeName) override;
    CCategory* GetSubCategory(const char* name) override;
    const char* GetName() override { return name.c_str(); }
    int GetModuleTypeCount() override { return static_cast<int>(moduleTypes.size()); }
    CModuleType* GetModuleType(unsigned index) override;
    void RemoveModuleType(const char* typeName) override;
    int GetSubCategoryCount() override { return static_cast<int>(subCategories.size()); }
    CCategory* GetSubCategoryAt(unsigned index) override;

    CTypeRepository* GetRepository() const { return repository; }
    CCategory* GetParent() const { return parent; }

private:
    friend class CTypeRepository;

    std::string name;
    CTypeRepository* repository;  // the owner of the whole tree
    CCategory* parent;            // null for a top-level category
    std::vector<std::unique_ptr<CModuleType>> moduleTypes;   // created here, in creation order
    std::vector<std::unique_ptr<CCategory>> subCategories;   // in creation order
    // Types taken out of the list by RemoveModuleType: still registered, and
    // released with the category so they are neither lost nor left dangling.
    std::vector<std::unique_ptr<CModuleType>> removedTypes;
};

class CTypeRepository : public KYTTypeRepositoryUse {
public:
    CTypeRepository() = default;
    // Deletes the top-level categories in order (which unregisters every type).
    ~CTypeRepository() override;
    CTypeRepository(const CTypeRepository&) = delete;
    CTypeRepository& operator=(const CTypeRepository&) = delete;

    int GetVersion() override { return 1; }
    CCategory* GetCategory(const char* name) override;
    int GetModuleTypeCount() override { return static_cast<int>(typesByName.size()); }
    CModuleType* FindModuleType(const char* typeName) override;
    CModuleType* GetModuleType(unsigned index) override;
    int GetCategoryCount() override { return static_cast<int>(categories.size()); }
    CCategory* FindCategory(const char* name) override;
    CCategory* GetCategoryAt(unsigned index) override;

    // Every registered type in registration order (the order of GetModuleType),
    // across all categories and sub-categories. The MOM compiler declares the
    // types in this order.
    const std::vector<CModuleType*>& ModuleTypesInOrder() const { return moduleTypes; }

private:
    friend class CCategory;

    // Enters the type under its identifier (replacing an entry of that name)
    // and appends it to the registration order; null does nothing.
    void RegisterModuleType(CModuleType* type);
    // Erases the type's identifier and its first place in the registration
    // order (the others keep their order); null does nothing.
    void UnregisterModuleType(CModuleType* type);
    // Lets go of a top-level category that is being deleted directly.
    void ForgetCategory(CCategory* category);

    std::vector<std::unique_ptr<CCategory>> categories;  // top level, in creation order
    std::vector<CModuleType*> moduleTypes;               // every registered type, in registration order
    std::map<std::string, CModuleType*> typesByName;     // byte-wise order of identifiers
};
