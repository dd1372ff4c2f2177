// The commands of corv-libtool, one per library operation.
#pragma once
#include <functional>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "database/plx_db.h"
#include "platform/standard_alert.h"

// Bad arguments: exit 2 with the command's usage.
class LibtoolUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The arguments of one command, with strict readers.
class LibtoolArgs {
public:
    LibtoolArgs(const std::vector<std::string>& args);
    size_t Count() const { return positional.size(); }
    const std::string& Text(size_t i) const;
    int32_t Int(size_t i) const;
    bool Flag(const char* name) const;
    // The value of "--name VALUE", or fallback.
    std::string Option(const char* name, const std::string& fallback) const;
    void Expect(size_t count) const;
    void ExpectAtLeast(size_t count) const;

private:
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;
};

struct LibtoolCommand {
    const char* usage;
    // opens is false for commands that make the file themselves
    bool opens;
    std::function<void(PlxDb* db, const std::string& lib, const LibtoolArgs& args, std::ostream& out)> run;
};

// Every command by name.
const std::map<std::string, LibtoolCommand>& LibtoolCommands();
// The command names by area, for the help: (title, names) in order.
std::vector<std::pair<std::string, std::vector<std::string>>> LibtoolCommandGroups();
// Opens the library when the command needs it, and runs the command.
void LibtoolRun(const LibtoolCommand& command, const std::string& lib, const std::vector<std::string>& args);

// Adds the commands of each area to the table.
void LibtoolAddTreeCommands(std::map<std::string, LibtoolCommand>& commands);
void LibtoolAddItemCommands(std::map<std::string, LibtoolCommand>& commands);
void LibtoolAddNameCommands(std::map<std::string, LibtoolCommand>& commands);
void LibtoolAddFactoryCommand(std::map<std::string, LibtoolCommand>& commands);
void LibtoolAddExchangeCommands(std::map<std::string, LibtoolCommand>& commands);

// Deletes a node, everything below it and the library rows they show (a
// performance's program-change entries with it), depth first, in one
// transaction: all of it or nothing. Default-preset and default-map columns
// that name a deleted row are left as they are (they read as none).
void LibtoolDeleteItem(PlxDb& db, int32_t nodeId);

// One tree node as a line: node id, parent node id, item row id, type, open
// (0/1), UTF-8 name, separated by tabs. With --labels the first node line of
// a command's output is preceded by kLibtoolNodeLabels.
void LibtoolPrintNode(const PlxDbTreeTable::NodeRef& node, std::ostream& out);
inline constexpr const char* kLibtoolNodeLabels = "node\tparent\titem\ttype\topen\tname";

// Each alert shown as one line: "alert<TAB>title<TAB>message", the message's
// backslashes and line breaks written as \\ and \n.
void LibtoolPrintAlerts(const ScriptedAlertService& alerts, std::ostream& out);

// Installs a scripted alert service for the scope of a command.
class LibtoolScopedAlerts {
public:
    LibtoolScopedAlerts() { previous = SetAlertService(&alerts); }
    ~LibtoolScopedAlerts() { SetAlertService(previous); }
    LibtoolScopedAlerts(const LibtoolScopedAlerts&) = delete;
    LibtoolScopedAlerts& operator=(const LibtoolScopedAlerts&) = delete;
    ScriptedAlertService alerts;

private:
    AlertService* previous;
};
