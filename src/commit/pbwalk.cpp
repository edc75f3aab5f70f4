// Walks of the budget structure and the roll-up that keeps every parent
// line's amounts equal to its children's totals.
#include "pbtree.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "defs.h"
#include "fieldtext.h"
#include "keyformats.h"
#include "filea.h"
#include "filelock.h"
#include "korel.h"
#include "pblinks.h"
#include "postrun.h"
#include "predicates.h"
#include "prrecs.h"
#include "runstate.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"
#include "xstructs.h"

namespace {

using fieldtext::blank;
using fieldtext::printed;

// PbApplyTotals reads for update, rewrites and unlocks a line through this slot; the three calls
// must name the same one, since the lock and the record being rewritten belong to it.
constexpr int kSlot = 2;

// The ancestors remembered before a change: mark, then the line key; "S"
// (the parent that takes the changed line's amounts) sorts before "X".
std::set<std::string> g_snapshot;
bool g_snapshot_active = false;
// Set by PbProjectTotal from the top row and then moved along by each PbApplyTotals, so it follows
// changes without a new walk.
double g_project_total = 0;
// Kept after the first use until forget_run_state drops it.
ReadOncePerRun<int> g_value_decimals;
PbLineHook g_line_hook = nullptr;
PbReassignHook g_reassign_hook = nullptr;
PbHostHook1 g_host1 = nullptr;
PbHostHook2 g_host2 = nullptr;
PbHostHook3 g_host3 = nullptr;
PbHostHook4 g_host4 = nullptr;
bool g_host_hooks_set = false;


// A code already present wins; only an entirely blank field takes the inherited one, padded to the
// full width.
void fill_blank(char *field, size_t width, const std::string &code)
{
    if (blank(field, width)) fieldtext::pad(field, code.c_str(), width);
}

// Hooks are left in place on purpose of this reset's scope: it drops only the cached setting, the
// snapshot and the running total.
void forget_run_state()
{
    g_value_decimals.forget();
    g_snapshot.clear();
    g_snapshot_active = false;
    g_project_total = 0;
}
[[maybe_unused]] const int registered = RegisterRunState(forget_run_state);

// The order counts: PbRecomputeLine rounds the first four entries and leaves the last two as they
// are.
double PbldetRec::*const kAmounts[6] = {&PbldetRec::amount_1, &PbldetRec::amount_2, &PbldetRec::amount_3,
                                        &PbldetRec::amount_4, &PbldetRec::amount_5, &PbldetRec::amount_6};

// Lives for one walk; the first ancestor that is not of type '7' uses up the mark.
struct SnapshotWalk {
    bool mark_first;
};

int remember_ancestor(PbldetRec *line, void *argument, PbNode *)
{
    auto *walk = static_cast<SnapshotWalk *>(argument);
    // Lines of type '7' take no part in the roll-up, and leaving here before the mark is used lets
    // the next ancestor up receive it.
    if (line->line_type[0] == '7') return 0;
    const char mark = walk->mark_first ? 'S' : 'X';
    walk->mark_first = false;
    const std::string key = printed("%.12s", line->budget_line_key);
    // The comparison starts after the mark, so a line already held as "S" is not added again as
    // "X" and cannot receive the amounts twice.
    for (const std::string &held : g_snapshot)
        if (held.compare(1, std::string::npos, key) == 0) return 0;
    g_snapshot.insert(std::string(1, mark) + key);
    return 0;
}

// The line of the key read and held for its rewrite; the ten-second wait of
// the structure's writers while another process holds it.
bool read_line_for_update(const std::string &key, PbldetRec &line)
{
    return FileReadForUpdate(TABLE_PBLDET, kSlot, key.c_str(), &line, nullptr, LOCK_WAIT, 0) != 0;
}

// Calls back on a line before going below it, and the first nonzero answer ends the whole walk.
// The row must be walked with attached items skipped, because PbWalkDown refuses a child that is
// not on its line.
int walk_row(PbNode *child, int into_subprojects, int depth, PbLineVisit callback, void *argument)
{
    do {
        const int answer = callback(&child->line, argument, child);
        if (answer) return answer;
        // In this kind of loop, continue still runs PbNext, so only the rows below the subproject
        // are left out.
        if (child->line.line_type[0] == '5' && !into_subprojects) continue;
        const int below = PbWalkDown(child, into_subprojects, depth, callback, argument);
        if (below) return below;
    } while (PbNext(child));
    return 0;
}

}  // namespace

extern "C" {

// The starting node itself is not visited. A depth of 2 visits the parent and the grandparent, and
// a negative depth goes on to the top. A nonzero answer from the callback stops the walk and is
// returned.
int PbWalkUp(PbNode *node, int depth, PbLineVisit callback, void *argument)
{
    if (!node || !node->valid) {
        PbSetStatus(PB_INVALID);
        return -1;
    }
    PbNode *at = nullptr;
    PbNode *from = node;
    int answer = 0;
    for (; depth != 0; depth = depth > 0 ? depth - 1 : depth) {
        if (blank(from->link.parent_id, 9)) break;
        PbNode *parent = PbOpenParent(from);
        if (!parent) {
            // An ended parent is treated as the top of the structure and not as an error.
            answer = PbStatus() == PB_ENDED ? 0 : -1;
            break;
        }
        // The previous node may be closed only after its parent is open, since from still refers
        // to it until then. The caller's node is never closed, because at starts as null.
        PbCloseNode(at);
        at = from = parent;
        answer = callback(&parent->line, argument, parent);
        if (answer) break;
    }
    PbCloseNode(at);
    return answer;
}

// Depth 1 visits the direct children only, 0 visits nothing and a negative depth has no limit. The
// node must stand on its line and not on an attached item.
int PbWalkDown(PbNode *node, int into_subprojects, int depth, PbLineVisit callback, void *argument)
{
    if (depth == 0) return 0;
    if (!node || !node->valid || node->position[0] != PB_ON_LINE) {
        PbSetStatus(node && node->valid ? PB_WRONG_KIND : PB_INVALID);
        return -1;
    }
    if (blank(node->link.child_id, 9)) return 0;
    // Holds for the whole walk below, so PbNext in walk_row goes from node to node.
    PbSkipAttachedScope nodes_only(1);
    PbNode *child = PbOpenChild(node);
    // A child pointer with nothing in force behind it counts as an empty row.
    if (!child) return PbStatus() == PB_NOT_FOUND ? 0 : -1;
    const int answer = walk_row(child, into_subprojects, depth > 0 ? depth - 1 : depth, callback, argument);
    PbCloseNode(child);
    return answer;
}

// Must run before the structure changes, so that PbApplyTotals afterwards updates the parents as
// they were. The node's own line is not recorded. Returns -1 on success; a failed walk leaves no
// partial snapshot.
int PbSnapshotAncestors(PbNode *node, int mark_first)
{
    g_snapshot.clear();
    g_snapshot_active = true;
    SnapshotWalk walk = {mark_first != 0};
    if (PbWalkUp(node, -1, remember_ancestor, &walk) != 0) {
        PbSnapshotClear();
        return 0;
    }
    return -1;
}

void PbSnapshotClear(void)
{
    g_snapshot.clear();
    g_snapshot_active = false;
}

// An "S" parent at 100 whose children now total 130 becomes 130, and its old 100 becomes the
// amount to remove. A grandparent at 500 then goes to 500 + 130 - 100 = 530, and the project total
// rises by 30. Without added_in, "S" lines are treated like the others.
int PbApplyTotals(const PbldetRec *added_in, const PbldetRec *removed_in)
{
    PbldetRec zero;
    std::memset(&zero, 0, sizeof zero);
    PbldetRec added = added_in ? *added_in : zero;
    PbldetRec removed = removed_in ? *removed_in : zero;
    int result = 0;
    for (const std::string &entry : g_snapshot) {
        PbldetRec line;
        if (!read_line_for_update(entry.substr(1), line)) {
            if (*Geterrcode() != LOCKED) continue;   // a line gone since the snapshot has nothing to take
            PbSetStatus(PB_LOCKED);
            return -1;
        }
        const double before = line.amount_1;
        if (entry[0] == 'S' && added_in) {
            // The set's order brings the "S" line first, so its old amounts are known before any
            // line above it is adjusted. They must be saved before the copy overwrites them.
            removed = line;
            PbCopyAmounts(&line, &added);
            added = line;
        } else {
            PbAddAmounts(&line, &added);
            PbSubtractAmounts(&line, &removed);
        }
        PbRecomputeLine(&line);
        // A failed rewrite does not stop the remaining ancestors; it is reported once after the
        // loop.
        if (!FileRewriteRow(TABLE_PBLDET, kSlot, line)) result = -1;
        // Released within each round, so at most one line is held while waiting for another.
        FileUnlock(TABLE_PBLDET, kSlot);
        // The hook hears only of a real change in the first amount, compared after rounding.
        if (line.amount_1 != before && IsDa0556Installed()) PbCallLineHook(line.project_code);
    }
    g_project_total += added.amount_1 - removed.amount_1;
    if (result) PbSetStatus(PB_WRITE_FAILED);
    return result;
}

int PbAddTotals(const PbldetRec *line) { return PbApplyTotals(line, nullptr); }

int PbSubtractTotals(const PbldetRec *line) { return PbApplyTotals(nullptr, line); }

void PbCopyAmounts(PbldetRec *to, const PbldetRec *from)
{
    for (double PbldetRec::*amount : kAmounts) to->*amount = from->*amount;
}

void PbAddAmounts(PbldetRec *to, const PbldetRec *from)
{
    for (double PbldetRec::*amount : kAmounts) to->*amount += from->*amount;
}

void PbSubtractAmounts(PbldetRec *to, const PbldetRec *from)
{
    for (double PbldetRec::*amount : kAmounts) to->*amount -= from->*amount;
}

// Rounding comes first so that the margin agrees with the stored amounts. With amount_1 at 80,
// amount_3 at 100 and a quantity of 4, the margin is 20, the percentage 20 and unit_amount_3 25. A
// zero quantity or amount_3 gives zero instead of a division. The percentage keeps two decimals
// whatever the setting.
void PbRecomputeLine(PbldetRec *line)
{
    for (int i = 0; i < 4; ++i) line->*kAmounts[i] = PbRoundValue(line->*kAmounts[i]);
    line->margin = PbRoundValue(line->amount_3 - line->amount_1);
    const bool quantity = line->budget_qty != 0;
    line->unit_amount_2 = quantity ? PbRoundValue(line->amount_2 / line->budget_qty) : 0;
    line->unit_amount_3 = quantity ? PbRoundValue(line->amount_3 / line->budget_qty) : 0;
    line->margin_percent =
        line->amount_3 != 0 ? voskround((line->amount_3 - line->amount_1) / line->amount_3 * 100, 2) : 0;
}

double PbRoundValue(double value) { return voskround(value, PbValueDecimals()); }

int PbValueDecimals(void)
{
    return *g_value_decimals.get([](int *places) { *places = GetSysKeyInt("STVALDEC", "00"); });
}

void PbProjectTotal(const PbversRec *version)
{
    g_project_total = 0;
    if (!version || blank(version->top_link_id, 9)) return;
    // Without this, PbNext would also stop on attached items and add the same line's amount once
    // for each.
    PbSkipAttachedScope nodes_only(1);
    PbNode *node = PbOpenNodeAt(printed("%.9s", version->top_link_id).c_str(), 0, 0,
                                printed("%.3s", version->version).c_str());
    if (!node) return;
    // The top link may name any member of the row, so the sum starts from its first.
    PbFirstSibling(node);
    do g_project_total += node->line.amount_1;
    while (PbNext(node));
    PbCloseNode(node);
}

double PbProjectTotalValue(void) { return g_project_total; }

// The field needs ten bytes, nine blanks and the closing zero.
void PbBlankId(char *field) { std::snprintf(field, 10, "%9s", ""); }

// Needs four bytes, counting the closing zero.
void PbBlankVersion(char *field) { std::snprintf(field, 4, "%3s", ""); }

// Both hooks are replaced together; passing null removes one, and calls to it then do nothing.
void PbSetLineHooks(PbLineHook line_hook, PbReassignHook reassign_hook)
{
    g_line_hook = line_hook;
    g_reassign_hook = reassign_hook;
}

void PbCallLineHook(const char *project)
{
    if (g_line_hook) g_line_hook(project);
}

void PbCallReassignHook(const char *subproject, const char *code_a, const char *code_b, const char *message_id)
{
    if (g_reassign_hook) g_reassign_hook(subproject, code_a, code_b, message_id);
}

// Each code comes from the nearest project that has it, looking upwards. If the project has only
// the first and its parent has both, the first is the project's and the second the parent's. The
// walk starts only once both are known.
int PbWalkProjectChain(const char *project, PbLineCallback callback)
{
    std::string code1, code2;
    std::string at = fieldtext::trimmed(project);
    std::set<std::string> seen;
    while (code1.empty() || code2.empty()) {
        PrpjX record;
        if (!postrun::ReadByCode(TABLE_PRPJ_339, PRPJ_M_KEY1_LEN, at.c_str(), record)) {
            PbSetStatus(PB_NOT_FOUND);
            return -1;
        }
        // The structure's two default codes are kept in the project's start
        // and end date columns.
        if (code1.empty()) code1 = fieldtext::trimmed(record.start_date, 8);
        if (code2.empty()) code2 = fieldtext::trimmed(record.end_date, 8);
        if (!code1.empty() && !code2.empty()) break;
        PrKey07Parts parent;
        PrKey07Split(record.prpjkey2_string, &parent);
        at = fieldtext::trimmed(parent.part1);
        // Reaching the top with a code still missing, or meeting a parent a second time, ends the
        // climb with PB_NO_STRUCTURE.
        if (at.empty() || !seen.insert(at).second) {
            PbSetStatus(PB_NO_STRUCTURE);
            return -1;
        }
    }
    PbSkipAttachedScope nodes_only(1);
    PbNode *top = PbOpenProjectRoot(project, nullptr);
    if (!top) return -1;
    const int answer = PbWalkWithDefaults(top, callback, code1.c_str(), code2.c_str());
    PbCloseNode(top);
    return answer;
}

// Calls back only for lines with no row opened below them, leaving out types '5', '6' and '7'.
// Codes are filled in memory and not written to the file. The node is moved along its row, so the
// caller finds it elsewhere afterwards, and attached items should be skipped, as
// PbWalkProjectChain does, so that each line comes once.
int PbWalkWithDefaults(PbNode *node, PbLineCallback callback, const char *code1, const char *code2)
{
    if (!node || !node->valid) {
        PbSetStatus(PB_INVALID);
        return -1;
    }
    PbFirstSibling(node);
    do {
        PbldetRec &line = node->line;
        fill_blank(line.default_code_1, 8, code1 ? code1 : "");
        fill_blank(line.default_code_2, 8, code2 ? code2 : "");
        const char type = line.line_type[0];
        if (type != '5' && !blank(node->link.child_id, 9)) {
            PbNode *child = PbOpenChild(node);
            if (child) {
                // The line's codes, already completed from above, become the defaults for its
                // children, so a code set at a lower level overrides the inherited one from there
                // down.
                const std::string own1 = fieldtext::trimmed(line.default_code_1, 8);
                const std::string own2 = fieldtext::trimmed(line.default_code_2, 8);
                const int answer = PbWalkWithDefaults(child, callback, own1.c_str(), own2.c_str());
                PbCloseNode(child);
                if (answer) return answer;
                continue;
            }
        }
        // Reached also by a line whose child pointer led to nothing in force; it is then handled
        // as a line without children.
        if (type == '5' || type == '6' || type == '7') continue;
        const int answer = callback(&line);
        if (answer) return answer;
    } while (PbNext(node));
    return 0;
}

void PbSetHostHooks(PbHostHook1 hook1, PbHostHook2 hook2, PbHostHook3 hook3, PbHostHook4 hook4)
{
    g_host1 = hook1;
    g_host2 = hook2;
    g_host3 = hook3;
    g_host4 = hook4;
    // Set when at least one hook is given, so a true flag does not promise that each hook exists.
    g_host_hooks_set = hook1 || hook2 || hook3 || hook4;
}

int PbHostHooksSet(void) { return g_host_hooks_set ? -1 : 0; }

// A missing hook answers 0, just as a hook returning 0 would; the same holds for the three calls
// below.
int PbCallHostHook1(int a) { return g_host1 ? g_host1(a) : 0; }

int PbCallHostHook2(int a, int b, int c) { return g_host2 ? g_host2(a, b, c) : 0; }

int PbCallHostHook3(int a) { return g_host3 ? g_host3(a) : 0; }

int PbCallHostHook4(int a, int b) { return g_host4 ? g_host4(a, b) : 0; }

}  // extern "C"
