// corv-libtool build-factory: the library file delivered with the program,
// made from checked-in text. DIR holds instruments.txt (one folder name of
// DIR/instruments a line, the first the default instrument) and, per
// instrument, patch.mom (its MOM text), preset.state (the engine's state
// text, its default preset), midilink.links (the engine's MIDI-link text) and
// optionally comment.txt (the instrument's info), presets/NAME.state (a
// further preset NAME, in name order) and effect_row.state (the effect row's
// state its performance restores; an effect instrument's is dry). Every date is fixed, so two builds are
// equal.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "database/plx_db_schema.h"
#include "framework/kyt_file_utils.h"
#include "platform/standard_alert.h"
#include "tools/corv-libtool/libtool_commands.h"

namespace {

// The performance of the default instrument has the id the program falls
// back to when no default instrument is stored.
constexpr int32_t kDefaultPerformanceId = 1153;
// The second instrument is the effect plug-in's default: it takes the track's
// audio in, so the effect passes the track on insertion. The plug-in falls
// back to this id.
constexpr int32_t kDefaultEffectPerformanceId = 1154;
const char kFactoryDate[] = "2026-12-17T00:00:00Z";
const char kAuthor[] = "Corvane";
const char kCopyright[] = "Copyright (C) 2026 Corvane";

std::string Need(const std::string& path)
{
    std::string text;
    if (!KytReadTextFile(path.c_str(), text))
        throw std::runtime_error("cannot read " + path);
    return text;
}

std::vector<std::string> InstrumentNames(const std::string& dir)
{
    std::istringstream lines(Need(dir + "/instruments.txt"));
    std::vector<std::string> names;
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (line.empty() || line[0] == '#')
            continue;
        if (line.find('/') != std::string::npos || line == "." || line == "..")
            throw std::runtime_error(dir + "/instruments.txt:" + std::to_string(number) + ": \"" + line +
                                     "\" is not a folder name");
        names.push_back(line);
    }
    if (names.empty())
        throw std::runtime_error(dir + "/instruments.txt: no instrument");
    return names;
}

// The further presets' names (the files presets/NAME.state), sorted so that
// two builds give the rows the same ids.
std::vector<std::string> PresetNames(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = opendir((folder + "/presets").c_str());
    if (!dir)
        return names;
    const std::string suffix = ".state";
    while (const dirent* entry = readdir(dir)) {
        const std::string file = entry->d_name;
        if (file.size() > suffix.size() && file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0)
            names.push_back(file.substr(0, file.size() - suffix.size()));
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

void AddInstrument(PlxDb& db, const std::string& dir, const std::string& name, size_t index,
                   int32_t performanceRoot)
{
    const bool isDefault = index == 0;
    const std::string folder = dir + "/instruments/" + name;
    std::string comment;
    KytReadTextFile((folder + "/comment.txt").c_str(), comment);  // optional
    struct tm date = {};
    KytDbParseDate(kFactoryDate, date);
    const auto patch = db.patchTable->CreatePatch(2, name, kAuthor, kCopyright, comment, Need(folder + "/patch.mom"),
                                                  &date, &date, false, 0, 0, 0, 0, true);
    const int32_t node = db.treeTable->GetByTypeAndItem(PlxDbTree::Instrument, patch->id)->id;
    const auto preset = db.presetTable->CreatePreset(node, "Default", kAuthor, kCopyright, "",
                                                     Need(folder + "/preset.state"), &date, &date, patch->id, true);
    const auto map = db.midiLinkTable->CreateMidiLink(node, "Default MIDI", kAuthor, kCopyright, "",
                                                      Need(folder + "/midilink.links"), &date, &date, patch->id, true);
    for (const std::string& extra : PresetNames(folder))
        db.presetTable->CreatePreset(node, extra, kAuthor, kCopyright, "",
                                     Need(folder + "/presets/" + extra + ".state"), &date, &date, patch->id, true);
    patch->SetDefaultPreset(preset);
    patch->SetDefaultMidiLink(map);
    // The table gives max(id) + 1: a placeholder just below makes the id.
    if (isDefault)
        db.ExecuteFormat("INSERT INTO Performance (id_performance) VALUES (%d);", int(kDefaultPerformanceId - 1));
    std::string effectRow;
    const bool hasEffectRow = KytReadTextFile((folder + "/effect_row.state").c_str(), effectRow);
    const auto performance =
        db.performanceTable->CreatePerformance(performanceRoot, name, patch->id, preset->id, map->id,
                                               hasEffectRow ? "Dry" : "", effectRow, "", "", 8, 200, true);
    if (isDefault) {
        db.performanceTable->DeleteRow(kDefaultPerformanceId - 1);
        if (performance->id != kDefaultPerformanceId)
            throw std::runtime_error("the default performance did not get id 1153");
    }
    if (index == 1 && performance->id != kDefaultEffectPerformanceId)
        throw std::runtime_error("the effect's default performance did not get id 1154");
}

void BuildFactory(const std::string& out, const std::string& dir)
{
    const std::vector<std::string> names = InstrumentNames(dir);
    const std::string part = out + ".part";
    struct stat st;
    if (lstat(out.c_str(), &st) == 0)
        throw std::runtime_error(out + " exists already: it is never written over");
    if (lstat(part.c_str(), &st) == 0)
        throw std::runtime_error(part + " exists: remove it first");
    try {
        PlxDbCreateLibraryFile(part);
        {
            PlxDb db(part);
            ScriptedAlertService alerts;
            AlertService* previous = SetAlertService(&alerts);
            db.UpgradeSchema();
            SetAlertService(previous);
            if (!alerts.Shown().empty())
                throw std::runtime_error("the upgrade failed: " + alerts.Shown().front().message);
            const int32_t performanceRoot = db.treeTable->GetPerformanceRoot()->id;
            KytDbTransaction t(db);
            for (size_t i = 0; i < names.size(); ++i)
                AddInstrument(db, dir, names[i], i, performanceRoot);
            t.Commit();
        }
        if (rename(part.c_str(), out.c_str()) != 0)
            throw std::runtime_error("cannot rename " + part + " to " + out);
    } catch (...) {
        unlink(part.c_str());
        throw;
    }
}

}  // namespace

void LibtoolAddFactoryCommand(std::map<std::string, LibtoolCommand>& c)
{
    c["build-factory"] = {"DIR   (LIB is the new file; DIR holds instruments.txt and instruments/)", false,
                          [](PlxDb*, const std::string& lib, const LibtoolArgs& a, std::ostream& out) {
                              a.Expect(1);
                              BuildFactory(lib, a.Text(0));
                              out << lib << '\n';
                          }};
}
