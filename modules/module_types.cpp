// The module types a program or test registers itself.
#include "modules/module_types.h"

#include <charconv>
#include <cstring>
#include <mutex>

namespace {

// Keeps one process-wide list of record pointers, filled by t_type_registration and handed out as
// a copy, and builds default creation texts. The mutex guards each use of the list. Both are
// function-local statics, so a registration during static initialisation in another source file
// finds them constructed.
std::mutex& extra_lock()
{
    static std::mutex lock;
    return lock;
}

std::vector<const t_type_record*>& extra_records()
{
    static std::vector<const t_type_record*> records;
    return records;
}

}  // namespace

std::vector<const t_type_record*> registered_type_records()
{
    std::lock_guard<std::mutex> hold(extra_lock());
    return extra_records();
}

std::string type_default_text(const t_type_record& record, int rate, int block, const char* name)
{
    std::string params;
    for (const t_type_argument& a : record.arguments) {
        // The longest float in fixed form with six decimals takes 47 characters, so neither
        // conversion can run out of room.
        char buf[64];
        const auto r = a.kind == 1 ? std::to_chars(buf, buf + sizeof buf, static_cast<double>(static_cast<float>(a.value)),
                                                   std::chars_format::fixed, 6)
                                   : std::to_chars(buf, buf + sizeof buf, static_cast<int>(a.value));
        params.append(buf, r.ptr);
        params += ' ';
    }
    return creation_text(record.rule, params, rate, block) + name + ' ';
}

t_type_registration::t_type_registration(const t_type_record& record)
{
    if (!record.name)
        return;
    std::lock_guard<std::mutex> hold(extra_lock());
    for (const t_type_record* r : extra_records())
        if (std::strcmp(r->name, record.name) == 0)
            return;
    // The address is kept, not a copy, so the record must outlive the list.
    extra_records().push_back(&record);
}
