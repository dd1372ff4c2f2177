// The recording engine: plain records in place of modules, and a line for
// every operation the machine asks of the engine.
#include "mom/mom_record_engine.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

// Stands in for the audio engine by keeping heap records, whose addresses are handed out as
// t_module pointers and cast back on each call. A new record waits in the orphan list until it is
// added to a container, so what no container holds can still be found. Each operation that
// creates, changes, links or frees something also appends a line to calls. Destruction frees the
// orphans one after another; each free takes its root off the list, which is what ends the loop,
// and children go with their root.
MomRecordEngine::~MomRecordEngine()
{
    // Whatever the runs left behind: failed creations and unfreed roots.
    while (!orphans_.empty())
        FreeTree(reinterpret_cast<t_module*>(orphans_.back()));
}

// The last blank-separated word of spec becomes the name: "a b osc1" is named "osc1", and an empty
// or null spec leaves the name empty. The caller owns nothing; the record is held as an orphan
// until it is added or freed.
MomRecordEngine::Node* MomRecordEngine::Make(const std::string& type, const char* spec)
{
    Node* n = new Node;
    n->type = type;
    n->spec = spec ? spec : "";
    std::istringstream words(n->spec);
    std::string word;
    while (words >> word)
        n->name = word;
    ++live;
    orphans_.push_back(n);
    return n;
}

// The machine's in and out sides are not records, so they must be told apart before NodeOf is
// used.
std::string MomRecordEngine::Name(t_module* m)
{
    if (!mom_is_real_module(m))
        return m == mom_in_side() ? "in" : m == mom_out_side() ? "out" : "null";
    return NodeOf(m)->name;
}

// The spec goes straight into the log line, so it must not be null here, although Make accepts
// that.
t_module* MomRecordEngine::CreateModule(const MomCreator& creator, const char* spec)
{
    calls.push_back("create " + creator.type_name + " [" + spec + "]");
    return reinterpret_cast<t_module*>(Make(creator.type_name, spec));
}

t_module* MomRecordEngine::CreateContainer(const char* spec)
{
    calls.push_back(std::string("container [") + spec + "]");
    // "rate block inputs outputs type instance"
    std::istringstream words(spec);
    // The first four words are read only to reach the type: "44100 1024 2 1 voice v1" gives type
    // "voice", and Make takes "v1" as the name. With fewer than five words the type stays empty.
    std::string rate_word, block_word, inputs, outputs, type;
    words >> rate_word >> block_word >> inputs >> outputs >> type;
    return reinterpret_cast<t_module*>(Make(type, spec));
}

// The pointer belongs to the record and is valid until that record is freed.
const char* MomRecordEngine::InstanceName(t_module* m)
{
    return mom_is_real_module(m) ? NodeOf(m)->name.c_str() : "";
}

// Both arguments must be real records, as neither is tested. From here the parent's tree owns the
// child, so it must be added only once: FreeTree deletes what it finds in children.
void MomRecordEngine::AddChild(t_module* container, t_module* m)
{
    Node* parent = NodeOf(container);
    Node* child = NodeOf(m);
    calls.push_back("add " + child->name + " to " + parent->name);
    child->parent = parent;
    parent->children.push_back(child);
    orphans_.erase(std::remove(orphans_.begin(), orphans_.end(), child), orphans_.end());
}

void MomRecordEngine::Adopt(t_module* m, int commit)
{
    Node* n = NodeOf(m);
    n->commit = commit;
    // Numbered from 1 in order of adoption and never reset, so indexes keep growing over several
    // runs on one engine.
    n->index = next_index_++;
    calls.push_back("adopt " + n->name + " commit " + std::to_string(commit) + " index " + std::to_string(n->index));
    // The root stays an orphan until it is freed or handed out.
}

// Null and the two sides are ignored. Pass a record without a parent, because a parent's list of
// children is not updated.
void MomRecordEngine::FreeTree(t_module* root)
{
    if (!mom_is_real_module(root))
        return;
    calls.push_back("free " + NodeOf(root)->name);
    std::vector<Node*> pending{NodeOf(root)};
    while (!pending.empty()) {
        Node* n = pending.back();
        pending.pop_back();
        // The children are queued before their parent is deleted, since the list dies with it. The
        // explicit stack spares recursion on deep trees.
        pending.insert(pending.end(), n->children.begin(), n->children.end());
        orphans_.erase(std::remove(orphans_.begin(), orphans_.end(), n), orphans_.end());
        delete n;
        --live;
    }
}

// Both ends go through Name, so either may be the in or out side. Pin numbers are only written
// down, and the result is 1 whatever they are.
int MomRecordEngine::Connect(t_module* a, int output, t_module* b, int input)
{
    calls.push_back("connect " + Name(a) + " output " + std::to_string(output) + " to " + Name(b) + " input " +
                    std::to_string(input));
    return 1;
}

int MomRecordEngine::ConnectInlet(t_module* container, int inlet, t_module* b, int input)
{
    calls.push_back("connect " + Name(container) + " inlet " + std::to_string(inlet) + " to " + Name(b) + " input " +
                    std::to_string(input));
    return 1;
}

int MomRecordEngine::ConnectOutlet(t_module* a, int output, t_module* container, int outlet)
{
    calls.push_back("connect " + Name(a) + " output " + std::to_string(output) + " to " + Name(container) +
                    " outlet " + std::to_string(outlet));
    return 1;
}

void MomRecordEngine::LinkClone(t_module* master, t_module* clone)
{
    // The line names the clone first, the reverse of the argument order.
    calls.push_back("enslave " + Name(clone) + " to " + Name(master));
}

void MomRecordEngine::AddMidiLink(t_module* m, int parameter, int row, int controller, float minimum, float maximum)
{
    char text[256];
    // Cut to 255 characters if the name is long. %g keeps six significant digits, so 0.5 prints as
    // "0.5" and 1000000 as "1e+06".
    snprintf(text, sizeof text, "link %s parameter %d row %d controller %d range %g %g", Name(m).c_str(), parameter,
             row, controller, minimum, maximum);
    calls.push_back(text);
}

// Writes a record before its children, and these in the order they were added.
static void append_tree(std::string& out, const MomRecordEngine::Node* n, int depth)
{
    out.append(static_cast<size_t>(depth) * 2, ' ');
    out += n->type + " " + n->name + " commit=" + std::to_string(n->commit) + " index=" + std::to_string(n->index) +
           " spec=[" + n->spec + "]\n";
    for (const MomRecordEngine::Node* c : n->children)
        append_tree(out, c, depth + 1);
}

std::string MomRecordEngine::Tree(t_module* root)
{
    std::string out;
    if (mom_is_real_module(root))
        append_tree(out, NodeOf(root), 0);
    return out;
}
