// The layout text's section reader and the builder's small shared helpers.
#include "builder/section_reader.h"

#include "framework/kyt_names.h"
#include "toolkit/kyt_surface.h"
#include "toolkit/kyt_window.h"

#include <charconv>
#include <memory>

// Cuts layout text into sections and supplies the small text, preference and bitmap helpers around
// it. NextSection drives ReadLine, which peeks at the first character of a line: a header met
// while a section is open stays in the stream, and pendingSection ends the section until the next
// call. GetCachedSurface hands out pointers that the window's cache owns.
SectionReader::SectionReader(std::istream& in)
{
    if (in.good())
        stream = &in;
}

bool SectionReader::AtEnd() const
{
    if (!stream)
        return false;
    return pendingSection || !stream->good();
}

bool SectionReader::NextSection()
{
    // The name is not cleared, so after a false answer Name() still gives the last section read.
    entries.clear();
    beforeSection = true;
    pendingSection = false;
    if (!stream)
        return false;
    while (!AtEnd() && ReadLine()) {
    }
    // A header without entries still counts as a section.
    return !beforeSection;
}

const std::string* SectionReader::Find(const std::string& key) const
{
    const auto it = entries.find(key);
    return it == entries.end() ? nullptr : &it->second;
}

bool SectionReader::ReadLine()
{
    if (!stream || AtEnd())
        return false;
    const int next = stream->peek();
    if (next == std::char_traits<char>::eof())
        return false;
    // For "[A]", "x=1", "[B]" the first call stops here with B unread, and the second call
    // consumes it as its own header.
    if (next == '[' && !beforeSection) {
        pendingSection = true;
        return false;
    }
    std::string line;
    std::getline(*stream, line);
    // A line ended by CR LF reads as one ended by LF.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (next == '[') {
        // "[Node] x" gives "Node"; without a closing bracket the rest of the line is the name.
        const size_t close = line.find(']', 1);
        name = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        beforeSection = false;
        return true;
    }
    if (beforeSection)
        return true;
    const size_t equals = line.find('=');
    if (equals == std::string::npos)
        return true;
    std::string key = line.substr(0, equals);
    std::string value = line.substr(equals + 1);
    Trim(key);
    Trim(value);
    // A multimap inserts after the entries of an equal key: reading order stays.
    entries.emplace(std::move(key), std::move(value));
    return true;
}

void TrimLeft(std::string& text, char c)
{
    // When the text is nothing but c the search gives npos, and erase then empties it.
    text.erase(0, text.find_first_not_of(c));
}

void TrimRight(std::string& text, char c)
{
    const size_t last = text.find_last_not_of(c);
    text.erase(last == std::string::npos ? 0 : last + 1);
}

void Trim(std::string& text)
{
    TrimRight(text);
    TrimLeft(text);
}

std::string IntToText(int n)
{
    // The longest 32-bit value, -2147483648, takes 11 characters. to_chars writes no terminator,
    // hence the string built from two pointers.
    char text[16];
    const auto end = std::to_chars(text, text + sizeof text, n).ptr;
    return std::string(text, end);
}

std::string CutToFixedText(std::string text)
{
    if (text.size() > kBuilderFixedTextMax)
        text.resize(kBuilderFixedTextMax);
    return text;
}

bool NameMatchesNode(const std::string& name, const std::string& instanceName)
{
    return KytStripUniquePrefix(name) == KytStripUniquePrefix(instanceName);
}

namespace {

constexpr const char* kHSplitterKey = "HSplitter";

BuilderRegistry* builder_registry()
{
    // The virtual base rules out a static_cast. A null instance or a registry of another type both
    // give null, which the callers test.
    return dynamic_cast<BuilderRegistry*>(KytRegistry::Instance());
}

}  // namespace

bool BuilderRegistry::SetHSplitter(int position)
{
    BuilderRegistry* registry = builder_registry();
    return registry && registry->SetInt(false, kHSplitterKey, position);
}

bool BuilderRegistry::GetHSplitter(int& position)
{
    BuilderRegistry* registry = builder_registry();
    return registry && registry->GetInt(false, kHSplitterKey, position);
}

KytSurface* GetCachedSurface(KytWindow* window, const std::string& name)
{
    if (!window)
        return nullptr;
    auto& cache = window->GetSurfaceCache();
    const auto found = cache.find(name);
    if (found != cache.end())
        return found->second.get();
    auto surface = std::make_unique<KytSurface>();
    if (!surface->Load(name.c_str()))
        return nullptr;
    // Taken before the move, which leaves surface empty. The pointer lives as long as the cache
    // entry.
    KytSurface* loaded = surface.get();
    cache.emplace(name, std::move(surface));
    return loaded;
}
