// corv-builder's listings of the builder's meta types.
#pragma once
#include <string>

class CTypeRepository;

// Every type of the repository in index order, or the one named, as the
// builder sees it: names, pins and their steps, picture, flags, parameters.
// Empty when only names a type the repository lacks.
std::string builder_types_text(CTypeRepository& repository, const char* only);
// One line per bench picture a meta-type table over the repository can ask
// for: name, label, input steps, output steps (tab-separated, steps joined
// by ","). The bitmap generator draws from it.
std::string builder_pictures_text(CTypeRepository& repository);
