// Support of the posting programs: balances added up in memory and applied
// once per master row, transaction sequence numbers, yes/no flag keys.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "counters.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "fileaudit.h"
#include "filelock.h"
#include "korel.h"
#include "nlrecs.h"
#include "postsupport.h"
#include "runstate.h"
#include "syskeys.h"
#include "tables.h"

// Collects balance changes in memory by account and applies each account's total to its master row
// in one update, so many postings cost one write per account. A caller creates the object, fetches
// entries and adds to their amounts, flags the periods it touched, and then calls
// NlApplyBalanceLists. One table description per master drives both ways of applying, by SQL or by
// record. Sequence number reservation, yes/no keys and two run-wide values stand beside this; the
// run-wide values and the check log are reset through RegisterRunState.
struct NlBalances {
    std::map<std::string, NlBalanceEntry> entries;
    int period_flags[NL_PERIODS] = {};
};

namespace {

int g_sample_counter = 0;
int g_once_flag = 0;
// Separate from the file pointer, so that a null g_check_log can also mean "decided: no log".
bool g_check_log_decided = false;
FILE *g_check_log = nullptr;

void reset_run()
{
    // Closes the log and forgets the decision, so the next run looks at the environment again.
    g_sample_counter = 0;
    g_once_flag = 0;
    if (g_check_log) std::fclose(g_check_log);
    g_check_log = nullptr;
    g_check_log_decided = false;
}
// Exists for its initialiser, which registers reset_run while the program is loading.
const int registered = RegisterRunState(reset_run);

constexpr int kSequenceWidth = 10;
// Marks an array the table does not have. Zero would not do, as it is a valid offset.
constexpr size_t kNoColumn = SIZE_MAX;

// ---- one master table as the balances see it ----

struct MasterTable {
    int file;
    const char *key_column;
    const char *missing_message;
    // When false, the two opening period offsets hold no meaning and changes_of leaves them out.
    bool has_period_opening;   // open_per_bal, open_per_bal_rep
    size_t record_length;
    // Builds the table's first key, so apply_by_record need not know which master it has.
    char *(*key_of)(char *key, const char *code);
    // Byte offsets in the record of the scalar columns and period arrays.
    size_t opening_year_bal, current_balance, prev_year_adj, open_year_bal_rep, current_bal_rep;
    size_t open_per_bal, open_per_bal_rep, prev_adj_rep;
    size_t period_actual, period_actual_re, futr_year_moveme, futr_year_rep;
    // Last year's period arrays; kNoColumn where the layout keeps none.
    size_t last_year_moveme, last_year_rep;
};

// The values follow the member order of MasterTable. The nominal master keeps last year's
// movements but no reporting counterpart.
const MasterTable kNominalMaster = {
    TABLE_NLMAST, "post_code", "missing_gl_code", true, sizeof(NlmastRec), NlmastRecKey1,
    offsetof(NlmastRec, opening_year_bal), offsetof(NlmastRec, current_balance),
    offsetof(NlmastRec, prev_year_adj), offsetof(NlmastRec, open_year_bal_rep),
    offsetof(NlmastRec, current_bal_rep), offsetof(NlmastRec, open_per_bal),
    offsetof(NlmastRec, open_per_bal_rep), offsetof(NlmastRec, prev_adj_rep),
    offsetof(NlmastRec, movement_0), offsetof(NlmastRec, period_actual_re_0),
    offsetof(NlmastRec, next_move_0), offsetof(NlmastRec, futr_year_rep_0),
    offsetof(NlmastRec, last_move_0), kNoColumn};

// The two zeros fill the period opening offsets this layout lacks; has_period_opening is false, so
// they are not used.
const MasterTable kAccountMaster = {
    TABLE_NLACC, "account", "missing_acc_code", false, sizeof(NlaccRec), NlaccRecKey1,
    offsetof(NlaccRec, opening_year_bal), offsetof(NlaccRec, current_balance),
    offsetof(NlaccRec, prev_year_adj), offsetof(NlaccRec, open_year_bal_rep),
    offsetof(NlaccRec, current_bal_rep), 0, 0, offsetof(NlaccRec, prev_adj_rep),
    offsetof(NlaccRec, movement_0), offsetof(NlaccRec, period_actual_re_0),
    offsetof(NlaccRec, next_move_0), offsetof(NlaccRec, futr_year_rep_0), kNoColumn, kNoColumn};

// The period arrays' SQL column stems, in the order of the offsets above.
constexpr int kPeriodArrays = 6;
// The position in this list must agree with the arrays and amounts lists in changes_of, or an
// amount would land in another column.
const char *const kPeriodColumns[kPeriodArrays] = {"movement_", "period_actual_re_", "next_move_",
                                                   "futr_year_rep_", "last_move_", "last_year_rep_"};

// One addition to one column: apply_by_record uses the offset, apply_by_sql the column name.
struct Change {
    size_t offset;
    const char *column;
    double amount;
};

// Every column an entry changes: the scalars, then each flagged period's
// non-zero amounts.
std::vector<Change> changes_of(const MasterTable &t, const NlBalanceEntry &e, const int *flags)
{
    // The scalars are listed even when their amount is zero, so the SQL set clause has something
    // in it for every entry.
    std::vector<Change> out = {
        {t.opening_year_bal, "opening_year_bal", e.opening_year_bal},
        {t.current_balance, "current_balance", e.current_balance},
        {t.prev_year_adj, "prev_year_adj", e.prev_year_adj},
        {t.open_year_bal_rep, "open_year_bal_rep", e.open_year_bal_rep},
        {t.current_bal_rep, "current_bal_rep", e.current_bal_rep},
        {t.prev_adj_rep, "prev_adj_rep", e.prev_adj_rep},
    };
    if (t.has_period_opening) {
        out.push_back({t.open_per_bal, "open_per_bal", e.open_per_bal});
        out.push_back({t.open_per_bal_rep, "open_per_bal_rep", e.open_per_bal_rep});
    }
    // Static because the changes returned keep pointers to these names after the function ends.
    // Each slot gets the same text on every call, so a later call does not disturb an earlier
    // result.
    static char names[kPeriodArrays][NL_PERIODS][32];
    const size_t arrays[kPeriodArrays] = {t.period_actual,    t.period_actual_re, t.futr_year_moveme,
                                          t.futr_year_rep,    t.last_year_moveme, t.last_year_rep};
    const double *amounts[kPeriodArrays] = {e.period_actual,    e.period_actual_re, e.futr_year_moveme,
                                            e.futr_year_rep,    e.last_year_moveme, e.last_year_rep};
    for (int p = 0; p < NL_PERIODS; ++p) {
        // Amounts in a period that was not flagged are dropped without notice, so whoever adds to
        // a period must also call NlBalancesFlagPeriod.
        if (!flags[p]) continue;
        for (int a = 0; a < kPeriodArrays; ++a) {
            if (amounts[a][p] == 0.0 || arrays[a] == kNoColumn) continue;
            std::snprintf(names[a][p], sizeof names[a][p], "%s%d", kPeriodColumns[a], p);
            // Columns count from 0 while periods count from 1: period 3 has p = 2, lies 16 bytes
            // after the first element and is named "movement_2" among the movements.
            out.push_back({arrays[a] + sizeof(double) * (size_t)p, names[a][p], amounts[a][p]});
        }
    }
    return out;
}

// The balance check log, decided once a run.
FILE *check_log()
{
    if (!g_check_log_decided) {
        // Set before the open is tried, so a file that cannot be opened is not tried again during
        // the run.
        g_check_log_decided = true;
        const char *on = std::getenv("NLDBCHECK");
        if (on && std::strcmp(on, "YES") == 0) g_check_log = std::fopen("dbcheck.tmp", "a");
    }
    return g_check_log;
}

// Missing means there is no master row and the run can go on; failed means the update itself did
// not work.
enum class Applied { done, missing, failed };

Applied apply_by_sql(int handle, const MasterTable &t, const NlBalanceEntry &e, const int *flags)
{
    // The addition is done inside the database, so no row has to be read or locked here first.
    std::string condition = std::string(t.key_column) + " = '" + DBStringToSQL(e.code, 16) + "'";
    std::string set;
    // A balance column left NULL (a row inserted with plain SQL reads back
    // zero) is added to as zero: NULL plus an amount would stay NULL.
    for (const Change &c : changes_of(t, e, flags)) {
        char piece[112];
        // Seventeen significant digits carry a double over exactly. An amount of 150.5 gives
        // "movement_2 = coalesce(movement_2, 0) + 150.5".
        std::snprintf(piece, sizeof piece, "%s%s = coalesce(%s, 0) + %.17g", set.empty() ? "" : ", ", c.column,
                      c.column, c.amount);
        set += piece;
    }
    if (FILE *log = check_log()) std::fprintf(log, "\n*** %s ***\n%s", condition.c_str(), set.c_str());
    if (DBUpdate(handle, 0, set.c_str(), condition.c_str()) < 0) return Applied::failed;
    // An update that matches no row is not an error to the database; the count of changed rows
    // shows that the account is missing.
    return DBRowsChanged() > 0 ? Applied::done : Applied::missing;
}

Applied apply_by_record(const MasterTable &t, const NlBalanceEntry &e, const int *flags)
{
    // Reads the row under a lock, adds the changes in memory and writes it back. The lock is what
    // keeps another program's change from being lost in between.
    std::vector<char> row(t.record_length, '\0');
    char key[FILE_KEY_LEN + 1];
    t.key_of(key, e.code);
    // The caller's transaction may hold the database: a row held elsewhere
    // is not waited for here, the caller rolls back and waits outside.
    if (!FileReadForUpdate(t.file, 2, key, row.data(), nullptr, LOCK_GIVE_UP, 0))
        return *Geterrcode() == MISSING ? Applied::missing : Applied::failed;
    for (const Change &c : changes_of(t, e, flags)) {
        double value;
        // The row is a plain byte buffer, so each amount is copied out and back instead of being
        // reached through a double pointer.
        std::memcpy(&value, row.data() + c.offset, sizeof value);
        value += c.amount;
        std::memcpy(row.data() + c.offset, &value, sizeof value);
    }
    if (FILE *log = check_log()) std::fprintf(log, "\n*** %s %s ***", t.key_column, key);
    bool ok = FileRewrite(t.file, 2, row.data()) != 0;
    // Unlocked whether or not the rewrite worked, so a failure does not leave the row locked.
    FileUnlock(t.file, 2);
    return ok ? Applied::done : Applied::failed;
}

}  // namespace

extern "C" {

// The caller owns the object and must hand it to NlBalancesDestroy.
NlBalances *NlBalancesCreate(void) { return new NlBalances(); }

// Entry pointers obtained from the object end with it. Null is accepted, as delete ignores it.
void NlBalancesDestroy(NlBalances *balances) { delete balances; }

NlBalanceEntry *NlBalanceEntryFor(NlBalances *balances, char kind, const char *code)
{
    // Returns the entry of this kind and code, created with zero amounts at first use. Kind is
    // part of the key, so a nominal and an account entry may share a code. The pointer stays valid
    // while other entries are added, because a map does not move its elements.
    char padded[19];
    fieldtext::pad(padded, code);
    std::string key = std::string(1, kind) + padded;
    auto found = balances->entries.find(key);
    if (found != balances->entries.end()) return &found->second;
    NlBalanceEntry e;
    std::memset(&e, 0, sizeof e);
    e.kind = kind;
    std::memcpy(e.code, padded, sizeof e.code);
    return &balances->entries.emplace(key, e).first->second;
}

int NlBalancesCount(const NlBalances *balances) { return (int)balances->entries.size(); }

void NlBalancesFlagPeriod(NlBalances *balances, int period)
{
    // Periods count from 1; anything outside 1 to NL_PERIODS is ignored. The flag holds for all
    // entries, not for one account.
    if (period >= 1 && period <= NL_PERIODS) balances->period_flags[period - 1] = 1;
}

int NlApplyBalanceLists(const NlBalances *balances)
{
    // Returns -1 when every entry was applied, 0 when some master rows were missing, and -2 at the
    // first failure. Entries before a failure have already been applied, so the caller must roll
    // back. The entries are not cleared, and a second call would add them again.
    int result = -1;
    for (const auto &item : balances->entries) {
        const NlBalanceEntry &e = item.second;
        // Any kind other than 'A' goes to the nominal master.
        const MasterTable &t = e.kind == 'A' ? kAccountMaster : kNominalMaster;
        int handle = FileHandle(t.file, 2);
        if (handle < 0) return -2;
        Applied applied = IsSqlUpdatable(handle) ? apply_by_sql(handle, t, e, balances->period_flags)
                                                 : apply_by_record(t, e, balances->period_flags);
        if (applied == Applied::failed) return -2;
        // A missing account is logged and skipped, so a single run reports all of them.
        if (applied == Applied::missing) {
            char code[17];
            std::snprintf(code, sizeof code, "%.16s", e.code);
            printlog(fmsg(t.missing_message, code, 0));
            result = 0;
        }
    }
    if (FILE *log = check_log()) std::fflush(log);
    return result;
}

// Steps the number on by one in place, over its ten characters.
void NlNextSequenceNumber(char *number) { IncrementAlnum(number, 1, kSequenceWidth); }

int NlReserveSequenceNumbers(char *normal_out, char *group_out, int group_count, int normal_count)
{
    // An output whose count is not positive keeps this text. Both buffers need 11 bytes for a
    // number and its terminator.
    std::strcpy(normal_out, "unused");
    std::strcpy(group_out, "unused");
    char last[kSequenceWidth + 2];
    char first[kSequenceWidth + 2];
    if (normal_count > 0) {
        // Only the first number of the range is handed out; the caller steps through the rest
        // according to its count.
        if (!SysKeyReserveRange("NLSEQUENCE", normal_count, first, last, kSequenceWidth)) return 0;
        std::memcpy(normal_out, first, kSequenceWidth + 1);
    }
    if (group_count > 0) {
        // On this failure normal_out may already hold a reserved number, so the return value has
        // to be tested before either output is used.
        if (!SysKeyReserveRange("NLSEQGROUP", group_count, first, last, kSequenceWidth)) return 0;
        std::memcpy(group_out, first, kSequenceWidth + 1);
    }
    return -1;
}

int SetSysKeyYesNo(const char *name, int yes)
{
    const char *wanted = yes ? "YES" : "NO";
    const char *current = GetSysKey(name, "00");
    // The error code is read straight after the key, before another call can change it.
    if (*Geterrcode() < 0) return *Geterrcode();
    // A key that already has the wanted value is not written again.
    if (std::strcmp(current, wanted) == 0) return NOERROR;
    // A failed write without a negative code still returns ERROR, so it cannot pass for success.
    if (!WriteSysKeyValue(name, wanted)) return *Geterrcode() < 0 ? *Geterrcode() : ERROR;
    return NOERROR;
}

int VatProtSampleCounter(int operation)
{
    // Operation 0 clears the counter and 1 adds to it; any other value just reads it.
    if (operation == 0) g_sample_counter = 0;
    else if (operation == 1) ++g_sample_counter;
    return g_sample_counter;
}

int SetOnceFlag(int operation)
{
    // Here 0 sets the flag, the reverse of the counter above, and any other value asks for it.
    // Nothing but reset_run clears it.
    if (operation == 0) g_once_flag = 1;
    return g_once_flag;
}

}  // extern "C"
