// Project actuals posted onto the budget structure: onto the budget line a
// transaction names when it can take them, else onto an actuals line of the
// source's budget code under the named parent or at the top, made when the
// first posting needs it.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "fxrecs.h"
#include "korel.h"
#include "pblinks.h"
#include "pbtree.h"
#include "predicates.h"
#include "prrecs.h"
#include "runstate.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::blank;
using fieldtext::printed;
using fieldtext::trimmed;

// Adds a transaction's quantity and value to the actuals of one budget line in the project's
// latest version. PbPostActuals fills the shared g_posting and goes straight to PbAddActuals for a
// postable named line; otherwise PbPostUnderParent searches a row of siblings for a fitting line,
// and PbInsertActualsLine makes one if none fits. Both ways end in PbAddActuals, which updates the
// row under a lock. The search, insert and add steps take project, codes, version and amounts from
// g_posting, so it has to be set before they run.
constexpr int kSlot = 2;

// The posting under way (one PbPostActuals call).
struct Posting {
    std::string project, expense_code, source;
    double quantity = 0, value = 0;
    std::string version;
    std::string last_line;
};
// Replaced as a whole at the start of a posting and left in place afterwards, so that
// PbLastPostedLine can still answer. Being shared, it holds one posting at a time.
Posting g_posting;
ReadOncePerRun<int> g_prefix_length;

void forget_run_state() { g_prefix_length.forget(); }
// Registers the reset while the program loads, so a cached prefix length can be dropped with the
// other run state. The value itself is not read, hence maybe_unused.
[[maybe_unused]] const int registered = RegisterRunState(forget_run_state);

// Both sides are trimmed, so a blank-padded field of twenty matches the short code it holds.
bool same(const char *field, size_t width, const std::string &text)
{
    return trimmed(field, width) == trimmed(text.c_str());
}

bool belongs_to_posting(const PbldetRec &line)
{
    return same(line.project_code, 20, g_posting.project) && same(line.expense_code, 20, g_posting.expense_code);
}

bool has_visible_child(const char *id)
{
    PbNode *node = PbOpenNodeAt(id, 0, 0, g_posting.version.c_str());
    const bool children = node && PbHasChildren(node);
    PbCloseNode(node);
    return children;
}

// Gives the children of the named parent when that line is of this project, is not of type 0 and
// has no activity; otherwise the row at the top. Null with failed unset means there is no row yet
// and the caller may insert; null with failed set means the top could not be opened, and the
// posting stops. PbLineHasActivity may scan a whole table, so it is tested last.
PbNode *row_to_search(const char *parent_id, const char *top_id, bool &failed)
{
    PbldetRec parent;
    if (!blank(parent_id, 9) && PbReadLine(parent_id, g_posting.version.c_str(), &parent) &&
        same(parent.project_code, 20, g_posting.project) && parent.line_type[0] != '0' && !PbLineHasActivity(&parent)) {
        PbNode *node = PbOpenNodeAt(parent_id, 0, 0, g_posting.version.c_str());
        PbNode *row = node ? PbOpenChild(node) : nullptr;
        PbCloseNode(node);
        return row;
    }
    if (blank(top_id, 9)) return nullptr;
    PbNode *row = PbOpenNodeAt(printed("%.9s", top_id).c_str(), 0, 0, g_posting.version.c_str());
    if (!row) {
        PbLogPostingError("pbom_id_open_error", printed("%.9s", top_id).c_str());
        failed = true;
    }
    return row;
}

bool takes_actuals(PbNode *node, const std::string &code)
{
    const PbldetRec &line = node->line;
    return line.line_type[0] == '0' && same(line.budget_code, 22, code) && same(line.expense_code, 20, g_posting.expense_code) &&
           !PbHasChildren(node);
}

// The system key of the source's budget code ("PBPOST" and the source).
std::string pbpost_key() { return trimmed(printed("PBPOST%-4.4s", g_posting.source.c_str()).c_str()); }

int prefix_length()
{
    return *g_prefix_length.get([](int *n) { *n = GetSysKeyInt("PREXPSTR", "00"); });
}

PbldetRec actuals_line(const std::string &code)
{
    PbldetRec line;
    std::memset(&line, 0, sizeof line);
    line.line_type[0] = '0';
    fieldtext::pad(line.budget_code, code.c_str(), 22);
    // The expense code's row with room for its extension columns.
    std::vector<char> row(1024, '\0');
    char key[FILE_KEY_LEN + 1];
    PrerRecKey1(key, g_posting.expense_code.c_str());
    SelectExtensions(TABLE_PRER, -1);
    if (FileRead(TABLE_PRER, 3, 'D', 1, key, 0, row.data(), 0)) {
        PrerRec expense;
        std::memcpy(&expense, row.data(), sizeof expense);
        fieldtext::pad(line.line_desc, expense.description, 40);
        fieldtext::pad(line.exp_type_code, expense.prerkey2_string, 10);
    }
    fieldtext::pad(line.project_code, g_posting.project.c_str(), 20);
    fieldtext::pad(line.expense_code, g_posting.expense_code.c_str(), 20);
    const int length = prefix_length();
    // A length of 3 turns TRAVEL into TRA; zero or less gives an empty prefix, and a length beyond
    // the code gives the whole code.
    fieldtext::pad(line.expense_prefix, g_posting.expense_code.substr(0, length > 0 ? size_t(length) : 0).c_str(), 20);
    fieldtext::pad(line.purpose_text, fmsg("purpose_string", 0), 60);
    return line;
}

// A new top node for a project whose version has none yet.
bool insert_as_top(PbldetRec &line, PbversRec *version, std::string &id)
{
    PbNode *created = PbCreateNode(&line, nullptr, g_posting.version.c_str());
    if (!created) return false;
    id = printed("%.9s", created->link.link_key);
    PbCloseNode(created);
    // A failure here is logged, yet the node has been created, so true is returned and the actuals
    // still go onto it.
    if (!PbSetVersionTop(version, id.c_str())) PbLogPostingError("pbom_set_list_id_err", id.c_str());
    return true;
}

// The top of a sub-project's structure hangs under the line of its parent
// project that names it.
int hang_under_parent_project(const PbversRec &version, const char *top_id)
{
    // Returns -1 when the link is made and also when there is nothing to link, that is, when the
    // project has no row or names no parent; 0 is a failure.
    std::vector<char> project(1024, '\0');
    char key[FILE_KEY_LEN + 1];
    PrpjRecKey1(key, version.project_code);
    SelectExtensions(TABLE_PRPJ_339, -1);
    if (!FileRead(TABLE_PRPJ_339, 3, 'D', 1, key, 0, project.data(), 0)) return -1;
    const std::string parent = trimmed(project.data() + 21, 20);
    if (parent.empty()) return -1;
    // Positions before the first line whose budget code is this project. The loop then reads on in
    // key order and stops at the first other budget code, so it relies on key 3 beginning with the
    // budget code.
    PbldetRecKey3(key, version.project_code, "");
    FileFindKey(TABLE_PBLDET, 3, 'D', 3, key);
    PbldetRec line;
    while (FileReadRow(TABLE_PBLDET, 3, 'N', 3, key, 0, line) && same(line.budget_code, 22, version.project_code)) {
        if (line.line_type[0] != '5' || line.line_status[0] != 'C' || !blank(line.end_version, 3) ||
            !same(line.project_code, 20, parent))
            continue;
        const std::string node = printed("%.9s", line.budget_line_key);
        // The tie is written at both ends: the parent project's line is given the top's id here,
        // and the top's link row gets that line as its parent_id below.
        if (!PbSetLinkPointers(node.c_str(), nullptr, nullptr, top_id)) return 0;
        PbLinkRec top;
        if (!PbReadLink(top_id, nullptr, &top)) return 0;
        // The plain read above supplies the twelve-character key that this locking read needs.
        if (!FileReadForUpdate(TABLE_PBLINK, kSlot, printed("%.12s", top.link_key).c_str(), &top, nullptr, LOCK_WAIT, 0))
            return 0;
        fieldtext::pad(top.parent_id, node.c_str(), 9);
        const bool ok = FileRewriteRow(TABLE_PBLINK, kSlot, top) != 0;
        FileUnlock(TABLE_PBLINK, kSlot);
        return ok ? -1 : 0;
    }
    PbSetStatus(PB_NOT_FOUND);
    return 0;
}

}  // namespace

extern "C" {

int PbPostActuals(const char *project, const char *expense_code, const char *source, const char *line_id,
                  const char *parent_id, double quantity, double value)
{
    char app[APPCTX_SIZE];
    saveapp(app);
    setapp("pb", "pb_actuals_posting", 0);
    // Clears what the previous posting left, the last line included, so a failure before
    // PbAddActuals does not report an old line.
    g_posting = Posting();
    PbSetStatus(PB_OK);
    g_posting.project = trimmed(project);
    g_posting.expense_code = trimmed(expense_code);
    g_posting.source = printed("%-4.4s", source ? source : "");
    g_posting.quantity = quantity;
    g_posting.value = value;
    char version[4];
    PbversRec record;
    std::memset(&record, 0, sizeof record);
    int posted = 0;
    if (PbLatestVersion(version, project, &record)) {
        g_posting.version = version;
        if (!blank(line_id, 9) && PbIsPostableLine(line_id)) posted = PbAddActuals(line_id);
        else posted = PbPostUnderParent(parent_id ? parent_id : "", record.top_link_id, &record);
    }
    restapp(app);
    return posted;
}

int PbIsPostableLine(const char *line_id)
{
    PbldetRec line;
    if (!PbReadLine(line_id, g_posting.version.c_str(), &line)) return 0;
    if (!belongs_to_posting(line) || line.line_type[0] == '5') return 0;
    return has_visible_child(printed("%.9s", line_id).c_str()) ? 0 : -1;
}

// Returns -1 for activity. Rounding keeps a tiny floating-point remainder from counting as an
// amount. Zero totals are not proof enough, since postings of 100 and -100 cancel out, so the
// transactions are searched as well. They are not keyed by budget line, which makes this a read
// through the table until a match.
int PbLineHasActivity(const PbldetRec *line)
{
    if (voskround(line->actual_value, 8) != 0 || voskround(line->actual_qty, 8) != 0) return -1;
    // The transactions' budget lines are kept in "prtrpb.m" by transaction key.
    const std::string id = printed("%.9s", line->budget_line_key);
    char key[FILE_KEY_LEN + 1] = " ";  // before every key: an empty one names no row
    PrtrpbRec row;
    FileFindKey(TABLE_PRTRPB, 3, 'D', 1, key);
    while (FileReadRow(TABLE_PRTRPB, 3, 'N', 1, key, 0, row))
        if (std::strncmp(row.link_id, id.c_str(), 9) == 0) return -1;
    return 0;
}

int PbPostUnderParent(const char *parent_id, const char *top_id, PbversRec *version)
{
    const std::string code =
        trimmed(GetSysKey(pbpost_key().c_str(), "00"), 22);
    if (code.empty()) {
        PbLogPostingError("syskey_missing", pbpost_key().c_str());
        return 0;
    }
    // The row is searched node by node: attached items take no actuals.
    PbSkipAttachedScope nodes_only(1);
    bool failed = false;
    PbNode *row = row_to_search(parent_id, top_id, failed);
    if (failed) return 0;
    if (row) {
        PbFirstSibling(row);
        do {
            if (takes_actuals(row, code)) {
                // The id is copied out before the node that holds it is closed.
                const std::string id = printed("%.9s", row->link.link_key);
                PbCloseNode(row);
                return PbAddActuals(id.c_str());
            }
        } while (PbNext(row));
    }
    PbNode *parent = blank(parent_id, 9) ? nullptr : PbOpenNodeAt(parent_id, 0, 0, g_posting.version.c_str());
    const int posted = PbInsertActualsLine(code.c_str(), row, parent, version);
    PbCloseNode(parent);
    PbCloseNode(row);
    return posted;
}

// Chooses the place by what exists: after the last sibling of the row, else as first child of the
// parent, else as the version's new top. After PbInsertAfter the id is read from row itself, so
// row is expected to stand on the new node by then. The line starts with zero actuals, and
// PbAddActuals puts the amounts on.
int PbInsertActualsLine(const char *code, PbNode *row, PbNode *parent, PbversRec *version)
{
    PbldetRec line = actuals_line(code);
    std::string id;
    bool inserted;
    if (row) {
        PbLastSibling(row);
        inserted = PbInsertAfter(row, &line, nullptr, g_posting.version.c_str()) != 0;
        if (inserted) id = printed("%.9s", row->link.link_key);
    } else if (parent) {
        inserted = PbAddFirstChild(parent, &line, nullptr, g_posting.version.c_str()) != 0;
        if (inserted) id = printed("%.9s", parent->link.child_id);
    } else {
        inserted = insert_as_top(line, version, id);
    }
    if (!inserted) {
        PbLogPostingError("pbom_insert_error", code);
        return 0;
    }
    return PbAddActuals(id.c_str());
}

int PbAddActuals(const char *line_id)
{
    g_posting.last_line = printed("%-9.9s", line_id);
    PbldetRec line;
    if (!PbReadLine(line_id, g_posting.version.c_str(), &line)) {
        PbLogPostingError("pbom_link_read_error", line_id);
        return 0;
    }
    const std::string key = printed("%.12s", line.budget_line_key);
    // The first read serves to find the row's key; the row is then read again under a lock, so the
    // sums start from its current values and another posting's addition is not lost.
    if (!FileReadForUpdate(TABLE_PBLDET, kSlot, key.c_str(), &line, nullptr, LOCK_WAIT, 0)) {
        if (*Geterrcode() == LOCKED) PbSetStatus(PB_LOCKED);
        PbLogPostingError("pbom_link_locked", line_id);
        return 0;
    }
    line.actual_value += g_posting.value;
    line.actual_qty += g_posting.quantity;
    // A line of type 0 carries the same amounts a second time, in amount_4 and actual_line_qty,
    // and both pairs have to move together.
    if (line.line_type[0] == '0') {
        line.amount_4 += g_posting.value;
        line.actual_line_qty += g_posting.quantity;
    }
    const bool ok = FileRewriteRow(TABLE_PBLDET, kSlot, line) != 0;
    FileUnlock(TABLE_PBLDET, kSlot);
    if (!ok) {
        PbLogPostingError("pbom_link_read_error", line_id);
        return 0;
    }
    if (IsDa0556Installed() && !PrAddUnitQty(g_posting.project.c_str(), line.unit_code, g_posting.quantity)) return 0;
    return 1;
}

const char *PbLastPostedLine(void) { return g_posting.last_line.c_str(); }

// Keeps a running quantity per project and unit, creating the row at the first posting: 5 and then
// 3 leave 8. The callback may run more than once while the row is held, so it zeroes the record
// and rebuilds the key on each try.
int PrAddUnitQty(const char *project, const char *unit_code, double quantity)
{
    const std::string key = printed("%-20.20s%-10.10s", project ? project : "", unit_code ? unit_code : "");
    PrunRec total;
    const LockWait wait = {TABLE_PRUN, key.c_str(), LOCK_RETRY_ON_KEY, "record_locked", key.c_str(), nullptr};
    const int status = FileWaitForRow(wait, [&] {
        std::memset(&total, 0, sizeof total);
        char k[FILE_KEY_LEN + 1];
        std::snprintf(k, sizeof k, "%s", key.c_str());
        FileReadRow(TABLE_PRUN, kSlot, 'D', 1, k, 1, total);
        return *Geterrcode();
    });
    // Tested before the negative case below, so that a held row is not taken for a missing one and
    // written a second time.
    if (status == LOCKED) {
        PbSetStatus(PB_LOCKED);
        return 0;
    }
    bool ok;
    if (status < 0) {
        std::memset(&total, 0, sizeof total);
        fieldtext::pad(total.project_code, project, 20);
        fieldtext::pad(total.unit_code, unit_code, 10);
        total.quantity = quantity;
        ok = FileWriteRow(TABLE_PRUN, kSlot, total) != 0;
    } else {
        total.quantity += quantity;
        ok = FileRewriteRow(TABLE_PRUN, kSlot, total) != 0;
    }
    KeepStatus keep;
    FileUnlock(TABLE_PRUN, kSlot);
    return ok ? 1 : 0;
}

int PbSetVersionTop(PbversRec *version, const char *top_id)
{
    const std::string key = printed("%-20.20s%-3.3s", version->project_code, version->version);
    PbversRec held;
    // Works on a freshly locked copy; the caller's record takes it over after a successful
    // rewrite, so version does not show a top that was not stored.
    if (!FileReadForUpdate(TABLE_PBVERS, kSlot, key.c_str(), &held, nullptr, LOCK_WAIT, 0)) {
        PbSetStatus(*Geterrcode() == LOCKED ? PB_LOCKED : PB_NOT_FOUND);
        return 0;
    }
    fieldtext::pad(held.top_link_id, top_id, 9);
    const bool ok = FileRewriteRow(TABLE_PBVERS, kSlot, held) != 0;
    FileUnlock(TABLE_PBVERS, kSlot);
    if (!ok) {
        PbSetStatus(PB_WRITE_FAILED);
        return 0;
    }
    *version = held;
    return hang_under_parent_project(*version, top_id);
}

void PbLogPostingError(const char *message_id, const char *text)
{
    // The amounts are made into text first because they go into the message as a string argument,
    // like the codes.
    const std::string amounts = printed("%20.4f %20.4f", g_posting.quantity, g_posting.value);
    printlog(fmsg("pbom_post_failed", 0), fmsg(message_id, text ? text : "", 0),
             fmsg("pbom_post_details", g_posting.project.c_str(), g_posting.expense_code.c_str(), 0),
             fmsg("pbom_post_quantities", g_posting.source.c_str(), amounts.c_str(), 0));
}

}  // extern "C"
