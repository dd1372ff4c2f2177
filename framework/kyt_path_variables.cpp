// Path variables: the process-wide registry of named folders, abbreviation and
// expansion of stored paths, and the bounded search for a moved file. File
// objects are JUCE's; the folders come from the Folder Manager's table.
#include "framework/kyt_path_variables.h"

#include "framework/kyt_registry.h"
#include "platform/folder_manager.h"

#include <juce_core/juce_core.h>

#include <cctype>
#include <chrono>
#include <map>
#include <sys/stat.h>
#include <vector>

namespace {

// A standard folder, looked up in the folder table at each read, so that the
// variable follows the environment the table reads (XDG folders, HOME).
class FolderProxy : public KytStringDataProxy {
public:
    // Only the domain and type are stored; no path is cached.
    FolderProxy(SInt16 domain, OSType type) : domain(domain), type(type) {}
    bool GetString(std::string& out) override
    {
        std::string path;
        // Without createFolder a missing folder still gives its path (with fnfErr).
        const OSErr err = FSFindFolderPath(domain, type, false, &path);
        // Copied before the error is judged, so out holds the path of a missing folder even when
        // the result is false.
        out = path;
        return err == noErr;
    }
    bool SetString(const std::string&) override { return false; }

private:
    SInt16 domain;
    OSType type;
};

// Holds the variables twice: a map for look-up by normalised name, and a list in registration
// order, which decides the order of searches and settles ties when a path is abbreviated. Entries
// are never removed or replaced, so a pointer from Find stays good as long as the registry.
class PathVariableRegistry {
public:
    static PathVariableRegistry& Instance()
    {
        static PathVariableRegistry registry;
        return registry;
    }

    void Register(const std::string& name, const KytStringDataProxyRef& proxy)
    {
        // Normalising here lets Find expect a key that is already normalised. A name with no
        // usable character gives an empty key and is refused.
        const std::string key = KytNormalizePathVariableName(name);
        if (key.empty() || !proxy || variables.count(key))
            return;  // the first registration wins
        variables.emplace(key, proxy);
        order.push_back(key);
    }
    KytStringDataProxy* Find(const std::string& normalisedName) const
    {
        const auto it = variables.find(normalisedName);
        return it == variables.end() ? nullptr : it->second.Get();
    }
    const std::vector<std::string>& Order() const { return order; }

private:
    // Calls the member Register directly: going through KytRegisterPathVariable would ask for
    // Instance while it is still being made.
    PathVariableRegistry()
    {
        Register("common_library", KytStringDataProxyRef(new FolderProxy(kLocalDomain, kDomainLibraryFolderType)));
        Register("user_library", KytStringDataProxyRef(new FolderProxy(kUserDomain, kDomainLibraryFolderType)));
        Register("user_home", KytStringDataProxyRef(new FolderProxy(kUserDomain, kCurrentUserFolderType)));
        Register("user_documents", KytStringDataProxyRef(new FolderProxy(kUserDomain, kDocumentsFolderType)));
        Register("user_desktop", KytStringDataProxyRef(new FolderProxy(kUserDomain, kDesktopFolderType)));
        Register("common_application", KytStringDataProxyRef(new FolderProxy(kLocalDomain, kApplicationsFolderType)));
    }

    std::map<std::string, KytStringDataProxyRef> variables;  // normalised name -> its folder
    std::vector<std::string> order;                          // normalised names, first registration first
};

// Made before main runs, as the program's other static registries are.
[[maybe_unused]] const bool standardVariablesRegistered = (PathVariableRegistry::Instance(), true);

// Text JUCE can hold: valid UTF-8 without zero bytes.
bool IsJuceText(const std::string& s)
{
    // The zero byte is looked for separately, because it is valid UTF-8 but would end the text
    // early.
    return s.find('\0') == std::string::npos &&
           juce::CharPointer_UTF8::isValidString(s.data(), static_cast<int>(s.size()));
}

juce::String ToJuce(const std::string& s)
{
    return juce::String::fromUTF8(s.data(), static_cast<int>(s.size()));
}

// An absolute path a JUCE file object can be made from without guessing.
bool IsAbsoluteJucePath(const std::string& s)
{
    return !s.empty() && s[0] == '/' && IsJuceText(s);
}

// True when a '/'-separated path has a "." or ".." component, which could
// lead a path built from a folder out of that folder.
bool HasDotComponent(const std::string& path)
{
    // Compares whole components, so "/a/..b" passes while "/a/../b" does not. A leading, doubled
    // or trailing '/' only yields an empty piece.
    size_t start = 0;
    for (;;) {
        const size_t end = path.find('/', start);
        const std::string piece = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (piece == "." || piece == "..")
            return true;
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

bool IsSingleComponent(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

bool StartsWithNoCase(const std::string& s, const std::string& prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        const unsigned char a = static_cast<unsigned char>(s[i]), b = static_cast<unsigned char>(prefix[i]);
        if (std::tolower(a) != std::tolower(b))
            return false;
    }
    return true;
}

using Clock = std::chrono::steady_clock;

// One walk below one folder: the folders on the way down (to cut symbolic-link
// loops) and the time limit shared by a whole expansion.
struct TreeWalk {
    Clock::time_point deadline;
    // Device and inode of each folder from the start of the walk to the current one; an inode
    // number is unique only within its device.
    std::vector<std::pair<dev_t, ino_t>> ancestors;
};

// Depth-first search: looks for name directly in folder, then in each subfolder with depth one
// less, so depth 0 looks in folder alone. A match deep in an earlier subfolder is found before a
// shallower one in a later subfolder. Empty when nothing is found or the time is up.
std::string FindIn(const juce::File& folder, const juce::String& name, int depth, TreeWalk& walk)
{
    if (Clock::now() > walk.deadline || !folder.isDirectory())
        return {};
    struct stat st;
    // stat follows symbolic links, so a link is known by the folder it leads to.
    if (stat(folder.getFullPathName().toRawUTF8(), &st) != 0)
        return {};
    for (const auto& a : walk.ancestors)
        if (a.first == st.st_dev && a.second == st.st_ino)
            return {};  // a link back to a folder above: the loop ends here
    const juce::File child = folder.getChildFile(name);
    if (child.exists())
        return child.getFullPathName().toStdString();
    if (depth <= 0)
        return {};
    walk.ancestors.emplace_back(st.st_dev, st.st_ino);
    std::string found;
    for (const juce::File& sub : folder.findChildFiles(juce::File::findDirectories, false)) {
        found = FindIn(sub, name, depth - 1, walk);
        // Leaves the loop rather than the function, so that the pop below still takes this folder
        // off the list.
        if (!found.empty() || Clock::now() > walk.deadline)
            break;
    }
    // Only folders above the current one count as a loop; the same folder reached through a
    // sibling link is searched again.
    walk.ancestors.pop_back();
    return found;
}

std::string FindFileInTree(const std::string& folder, const std::string& name, int depth, Clock::time_point deadline)
{
    // getChildFile would follow ".." or an absolute name out of the folder, so only a single
    // component is let through.
    if (!IsSingleComponent(name) || !IsJuceText(name) || !IsAbsoluteJucePath(folder))
        return {};
    TreeWalk walk{deadline, {}};
    return FindIn(juce::File(ToJuce(folder)), ToJuce(name), depth, walk);
}

Clock::time_point SearchDeadline()
{
    return Clock::now() + std::chrono::milliseconds(kPathSearchMilliseconds);
}

}  // namespace

// Other characters are dropped, not replaced: "User_Home" gives "user_home", but "User Home" gives
// "userhome", which is another variable.
std::string KytNormalizePathVariableName(const std::string& name)
{
    std::string out;
    for (const char c : name) {
        if (c >= 'A' && c <= 'Z')
            out += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')
            out += c;
    }
    return out;
}

void KytRegisterPathVariable(const std::string& name, const KytStringDataProxyRef& proxy)
{
    PathVariableRegistry::Instance().Register(name, proxy);
}

void KytRegisterAudioLibraryPathVariable()
{
    // Lets repeated calls return before a new proxy is made.
    if (PathVariableRegistry::Instance().Find("audio_library"))
        return;
    KytRegisterPathVariable("audio_library", KytStringDataProxyRef(new KytRegistry::StringDataProxy(
                                                 KytRegistry::GetSoundFolderPath, nullptr)));
}

std::string KytGetPathVariable(const std::string& name)
{
    KytStringDataProxy* proxy = PathVariableRegistry::Instance().Find(KytNormalizePathVariableName(name));
    if (!proxy)
        return {};
    std::string folder = proxy->GetValue();
    // The folder is answered without its closing '/', so that KytExpandPath can append a rest that
    // begins with one.
    if (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// Picks the variable whose folder leaves the shortest relative path, which is the innermost folder
// holding the file. With user_home at "/h/me" and user_documents at "/h/me/Documents",
// "/h/me/Documents/a.wav" leaves "Documents/a.wav" or "a.wav", and becomes
// "%user_documents%/a.wav". A path in none of the folders comes back unchanged.
std::string KytAbbreviatePath(const std::string& path)
{
    if (!IsAbsoluteJucePath(path) || HasDotComponent(path))
        return path;
    const juce::File file(ToJuce(path));
    const std::string full = file.getFullPathName().toStdString();
    std::string chosenName, chosenRelative;
    bool chosen = false;
    for (const std::string& name : PathVariableRegistry::Instance().Order()) {
        const std::string folder = KytGetPathVariable(name);
        if (!IsAbsoluteJucePath(folder))
            continue;
        const juce::File dir(ToJuce(folder));
        if (!file.isAChildOf(dir))
            continue;
        const std::string prefix = dir.getFullPathName().toStdString();
        // Skips the folder and the '/' after it: for "/h/me" the relative path starts at index 6.
        const std::string relative = full.substr(prefix.back() == '/' ? prefix.size() : prefix.size() + 1);
        // Strictly shorter, so of two variables for the same folder the one registered first is
        // kept.
        if (!chosen || relative.size() < chosenRelative.size()) {
            chosen = true;
            chosenName = name;
            chosenRelative = relative;
        }
    }
    return chosen ? "%" + chosenName + "%/" + chosenRelative : path;
}

// Tries the cheapest and most exact places first: the path as stored, then its variable's folder,
// then, with search set, a hunt by file name through all the folders. Empty when nothing is found.
std::string KytExpandPath(const std::string& stored, bool search, int depth)
{
    std::string s = stored;
    // Lets a path stored with backslashes be split and matched like any other.
    for (char& c : s)
        if (c == '\\')
            c = '/';
    if (!IsJuceText(s))
        return {};
    // Taken once, so all the searches below share one time limit instead of each getting its own.
    const Clock::time_point deadline = SearchDeadline();
    const auto& order = PathVariableRegistry::Instance().Order();

    if (!s.empty() && s[0] != '%') {
        if (IsAbsoluteJucePath(s)) {
            const juce::File file(ToJuce(s));
            if (file.existsAsFile())
                return file.getFullPathName().toStdString();
        }
    }
    // The last component is all a search goes by: "C:/x/kick.wav" is not absolute here, yet
    // "kick.wav" can still be found in one of the folders.
    const size_t slash = s.rfind('/');
    const std::string name = slash == std::string::npos ? s : s.substr(slash + 1);

    if (!s.empty() && s[0] == '%') {
        for (const std::string& variable : order) {
            // The closing '%' is part of the comparison, so a variable whose name merely begins
            // with another's cannot match it.
            const std::string prefix = "%" + variable + "%";
            if (!StartsWithNoCase(s, prefix))
                continue;
            const std::string rest = s.substr(prefix.size());
            // The rest must stay inside the folder: "/relative", no "." or "..".
            if ((!rest.empty() && rest[0] != '/') || HasDotComponent(rest))
                return {};
            const std::string folder = KytGetPathVariable(variable);
            if (IsAbsoluteJucePath(folder)) {
                const juce::File file(ToJuce(folder + rest));
                if (file.existsAsFile())
                    return file.getFullPathName().toStdString();
                if (search) {
                    std::string found = FindFileInTree(folder, name, depth, deadline);
                    if (!found.empty())
                        return found;
                }
            }
            // At most one variable can match. Not finding the file there, like an unknown
            // variable, leads on to the general search.
            break;
        }
    }

    if (search) {
        for (const std::string& variable : order) {
            // A first pass at depth 0 looks directly in every folder, so a file lying there wins
            // over a deeper copy, and a deep walk cannot use up the time before the later folders
            // are looked at.
            std::string found = FindFileInTree(KytGetPathVariable(variable), name, 0, deadline);
            if (!found.empty())
                return found;
        }
        // With depth 0 a second pass would only repeat the first.
        if (depth != 0) {
            for (const std::string& variable : order) {
                std::string found = FindFileInTree(KytGetPathVariable(variable), name, depth, deadline);
                if (!found.empty())
                    return found;
            }
        }
    }
    return {};
}

std::string KytFindFileInTree(const std::string& folder, const std::string& name, int depth)
{
    return FindFileInTree(folder, name, depth, SearchDeadline());
}

// The result keeps its closing '/': "/a/b/" and "/a/b" both give "/a/", and "/a" gives "/". The
// root and a name without '/' give an empty string.
std::string KytRemoveLastPathComponent(const std::string& path)
{
    size_t n = path.size();
    if (n > 0 && path[n - 1] == '/')
        --n;
    if (n == 0)
        return {};
    // Starts at the last character of the component, so a closing '/' is not taken for the
    // separator.
    const size_t slash = path.rfind('/', n - 1);
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
