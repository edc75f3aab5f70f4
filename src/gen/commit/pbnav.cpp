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
#include "tables.h"

namespace {

using fieldtext::blank;
using fieldtext::printed;

constexpr int kSlot = 2;

// Twelve characters: the id padded to nine, then the version, so "A12" at "004" gives "A12
// 004". Without a version the tildes sort after digits and letters, which puts the key behind an
// id's ordinary versions.
std::string version_key(const char *id, const char *version)
{
    return printed("%-9.9s%-3.3s", id ? id : "", version ? version : "~~~");
}

// Needed after a step to a neighbouring key, which may land on another record. The id is padded
// first, so "A1" does not match "A12".
bool same_id(const char *key, const char *id)
{
    return std::strncmp(key, printed("%-9.9s", id ? id : "").c_str(), 9) == 0;
}

// The state in force at the version: the key itself, else the one before
// it; the look-ahead tells a record that only a later version has.
int read_versioned(int table, const char *id, const char *version, void *record, const char *(*key_of)(const void *),
                   const char *(*end_of)(const void *))
{
    const std::string wanted = version_key(id, version);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", wanted.c_str());
    bool found = FileRead(table, kSlot, 'D', 1, key, 0, record, 0) && same_id(key_of(record), id);
    if (!found) {
        // The key is built again before each positioning, so the search starts from the wanted key
        // whatever the earlier read left in the buffer.
        std::snprintf(key, sizeof key, "%s", wanted.c_str());
        FileFindKey(table, kSlot, 'D', 1, key);
        // With states 001 and 004 on file, version 003 finds 001; no version at all finds 004.
        found = FileRead(table, kSlot, 'P', 1, key, 0, record, 0) && same_id(key_of(record), id);
    }
    if (!found) {
        int status = PB_NOT_FOUND;
        if (version) {
            // The look-ahead reads into its own buffer, leaving the caller's record alone. The id
            // is compared at the first byte, so a table read through here must begin its record
            // with the versioned key.
            std::vector<char> later(FileRecordLength(table) + 1);
            std::snprintf(key, sizeof key, "%s", wanted.c_str());
            FileFindKey(table, kSlot, 'D', 1, key);
            if (FileRead(table, kSlot, 'N', 1, key, 0, later.data(), 0) && same_id(later.data(), id))
                status = PB_LATER_ONLY;
        }
        PbSetStatus(status);
        return 0;
    }
    const char *end = end_of(record);
    // The end version itself still counts as in force: ended at 005, a record is seen at 005 but
    // not at 006. Without a version, a filled end version is enough to hide it. The record stays
    // filled despite the 0, and PbMoveToNode relies on that.
    if (!blank(end, 3) && (!version || PbEndedBefore(end, version))) {
        PbSetStatus(PB_ENDED);
        return 0;
    }
    PbSetStatus(PB_OK);
    return -1;
}

const char *link_key(const void *r) { return static_cast<const PbLinkRec *>(r)->link_key; }
const char *link_end(const void *r) { return static_cast<const PbLinkRec *>(r)->end_version; }
const char *line_key(const void *r) { return static_cast<const PbldetRec *>(r)->budget_line_key; }
const char *line_end(const void *r) { return static_cast<const PbldetRec *>(r)->end_version; }

// Null has to reach the reads again for a node on the latest state, since read_versioned treats a
// missing version differently from a given one.
const char *node_version(const PbNode *node) { return node->latest ? nullptr : node->version; }

PbNode *new_node(const char *version)
{
    // An allocation failure becomes a status and a null pointer, so no exception leaves the C
    // interface.
    PbNode *node = new (std::nothrow) PbNode();
    if (!node) {
        PbSetStatus(PB_NO_MEMORY);
        return nullptr;
    }
    node->latest = version == nullptr;
    std::snprintf(node->version, sizeof node->version, "%.3s", version ? version : "~~~");
    return node;
}

bool valid(const PbNode *node)
{
    if (node && node->valid) return true;
    PbSetStatus(PB_INVALID);
    return false;
}

// Cuts a field to the id, as when a link key carries the version after its nine characters.
std::string id_of(const char *field) { return printed("%.9s", field); }

}  // namespace

extern "C" {

int PbReadLink(const char *id, const char *version, PbLinkRec *record)
{
    return read_versioned(TABLE_PBLINK, id, version, record, link_key, link_end);
}

int PbReadLine(const char *id, const char *version, PbldetRec *record)
{
    return read_versioned(TABLE_PBLDET, id, version, record, line_key, line_end);
}

// Versions are compared as text, so they must be of equal width: "009" comes before "010".
int PbEndedBefore(const char *end_version, const char *version)
{
    if (blank(end_version, 3)) return 0;
    return std::strncmp(end_version, version ? version : "~~~", 3) < 0 ? -1 : 0;
}

// An ended link still gives a node, but one not marked valid: the navigation calls refuse it with
// PB_INVALID and the caller must still close it. The line is left to PbNodeLine.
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

// Stricter than PbOpenNode: link and line must both be in force, or the result is null with the
// status of the read that failed.
PbNode *PbOpenNodeAt(const char *id, const char *version)
{
    PbNode *node = new_node(version);
    if (!node) return nullptr;
    if (!PbReadLink(id, version, &node->link) || !PbReadLine(id, version, &node->line)) {
        delete node;
        return nullptr;
    }
    node->valid = -1;
    node->line_loaded = 1;
    node->position[0] = PB_ON_LINE;
    return node;
}

PbNode *PbOpenParent(PbNode *node)
{
    if (!valid(node)) return nullptr;
    if (blank(node->link.parent_id, 9)) {
        PbSetStatus(PB_NOT_FOUND);
        return nullptr;
    }
    return PbOpenNodeAt(id_of(node->link.parent_id).c_str(), nullptr);
}

PbNode *PbOpenChild(PbNode *node)
{
    if (!valid(node)) return nullptr;
    if (blank(node->link.child_id, 9)) {
        // The child pointer is written into every state; the one in memory may predate it.
        PbLinkRec fresh;
        // The link key serves as the id here because version_key takes its first nine characters.
        // The node is changed only on success, as a failed read may have filled the record with an
        // ended state.
        if (PbReadLink(node->link.link_key, node_version(node), &fresh)) node->link = fresh;
    }
    if (blank(node->link.child_id, 9)) {
        PbSetStatus(PB_NOT_FOUND);
        return nullptr;
    }
    // Below a loaded line of type '5' the child is read at its latest state, not at the version of
    // this node.
    const bool subproject = node->line_loaded && node->line.line_type[0] == '5';
    PbNode *child = new_node(subproject ? nullptr : node_version(node));
    if (!child) return nullptr;
    const std::string first = id_of(node->link.child_id);
    // The child pointer may name an ended sibling, or one in mid-row. A visible one is sought
    // forwards, then backwards, and from there the node goes back to the first.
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
        std::snprintf(key, sizeof key, "%-20.20s%-3.3s", project ? project : "", version);
        if (!FileRead(TABLE_PBVERS, kSlot, 'D', 1, key, 0, &record, 0)) {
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
    // The version comes from the record even when the latest was asked for, so moves from the root
    // stay in that version.
    return PbOpenNodeAt(id_of(record.top_link_id).c_str(), printed("%.3s", record.version).c_str());
}

void PbCloseNode(PbNode *node) { delete node; }

// The node changes only when a visible link and line are found; otherwise it stays where it was.
// With B ended in the row A, B, C, moving to B with 'N' lands on C.
int PbMoveToNode(PbNode *node, const char *id, char direction)
{
    if (!node) {
        PbSetStatus(PB_INVALID);
        return 0;
    }
    std::string at = id ? id_of(id) : "";
    // Ended links still carry their sibling ids: the row is followed through them.
    for (int guard = 0; !blank(at.c_str()) && guard < 100000; ++guard) {
        PbLinkRec link;
        PbldetRec line;
        // An ended link has been read and can be followed; after other failures there is no
        // sibling id to go on with.
        const bool link_visible = PbReadLink(at.c_str(), node_version(node), &link) != 0;
        if (!link_visible && PbStatus() != PB_ENDED) return 0;
        if (link_visible && PbReadLine(at.c_str(), node_version(node), &line)) {
            node->link = link;
            node->line = line;
            node->line_loaded = 1;
            node->valid = -1;
            node->position[0] = PB_ON_LINE;
            PbSetStatus(PB_OK);
            return -1;
        }
        at = id_of(direction == 'P' ? link.prev_id : link.next_id);
    }
    PbSetStatus(PB_NOT_FOUND);
    return 0;
}

int PbNext(PbNode *node)
{
    if (!valid(node)) return 0;
    return PbMoveToNode(node, node->link.next_id, 'N');
}

int PbPrev(PbNode *node)
{
    if (!valid(node)) return 0;
    return PbMoveToNode(node, node->link.prev_id, 'P');
}

int PbFirstSibling(PbNode *node)
{
    if (!valid(node)) return 0;
    while (PbPrev(node)) {
    }
    // The loop ends on a failed step, whose status must not be taken for the result of this call.
    PbSetStatus(PB_OK);
    return -1;
}

int PbLastSibling(PbNode *node)
{
    if (!valid(node)) return 0;
    while (PbNext(node)) {
    }
    PbSetStatus(PB_OK);
    return -1;
}

// The pointer leads into the node itself: a move overwrites what it shows, and closing the node
// ends its life.
PbLinkRec *PbNodeLink(PbNode *node) { return valid(node) ? &node->link : nullptr; }

PbldetRec *PbNodeLine(PbNode *node)
{
    if (!valid(node)) return nullptr;
    // Reads the line on first use for nodes opened by link alone. A failed read leaves the flag
    // unset, so the next call tries again.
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
    // A child id is not proof enough, since the whole row may have ended in this version; a trial
    // opening settles it.
    PbNode *child = PbOpenChild(node);
    const int found = child ? -1 : 0;
    PbCloseNode(child);
    return found;
}

void PbNodeRef(PbNode *node, char *id, int *number, char *chain)
{
    if (!valid(node)) return;
    std::snprintf(id, 10, "%.9s", node->link.link_key);
    // Attached items are not kept here: a context stands on a node.
    *number = 0;
    *chain = 0;
}

// Returns 0 with the period's first and last day and its index from zero. Otherwise the outputs
// stay untouched: 1 means no day, 2 no start, 3 a day before the first period, 4 a step that does
// not advance.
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
    for (int i = 0;; ++i) {
        const int next = AddPeriodUnits(first, step * (i + 1), unit);
        // A zero or negative step would otherwise keep the loop running for ever.
        if (next <= begin) return 4;
        // The last day is the one before the next period begins. With a first day of 100 and steps
        // worth 7 days, day 110 falls in 107 to 113, index 1.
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
