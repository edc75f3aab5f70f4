// The merge table: master and alternative BOM lines listed together, by
// component and by component and parent. A run builds its own in the work
// directory; the kept one ("bmassmrg.m") is rebuilt in one transaction, so
// its readers see either the old lines or the new ones, and BMMERGESAV says
// "UPDATE" only while (or when) a rebuild did not finish.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bmalts.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "itemkey.h"
#include "korel.h"
#include "runstate.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::trimmed;

const char *const kNone = nullptr;
constexpr const char *kDictName = "bom_assm_det_merge";

struct State {
    std::string work_path;   // the run's work table, "" when none was made
};
State g;

void forget() { g = State{}; }
[[maybe_unused]] const int kRegistered = RegisterRunState(forget);

using bmkeys::part;

// A date of a cross-reference row in the merge row's form: the plain marker
// and a blank date both blank, a day number in the runtime's date form.
std::string merge_date(const char *day_text)
{
    const std::string t = trimmed(day_text);
    if (t.empty() || t == BM_ALT_PLAIN || std::atoi(t.c_str()) == 0) return "";
    char shown[16] = "";
    datform(shown, std::atoi(t.c_str()));
    return trimmed(shown);
}

int open_table(const std::string &path)
{
    return dbi_genopen(path.c_str(), kDictName, DBI_MODE_UPDATE, 0, 1);
}

// The table at path, made when it is not there yet; -1 when neither works.
int open_or_create(const std::string &path)
{
    int h;
    {
        KeepStatus keep;
        h = open_table(path);
    }
    if (h >= 0) return h;
    if (dbi_gencreate(path.c_str(), kDictName, 0, sizeof(BmMergeRec), 0, 0, 0, BMASSMRG_KEY1_LEN, 0, 0) < 0)
        return -1;
    return open_table(path);
}

// Fills the table: an "M" row for every master line, then an "A" row for
// every alternative line and every item that alternative is offered for.
bool fill(int h)
{
    char k[FILE_KEY_LEN + 1] = "";
    BmassdRec line;
    for (char mode = 'F'; FileReadRow(TABLE_BMASSD, 3, mode, 1, k, 0, line); mode = 'N') {
        BmMergeRec row;
        std::memset(&row, 0, sizeof row);
        const std::string assembly = part(line.assembly, 22);
        fieldtext::copy(row.row_key, ("M" + assembly + part(line.line, 10)).c_str());
        fieldtext::copy(row.component, line.component);
        fieldtext::copy(row.line_value, line.line_value);
        fieldtext::copy(row.component_parent, (part(line.component, 22) + assembly).c_str());
        if (AWriteRow(h, row, 0) < 0) return false;
    }
    if (*Geterrcode() != ENDFILE && *Geterrcode() != MISSING) return false;
    k[0] = '\0';
    BmaltdRec alt;
    for (char mode = 'F'; FileReadRow(TABLE_BMALTD, 3, mode, 1, k, 0, alt); mode = 'N') {
        const std::string alternative = part(alt.alternative, 22);
        char xk[FILE_KEY_LEN + 1];
        const ItemKeyParts parts = SplitItemKey(alternative.c_str());
        BmaltxRecKey3(xk, parts.warehouse, trimmed(parts.product).c_str());
        BmaltxRec xref;
        bool found = FileReadRow(TABLE_BMALTX, 1, 'D', 3, xk, 0, xref);
        for (; found && part(xref.variant, 2) + part(xref.alt_name, 20) == alternative;
             found = FileReadRow(TABLE_BMALTX, 1, 'N', 3, xk, 0, xref)) {
            BmMergeRec row;
            std::memset(&row, 0, sizeof row);
            const std::string assembly = part(xref.assembly, 22);
            fieldtext::copy(row.row_key, ("A" + assembly + part(alt.line, 10)).c_str());
            fieldtext::copy(row.component, alt.component);
            fieldtext::copy(row.line_value, alt.line_value);
            fieldtext::copy(row.alternative, alternative.c_str());
            fieldtext::copy(row.component_parent, (part(alt.component, 22) + assembly).c_str());
            fieldtext::copy(row.start_date, merge_date(xref.start_date).c_str());
            fieldtext::copy(row.end_date, merge_date(xref.end_date).c_str());
            fieldtext::copy(row.active, xref.active);
            fieldtext::copy(row.variant, trimmed(xref.variant, 2).c_str());
            if (AWriteRow(h, row, 0) < 0) return false;
        }
    }
    return *Geterrcode() == ENDFILE || *Geterrcode() == MISSING;
}

std::string kept_path() { return evalpath(trimmed(GetSysKey("BMFILESDD", "00")).c_str(), "bmassmrg.m"); }

int rebuild(int *handle)
{
    const std::string in_use = trimmed(GetSysKey("BMMERGECNT", "00"));
    if (!in_use.empty() && std::atoi(in_use.c_str()) > 0) {
        fpopmsg("option_in_use", kNone);
        return 0;
    }
    if (!BmMergeSavSet("UPDATE")) {
        fpopmsg("fail_syskey_update", "BMMERGESAV", kNone);
        return 0;
    }
    const int h = open_or_create(kept_path());
    if (h < 0) {
        fpopmsg("cant_open_file", kept_path().c_str(), kNone);
        return 0;
    }
    popup("create_merge_file", kNone);
    TransactionScope tx;
    tx.begin();
    bool ok = DBDelete(h, "") >= 0 && fill(h);
    // Test hook (tests only): a non-empty ORDFEED_TEST_KILL_IN_MERGE kills
    // the process with the table refilled and nothing kept yet.
    if (const char *at = std::getenv("ORDFEED_TEST_KILL_IN_MERGE"); ok && at && *at) raise(SIGKILL);
    ok = tx.end(ok);
    popdown();
    if (!ok) {
        printlog("bmassmrg.m:", fmsg("merge_not_built", kNone), ErrcodeName(*Geterrcode()), kNone);
        fpopmsg("merge_not_built", kNone);
        dbi_close(h, 0);
        return 0;
    }
    if (handle) *handle = h;
    else dbi_close(h, 0);
    gettime();
    const std::string stamp = std::string(Getsysdate()) + " " + Getsystime();
    if (!BmMergeSavSet(stamp.c_str())) fpopmsg("fail_syskey_update", "BMMERGESAV", kNone);
    return -1;
}

}  // namespace

extern "C" {

int BmMergeSavSet(const char *value) { return WriteSysKeyValue("BMMERGESAV", value ? value : ""); }

int BmMergeFile(int *handle, int operation)
{
    AppContextScope scope("bm", "bom_alternatives");
    switch (operation) {
    case BM_MERGE_DROP:
        if (!g.work_path.empty()) {
            if (handle && *handle >= 0) dbi_close(*handle, 0);
            if (handle) *handle = -1;
            dbi_drop(g.work_path.c_str(), 0, 0);
            g.work_path.clear();
        }
        return -1;
    case BM_MERGE_BUILD: {
        const std::string name = fieldtext::printed("mr%05d.t", uniqueno() % 100000);
        const std::string path = evalpath(WorkDir(), name.c_str());
        dbi_drop(path.c_str(), 0, 0);   // one of an earlier run of the same number
        const int h = open_or_create(path);
        if (h < 0) {
            fpopmsg("cant_open_file", path.c_str(), kNone);
            return 0;
        }
        g.work_path = path;
        popup("create_merge_file", kNone);
        TransactionScope tx;
        tx.begin();
        const bool ok = tx.end(fill(h));
        popdown();
        if (!ok) {
            fpopmsg("merge_not_built", kNone);
            dbi_close(h, 0);
            return 0;
        }
        if (handle) *handle = h;
        return -1;
    }
    case BM_MERGE_REOPEN: {
        if (g.work_path.empty()) return 0;
        const int h = open_table(g.work_path);
        if (h < 0) {
            fpopmsg("cant_open_file", g.work_path.c_str(), kNone);
            return 0;
        }
        if (handle) *handle = h;
        return -1;
    }
    case BM_MERGE_OPEN: {
        const int h = open_table(kept_path());
        if (h < 0) {
            fpopmsg("cant_open_file", kept_path().c_str(), kNone);
            return 0;
        }
        if (handle) *handle = h;
        return -1;
    }
    case BM_MERGE_REBUILD:
    case BM_MERGE_REBUILD2:
        return rebuild(handle);
    default:
        return -1;
    }
}

}  // extern "C"
