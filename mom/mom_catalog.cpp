// Reading a module-type list for tools and tests.
#include <sstream>

#include "mom/mom_catalog.h"
#include "mom/mom_limits.h"

// Turns the text into entries of types, one line at a time, stopping at the first bad line.
// Entries are appended to what the list already holds, with no check for duplicate names, and
// those read before a bad line stay in it. error is written only on failure.
bool MomTypeList::Parse(const std::string& text, mom_create_fn create, std::string& error)
{
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        // Counted before blank and comment lines are skipped, so messages give the line's place in
        // the whole text.
        ++number;
        const size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        MomTypeInfo info;
        if (!(words >> info.name))
            continue;
        if (!(words >> info.inputs >> info.outputs) || info.inputs < 0 || info.outputs < 0 ||
            info.inputs > kMomMaxPortCount || info.outputs > kMomMaxPortCount) {
            error = "line " + std::to_string(number) + ": expected a name and two port counts from 0 to 1024";
            return false;
        }
        std::string kind;
        // Words may come in any order and a later rule replaces an earlier one: "int rule=constant
        // float" gives kinds {0, 1} and the constant rule.
        while (words >> kind) {
            if (kind == "int")
                info.parameter_kinds.push_back(0);
            else if (kind == "float")
                info.parameter_kinds.push_back(1);
            else if (kind == "rule=standard")
                info.rule = t_creation_rule::standard;
            else if (kind == "rule=constant")
                info.rule = t_creation_rule::constant;
            else if (kind == "rule=no_numbers")
                info.rule = t_creation_rule::no_numbers;
            else if (kind == "rule=skip_one")
                info.rule = t_creation_rule::skip_one;
            else {
                error = "line " + std::to_string(number) + ": argument kind must be int, float or a rule: " + kind;
                return false;
            }
        }
        info.create = create;
        types.push_back(info);
    }
    return true;
}
