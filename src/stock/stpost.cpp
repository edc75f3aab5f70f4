// Stock movement posting: each movement's value becomes rows that the
// nominal posting run later turns into ledger entries (plain movement rows,
// ledger rows numbered per account when variances or standard costs are
// posted, or project movement rows), two legs a movement plus the duty and
// the split legs. The rows are written in the movement's own transaction:
// a leg that cannot be written undoes the movement, never half-posts it.
#include "stpost.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "korel.h"
#include "nlpostfile.h"
#include "nlrecs.h"
#include "general.h"
#include "predicates.h"
#include "convunit.h"
#include "ponlvar.h"
#include "prpost.h"
#include "rlpost.h"
#include "commit_services.h"
#include "runstate.h"
#include "scopes.h"
#include "stengine.h"
#include "stsettings.h"
#include "syskeys.h"
#include "sysrecs.h"
#include "tables.h"
#include "itemkey.h"
#include "typedrow.h"
#include "worksrecs.h"

namespace {

using fieldtext::trimmed;

// Closes the argument lists of the message calls. It is typed as a text pointer because those
// lists carry no types of their own.
constexpr const char *kNone = nullptr;
// How many sequence numbers StgltrWrite tries before it gives up on a ledger row.
constexpr int kWriteTakes = 20;

// Details of the movement that the posting arguments don't carry, such as order, project and
// transfer files. Callers fill it through StPostingContextGet before posting, and it stays as set
// until it is reset.
StPostingContext g_context{};

// The transfer lines of the movements in hand, in the order written: they go
// to their files only once the movement's transaction is kept, so that a
// movement undone (or a process killed before its commit) leaves no line.
struct StagedLine {
    // Not owned: the file must stay open until StTransferLinesSettle has written or dropped the
    // line.
    FILE *file;
    std::string text;
};
std::vector<StagedLine> g_staged;

// Staged lines are dropped without being written, as no commit stands behind them.
void forget()
{
    g_context = StPostingContext{};
    g_staged.clear();
}
[[maybe_unused]] const int kRegistered = RegisterRunState(forget);

// The text that write puts into a stream, in memory; false when write failed.
template <class Write>
bool text_of(std::string &text, Write write)
{
    // The buffer and size of a memory stream can be relied on after fclose, so the stream is
    // closed before the text is taken. The buffer is freed on failure too.
    char *buffer = nullptr;
    size_t size = 0;
    FILE *memory = open_memstream(&buffer, &size);
    if (!memory) return false;
    bool ok = write(memory);
    ok = std::fclose(memory) == 0 && ok;
    if (ok) text.assign(buffer ? buffer : "", size);
    std::free(buffer);
    return ok;
}

// The flush brings a full disk or similar to light here, where the caller can still act on it, and
// not at some later write.
bool write_out(FILE *file, const std::string &text)
{
    return std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
}

// Lines of a movement: staged while its transaction is open, else written.
template <class Write>
bool transfer_lines(FILE *file, Write write)
{
    // The whole text is formed first, so a line that fails halfway leaves nothing in the file.
    // Inside a transaction true means staged, not yet written.
    std::string text;
    if (!text_of(text, write)) return false;
    if (dbi_in_transaction() == 0) return write_out(file, text);
    g_staged.push_back({file, std::move(text)});
    return true;
}

// Compares the first two characters, so a longer module text still matches its two-letter name. A
// null text matches nothing.
bool is(const char *text, const char *name) { return text && std::strncmp(text, name, 2) == 0 && std::strlen(name) == 2; }

// The three kinds of posting row; a movement settles on one at its start, so that its legs can be
// balanced against each other.
enum class Output { Movement, Ledger, Project };

// The order matters when several apply: project rows come before ledger rows, and plain movement
// rows are what is left.
Output output_kind()
{
    if (IsDa0552Installed()) return Output::Project;
    if (IsDa0403Installed() || IsStandardCostUpdate()) return Output::Ledger;
    return Output::Movement;
}

int output_table(Output o)
{
    return o == Output::Project ? TABLE_STPRTR : o == Output::Ledger ? TABLE_STGLTR : TABLE_STNLMOV;
}

// The account of a leg: the item's account (first 16 characters) made up
// with the system key of the nominal letter.
std::string leg_account(const char *item_account, char nl_letter, int analysis)
{
    // The key of the letter is passed as a fallback: StNlAccount reads it when the item has no
    // account of its own. The result is cut at exactly 16 characters, padding included.
    char account[32];
    fieldtext::copy(account, item_account ? trimmed(item_account).substr(0, 16).c_str() : "");
    const char *key = StNlAccountKeyName(nl_letter);
    StNlAccount(account, key && std::strcmp(key, " ") != 0 ? key : "", analysis);
    return std::string(account, 16);
}

// The same with the fallback key named.
std::string keyed_account(const char *item_account, const char *key, int analysis)
{
    char account[32];
    fieldtext::copy(account, item_account ? trimmed(item_account).substr(0, 16).c_str() : "");
    StNlAccount(account, key, analysis);
    return std::string(account, 16);
}

// For legs with no account on the item: the blank start makes StNlAccount go to the key.
std::string account_from_key(const char *key, int analysis)
{
    char account[32] = "";
    StNlAccount(account, key, analysis);
    return std::string(account, 16);
}

// One movement in hand.
struct Posting {
    // rec is reused from leg to leg. Reference, date and description are set once, while account
    // and amount are overwritten by each leg, so neither may be relied on after a leg is written.
    char movement;
    const char *module;
    const StockRec *stock;
    char nl_letter;
    Output out;
    StMovementPosting rec{};
    std::string order_number;
};

bool write_movement_row(const Posting &p) { return StWriteNlMovementRow(&p.rec) != 0; }

bool write_ledger_row(Posting &p)
{
    StgltrRec row;
    StgltrBuild(&row, &p.rec, p.nl_letter, p.order_number.c_str(), p.stock);
    return StgltrWrite(&row) != 0;
}

bool write_project_row(const Posting &p)
{
    StprtrRec row;
    StMovementInit(p.movement, &p.rec, &row);
    return StMovementWrite(&row) != 0;
}

// A leg on account of amount in the posting's own kind of row.
bool leg(Posting &p, const std::string &account, double amount)
{
    // A positive amount debits the account and a negative one credits it. The amount is rounded
    // here, so all three kinds of row get the same figure.
    fieldtext::copy(p.rec.account, account.c_str());
    p.rec.amount = StRoundLocalDec(amount);
    switch (p.out) {
    case Output::Project: return write_project_row(p);
    case Output::Ledger: return write_ledger_row(p);
    default: return write_movement_row(p);
    }
}

// Opens the output table in slot 2. It is opened inside the movement's
// transaction, so it is never waited for here: a table that cannot be
// opened undoes the movement, naming the table.
bool open_output(Output o)
{
    if (FileHandle(output_table(o), 2) >= 0) return true;
    const char *name = o == Output::Project ? "stprtr.m" : o == Output::Ledger ? "stgltr.m" : "stnlmov.m";
    // The failure is logged in any case; the message on screen is for runs where somebody can
    // answer it.
    printlog("stock posting:", fmsg("st_post_no_table", name, kNone), kNone);
    if (FileLockCanAsk()) fpopmsg("st_post_no_table", name, kNone);
    return false;
}

// Splits the movement over the four element accounts of set s. The four pointers can be held
// together because StItemSetAccount keeps a separate buffer for each element.
bool split(Posting &p, const StItemAccounts &set, int s, int type, StockSettings *settings)
{
    return StSplitPosting(StItemSetAccount(&set, s, 0), StItemSetAccount(&set, s, 1), StItemSetAccount(&set, s, 2),
                          StItemSetAccount(&set, s, 3), type, p.nl_letter, &p.rec, settings, p.stock) != 0;
}

std::string field_text(const char *field, size_t size) { return std::string(field, strnlen(field, size)); }

// The second stock set's account of the item's nominal code (its work in
// progress, or its contra), else the system key's.
std::string second_set_account(const StockRec *stock, bool contra, const char *key)
{
    char account[32] = "";
    if (stock && !fieldtext::blank(stock->nominal_cat_1, sizeof stock->nominal_cat_1)) {
        KeepStatus keep;
        char k[FILE_KEY_LEN + 1];
        ScnlrefRecKey1(k, field_text(stock->nominal_cat_1, sizeof stock->nominal_cat_1).c_str());
        ScnlrefRec row;
        const int handle = FileHandle(TABLE_SCNLREF, 1);
        if (handle >= 0 && AReadRow(handle, DBI_READ_D, k, 1, 0, row) >= 0) {
            const char *field = contra ? row.contra_account : row.wip_account;
            fieldtext::copy(account, field_text(field, sizeof row.wip_account).substr(0, 16).c_str());
        }
    }
    // Reached whether or not a row was found: a found account gets its wildcards filled, a blank
    // one is replaced by the system key's.
    StNlAccount(account, key, 0);
    return std::string(account, 16);
}


// ---- receipt matching and price variances ----

// The order line of the receipt in hand: order number right-aligned, line.
std::string receipt_line()
{
    // Forms the first 14 characters of a receipt history key. Order "12345", line "1" becomes five
    // blanks, "12345", three blanks and "1"; the alignment must match the stored keys or the scans
    // find nothing.
    return fieldtext::printed("%10.10s%4.4s", trimmed(g_context.order_number).c_str(),
                              trimmed(g_context.line_number).c_str());
}

// The receipt history key past the line's last row.
const char *line_end_key(char *key)
{
    // "9999" as the last part sorts at the end of the line's rows, so reading backwards from here
    // meets the latest row first.
    return PovhstRecKey1(key, fieldtext::printed("%10.10s", trimmed(g_context.order_number).c_str()).c_str(),
                         fieldtext::printed("%4.4s", trimmed(g_context.line_number).c_str()).c_str(), "9999");
}

// A prefix match: the row's own sequence follows the 14 characters and is left out.
bool same_line(const char *key, const std::string &line) { return std::strncmp(key, line.c_str(), line.size()) == 0; }

bool is_receipt(const PovhstRec &row) { return std::strncmp(row.row_type, "REC", 3) == 0; }

// A leg of the receipt matching, in the movement's own kind of row so that
// all its legs stay together and balance.
bool matching_leg(StMovementPosting *posting, char movement, char nl_letter, const StockRec *stock,
                  const std::string &account, double amount, const char *description)
{
    // Works on a copy of the posting, so account, amount and description of the caller's are
    // unchanged and the next variance starts from the same base.
    Posting p{movement, "po", stock, nl_letter, output_kind(), *posting, trimmed(g_context.order_number)};
    if (description) fieldtext::copy(p.rec.description, description);
    return leg(p, account, amount);
}

// The cost of one order unit of the line at the item's standard cost: the
// stock units in an order unit from the item's conversion, one to one when
// the units agree or no conversion is kept.
double standard_value_of(const PodetRec &line, const StockRec &stock)
{
    // If an order unit is a box of 12 stock units and the standard cost is 2.50, the value is 30.
    // A conversion that can't be applied counts as one to one.
    const std::string order_unit = trimmed(line.order_unit), stock_unit = trimmed(stock.stock_unit);
    double per = 1;
    StunitcRow conversion;
    if (!order_unit.empty() && order_unit != stock_unit &&
        StReadProductUnitConv(stengine::StockKey(stock).c_str(), order_unit.c_str(), stock_unit.c_str(), "",
                              &conversion, -1) &&
        !StApplyUnitConv(1.0, &conversion, &per))
        per = 1;
    return stock.standard_cost * per;
}

// Leg 2 of a purchase movement matched with its receipt row: the row's
// standard value from the order line, the variances on their accounts and
// the rest on the contra, the row kept with them. 0 when the line has no
// such receipt row, -1 when the row could not be read or written.
int match_receipt(Posting &p, const StItemAccounts &set, const std::string &contra, double amount,
                  const char *reference, StockSettings *settings)
{
    // The row comes back locked on handle 2 and is rewritten through that handle at the end.
    // Nothing in between may read the table on handle 2, which is why StReceiptVariances scans on
    // handle 3.
    PovhstRec row;
    const int found = StFindReceiptRow(settings, reference, &row);
    if (found <= 0) return found;
    char key[FILE_KEY_LEN + 1];
    PodetRecKey1(key, std::string(row.order_no, sizeof row.order_no).c_str(),
                 std::string(row.line_no, sizeof row.line_no).c_str());
    PodetRec line;
    // If the order line can't be read, the row's stored standard value is used for the variances.
    if (FileReadRow(TABLE_PODET, 3, 'D', 1, key, 0, line)) row.standard_value = standard_value_of(line, *p.stock);
    fieldtext::copy(p.rec.account, contra.c_str());
    p.rec.amount = amount;
    const int h = FileHandle(TABLE_POVHST, 2);
    // The legs come first because StPostPriceVariances also puts the variances and remaining value
    // into the row, which is then saved. A failure of either gives -1, and the movement is undone.
    const bool kept = StPostPriceVariances(&p.rec, settings, &set, &row, p.movement, p.nl_letter, p.stock) != 0 &&
                      ARewriteRow(h, row, 0) >= 0;
    return kept ? 1 : -1;
}
}  // namespace

extern "C" {

// Writes a plain movement row; 1 when written, else 0. The posting run works from these rows, so
// the amount is rounded to local decimals here whatever the caller passed.
int StWriteNlMovementRow(const StMovementPosting *posting)
{
    StnlmovRec row;
    std::memset(&row, 0, sizeof row);
    char number[16] = "";
    // The row number comes from the sequence counter and identifies the row; without one nothing
    // is written.
    if (seqno(number, 0) != 0) return 0;
    fieldtext::fill(row.row_number, number);
    fieldtext::pad(row.account, posting->account);
    fieldtext::pad(row.reference, posting->reference);
    fieldtext::pad(row.description, posting->description);
    fieldtext::pad(row.transaction_date, posting->date);
    fieldtext::pad(row.project_ledger, posting->project_ledger);
    row.amount = StRoundLocalDec(posting->amount);
    fieldtext::pad(row.bom_reference, IsDa0552Installed() ? posting->pb_reference : "", 14);
    return FileWriteRow(TABLE_STNLMOV, 2, row, 0) != 0 ? 1 : 0;
}

// Gives the live context, not a copy: what is changed through it applies to the next posting.
StPostingContext *StPostingContextGet(void) { return &g_context; }

// Clears the context alone; staged transfer lines are left for StTransferLinesSettle.
void StPostingContextReset(void) { g_context = StPostingContext{}; }

// Take the mark before a movement starts and hand it to StTransferLinesSettle once its transaction
// has ended; it divides the movement's lines from those staged earlier.
size_t StTransferLinesMark(void) { return g_staged.size(); }

// Ends the staging since mark: the lines are written in order when the movement was kept and
// dropped when it was undone. Lines before the mark belong to someone else and stay. Call it after
// the commit, not before.
void StTransferLinesSettle(int kept, size_t mark)
{
    // A mark can be past the end if the list was cleared in between. Growing the list to reach it
    // would add entries with no file.
    if (mark > g_staged.size()) mark = g_staged.size();
    if (kept) {
        for (size_t i = mark; i < g_staged.size(); ++i) {
            if (write_out(g_staged[i].file, g_staged[i].text)) continue;
            // The movement is kept and its line cannot be: the storage is
            // named and the run stops, rather than go on without it.
            const int cause = errno;
            // The lines are dropped before the run is stopped, so nothing that runs during the
            // ending can write them a second time.
            g_staged.resize(mark);
            aborterr(fmsg("st_transfer_not_written", std::strerror(cause), kNone));
            return;
        }
    }
    g_staged.resize(mark);
}

// Maps a movement type to the letter that system keys and ledger rows use, or '\0' when the type
// doesn't exist in this setup. Some letters depend on standard costing: a 'K' movement is 'R' for
// direction 1 and 'S' otherwise under it, and 'B' without it.
char StNlMovementLetter(char movement, const char *module, int direction)
{
    const bool standard = IsStandardCostUpdate() != 0;
    switch (movement) {
    case 'S':
    case 'V': return 'A';
    case 'K': return standard ? (direction == 1 ? 'R' : 'S') : 'B';
    case 'Q': return 'C';
    case 'I': return 'D';
    case 'J': return IsSysKeyYes("PR_INSTAL", "00") ? 'D' : '\0';
    case 'D': return 'E';
    case 'W': return standard ? 'Q' : 'F';
    case 'w': return IsDa0552Installed() || standard ? 'Z' : '\0';
    case 'F': return standard ? 'P' : 'G';
    case 'R': return is(module, "op") ? 'H' : 'I';
    case 'P': return 'J';
    case 'T': return 'K';
    case 'B': return 'L';
    case 'X': return 'M';
    case 'G': return is(module, "po") ? 'N' : 'O';
    case 'a': return 'a';
    case 'Y': return IsDa0553Installed() ? '1' : '\0';
    case 'Z': return IsDa0553Installed() ? '2' : '\0';
    case 'q': return IsDa0553Installed() ? '3' : '\0';
    case 'x': return IsDa0553Installed() ? '4' : '\0';
    default:
        // Types '1' to '6' run in step with the letters 'T' to 'Y': '3' is two on from '1', so it
        // gives 'V'.
        if (movement >= '1' && movement <= '6') return standard ? static_cast<char>('T' + (movement - '1')) : '\0';
        return '\0';
    }
}

// Whether this installation posts the movement: its letter must appear in the system key's list.
// With the list "ABD" an 'S' movement (letter A) is posted and a 'Q' movement (letter C) is not.
int ProcessThisType(char movement, const char *module, int direction)
{
    const char letter = StNlMovementLetter(movement, module, direction);
    if (letter == '\0') {
        pop_a("movement %c ProcessThisType: transaction type invalid", movement ? movement : ' ');
        return 0;
    }
    const char *key = is(module, "sc") && IsDa0553Installed() ? "SCNLMOVTYP" : "STNLMOVTYP";
    return std::strchr(trimmed(GetSysKeyText(key)).c_str(), letter) != nullptr;
}

// Raises the flag that movements are waiting for the posting run. 1 when it stands, 0 when it
// could not be set.
int StMarkMovementsPending(void)
{
    if (trimmed(GetSysKeyText("STMOVPOST")) == "YES") return 1;
    if (WriteSysKeyValue("STMOVPOST", "YES")) return 1;
    // The key is there but could not be changed, so adding it would make a second one; this is a
    // real failure.
    if (SysKeyExists("STMOVPOST")) return 0;
    // A company that never posted a movement has no such key yet.
    SysdirRec row;
    std::memset(&row, 0, sizeof row);
    fieldtext::copy(row.key_name, "STMOVPOST");
    fieldtext::copy(row.key_value, "YES");
    return FileWriteRow(TABLE_SYSDIR, 2, row, 0) != 0;
}

// Reads the account set named by the item's nominal code. On 0 the set is all zeros, so each
// account reads as blank and the system keys take over; callers may go on using the set.
int StReadItemAccounts(const StockRec *stock, StItemAccounts *set)
{
    std::memset(set, 0, sizeof *set);
    if (!stock || fieldtext::blank(stock->nominal_cat_1, sizeof stock->nominal_cat_1)) return 0;
    char key[FILE_KEY_LEN + 1];
    StnlrefRecKey1(key, field_text(stock->nominal_cat_1, sizeof stock->nominal_cat_1).c_str());
    // Chooses the extension table to be read along with the row, so it has to come before
    // FileReadX.
    SelectExtensions(TABLE_STNLREF, -1);
    if (!FileReadX(TABLE_STNLREF, 3, -1, 'D', 1, key, 0, &set->row, &set->ext, 0, sizeof set->row, sizeof set->ext)) {
        std::memset(set, 0, sizeof *set);
        return 0;
    }
    return 1;
}

// Follows a works order to its item and that item's account set.
void StBomItemAccountSet(const char *reference, StnlrefRec *row, StnlrefX *ext)
{
    // Filled with the character '0', not with null bytes. If the order, the item or its set is
    // missing, that is what the caller gets.
    std::memset(row, '0', sizeof *row);
    std::memset(ext, '0', sizeof *ext);
    char key[FILE_KEY_LEN + 1];
    BmwohRec order;
    BmwohRecKey1(key, reference ? reference : "");
    if (!FileReadRow(TABLE_BMWOH, 3, 'D', 1, key, 0, order)) return;
    const ItemKeyParts item = SplitItemKey(field_text(order.stock_key, sizeof order.stock_key).c_str());
    StockRec stock;
    StockRecKey1(key, item.warehouse, item.product);
    if (!FileReadRow(TABLE_STOCK, 3, 'D', 1, key, 0, stock)) return;
    StItemAccounts set;
    if (!StReadItemAccounts(&stock, &set)) return;
    *row = set.row;
    *ext = set.ext;
}

// Account n, 0 to 15, of the set; the fields lie one after another from account_00. The text is in
// one static buffer that the next call overwrites, so copy it before asking for another. Outside
// the range it is empty.
const char *StItemAccount(const StItemAccounts *set, int n)
{
    static char text[17];
    if (n < 0 || n > 15) return "";
    const char *field = set->row.account_00 + n * sizeof set->row.account_00;
    fieldtext::copy(text, field_text(field, sizeof set->row.account_00).substr(0, 16).c_str());
    return text;
}

// Element e of account set s in the extension: 0 material, 1 labour, 2 overhead, 3 outside work.
// The sets follow each other four fields at a time, so set 2, labour, is field 2 x 4 + 1 = 9. Two
// calls for the same element share a buffer.
const char *StItemSetAccount(const StItemAccounts *set, int s, int e)
{
    static char text[4][17];
    if (s < 0 || s > 9 || e < 0 || e > 3) return "";
    const char *field = set->ext.wo_fin_mat + (s * 4 + e) * sizeof set->ext.wo_fin_mat;
    fieldtext::copy(text[e], field_text(field, sizeof set->ext.wo_fin_mat).substr(0, 16).c_str());
    return text[e];
}

// Forms a ledger row from a posting and gives it the next free sequence; it does not write it. The
// amount is taken as passed, so callers round it first.
void StgltrBuild(StgltrRec *row, const StMovementPosting *posting, char nl_letter, const char *order_number,
                 const StockRec *stock)
{
    std::memset(row, 0, sizeof *row);
    fieldtext::fill(row->account, trimmed(posting->account).substr(0, 16).c_str());
    row->nl_letter[0] = nl_letter ? nl_letter : ' ';
    std::string ref = trimmed(posting->reference).substr(0, 10);
    ref.insert(0, 10 - ref.size(), ' ');   // right-aligned, as the posting run sorts it
    fieldtext::fill(row->reference, ref.c_str());
    fieldtext::pad(row->order_number, order_number ? order_number : "");
    fieldtext::pad(row->description, posting->description);
    row->transaction_day = datchk(posting->date);
    fieldtext::pad(row->project_ledger, posting->project_ledger);
    row->amount = posting->amount;
    if (stock) {
        fieldtext::fill(row->warehouse, field_text(stock->warehouse, sizeof stock->warehouse).c_str());
        fieldtext::pad(row->product, field_text(stock->product, sizeof stock->product).c_str());
    } else {
        // A posting without an item still needs blank, not null, fields.
        fieldtext::fill(row->warehouse, "");
        fieldtext::pad(row->product, "");
    }
    // The next sequence of the account, letter and reference.
    char key[FILE_KEY_LEN + 1];
    const std::string account(row->account, sizeof row->account), letter(row->nl_letter, 1),
        reference(row->reference, sizeof row->reference);
    // "999999" stands past the sequences in use, so a step back from this key reaches the last row
    // of the same account, letter and reference, if there is one.
    StgltrRecKey1(key, account.c_str(), letter.c_str(), reference.c_str(), "999999");
    // The wanted parts are split out of the key itself, so they have the same widths and padding
    // as those of the row found and can be compared directly.
    char wanted[3][17];
    StgltrRecSplitKey1(key, wanted[0], wanted[1], wanted[2], nullptr);
    StgltrRec last;
    long next = 0;
    // Read for its position alone: a miss is expected, and the read of the previous row starts
    // from here.
    FileReadRow(TABLE_STGLTR, 2, 'D', 1, key, 0, last);
    if (FileReadRow(TABLE_STGLTR, 2, 'P', 1, key, 0, last)) {
        char found[3][17], sequence[7];
        StgltrRecSplitKey1(key, found[0], found[1], found[2], sequence);
        // The previous row may belong to another account, letter or reference; then the sequence
        // starts at 0. After 000041 comes 000042.
        if (!std::strcmp(found[0], wanted[0]) && !std::strcmp(found[1], wanted[1]) && !std::strcmp(found[2], wanted[2]))
            next = std::atol(sequence) + 1;
    }
    fieldtext::pad(row->sequence, fieldtext::printed("%06ld", next % 1000000).c_str());
}

// Another process may have written the same sequence since StgltrBuild looked, so a duplicate
// moves on by one and tries again, up to kWriteTakes times. An error of another kind ends it at
// once. The row keeps the sequence it was stored under.
int StgltrWrite(StgltrRec *row)
{
    for (int take = 0; take < kWriteTakes; ++take) {
        if (FileWriteRow(TABLE_STGLTR, 2, *row, 1)) return 1;
        if (*Geterrcode() != DUPLICATE) return 0;
        const long next = std::atol(std::string(row->sequence, 6).c_str()) + 1;
        fieldtext::pad(row->sequence, fieldtext::printed("%06ld", next % 1000000).c_str());
    }
    return 0;
}

// Divides the movement's value into material, labour, overhead and outside work and writes a
// ledger row for each amount that isn't zero, whatever output kind is in use. On return posting
// still holds the account and amount of the last leg.
int StSplitPosting(const char *material_acc, const char *labour_acc, const char *overhead_acc, const char *out_acc,
                   int type, char nl_letter, StMovementPosting *posting, StockSettings *settings, const StockRec *stock)
{
    const StMovementArea &area = settings->movement;
    double labour = StRoundLocalDec(area.value_labour), out_work = StRoundLocalDec(area.value_subcontract),
           overhead = StRoundLocalDec(area.value_overhead);
    const double total = StRoundLocalDec(area.value);
    // Material is what the other three leave, so the four rounded amounts add up to the total and
    // no cent is lost between them.
    double material = StRoundLocalDec(total - labour - out_work - overhead);
    const bool variance_letter = (nl_letter >= 'T' && nl_letter <= 'Y') || nl_letter == 'a';
    if (material < 0 && !variance_letter) {
        // The first element that stays above zero with it takes the shortfall.
        double *parts[] = {&labour, &overhead, &out_work};
        for (double *part : parts)
            if (*part + material > 0) {
                *part = StRoundLocalDec(*part + material);
                break;
            }
    }
    if (material < 0) material = 0;
    std::string working = trimmed(posting->description);
    working += ' ';
    fieldtext::copy(posting->project_ledger, "N");
    // Analysis 2 lets StNlApplyAnalysis fill wildcards from the works texts set through WiPSource,
    // when standard costing is in use.
    const int analysis = nl_letter == 'Z' ? 2 : 0;
    const struct {
        double amount;
        const char *account;
        const char *text;
    } legs[] = {{material, material_acc, "material_move"},
                {labour, labour_acc, "labour"},
                {overhead, overhead_acc, "overhead"},
                {out_work, out_acc, "out_work"}};
    bool ok = true;
    for (const auto &l : legs) {
        // type gives the side: 1 and 3 post the elements with their own sign, 2 turns them round.
        const double amount = StRoundLocalDec(type == 1 || type == 3 ? l.amount : -l.amount);
        if (amount == 0) continue;
        fieldtext::copy(posting->account, leg_account(l.account, nl_letter, analysis).c_str());
        // The element's name is added to the movement's description; working stays as it was, so
        // names don't pile up from leg to leg.
        fieldtext::copy(posting->description, (working + fmsg(l.text, kNone)).substr(0, 60).c_str());
        posting->amount = amount;
        StgltrRec row;
        StgltrBuild(&row, posting, nl_letter, "", stock);
        // The remaining legs are still tried, but the result is 0 and the caller undoes them all.
        if (!StgltrWrite(&row)) ok = false;
    }
    fieldtext::copy(posting->description, working.substr(0, 60).c_str());
    return ok ? 1 : 0;
}

// Writes the rows of one movement inside the caller's transaction. 1 means written or nothing to
// post; 0 means a leg failed and the caller must roll back. Values come from settings->movement,
// order and project details from the posting context.
int StPostMovementRows(char movement, const char *module, const StockRec *stock, const char *reference,
                       const char *description, const char *date, int direction, StockSettings *settings,
                       const char *text_reference, double duty)
{
    AppContextScope scope("st", "lifo_fifo");
    Posting p{movement, module, stock, StNlMovementLetter(movement, module, direction), output_kind(), {}, {}};
    // The module and the analysis sources have to be set before the first account is made, because
    // StNlAccount fills wildcards from them.
    StNlSetSourceModule(module);
    // Movement types that are not switched on leave here, before the pending flag is raised and
    // any table is opened.
    if (movement == 'N' || !ProcessThisType(movement, module, direction)) return 1;
    if (!StMarkMovementsPending()) {
        printlog("stock posting:", fmsg("st_post_not_marked", kNone), kNone);
        return 0;
    }
    // text_reference serves as the cost centre, which is why cases below test whether it is blank.
    StSetAnalysisSources(stock, text_reference);
    if (!open_output(p.out)) return 0;
    const bool pb = p.out == Output::Project;
    const bool pv = IsDa0403Installed() || IsStandardCostUpdate();
    const bool standard = IsStandardCostUpdate() != 0;
    const bool blank_warehouse = fieldtext::blank(stock->warehouse, sizeof stock->warehouse);
    bool split_flag = false;
    // The split of leg 1 applies to movements without a warehouse. Under variances or standard
    // costs it also needs all four split accounts; one blank key brings back the single stock
    // account.
    if (pb) split_flag = (movement == 'W' || movement == 'K') && blank_warehouse;
    else if (pv) {
        char accounts[4][17];
        StBomSplitAccounts(accounts);
        bool all = true;
        for (auto &a : accounts) all = all && !fieldtext::blank(a);
        split_flag = (movement == 'K' || movement == 'W' || movement == 'a') && blank_warehouse && all;
    }
    StItemAccounts set;
    // The result can be ignored: a missing set is zeroed and its blank accounts fall back on
    // system keys.
    StReadItemAccounts(stock, &set);
    p.order_number = trimmed(g_context.order_number);

    // Leg 1: the stock account.
    std::string stock_account;
    if (standard && movement == 'w') stock_account = leg_account(settings->movement.line_accounts[0], p.nl_letter, 0);
    else if (standard && movement == 'a') stock_account = account_from_key("STNLSRVACC", 0);
    else if (IsDa0553Installed() && std::strchr("YZqx", movement)) {
        stock_account = second_set_account(stock, false, "SCNLWIPACC");
    } else {
        char account[32];
        fieldtext::copy(account, StItemAccount(&set, 0));
        // The item's first account, or STNLBSACC when it has none.
        StNlAccount(account, "STNLBSACC", 0);
        stock_account = std::string(account, 16);
    }
    fieldtext::copy(p.rec.description, trimmed(description ? description : "").substr(0, 60).c_str());
    fieldtext::copy(p.rec.reference, trimmed(reference ? reference : "").substr(0, 10).c_str());
    fieldtext::copy(p.rec.pb_reference, IsDa0552Installed() ? trimmed(reference ? reference : "").substr(0, 14).c_str()
                                                            : "");
    fieldtext::copy(p.rec.date, date ? date : "");
    const bool project_ledger = IsSysKeyYes("PR_INSTAL", "00") && movement == 'J' && !pb;
    fieldtext::copy(p.rec.project_ledger, project_ledger ? "Y" : "N");

    StMovementArea &area = settings->movement;
    // area.value is changed for the time of the posting, because the split functions read the
    // value from there and not from an argument.
    const double kept_value = area.value;
    double value = area.value;
    const bool po_receipt = is(module, "po") && movement == 'G';
    if (po_receipt) {
        const std::string paper = trimmed(GetSysKeyText("LEGALPAPER"));
        // The part covered by the legal paper comes off the receipt's value, so both legs are
        // posted without it.
        if (paper == "INVOICE" || paper == "COMMERCIAL")
            value -= voskround(g_context.legal_paper_amount, settings->value_decimals);
    }
    if (po_receipt && g_context.landed_cost_elements > 0) {
        // The landed costs come off the value before the legs and are
        // posted on their own accounts.
        if (!StLandedCostPost(&p.rec, settings, stock, &value)) return 0;
    }
    area.value = value;
    // Puts the full value back on each way out, including the early returns on failure; the caller
    // goes on using the settings after the posting.
    struct Restore {
        StMovementArea &a;
        double v;
        ~Restore() { a.value = v; }
    } restore{area, kept_value};
    // Direction 1 takes stock away: a value of 100 gives -100 here and +100 on the contra. For a
    // receipt stock gets +100 and the contra -100, less any duty posted on its own.
    const double amount1 = StRoundLocalDec(direction == 1 || direction == 3 ? -value : value);
    bool ok = true;
    if (movement >= '1' && movement <= '6') {
        ok = split(p, set, 2, 1, settings);
    } else if (pb && ((is(module, "bm") && std::strchr("FKW", movement)) || (is(module, "st") && movement == 'J'))) {
        // A project posting doesn't use the four split accounts: with split_flag set, leg 1 goes
        // to the one material account of the key.
        if (split_flag) stock_account = account_from_key("BMNLMATACC", 0);
        fieldtext::copy(p.rec.account, stock_account.c_str());
        p.rec.amount = amount1;
        // The amounts come from the project posting list, one row for each entry; rec supplies
        // account, reference and date.
        ok = StMovementsFromList(direction == 1 ? 0 : 1, movement, StMoveProjPostings(), &p.rec) != 0;
    } else if (pb && is(module, "ww") && movement == 'w') {
        fieldtext::copy(p.rec.account, stock_account.c_str());
        ok = WsProjectCostsToMovements(0, direction, &p.rec) != 0;
    } else if (pb) {
        ok = leg(p, stock_account, amount1);
    } else if (split_flag && pv && amount1 != 0 && movement != 'a') {
        char accounts[4][17];
        StBomSplitAccounts(accounts);
        // Type 2 turns the elements round for direction 1, so this split has the same sign as the
        // single leg it replaces.
        ok = StSplitPosting(accounts[0], accounts[1], accounts[2], accounts[3], direction == 1 ? 2 : 1, p.nl_letter,
                            &p.rec, settings, stock) != 0;
    } else if (amount1 != 0) {
        ok = leg(p, stock_account, amount1);
    }
    // Leg 1 may have written some rows already; the 0 makes the caller undo them.
    if (!ok) return 0;

    // Leg 2: the contra account of the movement.
    auto item = [&](int n, int analysis = 0) { return leg_account(StItemAccount(&set, n), p.nl_letter, analysis); };
    std::string contra;
    bool done = false;
    // A leg 2 of its own kind ends the movement's contra.
    auto finish_with = [&](bool result) {
        ok = result;
        done = true;
    };
    auto line_rows = [&] { return StMovementsFromList(direction, movement, StLineProjPostings(), &p.rec) != 0; };
    switch (movement) {
    case '1': case '2': case '3': case '4': case '5': case '6': {
        // The account set for each of the types '1' to '6': '1' uses set 5, '2' set 8, and so on
        // by position. Leg 1 used set 2 for all six.
        static const int sets[] = {5, 8, 6, 9, 4, 7};
        finish_with(split(p, set, sets[movement - '1'], 3, settings));
        break;
    }
    case 'B': contra = item(6); break;
    case 'D': contra = item(7); break;
    case 'F':
        if (pb) finish_with(line_rows());
        else if (standard) finish_with(StWorksOrderCostSplit(settings, stock, direction, p.nl_letter, &p.rec) != 0);
        else contra = item(8);
        break;
    // Purchase receipts go against account 14, the one StPostPriceVariances uses for the rest of
    // the value; other 'G' movements go against account 2.
    case 'G': contra = item(po_receipt ? 14 : 2); break;
    // Analysis 1 allows the cost centre to be laid over the account's segments when STNLDECC says
    // so.
    case 'I': contra = item(1, 1); break;
    case 'J':
        if (pb) {
            finish_with(line_rows());
        } else if (!fieldtext::blank(g_context.project) || !fieldtext::blank(g_context.expense)) {
            // Leg 2 goes on the project's account once its transfer is written.
            char project_account[17];
            // The transfer returns the account it used, and leg 2 must go on that same account for
            // the stock posting to agree with the project's.
            ok = StPostProjectTransfer(&set, stock_account.c_str(), value, project_account) != 0;
            contra = project_account;
        } else {
            contra = item(1, 1);
        }
        break;
    case 'K':
        contra = item(11);
        if (pb) finish_with(line_rows());
        else if (standard) finish_with(split(p, set, direction == 1 ? 1 : 3, 3, settings));
        break;
    case 'P': contra = item(4); break;
    case 'Q': contra = item(15); break;
    case 'R':
        // A sales return with a cost centre is an internal one and has its own account; analysis
        // 99 fills its wildcards from the cost centre.
        if (is(module, "op") && IsDa0432Installed() && text_reference && !fieldtext::blank(text_reference))
            contra = keyed_account(field_text(set.ext.op_int_rets_acc, sizeof set.ext.op_int_rets_acc).c_str(),
                                   "STNLOPIRAC", 99);
        else contra = item(is(module, "op") ? 13 : 9);
        break;
    case 'S':
    case 'V':
        // The internal counterpart for despatches: a cost centre leads to the extension's despatch
        // account instead of account 12.
        if (IsDa0432Installed() && text_reference && !fieldtext::blank(text_reference))
            contra = keyed_account(field_text(set.ext.op_int_desp_acc, sizeof set.ext.op_int_desp_acc).c_str(),
                                   "STNLOPIIAC", 99);
        else contra = item(12);
        break;
    case 'T': contra = item(3); break;
    case 'W':
        contra = item(10);
        if (pb) finish_with(line_rows());
        else if (standard) finish_with(split(p, set, 2, 3, settings));
        break;
    case 'X': contra = item(5); break;
    case 'Y':
    case 'Z': finish_with(StPostOrderMaterialBreakdown(movement, &p.rec, settings, stock) != 0); break;
    case 'a': finish_with(split(p, set, split_flag ? 2 : 1, 3, settings)); break;
    case 'q': contra = second_set_account(stock, true, "SCNLCONACC"); break;
    case 'w':
        if (pb && is(module, "ww")) finish_with(WsProjectCostsToMovements(1, direction, &p.rec) != 0);
        else if (standard) finish_with(split(p, set, 2, 3, settings));
        else contra = stock_account;
        break;
    default: contra = stock_account; break;
    }
    if (!ok) return 0;
    if (!done) {
        // A duty is taken out of the contra because it gets a leg of its own: value 100 and duty 5
        // give +100, -95 and -5, which add up to 0.
        double amount2 = direction == 1 ? value : direction == 3 ? -value : -(value - duty);
        fieldtext::copy(p.rec.project_ledger,
                        movement == 'J' && IsSysKeyYes("PR_INSTAL", "00") ? "Y" : "N");
        // Purchase receipts and returns are posted through their receipt history row, so price and
        // exchange variances get accounts of their own. Project rows keep the plain leg.
        const bool matched = is(module, "po") && (movement == 'G' || movement == 'B') && !pb;
        if (matched) {
            const int found = match_receipt(p, set, contra, StRoundLocalDec(amount2), reference, settings);
            if (found < 0) return 0;
            // No receipt row for this reference: the whole amount goes on the contra as one leg.
            if (found == 0 && !leg(p, contra, StRoundLocalDec(amount2))) return 0;
        } else if (!leg(p, contra, StRoundLocalDec(amount2))) {
            return 0;
        }
    }
    // Leg 3: the duty of a receipt.
    if (duty != 0) {
        fieldtext::copy(p.rec.project_ledger, "N");
        if (!leg(p, account_from_key("STNLDUTY", 0), StRoundLocalDec(-duty))) return 0;
    }
    return 1;
}

// Finds the latest receipt row of the order line in hand with this reference. 1 with the row
// locked on handle 2, ready for a rewrite; 0 when there is none; -1 when it could not be locked.
int StFindReceiptRow(StockSettings *, const char *reference, PovhstRec *row)
{
    const int h = FileHandle(TABLE_POVHST, 2);
    if (h < 0) return 0;
    const std::string line = receipt_line();
    // Cut to what the row's reference field can hold; a longer reference would otherwise match
    // nothing.
    const std::string wanted = trimmed(reference ? reference : "").substr(0, sizeof row->receipt_ref - 1);
    char key[FILE_KEY_LEN + 1];
    line_end_key(key);
    // Sets the position at the end of the line's rows. The outcome does not matter, as the loop
    // reads backwards from here.
    AReadRow(h, DBI_READ_D, key, 1, 0, *row);
    for (;;) {
        // Running into another order line, or the start of the table, ends the search.
        if (AReadRow(h, DBI_READ_P, key, 1, 0, *row) < 0 || !same_line(key, line)) return 0;
        if (is_receipt(*row) && trimmed(row->receipt_ref) == wanted) break;
    }
    // Held by another process: the movement is undone and waited for
    // outside its transaction, never waited for inside it.
    if (AReadRow(h, DBI_READ_D, key, 1, 1, *row) < 0) return -1;
    return 1;
}

// Works out how a return's value divides into price variance, exchange variance and rest, and
// records the three in row. The figures come from the earlier receipts of the line when there are
// some to go by, and from PoPriceVariance otherwise.
void StReceiptVariances(double *value, double *price_variance, double *exchange_variance, double *rest,
                        PovhstRec *row)
{
    const char *batch = g_context.required_batch;
    double quantity = 0, sums[3] = {0, 0, 0};
    const int h = FileHandle(TABLE_POVHST, 3);
    // Handle 3 is used so that the row held on handle 2 stays the current one there for the
    // rewrite in match_receipt.
    if (batch && h >= 0) {
        const std::string line = receipt_line(), wanted = trimmed(batch);
        char key[FILE_KEY_LEN + 1];
        line_end_key(key);
        PovhstRec earlier;
        AReadRow(h, DBI_READ_D, key, 1, 0, earlier);
        while (AReadRow(h, DBI_READ_P, key, 1, 0, earlier) >= 0 && same_line(key, line)) {
            if (!is_receipt(earlier)) {
                // With an empty batch the scan takes the run of receipts at the end of the line
                // and stops at the first row of another type. With a named batch it passes over
                // such rows and goes through the whole line.
                if (wanted.empty()) break;
                continue;
            }
            if (!wanted.empty() && trimmed(earlier.receipt_ref) != wanted) continue;
            quantity += earlier.received_qty;
            sums[0] += earlier.receipt_price_var;
            sums[1] += earlier.receipt_exch_var;
            sums[2] += earlier.remaining_value;
        }
    }
    if (quantity > 0) {
        // A return takes back its share of the receipts' variances, with
        // the sign of its own value, so that its legs still balance.
        const double share = row->received_qty / quantity;
        // If the value is -100 and the receipts' remaining value is positive, the sign is -1: that
        // variance becomes -5 and, with no exchange variance, the rest is -95, which makes -100
        // again.
        const double sign = (*value < 0) == (sums[2] < 0) ? 1 : -1;
        *price_variance = StRoundLocalDec(sign * sums[0] * share);
        *exchange_variance = StRoundLocalDec(sign * sums[1] * share);
    } else {
        PoPriceVariance(PO_VARIANCE_PRICE, 0, 1, row, price_variance);
        PoPriceVariance(PO_VARIANCE_EXCHANGE, 0, 1, row, exchange_variance);
    }
    *rest = StRoundLocalDec(*value - *price_variance - *exchange_variance);
    // These go to the table when the caller rewrites the row, and a later return reads them as
    // part of the history.
    row->receipt_price_var = *price_variance;
    row->receipt_exch_var = *exchange_variance;
    row->remaining_value = *rest;
}

// Divides posting->amount into at most three legs: price variance, exchange variance and the rest
// on the contra. An amount of 100 with variances of 8 and -3 leaves 95, so the legs add up to 100.
// The caller must rewrite row afterwards.
int StPostPriceVariances(StMovementPosting *posting, StockSettings *settings, const StItemAccounts *set,
                         PovhstRec *row, char movement, char nl_letter, const StockRec *stock)
{
    const int vd = settings->value_decimals;
    double value = posting->amount, price_variance = 0, exchange_variance = 0, rest = 0;
    if (movement == 'B') {
        // Returns take their variances from the history of the receipts; other movements have them
        // worked out from the row itself.
        StReceiptVariances(&value, &price_variance, &exchange_variance, &rest, row);
    } else {
        PoPriceVariance(PO_VARIANCE_PRICE, 0, 1, row, &price_variance);
        PoPriceVariance(PO_VARIANCE_EXCHANGE, 0, 1, row, &exchange_variance);
        rest = StRoundLocalDec(value - price_variance - exchange_variance);
    }
    const std::string description = trimmed(posting->description);
    bool ok = true;
    const struct {
        double amount;
        const char *key, *text;
    } variances[] = {{price_variance, "STNLPPVACC", "ppv_desc"}, {exchange_variance, "STNLPEVACC", "pev_desc"}};
    for (const auto &v : variances) {
        // An amount that rounds to zero at the value decimals gets no leg.
        if (voskround(v.amount, vd) == 0) continue;
        const std::string text = fieldtext::printed("%-60.60s", (description + " " + fmsg(v.text, kNone)).c_str());
        // The leg stands before ok in the test, so it is written even when an earlier one failed;
        // the failure is still remembered.
        ok = matching_leg(posting, movement, nl_letter, stock, account_from_key(v.key, 0), v.amount, text.c_str()) &&
             ok;
    }
    if (voskround(rest, vd) != 0) {
        row->remaining_value = rest;
        // Account 6 for a return and 14 for a receipt, the same contras that StPostMovementRows
        // chooses for these movements.
        const std::string contra = leg_account(StItemAccount(set, movement == 'B' ? 6 : 14), nl_letter, 0);
        ok = matching_leg(posting, movement, nl_letter, stock, contra, rest, nullptr) && ok;
    }
    return ok ? 1 : 0;
}

}  // extern "C"

namespace {

// The credit line's LINK line closes the document ("C"); the debit line's
// carries the link references.
bool write_link_line(FILE *out, const StDocumentLink &l, bool debit)
{
    const char *blank = "";
    // The credit line carries blanks in place of the references, and the "C" instead.
    const auto ref = [&](int n) { return debit ? l.references[n] : blank; };
    const char *const references[5] = {ref(0), ref(1), ref(2), ref(3), ref(4)};
    char field[32];
    return NlWriteLinkLine(out, l.document, l.type, l.code_1, l.code_2, references, debit ? "" : "C", field) == 0;
}

// The company a document belongs to: the working company's directory name.
std::string working_company()
{
    // "/data/co1/" loses its last slash and gives "co1"; a name without a slash is returned whole.
    std::string company = fieldtext::stripped(Get_wdname());
    while (company.size() > 1 && company.back() == '/') company.pop_back();
    const size_t slash = company.find_last_of('/');
    return slash == std::string::npos ? company : company.substr(slash + 1);
}

// The linked document's totals follow the lines written for it.
bool update_linked_document(const StDocumentLink &l, double amount, const char *date)
{
    // With no document linked there is nothing to update, which counts as success.
    if (fieldtext::blank(l.document)) return true;
    return StUpdateNlDocument(working_company().c_str(), l.document, amount, date) != 0;
}

}  // namespace

extern "C" {

// Adds an amount to the totals of a document header, read under lock. 0 when the header can't be
// read or rewritten; the error code is left for the caller, who may want to wait and try again.
int StUpdateNlDocument(const char *company, const char *number, double amount, const char *date)
{
    NldochRec header;
    std::memset(&header, 0, sizeof header);
    char key[FILE_KEY_LEN + 1];
    NldochRecKey1(key, trimmed(company ? company : "").c_str(), trimmed(number ? number : "").c_str());
    // Never waited for inside a transaction: the caller rolls back and
    // waits outside it; unattended, the wait is bounded and logged.
    const int policy =
        dbi_in_transaction() ? LOCK_GIVE_UP : FileLockUnattended() ? LOCK_WAIT_BOUNDED : LOCK_ASK;
    FileReadForUpdate(TABLE_NLDOCH, 2, key, &header, nullptr, policy, 0);
    if (*Geterrcode() < 0) {
        FileUnlock(TABLE_NLDOCH, 2);
        return 0;
    }
    // A transfer pair puts the same amount on both sides, so debit and credit both grow by its
    // size: -40 adds 40 to each, and the header stays balanced.
    const double magnitude = StRoundLocalDec(std::fabs(amount));
    header.base_debit = StRoundLocalDec(header.base_debit + magnitude);
    header.base_credit = StRoundLocalDec(header.base_credit + magnitude);
    // A header still at its first line ("0001", the only four-character
    // state the header holds) keeps its date.
    if (trimmed(header.line_counter, sizeof header.line_counter) != "0001" && date &&
        datchk(date) > datchk(header.date_1))
        fieldtext::copy(header.date_1, date);
    const bool written = FileRewriteRow(TABLE_NLDOCH, 2, header) != 0;
    // Kept across the unlock, which may set a code of its own, so the caller sees the outcome of
    // the rewrite.
    const int status = *Geterrcode();
    FileUnlock(TABLE_NLDOCH, 2);
    Seterrcode(status);
    return written ? 1 : 0;
}

// Writes a credit line and a debit line for the nominal transfer file, then updates the linked
// document. Without a transfer file it logs the fact and fails, which undoes the movement.
int StWriteNlTransferPair(const char *credit_account, const char *debit_account, double amount)
{
    const StPostingContext &c = g_context;
    if (!c.nl_file) {
        printlog("stock posting:", fmsg("st_post_no_nl_file", kNone), kNone);
        return 0;
    }
    const std::string period = trimmed(GetSysKeyText("STPERIOD")).substr(0, 2);
    const double a = StRoundLocalDec(amount);
    const bool emu = IsDa0659Installed() != 0;
    const StDocumentLink &link = StockSettingsBlock()->movement.link;
    // Both sides are formed as one text, so a failure on the debit line drops the credit line too.
    // The document's totals are touched only after the lines were staged or written.
    return transfer_lines(c.nl_file, [&](FILE *out) {
        bool ok = true;
        // Credit first with -a, then debit with +a. A negative amount thus exchanges the two sides
        // without exchanging the accounts.
        for (int side = 0; side < 2; ++side) {
            const bool debit = side == 1;
            const double signed_amount = debit ? a : -a;
            NlTransferDetail d{};
            d.code = debit ? debit_account : credit_account;
            d.reference = c.reference;
            d.date = d.journal_date = c.date;
            d.description = c.project;
            d.base = d.transaction = signed_amount;
            d.direct = "N";
            d.ledger = "ST";
            d.period = d.from_period = period.c_str();
            d.rate = 1.0;
            d.revalue_status = "O";
            d.long_form = 1;
            // Project and expense go with the debit line alone, since that is the side the project
            // bears.
            d.project = debit ? c.project : "";
            d.expense = debit ? c.expense : "";
            char field[32];
            ok = ok && NlWriteDetailLine(out, &d, field) == 0;
            if (emu)
                ok = ok && NlWriteEmuLine(out, 1.0, 0.0, debit ? "*" : "/", "", 0.0, 0.0, "", "", field) == 0;
            if (link.linked) ok = ok && write_link_line(out, link, debit);
        }
        return ok;
    }) && update_linked_document(link, a, c.date) ? 1 : 0;
}

// The project ledger's side of a transfer: one line with the quantity and value. Without both a
// project and an expense code there is nothing to write, and that counts as success.
int StWriteProjectTransfer(const char *account, double amount)
{
    const StPostingContext &c = g_context;
    if (fieldtext::blank(c.project) || fieldtext::blank(c.expense)) return 1;
    if (!c.project_file) {
        printlog("stock posting:", fmsg("st_post_no_pr_file", kNone), kNone);
        return 0;
    }
    char period[5] = "";
    // Stock year and period are joined and turned into the form the project ledger uses.
    RlPostingPeriod((trimmed(GetSysKeyText("STYEAR")) + trimmed(GetSysKeyText("STPERIOD"))).c_str(), period);
    PrTransferLine line;
    std::memset(&line, 0, sizeof line);
    fieldtext::copy(line.project, c.project);
    fieldtext::copy(line.expense_code, c.expense);
    fieldtext::copy(line.period, period);
    fieldtext::copy(line.group_ref, c.group_ref);
    fieldtext::copy(line.account, account);
    fieldtext::copy(line.document, c.reference);
    fieldtext::copy(line.resource, c.resource);
    // The reference again, cut to 8 unless references are 10 long (DA0930).
    fieldtext::copy(line.second_ref, c.reference, IsDa0930Installed() ? 10 : 8);
    fieldtext::copy(line.narrative, c.narrative);
    fieldtext::copy(line.line_narrative, c.line_narrative);
    fieldtext::copy(line.ledger, "ST");
    for (int i = 0; i < 3; ++i) fieldtext::copy(line.analysis[i], c.analysis[i]);
    fieldtext::copy(line.date, c.date);
    fieldtext::copy(line.further_ref, c.further_code);
    fieldtext::copy(line.unit, c.unit);
    line.quantity = c.quantity;
    line.rate = 0;
    // The context's quantity and this amount carry their own signs; for a return
    // StPostProjectTransfer has already made the amount negative.
    line.value = StRoundLocalDec(amount);
    return transfer_lines(c.project_file, [&](FILE *out) { return PrWriteTransferLine(out, &line) != EOF; }) ? 1 : 0;
}

// Finds the account a project and expense are posted to, writes the nominal pair and the project
// line, and gives the account back for leg 2. account_out needs room for 16 characters and the
// terminator.
int StPostProjectTransfer(const StItemAccounts *set, const char *stock_account, double value, char *account_out)
{
    const StPostingContext &c = g_context;
    char period[5] = "";
    RlPostingPeriod((trimmed(GetSysKeyText("STYEAR")) + trimmed(GetSysKeyText("STPERIOD"))).c_str(), period);
    // A negative quantity is a return to stock: the transfer runs the other way.
    const double amount = c.quantity < 0 ? -value : value;
    if (IsNlPrDa1170InUse()) {
        // The project posting's number and expense group go with the lines.
        StDocumentLink &link = StockSettingsBlock()->movement.link;
        char group[11] = "", number[11] = "";
        // -1 is the success answer here. Without a number the lines could not be tied to the
        // project posting, so the run ends.
        if (PrPostingSeqAndGroup(c.expense, group, number, -1) != -1) aborterr(fmsg("error_prseqnum", kNone));
        fieldtext::copy(link.references[0], number);
        fieldtext::copy(link.references[1], group);
        fieldtext::copy(link.references[3], group);
    }
    char code[32] = "";
    const int valid = PrValidateProjectExpense(c.project, c.expense, code, 0, 0, period, c.date);
    char account[32] = "";
    // A valid project and expense give the account to use; its wildcards are filled as for other
    // issues. If they can't be mapped, the item's own issue account stands in, and the log says
    // so.
    if (valid > 0) {
        fieldtext::copy(account, trimmed(code).substr(0, 16).c_str());
        StNlAccount(account, "", 1);
    } else {
        const char *line = fmsg("pr_map_failed", trimmed(c.project).c_str(), trimmed(c.expense).c_str(), kNone);
        WriteSysLogHeader(line, kNone);
        if (FileLockCanAsk()) fpopmsg("pr_map_failed", trimmed(c.project).c_str(), trimmed(c.expense).c_str(), kNone);
        fieldtext::copy(account, StItemAccount(set, 1));
        // Letter 'D' is that of a plain issue, so the fallback is the account an 'I' movement
        // would use.
        StNlAccount(account, StNlAccountKeyName('D'), 1);
    }
    fieldtext::pad(account_out, account, 16);
    // The project line is written after the nominal pair has succeeded; if either fails the result
    // is 0 and the movement is undone.
    return StWriteNlTransferPair(stock_account, account_out, amount) && StWriteProjectTransfer(account_out, amount)
               ? 1
               : 0;
}

// For callers that cannot carry on without the posting: a failure ends the run and names the item,
// where StPostMovementRows would leave the decision to its caller.
void StPostMovement(char movement, const char *module, const StockRec *stock, const char *reference,
                    const char *description, const char *date, int direction, StockSettings *settings,
                    const char *text_reference, double duty)
{
    if (!StPostMovementRows(movement, module, stock, reference, description, date, direction, settings,
                            text_reference, duty))
        aborterr(fmsg("st_post_failed", trimmed(stengine::StockKey(*stock).c_str()).c_str(), kNone));
}

}  // extern "C"
