// Budget links: a document line raised against a project budget line moves
// its committed and actual values onto that line through its link.
#include "pblinks.h"

#include <cstdio>
#include <cstdlib>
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
#include "keyformats.h"
#include "pbrecs.h"
#include "scopes.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::blank;
using fieldtext::printed;
using fieldtext::same_padded;

constexpr int kSlot = 2;

int line_number(const char *text) { return blank(text) ? 0 : std::atoi(text); }

// The first link of the document line with the given type: index 2 holds
// every link of a document in a row.
bool find_link(char type, const char *document_line, PborderRec &link)
{
    char document[11];
    std::snprintf(document, sizeof document, "%-10.10s", document_line);
    const int line = line_number(std::strlen(document_line) > 10 ? document_line + 10 : "");
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", document);
    FileFindKey(TABLE_PBORDER, kSlot, 'D', 2, key);
    while (FileReadRow(TABLE_PBORDER, kSlot, 'N', 2, key, 0, link) &&
           same_padded(link.document_no, document, 10)) {
        if (link.link_type[0] == type && line_number(link.line_no) == line) return true;
    }
    return false;
}

std::string link_key(const PborderRec &link)
{
    return printed("%-12.12s%-10.10s%-1.1s%-4.4s", link.budget_line_key, link.document_no, link.link_type,
                   link.line_no);
}

// Reads the row of the key with lock, waiting while another process holds
// it (outside any transaction; inside one the held row is the caller's to
// roll back for).
int read_locked(int table, int index, const std::string &key, void *record, const char *message)
{
    const LockWait wait = {table, key.c_str(), message ? LOCK_RETRY_ON_KEY : LOCK_WAIT_SECONDS, message,
                           key.c_str(), nullptr};
    return FileWaitForRow(wait, [&] {
        char k[FILE_KEY_LEN + 1];
        std::snprintf(k, sizeof k, "%s", key.c_str());
        FileRead(table, kSlot, 'D', index, k, 1, record, 0);
        return *Geterrcode();
    });
}

bool mode_writes(int mode)
{
    return mode == PB_ADD_COMMITTED_QTY || mode == PB_DROP_LINK || mode == PB_ADD_ACTUAL_VALUE ||
           mode == PB_ADD_ACTUAL_QTY || mode == PB_ADD_COMMITTED_VALUE;
}

bool erase_link(const PborderRec &link)
{
    PborderRec held;
    if (read_locked(TABLE_PBORDER, 1, link_key(link), &held, "pb_order_locked") < 0) return false;
    return FileErase(TABLE_PBORDER, kSlot) != 0;
}

// Applies the mode to the budget line read; false when it is not to be
// rewritten (or the link could not be dropped).
bool apply(int mode, const PborderRec &link, PbldetRec &line, double *value, char *document_line, bool &failed)
{
    switch (mode) {
    case PB_ADD_COMMITTED_QTY: line.committed_qty += *value; return true;
    case PB_DROP_LINK:
        if (!erase_link(link)) {
            failed = true;
            return false;
        }
        // A works-order line's link goes alone: its quantity stays with the header's.
        if (link.link_type[0] == 'W' && !blank(link.line_no)) return false;
        line.committed_qty -= *value;
        fieldtext::copy(line.release_mark, "n");
        line.release_ref[0] = '\0';
        return true;
    case PB_REMAINING: *value = line.budget_qty - line.committed_qty; return false;
    case PB_ADD_ACTUAL_VALUE: line.actual_value += *value; return true;
    case PB_ADD_ACTUAL_QTY: line.actual_qty += *value; return true;
    case PB_LINE_KEY: std::snprintf(document_line, 13, "%.12s", line.budget_line_key); return false;
    case PB_ADD_COMMITTED_VALUE: line.committed_value += *value; return true;
    default: return false;
    }
}

int g_status = 0;   // PbStatus: why the last budget lookup failed

// A posting reaches a budget only for an expense (not a revenue) code on
// file, of a project that has a budget structure.
bool budget_takes(const char *project, const char *expense_code)
{
    if (blank(project) || blank(expense_code)) return false;
    char version[4];
    if (!PbLatestVersion(version, project, nullptr)) return false;
    // With the extension groups selected the row read is longer than the
    // base record: it is read into room for all of it.
    std::vector<char> row(2048, '\0');
    char key[FILE_KEY_LEN + 1];
    PrerRecKey1(key, expense_code);
    SelectExtensions(TABLE_PRER, -1);
    if (!FileRead(TABLE_PRER, kSlot, 'D', 1, key, 0, row.data(), 0)) return false;
    PrerRec code;
    std::memcpy(&code, row.data(), sizeof code);
    return code.exp_rev_ind[0] != 'R';
}

// The id (9) of the budget line a document line is linked to, blank without a link.
std::string linked_line_id(char type, const char *document_line)
{
    char text[FILE_KEY_LEN + 1];
    std::snprintf(text, sizeof text, "%s", document_line);
    double unused = 0;
    const char link_type[2] = {type, '\0'};
    if (PbUpdateOrderBudget(link_type, text, &unused, PB_LINE_KEY) != -1) return "";
    return printed("%.9s", text);
}

bool write_posting(const PbpostRec &posting)
{
    SelectExtensions(TABLE_PBPOST, -1);
    return FileWriteRow(TABLE_PBPOST, kSlot, posting) != 0;
}

}  // namespace

extern "C" {

int PbUpdateOrderBudget(const char *link_type, char *document_line, double *value, int mode)
{
    PborderRec link;
    if (!link_type || !document_line || !find_link(link_type[0], document_line, link)) {
        Seterrcode(NOERROR);
        return 0;
    }
    const std::string key = printed("%-12.12s", link.budget_line_key);
    PbldetRec line;
    std::memset(&line, 0, sizeof line);
    if (mode_writes(mode)) {
        const int status = read_locked(TABLE_PBLDET, 1, key, &line, nullptr);
        if (status == LOCKED) return 0;
        if (status < 0) {
            Seterrcode(NOERROR);
            return 0;
        }
    } else {
        char k[FILE_KEY_LEN + 1];
        std::snprintf(k, sizeof k, "%s", key.c_str());
        if (!FileReadRow(TABLE_PBLDET, kSlot, 'D', 1, k, 0, line)) {
            Seterrcode(NOERROR);
            return 0;
        }
    }
    bool failed = false;
    double unused = 0;
    const bool rewrite = apply(mode, link, line, value ? value : &unused, document_line, failed);
    if (rewrite) FileRewriteRow(TABLE_PBLDET, kSlot, line);
    if (mode_writes(mode)) {
        KeepStatus keep;
        FileUnlock(TABLE_PBLDET, kSlot);
    }
    if (failed) return 0;
    return -1;
}

int PbOrderBudgetRemaining(const char *link_type, char *document_line, double *value)
{
    return PbUpdateOrderBudget(link_type, document_line, value, PB_REMAINING);
}

int PbAddOrderActual(const char *document_line, double value)
{
    char line[32];
    std::snprintf(line, sizeof line, "%s", document_line ? document_line : "");
    return PbUpdateOrderBudget("P", line, &value, PB_ADD_COMMITTED_VALUE);
}

int PbMoveRequisitionLink(const char *requisition_no, const char *order_no)
{
    char document[11];
    std::snprintf(document, sizeof document, "%-10.10s", requisition_no ? requisition_no : "");
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", document);
    PborderRec link;
    FileFindKey(TABLE_PBORDER, kSlot, 'D', 2, key);
    bool found = false;
    while (FileReadRow(TABLE_PBORDER, kSlot, 'N', 2, key, 0, link) && same_padded(link.document_no, document, 10))
        if (link.link_type[0] == 'R') {
            found = true;
            break;
        }
    if (!found) {
        Seterrcode(NOERROR);
        return 0;
    }
    if (read_locked(TABLE_PBORDER, 1, link_key(link), &link, "pb_order_locked") < 0) return 0;
    fieldtext::pad(link.document_no, order_no ? order_no : "", 10);
    fieldtext::copy(link.link_type, "P");
    std::snprintf(link.line_no, sizeof link.line_no, "%4d", line_number(link.line_no));
    const int ok = FileRewriteRow(TABLE_PBORDER, kSlot, link);
    KeepStatus keep;
    FileUnlock(TABLE_PBORDER, kSlot);
    return ok ? 1 : 0;
}

int PbSetPostingReference(const char *key, const char *document, int count)
{
    PbpostRec posting;
    if (read_locked(TABLE_PBPOST, 1, printed("%s", key ? key : ""), &posting, nullptr) < 0) {
        if (*Geterrcode() != LOCKED) Seterrcode(NOERROR);
        return 0;
    }
    // Past the first group the reference carries the group number.
    const int group = Ansisql() ? 10 : 30;
    const char *doc = document ? document : "";
    // The reference field is 18 characters: a count past 9999 is cut.
    if (count > group)
        fieldtext::copy(posting.document_ref, printed("%-10.10s/%03d%04d", doc, (count - 1) / group, count).c_str());
    else
        fieldtext::copy(posting.document_ref, printed("%-10.10s%4.4s%04d", doc, "", count).c_str());
    FileRewriteRow(TABLE_PBPOST, kSlot, posting);
    KeepStatus keep;
    FileUnlock(TABLE_PBPOST, kSlot);
    return 0;
}

void PbFindItemBudgetLine(const char *project, const char *budget_code, char *line_id)
{
    char key[FILE_KEY_LEN + 1];
    PbldetRecKey3(key, budget_code, "");
    const std::string code = key;
    FileFindKey(TABLE_PBLDET, kSlot, 'D', 3, key);
    PbldetRec line;
    while (FileReadRow(TABLE_PBLDET, kSlot, 'N', 3, key, 0, line) &&
           same_padded(line.budget_code, code.c_str(), 22)) {
        if (line.line_type[0] == '4' && line.line_status[0] == 'C' &&
            same_padded(line.project_code, project ? project : "", 20)) {
            std::snprintf(line_id, 10, "%.9s", line.budget_line_key);
            return;
        }
    }
}

int PbLatestVersion(char *version, const char *project, PbversRec *record)
{
    char key[FILE_KEY_LEN + 1];
    const std::string wanted = printed("%-20.20s", project ? project : "");
    std::snprintf(key, sizeof key, "%s~~~", wanted.c_str());
    FileFindKey(TABLE_PBVERS, kSlot, 'D', 1, key);
    PbversRec last;
    std::memset(&last, 0, sizeof last);
    if (FileReadRow(TABLE_PBVERS, kSlot, 'P', 1, key, 0, last) && same_padded(last.project_code, wanted.c_str(), 20)) {
        std::snprintf(version, 4, "%.3s", last.version);
        if (record) *record = last;
        return -1;
    }
    std::snprintf(version, 4, "001");
    g_status = PB_NO_VERSION;
    return 0;
}

int PbStatus(void) { return g_status; }

void PbSetStatus(int status) { g_status = status; }

int PbPostOrderLine(const char *source, const char *reference, int number_a, int number_b, const PbPurchaseLine *line)
{
    if (!line || !budget_takes(line->project, line->expense_code)) return 0;
    // The key has room for three and four digits: a larger number is refused, not cut.
    if (number_a < 0 || number_a > 999 || number_b < 0 || number_b > 9999) {
        Seterrcode(ERROR);
        return 0;
    }
    PbpostRec posting;
    std::memset(&posting, 0, sizeof posting);
    PbpostKeyParts key{};
    fieldtext::copy(key.part1, "PI");
    fieldtext::copy(key.part2, source);
    fieldtext::copy(key.part3, reference);
    std::snprintf(key.part4, sizeof key.part4, "%0*d", (int)sizeof key.part4 - 1, number_a);
    std::snprintf(key.part5, sizeof key.part5, "%0*d", (int)sizeof key.part5 - 1, number_b);
    PbpostKeyBuild(posting.posting_key, &key);
    fieldtext::copy(posting.line_link_id, linked_line_id('P', line->order_line).c_str());
    posting.value = line->value;
    return write_posting(posting) ? -1 : 0;
}

int PbPostLineLink(const PbStockPosting *posting, const char *document_no)
{
    if (!posting || !budget_takes(posting->project, posting->expense_code)) return 0;
    PbpostRec row;
    std::memset(&row, 0, sizeof row);
    fieldtext::copy(row.posting_key, posting->key, 32);
    const char flag = posting->link_flag[0];
    const std::string works_order = printed("%-10.10s", document_no ? document_no : "");
    if (flag == 'F') fieldtext::copy(row.line_link_id, linked_line_id('W', document_no ? document_no : "").c_str());
    if (flag == 'F' || flag == 'Z')
        fieldtext::copy(row.header_link_id, linked_line_id('W', (works_order + "    ").c_str()).c_str());
    write_posting(row);
    return 0;
}

}  // extern "C"
