// Reading the versioned budget structure: which state of a record holds in
// a version, and a context that stands on one node and moves about the tree.
#include "pbtree.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "pblinks.h"
#include "periodunits.h"
#include "runstate.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::blank;
using fieldtext::printed;

// Every read and positioning in this navigation goes through this one slot, so no move can count
// on the file still standing where an earlier read left it. read_versioned positions by key before
// each sequential read, and a node keeps its place as the ids and numbers in its own records,
// which lets several nodes be open and move independently.
constexpr int kSlot = 2;

// The state in force at the version of the element whose keys begin with
// prefix: the key itself, else the one before it; the look-ahead tells an
// element that only a later version has.
int read_versioned(int table, const std::string &prefix, const char *version, void *record,
                   const char *(*key_of)(const void *), const char *(*end_of)(const void *))
{
    // With no version the key ends in "~~~", which sorts after digits and letters, so the step
    // back lands on the element's newest state. With states at 003 and 007, version 005 misses
    // exactly and steps back to 003, while a null version reaches 007.
    const std::string wanted = prefix + printed("%-3.3s", version ? version : "~~~");
    auto same_element = [&](const char *key) { return std::strncmp(key, prefix.c_str(), prefix.size()) == 0; };
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", wanted.c_str());
    bool found = FileRead(table, kSlot, 'D', 1, key, 0, record, 0) && same_element(key_of(record));
    if (!found) {
        // The buffer is rebuilt from wanted before each positioning, so nothing a previous read
        // may have left in it matters.
        std::snprintf(key, sizeof key, "%s", wanted.c_str());
        FileFindKey(table, kSlot, 'D', 1, key);
        found = FileRead(table, kSlot, 'P', 1, key, 0, record, 0) && same_element(key_of(record));
    }
    if (!found) {
        int status = PB_NOT_FOUND;
        if (version) {
            // The look-ahead reads into its own buffer, leaving the caller's record alone. The
            // extra zero byte ends the text for the comparison, which takes the element's key to
            // be at the very start of the record.
            std::vector<char> later(FileRecordLength(table) + 1);
            std::snprintf(key, sizeof key, "%s", wanted.c_str());
            FileFindKey(table, kSlot, 'D', 1, key);
            if (FileRead(table, kSlot, 'N', 1, key, 0, later.data(), 0) && same_element(later.data()))
                status = PB_LATER_ONLY;
        }
        PbSetStatus(status);
        return 0;
    }
    const char *end = end_of(record);
    // A state is still in force in the version its end mark names: end 005 shows at 005 and is
    // ended at 006. Without a version any end mark counts as ended. The record stays filled on
    // PB_ENDED, and the moves depend on that to read its pointers.
    if (!blank(end, 3) && (!version || PbEndedBefore(end, version))) {
        PbSetStatus(PB_ENDED);
        return 0;
    }
    PbSetStatus(PB_OK);
    return -1;
}

// Padding to nine characters keeps a short id from matching a longer one that begins with it: "AB"
// must not find "ABC".
std::string id_prefix(const char *id) { return printed("%-9.9s", id ? id : ""); }

// Id "A1", chain 'x' and number 12 give "A1", seven blanks, then "x0012"; read_versioned adds the
// version after that. Numbers must stay within four digits for the version to begin at a fixed
// place.
std::string item_prefix(const char *id, char chain, int number)
{
    return printed("%-9.9s%c%04d", id ? id : "", chain, number);
}

// These accessors take untyped records so that read_versioned can serve all three tables; each
// must be paired with the record type of the table it is passed with.
const char *link_key(const void *r) { return static_cast<const PbLinkRec *>(r)->link_key; }
const char *link_end(const void *r) { return static_cast<const PbLinkRec *>(r)->end_version; }
const char *line_key(const void *r) { return static_cast<const PbldetRec *>(r)->budget_line_key; }
const char *line_end(const void *r) { return static_cast<const PbldetRec *>(r)->end_version; }
const char *item_key(const void *r) { return static_cast<const PbattcomRec *>(r)->item_key; }
const char *item_end(const void *r) { return static_cast<const PbattcomRec *>(r)->end_version; }

// A node on the latest state stores "~~~" as its version, but the readers must be given null: only
// then do they skip the look-ahead for later states.
const char *node_version(const PbNode *node) { return node->latest ? nullptr : node->version; }

// The node comes back without a record loaded; the opener must fill it and set valid, or delete
// it.
PbNode *new_node(const char *version)
{
    PbNode *node = new (std::nothrow) PbNode();
    if (!node) {
        PbSetStatus(PB_NO_MEMORY);
        return nullptr;
    }
    node->latest = version == nullptr;
    std::snprintf(node->version, sizeof node->version, "%.3s", version ? version : "~~~");
    return node;
}

// A node can exist and still be invalid, as when PbOpenNode finds an ended element, so the null
// test alone is not enough.
bool valid(const PbNode *node)
{
    if (node && node->valid) return true;
    PbSetStatus(PB_INVALID);
    return false;
}

// Link keys hold the id followed by the version, so cutting at nine characters turns either a key
// or a pointer field into a bare id.
std::string id_of(const char *field) { return printed("%.9s", field); }

// Bounds every loop that follows stored pointers, so that a ring of links ends instead of running
// forever.
constexpr int kMaxSteps = 100000;

// One flag for all nodes, not one for each: changing it alters how every open node moves from then
// on.
bool g_skip_attached = false;

void forget_run_state() { g_skip_attached = false; }
[[maybe_unused]] const int registered = RegisterRunState(forget_run_state);

// How a move treats an element: the state in force in the version is a
// place to stop; an element ended, or made only in a later version, is
// passed over through the pointers its present state carries (pointers
// are written into every state, so earlier versions name later elements).
enum class Seen { kVisible, kPassOver, kMissing };

template <typename Read>
Seen read_for_move(Read read, const char *version)
{
    // The order matters. An ended state already filled the record, but PB_LATER_ONLY means nothing
    // usable was read, so the present state is fetched without a version. For an element first
    // made in 004 and asked for at 002, the 004 state supplies the pointers. After kMissing the
    // record must not be used.
    if (read(version)) return Seen::kVisible;
    if (PbStatus() == PB_ENDED) return Seen::kPassOver;
    if (PbStatus() == PB_LATER_ONLY && (read(nullptr) || PbStatus() == PB_ENDED)) return Seen::kPassOver;
    return Seen::kMissing;
}

bool on_item(const PbNode *node)
{
    return node->position[0] == PB_ON_AFTER || node->position[0] == PB_ON_BEFORE;
}

// The item is cleared so that no data of the chain just left stays behind while the node stands on
// its line.
int onto_line(PbNode *node)
{
    node->position[0] = PB_ON_LINE;
    std::memset(&node->item, 0, sizeof node->item);
    PbSetStatus(PB_OK);
    return -1;
}

// The last link of the node's row in direction, ended and later ones included.
std::string row_end(const PbNode *node, char direction)
{
    // Starting from the node's own id makes a node without neighbours its own row end.
    std::string at = id_of(node->link.link_key);
    PbLinkRec link = node->link;
    for (int guard = 0; guard < kMaxSteps; ++guard) {
        const std::string next = id_of(direction == 'P' ? link.prev_id : link.next_id);
        if (blank(next.c_str()) ||
            read_for_move([&](const char *v) { return PbReadLink(next.c_str(), v, &link); }, node_version(node)) ==
                Seen::kMissing)
            break;
        // Moves on only after the neighbour has been read, so a pointer to a missing link leaves
        // the last readable id as the result. That id may belong to a hidden element; the caller
        // then moves inwards to one that shows.
        at = next;
    }
    return at;
}

// A node reached moving forwards is entered at the first item shown before
// it; moving backwards, at the last item shown after it.
void enter_chain(PbNode *node, char direction)
{
    const bool forwards = direction != 'P';
    // Zero means the chain is empty.
    const int number = forwards ? node->line.before_head : node->line.after_tail;
    if (number)
        PbMoveToAttached(node, node->link.link_key, forwards ? PB_ON_BEFORE : PB_ON_AFTER, number,
                         forwards ? 'N' : 'P');
    // A chain whose items are all hidden leaves the node on its line, which is a success; this
    // clears the failure status the attempt set.
    PbSetStatus(PB_OK);
}

// One element along the row ('N' or 'P'): along the item's chain, from the
// end of the chain that meets the line onto the line, from the line into
// the chain on the far side of it, else to the neighbouring node.
int step(PbNode *node, char direction)
{
    if (!valid(node)) return 0;
    // Any direction other than 'P' counts as forwards.
    const bool forwards = direction != 'P';
    const char at = node->position[0];
    const char near_chain = forwards ? PB_ON_BEFORE : PB_ON_AFTER;
    const char far_chain = forwards ? PB_ON_AFTER : PB_ON_BEFORE;
    const std::string id = id_of(node->link.link_key);
    // Going forwards the order is items before the line, the line, items after it, then the next
    // node; going backwards is the exact reverse. An exhausted near chain leads onto the line,
    // while an exhausted far chain falls through to the neighbour.
    if (on_item(node)) {
        const int along = forwards ? node->item.next_item : node->item.prev_item;
        if (along && PbMoveToAttached(node, id.c_str(), at, along, direction)) return -1;
        if (at == near_chain) return onto_line(node);
    } else if (at == PB_ON_LINE && !g_skip_attached) {
        const int first = forwards ? node->line.after_head : node->line.before_tail;
        if (first && PbMoveToAttached(node, id.c_str(), far_chain, first, direction)) return -1;
    }
    // PbMoveToNode changes the node only when it succeeds, so at the end of the row the call
    // returns 0 and the node still stands on its last element.
    return PbMoveToNode(node, forwards ? node->link.next_id : node->link.prev_id, direction);
}

}  // namespace

extern "C" {

int PbReadLink(const char *id, const char *version, PbLinkRec *record)
{
    return read_versioned(TABLE_PBLINK, id_prefix(id), version, record, link_key, link_end);
}

int PbReadLine(const char *id, const char *version, PbldetRec *record)
{
    return read_versioned(TABLE_PBLDET, id_prefix(id), version, record, line_key, line_end);
}

// Each attached item has a version history of its own, apart from that of the line it hangs on.
int PbReadAttached(const char *id, char chain, int number, const char *version, PbattcomRec *record)
{
    return read_versioned(TABLE_PBATTCOM, item_prefix(id, chain, number), version, record, item_key, item_end);
}

// The comparison is strict: end 004 against version 004 gives 0, against 005 gives -1. A blank end
// has not ended, and a null version compares as later than any ordinary one.
int PbEndedBefore(const char *end_version, const char *version)
{
    if (blank(end_version, 3)) return 0;
    return std::strncmp(end_version, version ? version : "~~~", 3) < 0 ? -1 : 0;
}

// Unlike PbOpenNodeAt, this also returns an ended element, with its link filled, valid at zero and
// PB_ENDED as status. Callers must therefore check the status as well as the pointer. The line is
// not read here; PbNodeLine fetches it on demand.
PbNode *PbOpenNode(const char *id, const char *version)
{
    PbNode *node = new_node(version);
    if (!node) return nullptr;
    const int visible = PbReadLink(id, version, &node->link);
    if (!visible && PbStatus() != PB_ENDED) {
        delete node;
        return nullptr;
    }
    node->valid = visible;
    return node;
}

// Link, line and, for a nonzero number, the item must all be in force in the version. If one fails
// the node is freed, so the caller never gets a half-filled one. Number 0 stands on the line
// whatever the chain says.
PbNode *PbOpenNodeAt(const char *id, int number, char chain, const char *version)
{
    PbNode *node = new_node(version);
    if (!node) return nullptr;
    if (!PbReadLink(id, version, &node->link) || !PbReadLine(id, version, &node->line) ||
        (number && !PbReadAttached(id, chain, number, version, &node->item))) {
        delete node;
        return nullptr;
    }
    node->valid = -1;
    node->line_loaded = 1;
    node->position[0] = number ? chain : static_cast<char>(PB_ON_LINE);
    return node;
}

// The parent is opened in its latest state, whatever version the node reads. An ended parent gives
// null with PB_ENDED, which PbWalkUp takes as a normal end.
PbNode *PbOpenParent(PbNode *node)
{
    if (!valid(node)) return nullptr;
    if (blank(node->link.parent_id, 9)) {
        PbSetStatus(PB_NOT_FOUND);
        return nullptr;
    }
    return PbOpenNodeAt(id_of(node->link.parent_id).c_str(), 0, 0, nullptr);
}

PbNode *PbOpenChild(PbNode *node)
{
    if (!valid(node)) return nullptr;
    if (blank(node->link.child_id, 9)) {
        // The child pointer is written into every state; the one in memory may predate it.
        PbLinkRec fresh;
        // A failed read leaves the link in memory as it was, and the test below then reports that
        // there is no child.
        if (PbReadLink(node->link.link_key, node_version(node), &fresh)) node->link = fresh;
    }
    if (blank(node->link.child_id, 9)) {
        PbSetStatus(PB_NOT_FOUND);
        return nullptr;
    }
    // Below a line of type '5' the children are read in their latest state; the version of the
    // structure above is not carried down.
    const bool subproject = node->line_loaded && node->line.line_type[0] == '5';
    PbNode *child = new_node(subproject ? nullptr : node_version(node));
    if (!child) return nullptr;
    const std::string first = id_of(node->link.child_id);
    // The pointer may name a hidden member in the middle of the row, so both directions are tried
    // before going to the first. In a row A, B, C with the pointer on an ended C, forwards finds
    // nothing, backwards reaches B, and PbFirstSibling then goes to A.
    if (!(PbMoveToNode(child, first.c_str(), 'N') || PbMoveToNode(child, first.c_str(), 'P')) ||
        !PbFirstSibling(child)) {
        delete child;
        return nullptr;
    }
    return child;
}

PbNode *PbOpenProjectRoot(const char *project, const char *version)
{
    PbversRec record;
    std::memset(&record, 0, sizeof record);
    char latest[4];
    if (version) {
        char key[FILE_KEY_LEN + 1];
        PbversRecKey1(key, project, version);
        // A version given by the caller must exist exactly; there is no step back to an earlier
        // one here.
        if (!FileReadRow(TABLE_PBVERS, kSlot, 'D', 1, key, 0, record)) {
            PbSetStatus(PB_NOT_FOUND);
            return nullptr;
        }
    } else if (!PbLatestVersion(latest, project, &record)) {
        return nullptr;
    }
    if (blank(record.top_link_id, 9)) {
        PbSetStatus(PB_NOT_FOUND);
        return nullptr;
    }
    // The root is tied to the version found in the record even when the caller gave none, so its
    // moves read that version and not the open-ended latest state.
    return PbOpenNodeAt(id_of(record.top_link_id).c_str(), 0, 0, printed("%.3s", record.version).c_str());
}

// Null is accepted, and PbHasChildren and PbWalkUp make use of that.
void PbCloseNode(PbNode *node) { delete node; }

// The node need not be valid yet, which is how PbOpenChild fills a new one. Hidden elements are
// passed over in the given direction, and on failure the node keeps its old place.
int PbMoveToNode(PbNode *node, const char *id, char direction)
{
    if (!node) {
        PbSetStatus(PB_INVALID);
        return 0;
    }
    std::string at = id ? id_of(id) : "";
    for (int guard = 0; !blank(at.c_str()) && guard < kMaxSteps; ++guard) {
        PbLinkRec link;
        PbldetRec line;
        const Seen seen =
            read_for_move([&](const char *v) { return PbReadLink(at.c_str(), v, &link); }, node_version(node));
        if (seen == Seen::kMissing) return 0;
        // A visible link whose line is not in force falls through and is passed over like a hidden
        // element.
        if (seen == Seen::kVisible && PbReadLine(at.c_str(), node_version(node), &line)) {
            node->link = link;
            node->line = line;
            node->line_loaded = 1;
            // Must come before enter_chain, because PbMoveToAttached refuses a node that is not
            // valid.
            node->valid = -1;
            onto_line(node);
            if (!g_skip_attached) enter_chain(node, direction);
            return -1;
        }
        at = id_of(direction == 'P' ? link.prev_id : link.next_id);
    }
    PbSetStatus(PB_NOT_FOUND);
    return 0;
}

// Only the item and position change; the node's link and line stay. The id must therefore be that
// of the line the node stands on, as both callers in this code pass it.
int PbMoveToAttached(PbNode *node, const char *id, char chain, int number, char direction)
{
    if (!valid(node)) return 0;
    const std::string link = id_of(id ? id : "");
    for (int guard = 0; number > 0 && guard < kMaxSteps; ++guard) {
        PbattcomRec item;
        const Seen seen = read_for_move(
            [&](const char *v) { return PbReadAttached(link.c_str(), chain, number, v, &item); }, node_version(node));
        if (seen == Seen::kMissing) return 0;
        if (seen == Seen::kVisible) {
            node->item = item;
            node->position[0] = chain;
            PbSetStatus(PB_OK);
            return -1;
        }
        // A hidden item is left through its own pointer; zero marks the end of the chain and stops
        // the loop.
        number = direction == 'P' ? item.prev_item : item.next_item;
    }
    PbSetStatus(PB_NOT_FOUND);
    return 0;
}

int PbNext(PbNode *node) { return step(node, 'N'); }

int PbPrev(PbNode *node) { return step(node, 'P'); }

// Goes out to the true end of the row, hidden elements included, and then moves inwards to the
// first that shows. Unless attached items are skipped, the node may come to rest on an item before
// that line.
int PbFirstSibling(PbNode *node)
{
    if (!valid(node)) return 0;
    return PbMoveToNode(node, row_end(node, 'P').c_str(), 'N');
}

int PbLastSibling(PbNode *node)
{
    if (!valid(node)) return 0;
    return PbMoveToNode(node, row_end(node, 'N').c_str(), 'P');
}

// The pointer leads into the node itself, so the next move overwrites what it shows and closing
// the node ends its life.
PbLinkRec *PbNodeLink(PbNode *node) { return valid(node) ? &node->link : nullptr; }

PbldetRec *PbNodeLine(PbNode *node)
{
    if (!valid(node)) return nullptr;
    if (!node->line_loaded) {
        if (!PbReadLine(node->link.link_key, node_version(node), &node->line)) return nullptr;
        node->line_loaded = 1;
    }
    return &node->line;
}

int PbIsTopNode(PbNode *node) { return valid(node) && blank(node->link.parent_id, 9) ? 1 : 0; }

int PbHasChildren(PbNode *node)
{
    if (!valid(node) || node->position[0] != PB_ON_LINE || blank(node->link.child_id, 9)) return 0;
    PbSkipAttachedScope entering_items(0);
    // A filled child pointer does not settle it, since everything in the row below may have ended;
    // only a child that really opens counts.
    PbNode *child = PbOpenChild(node);
    const int found = child ? -1 : 0;
    PbCloseNode(child);
    return found;
}

char *PbNodePosition(PbNode *node) { return valid(node) ? node->position : nullptr; }

PbattcomRec *PbNodeAttached(PbNode *node)
{
    if (!valid(node)) return nullptr;
    if (!on_item(node)) {
        PbSetStatus(PB_WRONG_KIND);
        return nullptr;
    }
    return &node->item;
}

PbunattRec *PbNodeUnattached(PbNode *node)
{
    // Shared by all callers: the next successful call overwrites the record, so copy what must be
    // kept.
    static PbunattRec unattached;
    const PbldetRec *line = PbNodeLine(node);
    if (!line) return nullptr;
    if (line->line_type[0] != '7') {
        PbSetStatus(PB_WRONG_KIND);
        return nullptr;
    }
    char key[FILE_KEY_LEN + 1];
    // Twelve characters are the id and the version of the very state held by the node, so the
    // match is exact and no other state is tried.
    std::snprintf(key, sizeof key, "%.12s", line->budget_line_key);
    if (!FileReadRow(TABLE_PBUNATT, kSlot, 'D', 1, key, 0, unattached)) {
        PbSetStatus(PB_NOT_FOUND);
        return nullptr;
    }
    return &unattached;
}

// The id buffer needs ten bytes. The three values can be given back to PbOpenNodeAt, where 0 and 0
// stand for the line itself. An invalid node leaves the outputs untouched.
void PbNodeRef(PbNode *node, char *id, int *number, char *chain)
{
    if (!valid(node)) return;
    std::snprintf(id, 10, "%.9s", node->link.link_key);
    *number = on_item(node) ? PbAttachedNumber(&node->item) : 0;
    *chain = on_item(node) ? node->position[0] : 0;
}

void PbSkipAttachedOn(void) { g_skip_attached = true; }

void PbSkipAttachedOff(void) { g_skip_attached = false; }

int PbSkipAttached(void) { return g_skip_attached ? -1 : 0; }

// Any nonzero value turns skipping on, so a value saved from PbSkipAttached can be passed straight
// back to restore the flag.
void PbSetSkipAttached(int flag) { g_skip_attached = flag != 0; }

// Returns 0 when a period is found, 1 without a day, 2 without a start, 3 for a day before the
// first period and 4 when the step makes no progress. The outputs are written only on 0.
int PbPeriodContaining(int day, int start, double step, const char *unit, double offset_qty, int offset_count,
                       int *from, int *to, int *index)
{
    if (day == 0) return 1;
    if (start == 0) return 2;
    const double moved = offset_qty * offset_count;
    const int first = moved != 0 ? AddPeriodUnits(start, moved, unit) : start;
    if (day < first) return 3;
    // Each period is counted from the first, so that month ends do not drift.
    int begin = first;
    // With start 100, a step of 7 days and day 108, the first period is 100 to 106, the second 107
    // to 113, so the index is 1. An offset of 7 taken twice would move the first period to 114 and
    // give 3.
    for (int i = 0;; ++i) {
        const int next = AddPeriodUnits(first, step * (i + 1), unit);
        // A zero or negative step would never reach the day, so the loop stops as soon as a period
        // fails to move on.
        if (next <= begin) return 4;
        if (next - 1 >= day) {
            *from = begin;
            *to = next - 1;
            *index = i;
            return 0;
        }
        begin = next;
    }
}

}  // extern "C"
