// Changes of the budget structure: new nodes before, after or under others,
// new states of lines, nodes ended from a version on. Each change is kept or
// dropped whole with the roll-up of its amounts into the ancestors.
#include "pbtree.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commitrows.h"
#include "counters.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "keyformats.h"
#include "pblinks.h"
#include "predicates.h"
#include "runstate.h"
#include "scopes.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::blank;
using fieldtext::printed;

constexpr int kSlot = 2;

// Link and line keys are a nine-character id followed by a three-character version, so the first
// nine characters name the node in whatever state the row is.
std::string id_of(const char *field) { return printed("%.9s", field); }

// Shared by the whole process: PbEndNode and PbLinkSubProject look at it before they call the
// reassign hook. PbReassignHooksOff clears it, and forget_run_state sets it again.
bool g_reassign_hooks_on = true;

void forget_run_state() { g_reassign_hooks_on = true; }
[[maybe_unused]] const int registered = RegisterRunState(forget_run_state);

// Gives the last version in which a state still holds when the next one starts at the given
// version: "010" gives "009". The zero fill keeps text order and number order the same, which
// PbUpdateLine relies on when it compares versions.
std::string previous_version(const char *version)
{
    return printed("%03d", std::atoi(printed("%.3s", version ? version : "").c_str()) - 1);
}

// Holds the row of the key for its rewrite (the structure's ten-second wait
// while another process has it; never while our transaction holds the
// database's write lock).
bool hold(int table, const std::string &key, void *record)
{
    if (FileReadForUpdate(table, kSlot, key.c_str(), record, nullptr, LOCK_WAIT, 0)) return true;
    // The two failures must stay apart: as_one_change waits and repeats the change on PB_LOCKED,
    // and gives up on PB_NOT_FOUND.
    PbSetStatus(*Geterrcode() == LOCKED ? PB_LOCKED : PB_NOT_FOUND);
    return false;
}

// Expects the row to have been taken with hold just before. The lock is released whether or not
// the rewrite worked, so a caller that fails has nothing to unlock.
bool rewrite(int table, const void *record)
{
    const bool ok = FileRewrite(table, kSlot, record) != 0;
    FileUnlock(table, kSlot);
    if (!ok) PbSetStatus(PB_WRITE_FAILED);
    return ok;
}

// The keys of every state of the link, oldest first.
std::vector<std::string> link_states(const std::string &id)
{
    // The scan is finished before the caller touches a row, since PbSetLinkPointers reads and
    // rewrites the same table in the same slot.
    std::vector<std::string> keys;
    char key[FILE_KEY_LEN + 1];
    PbLinkRecKey1(key, id.c_str());
    FileFindKey(TABLE_PBLINK, kSlot, 'D', 1, key);
    PbLinkRec link;
    while (FileReadRow(TABLE_PBLINK, kSlot, 'N', 1, key, 0, link) && std::strncmp(link.link_key, id.c_str(), 9) == 0)
        keys.push_back(printed("%.12s", link.link_key));
    return keys;
}

// The state of the link visible in the version, changed by edit and rewritten.
template <typename Edit>
bool edit_visible_link(const std::string &id, const char *version, Edit edit)
{
    // The first read finds which state the version sees; hold then reads that row again under lock
    // into the same record, so edit works on its current contents. Other states of the link stay
    // as they are, unlike in PbSetLinkPointers.
    PbLinkRec link;
    if (!PbReadLink(id.c_str(), version, &link)) return false;
    if (!hold(TABLE_PBLINK, printed("%.12s", link.link_key), &link)) return false;
    edit(link);
    return rewrite(TABLE_PBLINK, &link);
}

// Pads to nine characters, so an empty id becomes nine blanks, the mark for no link that ends a
// walk along a row.
void set_id(char (&field)[10], const std::string &id) { std::snprintf(field, sizeof field, "%-9.9s", id.c_str()); }

// A change and its roll-up kept whole; outside a caller's transaction a
// row another process held is waited for and the change made again.
template <typename Change>
int as_one_change(Change change)
{
    // The change may run more than once, so it must start from its inputs each time and not build
    // on what a dropped attempt left in captured variables. The snapshot is cleared after every
    // attempt, successful or not, so that no ancestor figures carry over into the next one. Any
    // status but PB_LOCKED ends the tries.
    const bool ok = RunWholeOrWait(
        [&] {
            const bool done = change();
            PbSnapshotClear();
            return done;
        },
        [] {
            if (PbStatus() != PB_LOCKED) return false;
            Seterrcode(LOCKED);
            return commitrows::WaitAfterHeldRow();
        });
    return ok ? -1 : 0;
}

// Callback for PbWalkDown: 0 goes on and -1 stops the walk, so PbEndNode's result is turned round.
// The small "d" marks nodes ended along with an ancestor; the node deleted itself gets "D".
int end_descendant(PbldetRec *, void *argument, PbNode *node)
{
    return PbEndNode(node, static_cast<std::string *>(argument)->c_str(), "d") ? 0 : -1;
}

}  // namespace

// Ends the link, then the line, then the attached items and bookmarks, each row under its own
// lock. It works on its own copies, so the node's line in memory keeps its figures for the caller.
// Success is 1 here, not the -1 of most functions around it. It opens no transaction, so it
// belongs inside as_one_change.
int PbEndNode(PbNode *node, const char *end_version_text, const char *status)
{
    const std::string end_version = end_version_text;
    PbLinkRec link;
    PbldetRec line;
    if (!hold(TABLE_PBLINK, printed("%.12s", node->link.link_key), &link)) return 0;
    std::snprintf(link.end_version, sizeof link.end_version, "%.3s", end_version.c_str());
    std::snprintf(link.link_status, sizeof link.link_status, "%s", status);
    if (!rewrite(TABLE_PBLINK, &link)) return 0;
    if (!hold(TABLE_PBLDET, printed("%.12s", node->line.budget_line_key), &line)) return 0;
    std::snprintf(line.end_version, sizeof line.end_version, "%.3s", end_version.c_str());
    std::snprintf(line.line_status, sizeof line.line_status, "%s", status);
    line.committed_qty = 0;
    line.end_cleared = 0;
    // On a type '5' line budget_code names a sub-project. The hook's second argument is the
    // project it joins and the third the one it leaves; here it only leaves.
    if (line.line_type[0] == '5' && g_reassign_hooks_on)
        PbCallReassignHook(line.budget_code, "", line.project_code, "proj_reassign_del");
    return rewrite(TABLE_PBLDET, &line) && PbEndAttachedItems(id_of(link.link_key).c_str(), end_version.c_str()) ? 1 : 0;
}

namespace {

// Any side but 'B' counts as after, 'R' included. With X and Z side by side, adding N after X
// gives N the previous id X and the next id Z, then X the next id N and Z the previous id N. N
// also takes X's parent.
bool link_new_node(PbNode *node, PbNode *created, char side)
{
    const std::string id = id_of(created->link.link_key);
    const std::string at = id_of(node->link.link_key);
    const bool after = side != 'B';
    // Taken from the node's link in memory, so that link must be current when the insert starts.
    const std::string neighbour = id_of(after ? node->link.next_id : node->link.prev_id);
    if (!edit_visible_link(id, created->version, [&](PbLinkRec &link) {
            std::memcpy(link.parent_id, node->link.parent_id, sizeof link.parent_id);
            set_id(after ? link.prev_id : link.next_id, at);
            set_id(after ? link.next_id : link.prev_id, neighbour);
        }))
        return false;
    // The siblings get the new pointer in all their states, so that the row reads the same from
    // whichever state a walk meets.
    if (!PbSetLinkPointers(at.c_str(), after ? id.c_str() : nullptr, after ? nullptr : id.c_str(), nullptr))
        return false;
    if (blank(neighbour.c_str())) return true;
    return PbSetLinkPointers(neighbour.c_str(), after ? nullptr : id.c_str(), after ? id.c_str() : nullptr,
                             nullptr) != 0;
}

void move_onto(PbNode *node, PbNode *created)
{
    // The caller's node keeps its own view, latest or a fixed version, while everything else comes
    // from the created one. The link is then read again, because the created node was opened
    // before link_new_node set its pointers.
    const int latest = node->latest;
    char version[4];
    std::memcpy(version, node->version, sizeof version);
    *node = *created;
    node->latest = latest;
    std::memcpy(node->version, version, sizeof version);
    PbReadLink(node->link.link_key, latest ? nullptr : version, &node->link);
}

// The unattached record of a type-'7' line under the line's key, written
// new or over the one there.
bool store_unattached(const char *line_key, const PbunattRec *unattached)
{
    // A missing record is stored as zeroes, so a type '7' line gets its row either way.
    PbunattRec record;
    if (unattached) record = *unattached;
    else std::memset(&record, 0, sizeof record);
    std::snprintf(record.unattached_key, sizeof record.unattached_key, "%.12s", line_key);
    PbunattRec stored;
    const bool there = FileReadForUpdate(TABLE_PBUNATT, kSlot, record.unattached_key, &stored, nullptr, LOCK_WAIT, 0);
    // A row held by another process also fails the read. It has to be told from a missing one
    // here, or the code below would try to write a second row under the same key.
    if (!there && *Geterrcode() == LOCKED) {
        PbSetStatus(PB_LOCKED);
        return false;
    }
    if (there) return rewrite(TABLE_PBUNATT, &record);
    if (FileWriteRow(TABLE_PBUNATT, kSlot, record)) return true;
    PbSetStatus(PB_WRITE_FAILED);
    return false;
}

// The state of item number that carries its chain pointers in the version
// (an ended item keeps its place in the chain), changed by edit and rewritten.
template <typename Edit>
bool edit_item(const std::string &id, char chain, int number, const char *version, Edit edit)
{
    // PB_ENDED is accepted along with success, as the item is then used all the same. When the
    // version has no such item, the latest state is tried before giving up.
    PbattcomRec item;
    if (!PbReadAttached(id.c_str(), chain, number, version, &item) && PbStatus() != PB_ENDED &&
        !PbReadAttached(id.c_str(), chain, number, nullptr, &item) && PbStatus() != PB_ENDED)
        return false;
    if (!hold(TABLE_PBATTCOM, printed("%.17s", item.item_key), &item)) return false;
    edit(item);
    return rewrite(TABLE_PBATTCOM, &item);
}

// Where a new item of chain goes from the context's element: the numbers of
// the items before and after it (0: the chain's end). The element is the
// line itself or an item of that chain.
void item_neighbours(const PbNode &at, const PbldetRec &line, char side, int &previous, int &next)
{
    // From the line, the before chain is joined at its tail and the after chain at its head, the
    // ends that lie next to the line.
    if (at.position[0] == PB_ON_LINE) {
        previous = side == PB_ON_BEFORE ? line.before_tail : 0;
        next = side == PB_ON_BEFORE ? 0 : line.after_head;
        return;
    }
    // On item 3 with item 2 before it, side before gives previous 2 and next 3; side after gives
    // previous 3 and next whatever item 3 points to.
    const int number = PbAttachedNumber(&at.item);
    previous = side == PB_ON_BEFORE ? at.item.prev_item : number;
    next = side == PB_ON_BEFORE ? number : at.item.next_item;
}

// The element an item of chain asked at side joins from: 'A' items never
// follow 'B' items; an 'A' item asked before anything but an 'A' item goes
// after the element before, a 'B' item asked after anything but a 'B' item
// before the element after. False (status 9) when the chains would cross.
bool item_place(PbNode &at, char chain, char &side)
{
    // Changes both at and side, so the caller passes a copy of its node. An 'A' item asked after a
    // 'B' item is refused at once. An 'A' item asked before a line steps back one element and
    // becomes "after" that one, unless the step lands on a 'B' item.
    const char position = at.position[0];
    const bool on_line_or_item = position == PB_ON_LINE || position == PB_ON_AFTER || position == PB_ON_BEFORE;
    const char other = chain == PB_ON_AFTER ? PB_ON_BEFORE : PB_ON_AFTER;
    bool ok = on_line_or_item && !(side == chain && position == other);
    if (ok && side != chain && position != chain) {
        PbSkipAttachedScope entering_items(0);
        ok = (chain == PB_ON_AFTER ? PbPrev(&at) : PbNext(&at)) && at.position[0] != other;
        side = chain;
    }
    if (!ok) PbSetStatus(PB_BAD_POSITION);
    return ok;
}

// Decides whether PbUpdateLine opens a new state of the line. A change of project counts like a
// change of amount; a change in other fields alone is written over the present state.
bool figures_differ(const PbldetRec &a, const PbldetRec &b)
{
    return a.budget_qty != b.budget_qty || a.unit_amount_2 != b.unit_amount_2 || a.amount_1 != b.amount_1 ||
           std::strncmp(a.project_code, b.project_code, sizeof a.project_code) != 0;
}

}  // namespace

extern "C" {

// Draws a new id from the PBLASTLINK counter and writes a link with status 'C' and an open end
// version. The caller's record is cleared first, so nothing set in it beforehand survives.
int PbNewLink(PbLinkRec *record, const char *version)
{
    char id[10];
    if (!NextSysKeyNumber("PBLASTLINK", id, 9)) {
        PbSetStatus(PB_NO_LINK_NUMBER);
        return 0;
    }
    std::memset(record, 0, sizeof *record);
    PbLinkKeyParts key{};
    fieldtext::copy(key.part1, id);
    fieldtext::copy(key.part2, version);
    PbLinkKeyBuild(record->link_key, &key);
    PbBlankVersion(record->end_version);
    std::snprintf(record->link_status, sizeof record->link_status, "C");
    // The four ids are blank, not zero bytes, and the link stands alone until link_new_node or
    // PbAddFirstChild ties it in.
    PbBlankId(record->next_id);
    PbBlankId(record->prev_id);
    PbBlankId(record->child_id);
    PbBlankId(record->parent_id);
    if (!FileWrite(TABLE_PBLINK, kSlot, record, 0)) {
        PbSetStatus(PB_WRITE_FAILED);
        return 0;
    }
    return -1;
}

// The line takes its key, end version and status from the link, so the two rows start out under
// the same twelve-character key. The link must therefore be written first.
int PbWriteLine(const PbLinkRec *link, PbldetRec *line, const PbunattRec *unattached)
{
    std::snprintf(line->budget_line_key, sizeof line->budget_line_key, "%.12s", link->link_key);
    std::snprintf(line->end_version, sizeof line->end_version, "%.3s", link->end_version);
    std::snprintf(line->line_status, sizeof line->line_status, "%.1s", link->link_status);
    if (!FileWriteRow(TABLE_PBLDET, kSlot, *line)) {
        PbSetStatus(PB_WRITE_FAILED);
        return 0;
    }
    // A type '7' line must not stay on file without its unattached record, so the line row just
    // written is read back under lock and erased when that record can't be stored.
    if (line->line_type[0] == '7' && !store_unattached(line->budget_line_key, unattached)) {
        KeepStatus keep;
        PbldetRec written;
        if (FileReadRow(TABLE_PBLDET, kSlot, 'D', 1, line->budget_line_key, 1, written)) FileErase(TABLE_PBLDET, kSlot);
        PbSetStatus(PB_WRITE_FAILED);
        return 0;
    }
    if (IsDa0556Installed() && line->amount_1 != 0) PbCallLineHook(line->project_code);
    return -1;
}

// The caller owns the node returned and hands it to PbCloseNode. Without a line just the link is
// created. Null means failure, with the reason in PbStatus.
PbNode *PbCreateNode(PbldetRec *line, const PbunattRec *unattached, const char *version)
{
    PbLinkRec link;
    if (!PbNewLink(&link, version)) return nullptr;
    const std::string id = id_of(link.link_key);
    if (!line) return PbOpenNode(id.c_str(), version);
    PbNode *node = nullptr;
    // For a type '5' line the sub-project's row is hung under the new link before the line is
    // written; other types go straight to the write.
    if ((line->line_type[0] != '5' || PbLinkSubProject(&link, line)) && PbWriteLine(&link, line, unattached))
        node = PbOpenNodeAt(id.c_str(), 0, 0, version);
    // Without a line or an open node the new link would stand for nothing, so it is erased again.
    if (!node) {
        KeepStatus keep;
        char key[FILE_KEY_LEN + 1];
        std::snprintf(key, sizeof key, "%.12s", link.link_key);
        if (FileReadRow(TABLE_PBLINK, kSlot, 'D', 1, key, 1, link)) FileErase(TABLE_PBLINK, kSlot);
    }
    return node;
}

// A null argument leaves that pointer alone, while an empty string blanks it. Every state of the
// link is changed, so ended and current states agree on their neighbours. An id without states
// also returns -1.
int PbSetLinkPointers(const char *id, const char *next, const char *previous, const char *child)
{
    for (const std::string &key : link_states(id_of(id))) {
        PbLinkRec link;
        if (!hold(TABLE_PBLINK, key, &link)) return 0;
        if (next) set_id(link.next_id, next);
        if (previous) set_id(link.prev_id, previous);
        if (child) set_id(link.child_id, child);
        if (!rewrite(TABLE_PBLINK, &link)) return 0;
    }
    return -1;
}

// Side is 'B' for before, 'A' for after, or 'R' when PbAppendToRow has already set the node's link
// to the end of its row; that last case skips the position check. On success the node stands on
// the new line.
int PbInsertNode(PbNode *node, PbldetRec *line, const PbunattRec *unattached, const char *version, char side)
{
    if (!node || !node->valid) {
        PbSetStatus(PB_INVALID);
        return 0;
    }
    if (side != 'R' && !PbInsertAllowed(node, 'D', side == 'B' ? 'B' : 'A', nullptr)) {
        PbSetStatus(PB_BAD_POSITION);
        return 0;
    }
    return as_one_change([&] {
        // Both links are looked up before anything is written. An ended neighbour will do, because
        // ended links keep their place in the row.
        PbLinkRec seen;
        const std::string neighbour = id_of(side == 'B' ? node->link.prev_id : node->link.next_id);
        if (!PbReadLink(node->link.link_key, version, &seen) ||
            (!blank(neighbour.c_str()) && !PbReadLink(neighbour.c_str(), nullptr, &seen) && PbStatus() != PB_ENDED))
            return false;
        // The ancestors are recorded before the new node exists, and the line's amounts are added
        // last, once it is tied in. PbAddTotals reports success with 0, unlike the -1 used here.
        if (!PbSnapshotAncestors(node, 0)) return false;
        PbNode *created = PbCreateNode(line, unattached, version);
        if (!created) return false;
        const bool ok = link_new_node(node, created, side);
        if (ok) move_onto(node, created);
        PbCloseNode(created);
        return ok && (!line || PbAddTotals(line) == 0);
    });
}

int PbInsertBefore(PbNode *node, PbldetRec *line, const PbunattRec *unattached, const char *version)
{
    return PbInsertNode(node, line, unattached, version, 'B');
}

int PbInsertAfter(PbNode *node, PbldetRec *line, const PbunattRec *unattached, const char *version)
{
    return PbInsertNode(node, line, unattached, version, 'A');
}

int PbAppendToRow(PbNode *node, PbldetRec *line, const PbunattRec *unattached, const char *version)
{
    if (!node || !node->valid) {
        PbSetStatus(PB_INVALID);
        return 0;
    }
    // The last link of the row, ended ones included: the new node goes after it.
    PbLinkRec last = node->link;
    // The count bounds the walk should the next ids ever form a circle. A link that can't be read
    // ends it at the last one that could.
    for (int guard = 0; !blank(last.next_id, 9) && guard < 100000; ++guard) {
        PbLinkRec next;
        if (!PbReadLink(last.next_id, nullptr, &next) && PbStatus() != PB_ENDED) break;
        last = next;
    }
    // Only the link is replaced: link_new_node takes the parent and the neighbour from there.
    node->link = last;
    return PbInsertNode(node, line, unattached, version, 'R');
}

// For a node that has no children yet, since its child id is overwritten in every state. To add to
// an existing row, insert beside one of its members.
int PbAddFirstChild(PbNode *node, PbldetRec *line, const PbunattRec *unattached, const char *version)
{
    if (!node || !node->valid || node->position[0] != PB_ON_LINE) {
        PbSetStatus(node && node->valid ? PB_BAD_POSITION : PB_INVALID);
        return 0;
    }
    return as_one_change([&] {
        PbNode *created = PbCreateNode(line, unattached, version);
        if (!created) return false;
        const std::string parent = id_of(node->link.link_key);
        const std::string child = id_of(created->link.link_key);
        // The child points up before the parent points down; a failure in either drops the whole
        // change.
        bool ok = edit_visible_link(child, version, [&](PbLinkRec &link) { set_id(link.parent_id, parent); }) &&
                  PbSetLinkPointers(parent.c_str(), nullptr, nullptr, child.c_str());
        if (ok) {
            // The link is read again so that it carries the parent id just written. That is also
            // why the ancestors are recorded here after the node is created, and not before as in
            // PbInsertNode.
            PbReadLink(child.c_str(), version, &created->link);
            // The parent was a leaf with amounts of its own: it takes the child's.
            ok = PbSnapshotAncestors(created, 1) && (!line || PbAddTotals(line) == 0);
        }
        // Brings the caller's node in line with the file, where the child id has already been set.
        if (ok) set_id(node->link.child_id, child);
        PbCloseNode(created);
        return ok;
    });
}

// Writes new figures for the line, in place or as a new state. The caller's new_line gets its key,
// end version and status from the file, so whatever it held there is lost.
int PbUpdateLine(PbNode *node, PbldetRec *new_line, const PbunattRec *unattached, const char *version)
{
    if (!node || !node->valid || node->position[0] != PB_ON_LINE) {
        PbSetStatus(node && node->valid ? PB_BAD_POSITION : PB_INVALID);
        return 0;
    }
    return as_one_change([&] {
        PbldetRec stored;
        // Read through hold so that a row in use elsewhere gives PB_LOCKED and another try; the
        // copy keeps the old figures for the roll-up at the end.
        if (!hold(TABLE_PBLDET, printed("%.12s", node->line.budget_line_key), &stored)) return false;
        FileUnlock(TABLE_PBLDET, kSlot);
        if (!PbSnapshotAncestors(node, 0)) return false;
        PbldetRec in_force = stored;
        PbLinkKeyParts key{};
        PbLinkKeySplit(stored.budget_line_key, &key);
        // A new state opens only when the version is later than the one in the line's key. Changes
        // made within the same version overwrite that state.
        const bool later = std::strncmp(version, key.part2, 3) > 0;
        if (figures_differ(*new_line, stored) && later) {
            PbldetRec closed;
            if (!hold(TABLE_PBLDET, printed("%.12s", stored.budget_line_key), &closed)) return false;
            // Take a line whose key ends in "003", changed in version "005": the old row is closed
            // with end version "004" and status 'A', and a row with a key ending in "005" is
            // written with status 'C'.
            std::snprintf(closed.end_version, sizeof closed.end_version, "%s", previous_version(version).c_str());
            std::snprintf(closed.line_status, sizeof closed.line_status, "A");
            if (!rewrite(TABLE_PBLDET, &closed)) return false;
            fieldtext::copy(key.part2, version);
            PbLinkKeyBuild(in_force.budget_line_key, &key);
            PbBlankVersion(in_force.end_version);
            std::snprintf(in_force.line_status, sizeof in_force.line_status, "C");
            // The new state is first written with the old figures; the rewrite below then puts the
            // new ones over it, the same way as when no state was added.
            if (!FileWriteRow(TABLE_PBLDET, kSlot, in_force)) {
                PbSetStatus(PB_WRITE_FAILED);
                return false;
            }
        }
        std::memcpy(new_line->budget_line_key, in_force.budget_line_key, sizeof new_line->budget_line_key);
        std::memcpy(new_line->end_version, in_force.end_version, sizeof new_line->end_version);
        std::memcpy(new_line->line_status, in_force.line_status, sizeof new_line->line_status);
        // Serves just to lock the row; what is read into it is not used.
        PbldetRec held;
        if (!hold(TABLE_PBLDET, printed("%.12s", new_line->budget_line_key), &held) ||
            !rewrite(TABLE_PBLDET, new_line))
            return false;
        if (new_line->line_type[0] == '7' && !store_unattached(new_line->budget_line_key, unattached)) return false;
        if (new_line->amount_1 != stored.amount_1 && IsDa0556Installed()) PbCallLineHook(new_line->project_code);
        node->line = *new_line;
        // Needs the figures from before the change as well as the new ones, hence the copy taken
        // at the start.
        return PbApplyTotals(new_line, &stored) == 0;
    });
}

// The version is the first one without the element, so its rows end one earlier: deleting in "005"
// gives end version "004". Link, line and item rows stay on file with their new status.
int PbDeleteAtPosition(PbNode *node, const char *version)
{
    const char position = node ? node->position[0] : 0;
    const bool on_item = position == PB_ON_AFTER || position == PB_ON_BEFORE;
    if (!node || !node->valid || (position != PB_ON_LINE && !on_item)) {
        PbSetStatus(node && node->valid ? PB_WRONG_KIND : PB_INVALID);
        return 0;
    }
    std::string end_version = previous_version(version);
    if (on_item) {
        const int number = PbAttachedNumber(&node->item);
        return as_one_change([&] {
            PbattcomRec item;
            // The item's neighbours keep pointing at it, because an ended item holds its place in
            // the chain and edit_item can still reach it.
            if (!PbRemoveBookmarks(node->link.link_key, number, position) ||
                !hold(TABLE_PBATTCOM, printed("%.17s", node->item.item_key), &item))
                return false;
            std::snprintf(item.end_version, sizeof item.end_version, "%.3s", end_version.c_str());
            std::snprintf(item.item_status, sizeof item.item_status, "D");
            if (!rewrite(TABLE_PBATTCOM, &item)) return false;
            node->item = item;
            return true;
        });
    }
    return as_one_change([&] {
        if (!PbSnapshotAncestors(node, 0)) return false;
        // Below a type '5' line hangs the row of the sub-project's own structure, which is not
        // ended with it.
        if (node->line.line_type[0] != '5' &&
            PbWalkDown(node, 0, -1, end_descendant, &end_version) != 0)
            return false;
        if (node->line.amount_1 != 0 && IsDa0556Installed()) PbCallLineHook(node->line.project_code);
        if (!PbEndNode(node, end_version.c_str(), "D")) return false;
        // The node's line still has its amounts, as PbEndNode changed only its own copies.
        return PbSubtractTotals(&node->line) == 0;
    });
}

// Gives every current link of a row the same parent, starting from any member: first back to the
// beginning, then forward to the end.
int PbSetRowParent(const char *parent, const char *first)
{
    const std::string start = id_of(first);
    for (const bool forwards : {false, true}) {
        std::string at = start;
        // Ended links keep their sibling ids: the row is followed through them.
        for (int guard = 0; !blank(at.c_str()) && guard < 100000; ++guard) {
            PbLinkRec link;
            const bool visible = PbReadLink(at.c_str(), nullptr, &link) != 0;
            if (!visible && PbStatus() != PB_ENDED) break;
            // The start is met in both passes and is edited just in the backward one. Ended links
            // are followed but keep their old parent.
            if (visible && (!forwards || at != start) &&
                !edit_visible_link(at, nullptr, [&](PbLinkRec &l) { set_id(l.parent_id, id_of(parent)); }))
                return 0;
            at = id_of(forwards ? link.next_id : link.prev_id);
        }
    }
    return -1;
}

// The id given becomes the parent's child id as it stands, so it should be the first of the row,
// although PbSetRowParent would accept any member.
int PbAttachChildRow(const char *parent, const char *first)
{
    if (!PbSetRowParent(parent, first)) return 0;
    return PbSetLinkPointers(parent, nullptr, nullptr, id_of(first).c_str());
}

// Other line types return -1 at once. Where the sub-project has no version or no top link there is
// no row to attach, but the hook is still called and the result is still -1.
int PbLinkSubProject(const PbLinkRec *link, const PbldetRec *line)
{
    if (line->line_type[0] != '5') return -1;
    const std::string subproject = fieldtext::trimmed(line->budget_code, 22);
    char version[4];
    PbversRec record;
    if (PbLatestVersion(version, subproject.c_str(), &record) && !blank(record.top_link_id, 9) &&
        !PbAttachChildRow(link->link_key, record.top_link_id))
        return 0;
    if (g_reassign_hooks_on)
        PbCallReassignHook(subproject.c_str(), fieldtext::trimmed(line->project_code, 20).c_str(), "",
                           "proj_reassign_add");
    return -1;
}

void PbReassignHooksOff(void) { g_reassign_hooks_on = false; }

// Reports the setting and does not change it.
int PbReassignHooksOn(void) { return g_reassign_hooks_on ? -1 : 0; }

// Answers for a new line or for an item, depending on mode. The refusals for a line set no status,
// so PbInsertNode sets PB_BAD_POSITION itself.
int PbInsertAllowed(PbNode *node, char mode, char side, char *chain_out)
{
    if (!node || !node->valid) {
        PbSetStatus(PB_INVALID);
        return 0;
    }
    const char position = node->position[0];
    const bool on_item = position == PB_ON_AFTER || position == PB_ON_BEFORE;
    if (mode != PB_ON_LINE) {
        // An item is possible in this mode whatever the position; chain_out, which needs room for
        // two characters, gets the chain it would join, or a blank when the node is on neither a
        // line nor an item.
        if (chain_out) std::snprintf(chain_out, 2, "%c", on_item ? position : position == PB_ON_LINE ? side : ' ');
        return -1;
    }
    if (on_item && position != side) return 0;
    // A copy is moved, so the caller's node stays put. A line may not come between a line and its
    // items: with side 'A' and an 'A' item next, the answer is 0, while after the last 'A' item it
    // is -1.
    PbNode beside = *node;
    const bool moved = side == PB_ON_BEFORE ? PbPrev(&beside) : PbNext(&beside);
    return moved && beside.position[0] == side ? 0 : -1;
}

// Chain says which kind of item it is, side where it goes relative to the node; item_place brings
// the two together. The caller's node moves onto the new item only once the whole change is kept.
int PbInsertAttached(PbNode *node, const PbattcomRec *item, char chain, const char *version, char side)
{
    if (!node || !node->valid) {
        PbSetStatus(PB_INVALID);
        return 0;
    }
    PbNode at = *node;
    if (!item_place(at, chain, side)) return 0;
    const std::string id = id_of(at.link.link_key);
    const std::string line_key = printed("%.12s", at.line.budget_line_key);
    const char *seen_in = at.latest ? nullptr : at.version;
    PbattcomRec created;
    const int done = as_one_change([&] {
        PbldetRec line;
        // The line is read afresh on each try, since its head and tail numbers may have changed
        // while another process held it.
        if (!hold(TABLE_PBLDET, line_key, &line)) return false;
        FileUnlock(TABLE_PBLDET, kSlot);
        int previous = 0, next = 0;
        item_neighbours(at, line, side, previous, next);
        // Starts again from the caller's item, so that a number given in a dropped attempt does
        // not stay.
        created = *item;
        created.prev_item = previous;
        created.next_item = next;
        if (!PbNewAttached(&created, chain, id.c_str(), version)) return false;
        const int number = PbAttachedNumber(&created);
        if (previous && !edit_item(id, chain, previous, seen_in, [&](PbattcomRec &i) { i.next_item = number; }))
            return false;
        if (next && !edit_item(id, chain, next, seen_in, [&](PbattcomRec &i) { i.prev_item = number; })) return false;
        // Between two items the chain's ends don't move, so the line needs no rewrite.
        if (previous && next) return true;
        // A new end of the chain: the line names it.
        if (!hold(TABLE_PBLDET, line_key, &line)) return false;
        const bool before = chain == PB_ON_BEFORE;
        // The first item of an empty after chain has neither neighbour, so both after_head and
        // after_tail become its number.
        if (!previous) (before ? line.before_head : line.after_head) = number;
        if (!next) (before ? line.before_tail : line.after_tail) = number;
        if (!rewrite(TABLE_PBLDET, &line)) return false;
        at.line = line;
        return true;
    });
    if (!done) return 0;
    *node = at;
    node->item = created;
    node->position[0] = chain;
    return -1;
}

int PbAttachBefore(PbNode *node, const PbattcomRec *item, char chain, const char *version)
{
    return PbInsertAttached(node, item, chain, version, PB_ON_BEFORE);
}

int PbAttachAfter(PbNode *node, const PbattcomRec *item, char chain, const char *version)
{
    return PbInsertAttached(node, item, chain, version, PB_ON_AFTER);
}

// Replaces an item's contents without moving it; the node must stand on the item.
int PbUpdateAttached(PbNode *node, const PbattcomRec *item)
{
    if (!node || !node->valid) {
        PbSetStatus(PB_INVALID);
        return 0;
    }
    if (node->position[0] != PB_ON_AFTER && node->position[0] != PB_ON_BEFORE) {
        PbSetStatus(PB_WRONG_KIND);
        return 0;
    }
    PbattcomRec updated = *item;
    const int done = as_one_change([&] {
        PbattcomRec stored;
        if (!hold(TABLE_PBATTCOM, printed("%.17s", node->item.item_key), &stored)) return false;
        // The item keeps its place: its key, its states and its chain.
        std::memcpy(updated.item_key, stored.item_key, sizeof updated.item_key);
        std::memcpy(updated.end_version, stored.end_version, sizeof updated.end_version);
        std::memcpy(updated.item_status, stored.item_status, sizeof updated.item_status);
        updated.next_item = stored.next_item;
        updated.prev_item = stored.prev_item;
        return rewrite(TABLE_PBATTCOM, &updated);
    });
    // The node gets the new contents only when they are on file.
    if (done) node->item = updated;
    return done;
}

}  // extern "C"
