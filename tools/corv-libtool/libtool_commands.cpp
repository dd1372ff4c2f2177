// The command table of corv-libtool and its argument readers.
#include "tools/corv-libtool/libtool_commands.h"

#include <charconv>
#include <iostream>

LibtoolArgs::LibtoolArgs(const std::vector<std::string>& args)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            const size_t eq = a.find('=');
            if (eq != std::string::npos)
                options[a.substr(2, eq - 2)] = a.substr(eq + 1);
            else
                options[a.substr(2)] = "";
        } else {
            positional.push_back(a);
        }
    }
}

const std::string& LibtoolArgs::Text(size_t i) const
{
    if (i >= positional.size())
        throw LibtoolUsageError("missing argument");
    return positional[i];
}

int32_t LibtoolArgs::Int(size_t i) const
{
    const std::string& t = Text(i);
    int32_t v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || end != t.data() + t.size())
        throw LibtoolUsageError("\"" + t + "\" is not a 32-bit integer");
    return v;
}

bool LibtoolArgs::Flag(const char* name) const
{
    return options.count(name) != 0;
}

std::string LibtoolArgs::Option(const char* name, const std::string& fallback) const
{
    const auto it = options.find(name);
    return it == options.end() ? fallback : it->second;
}

void LibtoolArgs::Expect(size_t count) const
{
    if (positional.size() != count)
        throw LibtoolUsageError("expected " + std::to_string(count) + " arguments");
}

void LibtoolArgs::ExpectAtLeast(size_t count) const
{
    if (positional.size() < count)
        throw LibtoolUsageError("expected at least " + std::to_string(count) + " arguments");
}

const std::map<std::string, LibtoolCommand>& LibtoolCommands()
{
    static const std::map<std::string, LibtoolCommand> commands = [] {
        std::map<std::string, LibtoolCommand> c;
        LibtoolAddTreeCommands(c);
        LibtoolAddItemCommands(c);
        LibtoolAddNameCommands(c);
        LibtoolAddFactoryCommand(c);
        LibtoolAddExchangeCommands(c);
        return c;
    }();
    return commands;
}

void LibtoolRun(const LibtoolCommand& command, const std::string& lib, const std::vector<std::string>& args)
{
    const LibtoolArgs parsed(args);
    if (!command.opens) {
        command.run(nullptr, lib, parsed, std::cout);
        return;
    }
    PlxDb db(lib);
    command.run(&db, lib, parsed, std::cout);
}

void LibtoolPrintNode(const PlxDbTreeTable::NodeRef& node, std::ostream& out)
{
    if (!node) {
        out << "none\n";
        return;
    }
    out << node->id << '\t' << node->parent << '\t' << node->item << '\t' << int(node->type) << '\t'
        << (node->open ? 1 : 0) << '\t' << node->GetUtf8Name() << '\n';
}

void LibtoolPrintAlerts(const ScriptedAlertService& alerts, std::ostream& out)
{
    for (const StandardAlertRequest& a : alerts.Shown()) {
        out << "alert\t" << a.title << '\t';
        for (char c : a.message) {
            if (c == '\\')
                out << "\\\\";
            else if (c == '\n')
                out << "\\n";
            else
                out << c;
        }
        out << '\n';
    }
}
