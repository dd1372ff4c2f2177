// The families of module types this build has, one line each.
#include "modules/module_types.h"

#include "modules/analog/analog_types.h"
#include "modules/modal/modal_types.h"
#include "modules/sequencers/sequencer_types.h"
#include "modules/wave_guide/wave_guide_types.h"

#include <charconv>
#include <mutex>
#include <span>

namespace {

using t_family = std::span<const t_type_record* const> (*)();

// In the order the families were written; a new family adds its line.
constexpr t_family kFamilies[] = {
    analog_type_records,
    wave_guide_type_records,
    modal_type_records,
    sequencer_type_records,
};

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

std::vector<const t_type_record*> module_type_records()
{
    std::vector<const t_type_record*> all;
    for (t_family family : kFamilies)
        for (const t_type_record* r : family())
            all.push_back(r);
    std::lock_guard<std::mutex> hold(extra_lock());
    all.insert(all.end(), extra_records().begin(), extra_records().end());
    return all;
}

const t_type_record* module_type_find(std::string_view name)
{
    for (const t_type_record* r : module_type_records())
        if (r->name && name == r->name)
            return r;
    return nullptr;
}

std::string type_default_text(const t_type_record& record, int rate, int block, const char* name)
{
    std::string params;
    for (const t_type_argument& a : record.arguments) {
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
    if (module_type_find(record.name ? record.name : ""))
        return;
    std::lock_guard<std::mutex> hold(extra_lock());
    extra_records().push_back(&record);
}
