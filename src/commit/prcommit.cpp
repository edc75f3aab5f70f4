// Project commitments: every change of one is added to the commitment
// amounts of the project's summaries and of the projects above it.
#include "prcommit.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "currency.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "fxrecs.h"
#include "general.h"
#include "korel.h"
#include "linkedlist.h"
#include "pblinks.h"
#include "keyformats.h"
#include "predicates.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "xstructs.h"

namespace {

using fieldtext::printed;
using fieldtext::trimmed;

constexpr int kSummarySlot = 2, kProjectSlot = 3, kDeleteSlot = 4;
// Room for the in-memory records of the project and expense tables.
constexpr size_t kRecordRoom = 1024;

// One summary table pair: keys, where its amounts begin, its lock message.
struct Summary {
    // Table numbers of the pair; update_summary picks the gross one when its gross argument is
    // non-zero.
    int plain, gross;
    // Characters in one key without the closing null, so each key takes key_len + 1 bytes at the
    // head of the row.
    int key_len;
    bool second_key;
    const char *locked_message;
    // The amounts follow straight after the keys, with no padding: 27 for the project summary (26
    // + 1), 74 for the group one (37 * 2), 94 for the type and expense ones (47 * 2). These
    // offsets are not multiples of eight, which is why amounts are moved with memcpy and not
    // through a double pointer.
    size_t amounts_at() const { return size_t(key_len + 1) * (second_key ? 2 : 1); }
    size_t size() const { return amounts_at() + 6 * sizeof(double); }
};

// The key lengths must equal the widths of the formats in the four update functions below: 20 + 6
// for project and period, 20 + 10 + 6 with the group, 20 + 20 + 6 with a type or expense code.
// Changing one without the other shifts every amount in the row.
const Summary kProject = {TABLE_PRSJ, TABLE_PRSJG, 26, false, "proj_summ_locked"};
const Summary kGroup = {TABLE_PRSG, TABLE_PRSGG, 36, true, "prj_exp_gp_locked"};
const Summary kType = {TABLE_PRST, TABLE_PRSTG, 46, true, "prj_exp_type_locked"};
const Summary kExpense = {TABLE_PRSE, TABLE_PRSEG, 46, true, "prj_exp_summ_locked"};

// The plain tables keep their last two amounts in an extension row (read
// with every extension selected); the gross ones hold all six in the row.
bool read_summary(int table, const std::string &key, int lock, std::vector<char> &row)
{
    char k[FILE_KEY_LEN + 1];
    std::snprintf(k, sizeof k, "%s", key.c_str());
    SelectExtensions(table, -1);
    return FileRead(table, kSummarySlot, 'D', 1, k, lock, row.data(), 0) != 0;
}

// An amount of the row by copy: it lies at any address.
double amount_of(const Summary &s, const std::vector<char> &row, int slot)
{
    double value;
    std::memcpy(&value, row.data() + s.amounts_at() + size_t(slot) * sizeof value, sizeof value);
    return value;
}

void set_amount(const Summary &s, std::vector<char> &row, int slot, double value)
{
    std::memcpy(row.data() + s.amounts_at() + size_t(slot) * sizeof value, &value, sizeof value);
}

// Without accruals just the first four amounts are written, and the bytes of the last two stay as
// the caller left them.
void clear_amounts(const Summary &s, std::vector<char> &row, bool accruals)
{
    double zero[6] = {};
    std::memcpy(row.data() + s.amounts_at(), zero, (accruals ? 6 : 4) * sizeof(double));
}

// The second key starts one byte after the null of the first. Each copy is cut at key_len
// characters, so an overlong key cannot run into the amounts.
void set_keys(const Summary &s, std::vector<char> &row, const std::string &first, const std::string &second)
{
    std::snprintf(row.data(), size_t(s.key_len + 1), "%s", first.c_str());
    if (s.second_key) std::snprintf(row.data() + s.key_len + 1, size_t(s.key_len + 1), "%s", second.c_str());
}

// Which of the third to sixth amounts a change lands in.
int amount_slot(int level, int type)
{
    // Slots count from zero. Level 1, the project itself, uses slot 2, or 4 for a journal; any
    // other level uses 3, or 5 for a journal. While DA1218 is not installed, a journal falls back
    // to slots 2 and 3.
    const bool journal = type == PR_COMMIT_JOURNAL && IsDa1218Installed();
    if (level == 1) return journal ? 4 : 2;
    return journal ? 5 : 3;
}

// Adds amount to one slot of one summary row, creating the row when it does not exist yet. Returns
// 0 when stored, or -1 when the row stays locked or a write fails. The steps are a locked read,
// the addition, a rewrite or insert, and the unlock; a gross posting then makes sure that the
// plain table has a row with the same key.
int update_summary(const Summary &s, const std::string &first, const std::string &second, const char *arg1,
                   const char *arg2, const char *arg3, int level, double amount, int gross, int type)
{
    const int table = gross ? s.gross : s.plain;
    const int decimals = CurrDecimals(" ");
    const bool accruals = IsDa1218Installed() != 0;
    std::vector<char> row(std::max(s.size(), kRecordRoom), '\0');
    const LockWait wait = {table, first.c_str(), LOCK_RETRY_ON_KEY, s.locked_message, arg1, arg2};
    (void)arg3;
    // The wait may call this more than once, so the row is cleared before each read and nothing of
    // an earlier attempt is left in it.
    const int status = FileWaitForRow(wait, [&] {
        std::fill(row.begin(), row.end(), '\0');
        read_summary(table, first, 1, row);
        return *Geterrcode();
    });
    if (status == LOCKED) return -1;
    // This decides between rewrite and insert further down: a row that was read keeps its other
    // amounts, a new one starts with its keys and zeros.
    const bool found = status >= 0;
    if (!found) {
        std::fill(row.begin(), row.end(), '\0');
        set_keys(s, row, first, second);
        clear_amounts(s, row, accruals);
    }
    const int slot = amount_slot(level, type);
    // Rounding after the addition stops binary residue from building up over many postings: 0.1 +
    // 0.2 is stored as 0.3 at two decimals, and a reversal brings the amount back to zero.
    set_amount(s, row, slot, voskround(amount_of(s, row, slot) + amount, decimals));
    SelectExtensions(table, -1);
    const bool ok = found ? FileRewrite(table, kSummarySlot, row.data()) != 0
                          : FileWrite(table, kSummarySlot, row.data(), 0) != 0;
    {
        // The unlock comes before ok is tested, so the lock is given back when the write failed
        // too. The braces end the life of keep right after that one call.
        KeepStatus keep;
        FileUnlock(table, kSummarySlot);
    }
    if (!ok) return -1;
    if (!gross) return 0;
    // The plain summary shows a row wherever the gross one has one.
    std::vector<char> plain(std::max(s.size(), kRecordRoom), '\0');
    // The companion row is read without a lock, and when it exists nothing in it changes. A new
    // one gets zero amounts: the gross amount is not posted to the plain table.
    if (read_summary(s.plain, first, 0, plain)) return 0;
    std::fill(plain.begin(), plain.end(), '\0');
    set_keys(s, plain, first, second);
    clear_amounts(s, plain, accruals);
    SelectExtensions(s.plain, -1);
    return FileWrite(s.plain, kSummarySlot, plain.data(), 0) ? 0 : -1;
}

// The in-memory record (stored row and extension columns) of a row read.
template <class Rec>
Rec record_of(const std::vector<char> &record)
{
    // The memcpy below takes sizeof(Rec) bytes from a buffer of kRecordRoom, so a larger record
    // would be read past its end.
    static_assert(sizeof(Rec) <= kRecordRoom, "the record fits the room read");
    Rec r;
    std::memcpy(&r, record.data(), sizeof r);
    return r;
}

// The buffer is resized and zeroed on each call, so one vector can serve a whole walk up the
// projects without traces of the previous row.
bool read_by_code(int table, int slot, const char *code, int width, std::vector<char> &record)
{
    record.assign(kRecordRoom, '\0');
    char key[FILE_KEY_LEN + 1];
    fieldtext::pad(key, code, width);
    SelectExtensions(table, -1);
    return FileRead(table, slot, 'D', 1, key, 0, record.data(), 0) != 0;
}

}  // namespace

extern "C" {

// The format both pads and cuts, so the period starts at character 21 whatever the length of the
// project code. This table has one key, hence the empty second one.
int PrUpdateProjectCommitSummary(const char *project, const char *period_key, int level, double amount, int gross,
                                 int type)
{
    const std::string first = printed("%-20.20s%-6.6s", project, period_key);
    return update_summary(kProject, first, "", project, nullptr, nullptr, level, amount, gross, type);
}

// The second key holds the same three parts with the group in front. Both are 36 characters long,
// as kGroup expects.
int PrUpdateGroupCommitSummary(const char *project, const char *expense_group, const char *period_key, int level,
                               double amount, int gross, int type)
{
    const std::string first = printed("%-20.20s%-10.10s%-6.6s", project, expense_group, period_key);
    const std::string second = printed("%-10.10s%-20.20s%-6.6s", expense_group, project, period_key);
    return update_summary(kGroup, first, second, project, expense_group, period_key, level, amount, gross, type);
}

// Posts under the type part of the expense code. The result of the check is not used: a type
// without a record is logged there and the amount is still posted under it. The lock message names
// the full code, not the type.
int PrUpdateTypeCommitSummary(const char *project, const char *expense_code, const char *period_key, int level,
                              double amount, int gross, int type)
{
    char expense_type[21] = "";
    PrExpenseTypeCheck(expense_code, expense_type);
    const std::string first = printed("%-20.20s%-20.20s%-6.6s", project, expense_type, period_key);
    const std::string second = printed("%-20.20s%-20.20s%-6.6s", expense_type, project, period_key);
    return update_summary(kType, first, second, project, expense_code, period_key, level, amount, gross, type);
}

// Both keys carry the full expense code, so details of one type get separate rows here while
// sharing a row in the type summary.
int PrUpdateExpenseCommitSummary(const char *project, const char *expense_code, const char *period_key, int level,
                                 double amount, int gross, int type)
{
    const std::string first = printed("%-20.20s%-20.20s%-6.6s", project, expense_code, period_key);
    const std::string second = printed("%-20.20s%-20.20s%-6.6s", expense_code, project, period_key);
    return update_summary(kExpense, first, second, project, expense_code, period_key, level, amount, gross, type);
}

// Takes the text before the first hyphen as the type: "TRAVEL-AIR" gives "TRAVEL", and a code
// without a hyphen is its own type. The buffer needs 21 bytes and is filled whether or not the
// type exists. Returns -1 when it has a record, else logs the fact and returns 0; an empty type
// goes straight to the log.
int PrExpenseTypeCheck(const char *code, char *expense_type)
{
    const std::string text = code ? code : "";
    const std::string type = trimmed(text.substr(0, text.find('-')).c_str());
    std::snprintf(expense_type, 21, "%s", type.c_str());
    std::vector<char> record;
    if (!type.empty() && read_by_code(TABLE_PRER, 1, type.c_str(), PRER_M_KEY1_LEN, record)) return -1;
    KeepStatus keep;
    WriteSysLogHeader(fmsg("exp_type_missing", type.c_str()), (const char *)nullptr);
    return 0;
}

// Posts to the project itself at level 1 and then to each project above it at level 2. Returns -1
// at the first summary that fails; summaries updated before that are not undone here, so the
// caller must treat -1 as a posting half made.
int PrPostCommitment(const char *project, const char *expense_code, const char *period_key, int type, double amount,
                     int gross)
{
    char app[APPCTX_SIZE];
    saveapp(app);
    setapp("po", "commitment_posting", 0);
    std::vector<char> expense;
    char group[11] = "";
    if (read_by_code(TABLE_PRER, 1, expense_code, PRER_M_KEY1_LEN, expense)) {
        // The expense code's group: its second key.
        std::snprintf(group, sizeof group, "%.10s", record_of<PrerX>(expense).prerkey2_string);
    } else if (type == PR_COMMIT_JOURNAL) {
        // A journal with an unknown code goes on, and its group summary is kept under a blank
        // group.
        WriteSysLogHeader(fmsg("exp_invalid", expense_code ? expense_code : ""), (const char *)nullptr);
    } else {
        // A posting half made cannot stand: the run ends with an error and
        // the open transaction is rolled back.
        fpopmsg("exp_invalid", expense_code ? expense_code : "");
        aborterr(fmsg("exp_invalid", expense_code ? expense_code : ""));
    }
    std::string current = trimmed(project ? project : "");
    std::set<std::string> walked;   // a parent chain that loops back ends the walk
    int level = 1;
    int result = 0;
    std::vector<char> record;
    // The order of the tests matters: a code is entered in walked before its record is read, so a
    // repeat stops without another read. A project without a record ends the walk with result
    // unchanged. For P3 under P2 under P1 the levels are 1, 2 and 2.
    while (result == 0 && !current.empty() && walked.insert(current).second &&
           read_by_code(TABLE_PRPJ_339, kProjectSlot, current.c_str(), PRPJ_M_KEY1_LEN, record)) {
        // With any other type the chain is still walked, but no summary changes.
        if (type == PR_COMMIT_OUTSTANDING || type == PR_COMMIT_JOURNAL) {
            const char *p = current.c_str();
            if (PrUpdateProjectCommitSummary(p, period_key, level, amount, gross, type) < 0 ||
                PrUpdateGroupCommitSummary(p, group, period_key, level, amount, gross, type) < 0 ||
                PrUpdateTypeCommitSummary(p, expense_code, period_key, level, amount, gross, type) < 0 ||
                PrUpdateExpenseCommitSummary(p, expense_code, period_key, level, amount, gross, type) < 0)
                result = -1;
        }
        // The parent project: the first part of the project's second key.
        PrKey07Parts parent;
        // A blank parent makes current empty, which ends the loop at the top project.
        PrKey07Split(record_of<PrpjX>(record).prpjkey2_string, &parent);
        current = trimmed(parent.part1);
        level = 2;
    }
    KeepStatus keep;
    restapp(app);
    return result;
}

}  // extern "C"
