// Posting codes with what is left of their budget: the budget, the purchase
// commitments and the year's movements of each code, for choosing a code
// that still has budget.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "purchaseupcalls.h"
#include "codestruct.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "general.h"
#include "korel.h"
#include "nlrecs.h"
#include "ponlsplit.h"
#include "posettings.h"
#include "predicates.h"
#include "syskeys.h"
#include "tables.h"

namespace {

using fieldtext::blank;


// Shows posting codes in a browse with computed columns for budget, commitments, the year's
// movements and what remains. PostingCodeBudgetBrowse prepares the shared variables here before
// calling browse: code segments, budget table, budget code, then commitments table. The column and
// filter functions receive just a row, so they rely on that preparation. Tables opened by path
// stay open between calls and are reopened when the directory changes.
char g_budget_code[5] = "";
int g_segments[5] = {0, 0, 0, 0, 0};
int g_budgets = -1;       // "nlforc.m" of the context's directory
int g_commitments = -1;   // "nlpocom.m", or the commitment history
bool g_history = false;   // commitments read from the history
std::string g_budgets_path, g_commitments_path;

// Returns the handle already held when the path is the same as last time. For a different path the
// old table is closed first, so one handle variable stands for one open table.
int open_kept(int *handle, std::string *kept_path, const std::string &path)
{
    if (*handle >= 0 && *kept_path == path) return *handle;
    if (*handle >= 0) dbi_close(*handle, 0);
    *handle = -1;
    AOpen(path.c_str(), nullptr, DBI_MODE_ENQUIRY, 0, handle, 0, 0);
    if (*handle < 0) aborterr(fmsg("file_not_available", path.c_str(), 0));
    onclose(handle);
    *kept_path = path;
    return *handle;
}

std::string in_directory(const NlValCtx *ctx, const char *name)
{
    std::string dir = fieldtext::trimmed(ctx->dir);
    // A directory of "/data/nl" gives "/data/nl/nlforc.m"; an empty one leaves the bare file name,
    // with no leading slash.
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir + name;
}

// Next year's budget and movements once the nominal year is behind the
// purchase ledger's.
bool next_year()
{
    // Nominal year 2024 with purchase year 2025 gives true; equal years, or a nominal year that is
    // ahead, give false.
    return IsDa0585Installed() &&
           FourDigitYear(GetSysKeyInt("NLYEAR", "00")) < FourDigitYear(GetSysKeyInt("PLYEAR", "00"));
}

bool has_budget_rows(const char *budget_code)
{
    char key[DBI_KEY_SIZE + 1];
    NlforcRecKey1(key, budget_code, "");
    key[sizeof(NlforcRec::budget_code)] = '\0';   // before the code's first row
    NlforcRec row;
    // This read just sets the position, so its result is ignored. The following read in sequence
    // fetches the row.
    dbi_read(g_budgets, DBI_READ_D, key, 1, 0, nullptr, 0);
    if (dbi_read(g_budgets, DBI_READ_N, key, 1, 0, &row, sizeof row) < 0) return false;
    // The row found may belong to a later budget code, so its first four characters are compared
    // before it counts.
    return std::strncmp(row.budget_code, budget_code, 4) == 0;
}

void choose_budget_code()
{
    // Padded or cut to four characters, the width that has_budget_rows compares.
    std::snprintf(g_budget_code, sizeof g_budget_code, "%-4.4s", GetSysKey("NLBUDCODE", "00"));
    if (!next_year()) return;
    char next[5];
    std::snprintf(next, sizeof next, "%-4.4s", GetSysKey("NLBUDNEXT", "00"));
    // Next year's code replaces the current one just when it has budget rows. Otherwise the user
    // gets a message and the browse goes on with the current code.
    if (has_budget_rows(next)) std::memcpy(g_budget_code, next, sizeof next);
    else fpopmsg("system_key_invalid", "NLBUDNEXT");
}

// The commitments column's table; false (after the message) when the
// commitment setting names none.
bool choose_commitments(const NlValCtx *ctx)
{
    // The flag set here also decides in committed() which total function reads the table, so table
    // and reader have to be chosen together.
    g_history = IsDA0269InUse() != 0;
    if (!g_history) {
        open_kept(&g_commitments, &g_commitments_path, in_directory(ctx, "nlpocom.m"));
        return true;
    }
    if (!IsDa0585Installed()) {
        open_kept(&g_commitments, &g_commitments_path, in_directory(ctx, "nlcohis.m"));
        return true;
    }
    // With this module installed the setting selects between two history tables. A value other
    // than C or G is reported and the browse is not shown.
    const std::string setting = fieldtext::trimmed(GetSysKey("PONLDEFCOM", "00"));
    if (setting != "C" && setting != "G") {
        fpopmsg("invdefcomm", setting.c_str());
        return false;
    }
    g_commitments = FileHandle(setting == "C" ? TABLE_NLCOHIS : TABLE_NLCOHISG, 1);
    // An empty path never equals a built file name, so open_kept cannot mistake this handle for a
    // table it opened itself.
    g_commitments_path.clear();
    return true;
}

// The budget's eighteen period amounts, by name.
constexpr double NlforcRec::*kPeriodAmounts[] = {
    &NlforcRec::amount_0,  &NlforcRec::amount_1,  &NlforcRec::amount_2,  &NlforcRec::amount_3,  &NlforcRec::amount_4,
    &NlforcRec::amount_5,  &NlforcRec::amount_6,  &NlforcRec::amount_7,  &NlforcRec::amount_8,  &NlforcRec::amount_9,
    &NlforcRec::amount_10, &NlforcRec::amount_11, &NlforcRec::amount_12, &NlforcRec::amount_13, &NlforcRec::amount_14,
    &NlforcRec::amount_15, &NlforcRec::amount_16, &NlforcRec::amount_17};

// Pointers to members let NlYearMovement sum either year's fields in one loop. This array and
// kNextMovements must have the same length, because the conditional there chooses between them as
// one array type.
constexpr double NlmastRec::*kMovements[] = {
    &NlmastRec::movement_0,  &NlmastRec::movement_1,  &NlmastRec::movement_2,  &NlmastRec::movement_3,
    &NlmastRec::movement_4,  &NlmastRec::movement_5,  &NlmastRec::movement_6,  &NlmastRec::movement_7,
    &NlmastRec::movement_8,  &NlmastRec::movement_9,  &NlmastRec::movement_10, &NlmastRec::movement_11,
    &NlmastRec::movement_12, &NlmastRec::movement_13, &NlmastRec::movement_14, &NlmastRec::movement_15,
    &NlmastRec::movement_16, &NlmastRec::movement_17};
constexpr double NlmastRec::*kNextMovements[] = {
    &NlmastRec::next_move_0,  &NlmastRec::next_move_1,  &NlmastRec::next_move_2,  &NlmastRec::next_move_3,
    &NlmastRec::next_move_4,  &NlmastRec::next_move_5,  &NlmastRec::next_move_6,  &NlmastRec::next_move_7,
    &NlmastRec::next_move_8,  &NlmastRec::next_move_9,  &NlmastRec::next_move_10, &NlmastRec::next_move_11,
    &NlmastRec::next_move_12, &NlmastRec::next_move_13, &NlmastRec::next_move_14, &NlmastRec::next_move_15,
    &NlmastRec::next_move_16, &NlmastRec::next_move_17};

// The browse's row buffer: a posting code ("nlmast.m").
const NlmastRec &account_of(const char *row) { return *reinterpret_cast<const NlmastRec *>(row); }

// The field's last byte is left out of the length, and trailing padding is removed so that the
// code can be used to build keys.
std::string row_code(const char *row)
{
    const NlmastRec &account = account_of(row);
    return fieldtext::trimmed(account.post_code, sizeof account.post_code - 1);
}

double committed(const std::string &code)
{
    return g_history ? NlCommitmentHistoryTotal(code.c_str()) : NlCommitmentTotal(code.c_str());
}

// The target must hold 32 bytes, which fits the width of 31 given to the amount columns plus the
// NUL.
void write_amount(char *target, double amount) { std::snprintf(target, 32, "%20.5f", amount); }

}  // namespace

extern "C" {

// Reads the single row of the chosen budget code and this posting code, and adds its extra amount
// to the eighteen periods. A missing row counts as no budget, and so does a budget table that has
// not been opened.
double NlBudgetTotal(const char *code)
{
    if (g_budgets < 0) return 0;
    char key[DBI_KEY_SIZE + 1];
    NlforcRecKey1(key, g_budget_code, code);
    NlforcRec row;
    if (dbi_read(g_budgets, DBI_READ_D, key, 1, 0, &row, sizeof row) < 0) return 0;
    double total = row.amount_extra;
    for (double NlforcRec::*period : kPeriodAmounts) total += row.*period;
    return total;
}

// Adds up the commitment rows of one code. The key is cut after the posting code, so reading in
// sequence starts at the code's first row and stops when another code appears or the rows run out.
double NlCommitmentTotal(const char *code)
{
    if (g_commitments < 0) return 0;
    char key[DBI_KEY_SIZE + 1];
    NlpocomRecKey1(key, code, "", "", "");
    key[sizeof(NlpocomRec::post_code)] = '\0';   // before the code's first row
    NlpocomRec row;
    double total = 0;
    dbi_read(g_commitments, DBI_READ_D, key, 1, 0, nullptr, 0);
    while (dbi_read(g_commitments, DBI_READ_N, key, 1, 0, &row, sizeof row) >= 0 &&
           fieldtext::same_padded(row.post_code, code, 16))
        total += row.second_amount;   // the split's second amount
    return total;
}

// Totals a code from the commitment history, where type C rows add their outstanding amount and
// type J rows their base amount, the latter just when the module is installed. Rows of other types
// add nothing.
double NlCommitmentHistoryTotal(const char *code)
{
    if (g_commitments < 0) return 0;
    const std::string wanted = fieldtext::trimmed(code);
    const bool journals = IsDa0585Installed() != 0;
    // Without the grouped setting only the first row of each commitment counts.
    const bool first_of_each = !journals || fieldtext::trimmed(GetSysKey("PONLDEFCOM", "00")) == "C";
    char key[DBI_KEY_SIZE + 1];
    std::snprintf(key, sizeof key, "%s", wanted.c_str());
    NlcohisRec row;
    double total = 0;
    dbi_read(g_commitments, DBI_READ_D, key, 1, 0, nullptr, 0);
    while (dbi_read(g_commitments, DBI_READ_N, key, 1, 0, &row, sizeof row) >= 0 &&
           std::strncmp(row.post_code, wanted.c_str(), wanted.size()) == 0) {
        const char type = row.commit_type[0];
        if (type == 'C') total += row.base_outstanding;
        else if (type == 'J' && journals) total += row.base_amount;
        // Counted journals are never skipped, so they are summed row by row even when other
        // commitments count once.
        if (!first_of_each || (type == 'J' && journals)) continue;
        // Past the rest of this commitment's rows.
        std::string skip(reinterpret_cast<const char *>(&row), 37);
        // The row's leading 37 bytes followed by a high character form a key that sorts after the
        // rows sharing those bytes. Type C rows of 100, 80 and 60 for one commitment thus add 100;
        // under setting G they add 240.
        skip += HighChar(1);
        std::snprintf(key, sizeof key, "%s", skip.c_str());
        dbi_read(g_commitments, DBI_READ_D, key, 1, 0, nullptr, 0);
    }
    return total;
}

// Works from the amounts in the browse row itself and reads no ledger table.
double NlYearMovement(const char *row)
{
    const NlmastRec &account = account_of(row);
    double total = 0;
    for (double NlmastRec::*month : next_year() ? kNextMovements : kMovements) total += account.*month;
    return total;
}

void BudgetColumnBudget(char *target, const char *row) { write_amount(target, NlBudgetTotal(row_code(row).c_str())); }

void BudgetColumnCommitted(char *target, const char *row) { write_amount(target, committed(row_code(row))); }

void BudgetColumnMovement(char *target, const char *row) { write_amount(target, NlYearMovement(row)); }

void BudgetColumnAvailable(char *target, const char *row)
{
    const std::string code = row_code(row);
    // Budget 1000 with 300 committed and 450 moved leaves 250. An overspent code shows a negative
    // amount.
    write_amount(target, NlBudgetTotal(code.c_str()) - (committed(code) + NlYearMovement(row)));
}

int BudgetBrowseFilter(const char *row)
{
    char code[40];
    // The structure check takes writable text, so it gets a copy and the browse's row stays
    // unchanged.
    std::snprintf(code, sizeof code, "%s", row_code(row).c_str());
    if (FormatCodeByStructure(code, g_segments) != 0) return 0;
    const char type = (char)std::toupper((unsigned char)account_of(row).post_type[0]);
    // Codes of type Y or G are listed, in either letter case; other types are hidden.
    return type == 'Y' || type == 'G' ? 1 : 0;
}

int PostingCodeBudgetBrowse(NlValCtx *ctx, char *code_io)
{
    char app[APPCTX_SIZE];
    // The caller's application context is saved before it is replaced, and both ways out restore
    // it.
    saveapp(app);
    setapp("pq", "requisition_entry", 0);
    std::memcpy(g_segments, ctx->code_segments, sizeof g_segments);
    // The budget table has to be open before the budget code is chosen, since that choice may look
    // for rows in it.
    open_kept(&g_budgets, &g_budgets_path, in_directory(ctx, "nlforc.m"));
    choose_budget_code();
    if (!choose_commitments(ctx)) {
        restapp(app);
        return 1;
    }
    purchase_up::HyphenateCode(code_io, code_io, g_segments, "I");
    BrFormat(1, "code", 'S', 17, 0, code_io, 0);
    BrFormat(2, "budget", 'S', 31, 0, nullptr, 0);
    brfmtfld(2, BudgetColumnBudget);
    BrFormat(3, IsDa0585Installed() ? "outscom" : "commed", 'S', 31, 0, nullptr, 0);
    brfmtfld(3, BudgetColumnCommitted);
    BrFormat(4, "movement_amount", 'S', 31, 0, nullptr, 0);
    brfmtfld(4, BudgetColumnMovement);
    BrFormat(5, "avail_budget", 'S', 31, 0, nullptr, 0);
    brfmtfld(5, BudgetColumnAvailable);
    BrTitle("posting_codes");
    BrSelrec(BudgetBrowseFilter, nullptr);
    char start[DBI_KEY_SIZE + 1];
    // The start position is a separate copy of at most 16 characters, because code_io is itself
    // passed to browse as well.
    std::snprintf(start, sizeof start, "%.16s", code_io);
    const int key = browse(5, ctx->h_nlmast, start, 16, 1, code_io, NLMAST_M_RECLEN);
    restapp(app);
    return key;
}

}  // extern "C"
