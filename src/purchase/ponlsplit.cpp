// The split of one purchase document line over several nominal codes: the
// entry screen, its list of rows and the writing of the rows as the line's
// shares.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "purchaseupcalls.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "general.h"
#include "korel.h"
#include "nlrecs.h"
#include "ponlsplit.h"
#include "pokeys.h"
#include "porecs.h"
#include "posettings.h"
#include "predicates.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "tax_services.h"
#include "xstructs.h"
#include "typedrow.h"

namespace {

using fieldtext::blank;

// The file slot shared by the save's reads, rewrites, erasures and unlocks; the lookups made while
// loading use slot 1.
constexpr int kSlot = 2;
// A share's key is the line id followed by its sequence number, so this is also the offset at
// which save_once finds the number.
constexpr int kLineId = kPoLineIdLen;

// There is one state for the whole program, so one split can be open at a time. The VAT functions
// reach the same page size through PoNlSplitScreen.
PoNlSplitState g_state = {0, 2, 2, 0, SPLIT_BY_VALUE, nullptr, nullptr};

// ---- the list ----

SplitLine *allocate_line(const char *failure)
{
    // Zeroed memory is what makes a new row valid: blank texts, zero amounts and no neighbours.
    auto *line = static_cast<SplitLine *>(std::calloc(1, sizeof(SplitLine)));
    if (!line) aborterr(failure);
    return line;
}

// The new row must come with a null next, which is not set here. The head pointer changes only
// when the list was empty.
void append(SplitLine **head, SplitLine *line)
{
    if (!*head) {
        *head = line;
        return;
    }
    SplitLine *last = *head;
    while (last->next) last = last->next;
    last->next = line;
    line->prev = last;
}

bool has_code(const SplitLine *line) { return line && !blank(line->code); }

// A row counts as filled with a code, or with a project under project costing.
bool last_filled(const SplitLine *line)
{
    // True for a filled row whose successor is missing or blank, which is the row that takes the
    // rounding difference in PoNlToggleSplitType.
    if (blank(line->code) && blank(line->project)) return false;
    const SplitLine *next = line->next;
    return !next || (blank(next->code) && blank(next->project));
}

double round_to(double value) { return voskround(value, g_state.decimals); }

// ---- loading ----

struct LoadContext {
    SplitLine **head;
    char type;
};

// Callback of PoNlEachShare: adds one row per share at the end of the list, so the rows keep the
// order in which the shares are passed in.
int load_share(const PonlcodeRec *row, const PonlcodeX *x, void *context)
{
    auto *load = static_cast<LoadContext *>(context);
    SplitLine *line = allocate_line("restore from back up");
    append(load->head, line);
    if (IsDa0940Installed()) {
        char id[kLineId + 1];
        // The VAT code belongs to the document line and not to the share, so it is looked up by
        // the line id at the front of the share's key.
        std::snprintf(id, sizeof id, "%.23s", row->nl_key);
        PoNlLineVatCode(id, line->vat_code, line->vat_inc);
    }
    fieldtext::copy(line->code, row->post_code);
    fieldtext::copy(line->job, row->job_code);
    fieldtext::copy(line->expense, row->exp_code);
    // An invoice share's value holds its non-recoverable VAT; the row shows the net.
    line->amount = row->value;
    // Undoes what PoNlSplitVatParts did when storing: a value of 105.00 with 5.00 non-recoverable
    // VAT shows as 100.00. Without this step a second save would add the VAT again.
    if (IsDa0370Installed() && load->type == 'I') line->amount = row->value - x->non_recov_vat;
    line->nonrec_vat = x->non_recov_vat;
    if (PoPrInUse()) {
        PonlextRec ext;
        char key[FILE_KEY_LEN + 1];
        std::snprintf(key, sizeof key, "%.29s", row->nl_key);
        // A share without this companion is normal; the row's project then stays blank from its
        // allocation.
        if (FileReadRow(TABLE_PONLEXT, 1, 'D', 1, key, 0, ext)) {
            fieldtext::copy(line->project, ext.project);
            fieldtext::copy(line->exprev, ext.exprev);
        }
    }
    return 1;
}

// ---- saving ----

enum class SaveOutcome { Saved, Failed, Locked };

// The row another user holds, waited for once the transaction is gone.
struct HeldRow {
    int table = -1;
    std::string key;
};

std::string share_key(const char *line_id, int sequence)
{
    char key[PONLCODE_M_KEY1_LEN + 1];
    return PoShareKey(key, line_id, sequence);
}

bool read_share_for_update(const std::string &key_text, PonlcodeRec *row, PonlcodeX *x)
{
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", key_text.c_str());
    std::memset(x, 0, sizeof *x);
    SelectExtensions(TABLE_PONLCODE, 217);
    SelectExtensions(TABLE_PONLCODE, 470);
    // False can mean missing, locked or failed. Callers hand the result straight to read_outcome,
    // which tells these apart by the current error code, so no other file call may come in
    // between.
    return FileReadX(TABLE_PONLCODE, kSlot, -1, 'D', 1, key, 1, row, x, 0, sizeof *row, sizeof *x) != 0;
}

// Pass rewrite as true only when read_share_for_update has just found the row in the same slot;
// otherwise a new row is written.
bool store_share(const PonlcodeRec &row, const PonlcodeX &x, bool rewrite)
{
    SelectExtensions(TABLE_PONLCODE, 217);
    SelectExtensions(TABLE_PONLCODE, 470);
    if (rewrite) return FileRewriteX(TABLE_PONLCODE, kSlot, -1, &row, &x, nullptr, sizeof row, sizeof x) != 0;
    return FileWriteX(TABLE_PONLCODE, kSlot, -1, &row, &x, 0, sizeof row, sizeof x) != 0;
}

// The fiscal companion of a new share: its key alone, written by the screen.
bool write_fiscal(const std::string &key)
{
    if (!LegalPaperMode()) return true;
    PonlcolRec row;
    std::memset(&row, 0, sizeof row);
    std::snprintf(row.nl_key, sizeof row.nl_key, "%.29s", key.c_str());
    return FileWriteRow(TABLE_PONLCOL, kSlot, row) != 0;
}

bool erase_fiscal(const std::string &key_text)
{
    if (!LegalPaperMode()) return true;
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%.29s", key_text.c_str());
    // A share without a fiscal companion has nothing to erase, which counts as success. Other read
    // errors, a lock included, make erase_share fail.
    if (!FileRead(TABLE_PONLCOL, kSlot, 'D', 1, key, 1, nullptr, 0)) return *Geterrcode() == MISSING;
    return FileErase(TABLE_PONLCOL, kSlot) != 0;
}

// The outcome of a read for update inside the save's transaction.
SaveOutcome read_outcome(bool found, int table, const std::string &key, HeldRow *held)
{
    // Saved here means that the save may go on, not that something was stored: a missing row
    // passes too, and the caller must still look at its own found flag.
    if (found || *Geterrcode() == MISSING) return SaveOutcome::Saved;
    if (*Geterrcode() == LOCKED) {
        held->table = table;
        held->key = key;
        return SaveOutcome::Locked;
    }
    return SaveOutcome::Failed;
}

// The project companion of a share set to the row's project, or erased when
// the row has none.
SaveOutcome store_project(const std::string &key_text, const SplitLine *line, bool share_existed,
                          const char *period, HeldRow *held)
{
    if (!PoPrInUse()) return SaveOutcome::Saved;
    const bool has_project = !blank(line->project);
    // A new share without a project has no companion to write and none to remove.
    if (!share_existed && !has_project) return SaveOutcome::Saved;
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%.29s", key_text.c_str());
    PonlextRec ext;
    // No read is made for a new share, and found is then false, which leads to a write below. The
    // error code is judged only when there was a read, as it would otherwise stem from an earlier
    // call.
    const bool found = share_existed && FileReadRow(TABLE_PONLEXT, kSlot, 'D', 1, key, 1, ext);
    if (share_existed) {
        SaveOutcome read = read_outcome(found, TABLE_PONLEXT, key_text, held);
        if (read != SaveOutcome::Saved) return read;
    }
    bool ok = true;
    if (!has_project) {
        if (found) ok = FileErase(TABLE_PONLEXT, kSlot) != 0;
    } else {
        // The record is cleared only when it is new. A rewrite keeps the fields of the stored
        // companion that are not set here.
        if (!found) std::memset(&ext, 0, sizeof ext);
        std::snprintf(ext.nl_key, sizeof ext.nl_key, "%.29s", key_text.c_str());
        fieldtext::copy(ext.project, line->project);
        fieldtext::copy(ext.exprev, line->exprev);
        fieldtext::copy(ext.period, period);
        ok = found ? FileRewriteRow(TABLE_PONLEXT, kSlot, ext) != 0 : FileWriteRow(TABLE_PONLEXT, kSlot, ext) != 0;
    }
    KeepStatus keep;
    FileUnlock(TABLE_PONLEXT, kSlot);
    // The result was fixed before the unlock, so a failed write is still reported after it.
    return ok ? SaveOutcome::Saved : SaveOutcome::Failed;
}

// A share the split no longer has, with its companions.
SaveOutcome erase_share(const std::string &key_text, HeldRow *held)
{
    PonlcodeRec row;
    PonlcodeX x;
    const bool found = read_share_for_update(key_text, &row, &x);
    SaveOutcome read = read_outcome(found, TABLE_PONLCODE, key_text, held);
    // A share that is already gone needs no work and passes as Saved; a locked or failed read ends
    // the attempt.
    if (read != SaveOutcome::Saved || !found) return read;
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", key_text.c_str());
    SelectExtensions(TABLE_PONLCODE, -1);
    if (!FileEraseX(TABLE_PONLCODE, kSlot, -1, key, 1)) return SaveOutcome::Failed;
    if (!erase_fiscal(key_text)) return SaveOutcome::Failed;
    if (PoPrInUse()) {
        PonlextRec ext;
        const bool companion = FileReadRow(TABLE_PONLEXT, kSlot, 'D', 1, key, 1, ext) != 0;
        // A project companion held elsewhere gives Locked even though the share itself is already
        // erased by now. That erasure belongs to the same transaction, and the whole attempt is
        // made again after the wait.
        read = read_outcome(companion, TABLE_PONLEXT, key_text, held);
        if (read != SaveOutcome::Saved) return read;
        if (companion && !FileErase(TABLE_PONLEXT, kSlot)) return SaveOutcome::Failed;
        FileUnlock(TABLE_PONLEXT, kSlot);
    }
    return SaveOutcome::Saved;
}

int collect_key(const PonlcodeRec *row, const PonlcodeX *, void *context)
{
    // The key field can be full to its last character with no terminator, so the length is bounded
    // at 29.
    static_cast<std::vector<std::string> *>(context)->push_back(std::string(row->nl_key, strnlen(row->nl_key, 29)));
    return 1;
}

// Holds pointers to the caller's data and not copies, so the line id, the list and the period must
// stay alive until the last retry is over.
struct SaveJob {
    const char *line_id;
    SplitLine *head;
    const char *period;
    // One entry per coded row, in list order, so that the sequence number of a share is also its
    // index. Empty means that amounts are stored as they stand.
    std::vector<SplitVatParts> parts;   // with VAT splitting
};

// One attempt at the whole split inside one transaction: any failure or a
// row held elsewhere leaves the line's shares as they were.
SaveOutcome save_once(const SaveJob &job, HeldRow *held)
{
    std::vector<std::string> old_keys;
    // The keys are collected before the first write, so the list holds the shares the line had
    // until now and none of the new ones.
    PoNlEachShare(job.line_id, collect_key, &old_keys);
    TransactionScope tx;
    tx.begin();
    // The returns from here on skip tx.end(true), so nothing is committed unless the last line is
    // reached.
    if (!tx.open) return SaveOutcome::Failed;
    int sequence = 0;
    // Sequence numbers start at 0 and run without gaps. The split ends at the first row without a
    // code; rows after it are not stored.
    for (SplitLine *line = job.head; has_code(line); line = line->next, ++sequence) {
        const std::string key = share_key(job.line_id, sequence);
        PonlcodeRec row;
        PonlcodeX x;
        // A share that already has this sequence number is rewritten in place, which keeps its
        // fields that the screen does not handle. A new one starts from zeroed records.
        const bool found = read_share_for_update(key, &row, &x);
        SaveOutcome read = read_outcome(found, TABLE_PONLCODE, key, held);
        if (read != SaveOutcome::Saved) return read;
        if (!found) {
            std::memset(&row, 0, sizeof row);
            std::memset(&x, 0, sizeof x);
        }
        std::snprintf(row.nl_key, sizeof row.nl_key, "%s", key.c_str());
        fieldtext::copy(row.post_code, line->code);
        fieldtext::copy(row.job_code, line->job);
        fieldtext::copy(row.exp_code, line->expense);
        if (!job.parts.empty()) {
            const SplitVatParts &p = job.parts[(size_t)sequence];
            row.value = p.value;
            x.non_recov_vat = p.non_recov_vat;
            x.recovvat = p.recovvat;
        } else {
            row.value = line->amount;
        }
        // Derived from the value just set, so it has to follow both branches above.
        row.base_value = PoNlBaseValue(row.value);
        if (!store_share(row, x, found)) return SaveOutcome::Failed;
        // An existing share keeps its fiscal companion untouched; only a new one gets the row
        // written.
        if (!found && !write_fiscal(key)) return SaveOutcome::Failed;
        read = store_project(key, line, found, job.period, held);
        if (read != SaveOutcome::Saved) return read;
        FileUnlock(TABLE_PONLCODE, kSlot);
    }
    for (const std::string &key : old_keys) {
        // After the loop sequence is the number of rows stored. If five shares existed and three
        // rows remain, it is 3: shares 0 to 2 were rewritten and are skipped, 3 and 4 are erased.
        if (std::atoi(key.c_str() + kLineId) < sequence) continue;
        SaveOutcome erased = erase_share(key, held);
        if (erased != SaveOutcome::Saved) return erased;
    }
    FileUnlock(TABLE_PONLCODE, kSlot);
    // A commit that fails counts as a failed save, although each single write went well.
    return tx.end(true) ? SaveOutcome::Saved : SaveOutcome::Failed;
}

// The row another user held, waited for with no transaction open: code rows
// without a message, project rows with "record_locked" before each retry.
void wait_for_row(const HeldRow &held)
{
    const bool companion = held.table == TABLE_PONLEXT;
    const LockWait wait = {held.table, held.key.c_str(), companion ? LOCK_RETRY_ON_KEY : LOCK_WAIT_SECONDS,
                           companion ? "record_locked" : nullptr, held.key.c_str(), nullptr};
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%.29s", held.key.c_str());
    // The probe reads the row for update, the same way the save does, and hands back the error
    // code for the wait to judge. A successful probe would hold the row itself, hence the unlock
    // afterwards; the next attempt reads it again.
    FileWaitForRow(wait, [&] {
        FileRead(held.table, kSlot, 'D', 1, key, 1, nullptr, 0);
        return *Geterrcode();
    });
    KeepStatus keep;
    FileUnlock(held.table, kSlot);
}

// ---- the screen ----

const char *form_name() { return PoPrInUse() ? "main_pa" : "main"; }

bool vat_split() { return IsDa0361WithDa0370() != 0; }

// The arrays of the extra columns: projects under project costing, else jobs.
const char *extra_array(int n)
{
    if (PoPrInUse()) return n == 0 ? "pa_proj_code" : "pa_exprev_code";
    return n == 0 ? "job_code" : "exp_code";
}

int array_rows(const char *form, const char *name)
{
    int lower = 0, upper = 0;
    // A form without the array gives 0, which check_screen takes as a sign that the optional
    // columns are not there.
    if (arraylim(form, name, &lower, &upper) != 0) return 0;
    return upper;
}

// Settles the rows and columns of the page for the rest of the entry. It must succeed before a
// page is shown, because the field numbers and the amount texts are laid out from these two
// figures.
bool check_screen(char type)
{
    const char *form = form_name();
    const int values = array_rows(form, "values");
    const int accounts = array_rows(form, "accounts");
    // A row pairs one account with one value, so the two arrays must be equally long and not
    // empty.
    if (values <= 0 || values != accounts) {
        fpopmsg("inval_screen1");
        return false;
    }
    g_state.rows = values;
    const int first = array_rows(form, extra_array(0)), second = array_rows(form, extra_array(1));
    if (first == 0 && second == 0) {
        g_state.cols = 2;
        return true;
    }
    // The extra columns come as a pair: if one is missing or has another length than the values,
    // the form is refused.
    if (first != values || second != values) {
        fpopmsg("inval_screen2");
        return false;
    }
    // Orders show the VAT code and its flag as plain output, so these do not count as enterable
    // columns.
    const bool vat_columns = IsDa0940Installed() && type != 'O';
    // Code and amount make 2 columns, VAT adds 2, and jobs or projects add 2 more: 2 or 4 without
    // costing, 4 or 6 with it.
    if (!PoJcInUse() && !PoPrInUse()) g_state.cols = vat_columns ? 4 : 2;
    else g_state.cols = vat_columns ? 6 : 4;
    return true;
}

// Four columns alone do not settle it, since code, amount and two VAT columns also make four;
// costing must be in use as well.
bool extra_columns() { return (PoJcInUse() || PoPrInUse()) && g_state.cols >= 4; }

// The column the VAT code of a row is in, 0 without VAT columns.
int vat_column()
{
    if (!IsDa0940Installed()) return 0;
    // VAT follows the extra columns where there are some, in columns 5 and 6, and else the amount,
    // in 3 and 4. The column returned is the code's; the flag is in the next one.
    if (extra_columns()) return g_state.cols == 6 ? 5 : 0;
    return g_state.cols == 4 ? 3 : 0;
}

struct Screen {
    PoNlLineRecord *line;
    double value;
    char id[kLineId + 1];
    bool view;
    // The form edits these buffers in place. They are sized once, to the rows of the page, before
    // the first page is shown, so their addresses hold while the user types.
    std::vector<std::string> amounts;   // the amount fields' texts
};

std::string spot(const char *array, int row) { return std::string(array) + "[" + std::to_string(row) + "]"; }

void declare_row(Screen &s, int row, SplitLine *line)
{
    const char *form = form_name();
    // Fields are numbered row by row. With 4 columns row 3 has base 8 and fields 9 to 12;
    // entry_loop turns a field number back into row and column the same way.
    const int base = (row - 1) * g_state.cols;
    const int attribute = s.view ? SA_CAPTION : SA_NORMAL;
    AccessScreen(base + 1, spot("accounts", row).c_str(), attribute, line->code, "S16");
    std::string &amount = s.amounts[(size_t)row - 1];
    // When viewing, rows with a zero or negative amount are left empty, among them the blank rows
    // that only fill up the page.
    amount = s.view && line->amount <= 0 ? std::string() : fieldtext::printed("%.*f", g_state.decimals, line->amount);
    // The padding gives the field room to type in. It comes before the address is taken, as
    // resizing may move the text.
    amount.resize(24, '\0');
    const std::string number = "N20." + std::to_string(g_state.decimals);
    AccessScreen(base + 2, spot("values", row).c_str(), attribute, &amount[0], number.c_str());
    if (extra_columns()) {
        // The default goes into the row itself and not just onto the form, so it is stored with
        // the share.
        if (IsDa0588Installed() && !blank(line->project) && blank(line->exprev))
            fieldtext::copy(line->exprev, s.line->default_exprev);
        const bool pr = PoPrInUse() != 0;
        AccessScreen(base + 3, spot(extra_array(0), row).c_str(), attribute, pr ? line->project : line->job,
                     pr ? "S20" : "S10");
        AccessScreen(base + 4, spot(extra_array(1), row).c_str(), attribute, pr ? line->exprev : line->expense,
                     pr ? "S20" : "S10");
    }
    if (IsDa0940Installed()) {
        // A row whose code was removed loses its VAT code and flag as well, so that nothing stale
        // stays beside the blank code.
        if (blank(line->code)) line->vat_code[0] = line->vat_inc[0] = '\0';
        const int column = vat_column();
        if (column == 0 || s.line->type == 'O') {
            putarray(form, "vat_code", row, line->vat_code);
            putarray(form, "vat_inc", row, line->vat_inc);
        } else {
            AccessScreen(base + column, spot("vat_code", row).c_str(), attribute, line->vat_code, "S3");
            AccessScreen(base + column + 1, spot("vat_inc", row).c_str(), attribute, line->vat_inc, "S1");
        }
    }
}

// Amounts typed on the page back into its rows.
void take_amounts(Screen &s)
{
    // Amounts alone pass through texts; the other fields are edited directly in the row. This
    // relies on page_start being the same as when the page was declared. A text that is no number
    // leaves the old amount.
    SplitLine *line = g_state.page_start;
    for (int row = 1; row <= g_state.rows && line; ++row, line = line->next) {
        double value = 0;
        const char *text = s.amounts[(size_t)row - 1].c_str();
        if (numchk(text, &value, -1) == 0) line->amount = value;
    }
}

void allow_page_keys(bool view)
{
    const bool f11 = vat_split(), f13 = IsDa0940Installed() != 0;
    if (view) {
        // A zero ends the list, so a key that is not on offer is replaced by one already allowed.
        // A zero in the place of F11 would cut off F13 too.
        allowkey(3, 6, 7, 9, f11 ? 11 : 3, f11 ? 12 : 3, f13 ? 13 : 3, 0);
        return;
    }
    const bool nl = PoNlInUse() != 0;
    allowkey(1, nl ? 2 : 1, 3, 4, 5, 6, 7, 8, 9, f11 ? 11 : 1, f11 ? 12 : 1, f13 ? 13 : 1, 0);
}

int show_page(Screen &s, int start_field)
{
    useform(form_name());
    AccessClear();
    // PoNlSplitLineAt adds blank rows where the list is too short, so a page has its full number
    // of rows to type into.
    for (int row = 1; row <= g_state.rows; ++row)
        declare_row(s, row, PoNlSplitLineAt(&g_state.head, g_state.page_start, row - 1));
    newput();
    allow_page_keys(s.view);
    if (s.view) return getkey(0);
    *Getfieldnum() = start_field;
    const int key = newget();
    // Amounts are taken over whichever key ended the input, before entry_loop acts on it, so that
    // inserting, toggling or checking works with what was just typed.
    take_amounts(s);
    return key;
}

void set_legends(bool view)
{
    const bool vat = vat_split();
    if (view) {
        fkeys(FnKeyLegend("3", "6", "7", "9", (const char *)nullptr),
              vat ? FnKeyLegend("F11VatGLCodes", "F12NonRecVat", (const char *)nullptr) : "");
        return;
    }
    std::string first = PoNlInUse() ? FnKeyLegend("1", "2", "F4Insert", "5", (const char *)nullptr)
                                    : FnKeyLegend("1", "F4Insert", "5", (const char *)nullptr);
    std::string second = FnKeyLegend("3", "6", "7", "9", (const char *)nullptr);
    if (IsDa0940Installed()) second += std::string(" ") + FnKeyLegend("F13_show_vat", (const char *)nullptr);
    second += std::string(" ") + FnKeyLegend("F8Toggle", (const char *)nullptr);
    if (vat) second += std::string(" ") + FnKeyLegend("F11VatGLCodes", "F12NonRecVat", (const char *)nullptr);
    fkeys(first.c_str(), second.c_str());
}

void show_header(const Screen &s)
{
    const char *form = form_name();
    const PoNlLineRecord &line = *s.line;
    if (LegalPaperMode()) {
        putfield(form, "icms_amount", fieldtext::printed("%-20.*f", g_state.decimals, line.fiscal_amount).c_str());
        putfield(form, "icms_msg", fmsg("icms_msg", 0));
    }
    putfield(form, "product", line.product);
    // Entry starts by value, so the header can say so without asking the state; toggle updates the
    // field later.
    putfield(form, "calc_type", fmsg("by_value", 0));
    putfield(form, "nlcat", line.category);
    putfield(form, "line_value", fieldtext::printed("%20.*f", g_state.decimals, s.value).c_str());
    if (PoJcInUse() && !PoPrInUse()) {
        putfield(form, "job_code_title", fmsg("job_code_title", 0));
        putfield(form, "exp_code_title", fmsg("exp_code_title", 0));
    }
}

// The line's own VAT code where the caller gave none; true when filled.
bool fill_line_vat_code(const Screen &s)
{
    char *vat = s.line->vat_code;
    // False leaves the caller's code alone: there is no VAT splitting, no buffer, or a code was
    // already given. The buffer must hold 4 characters.
    if (!vat_split() || !vat || !blank(vat)) return false;
    if (s.line->type == 'I') {
        PoinvdRec invoice;
        char key[FILE_KEY_LEN + 1];
        PoInvoiceLineKey(key, s.line->line_key);
        if (FileReadRow(TABLE_POINVD, 1, 'D', 1, key, 0, invoice) && !blank(invoice.vat_code))
            std::snprintf(vat, 4, "%.3s", invoice.vat_code);
    } else {
        std::snprintf(vat, 4, "%.3s", GetSysKey("POVATCODE", "00"));
    }
    // Tells PoNlLineCodeEntry that the buffer came in blank, so that it is blanked again at the
    // end, after PoNlSaveSplit has used the code.
    return true;
}

// ---- browses of a row ----

// Which code browse: 2 posting codes, 3 short codes, 4 budget totals (with
// purchase budget checks), 1 none.
int code_browse_choice()
{
    std::string posting = fmsg("posting_codes", 0), short_codes = fmsg("short_codes", 0);
    std::string budgets = fmsg("budget_totals", 0);
    if (IsPoBudgetCheckInUse())
        return pcselbrw(posting.c_str(), short_codes.c_str(), budgets.c_str());
    return pcselbrw(posting.c_str(), short_codes.c_str());
}

void account_browse(SplitLine *line, int row)
{
    NlValCtx *ctx = PoNlValContext();
    const int choice = code_browse_choice();
    std::vector<char> record(1200, '\0');
    if (choice == 2) {
        std::snprintf(record.data(), 17, "%-16.16s", line->code);
        // As many codes may be marked as there are rows from this one to the end of the page: on a
        // page of 10, row 8 allows 3.
        purchase_up::BrowsePostCode(ctx->h_nlmast, record.data(), ctx->code_segments, g_state.rows - row + 1, "D", " ", "S", "");
        if (*Getfnkey() != 9) return;
        // The codes marked go into this row and the following ones.
        SplitLine *target = line;
        // Marked codes are numbered from 1 and the first missing or blank one ends the copying.
        // Only the codes are replaced; amounts and other fields of the rows stay.
        for (int n = 1; target && n <= g_state.rows - row + 1; ++n, target = target->next) {
            const char *code = brselkey(n);
            if (!code || blank(code)) break;
            std::snprintf(target->code, sizeof target->code, "%.16s", code);
        }
    } else if (choice == 3) {
        purchase_up::BrowseShortCodes(ctx->h_nlcode, record.data(), 0);
        if (*Getfnkey() == 9) std::snprintf(line->code, sizeof line->code, "%.10s", record.data());
    } else if (choice == 4) {
        std::snprintf(record.data(), 17, "%-16.16s", line->code);
        if (PostingCodeBudgetBrowse(ctx, record.data()) == 9)
            std::snprintf(line->code, sizeof line->code, "%.16s", record.data());
    }
}

void project_browse(SplitLine *line, int column, const char *source_type)
{
    if (column == 3) {
        purchase_up::PrBrowseProjects(line->project, IsDa1197Installed() ? "OoPp" : "");
        return;
    }
    // The two filters are set before the browse that they narrow; the combined browse further down
    // takes its restriction as an argument instead.
    if (!IsDa1197Installed()) {
        purchase_up::PrExpRevTypeFilter(1, 'B');
        purchase_up::PrExpRevLevelFilter(1, 2);
        purchase_up::PrBrowseExpRev(line->exprev);
        return;
    }
    const bool expenses_only = source_type && source_type[0] == 'S' &&
                               fieldtext::trimmed(GetSysKey("POSERERVAL", "00")) == "PREVENT";
    purchase_up::PrBrowseProjectExpRev(line->project, line->exprev, expenses_only ? 0 : 2);
}

void browse_column(const Screen &s, SplitLine *line, int row, int column)
{
    // Columns 3 and 4 count as job or project fields only with the extra columns present;
    // otherwise they can be VAT fields, which have no browse, just like the amount.
    if (column == 1) {
        account_browse(line, row);
    } else if ((column == 3 || column == 4) && extra_columns()) {
        if (PoPrInUse()) project_browse(line, column, s.line->source_type);
        else if (column == 3) purchase_up::JcJobBrowse(PoNlJobTable(0), line->job);
        else purchase_up::JcExpRevCodeBrowse(PoNlJobTable(1), line->expense, "E");
    } else {
        fpopmsg("no_browse_avail");
    }
}

// ---- the key loop ----

int check_page(Screen &s)
{
    // Gives 0 when the page is in order, else the field the cursor should go to. Page start and
    // head are passed by address, so the check can change them.
    return PoNlCheckPage(&g_state.page_start, &g_state.head, s.line->analysis, s.line->fill_text,
                         s.line->project_context, s.line->source_type, s.value);
}

void show_vat_of_lines()
{
    const char *form = form_name();
    int row = 1;
    // Replaces figures on the form only; the amounts in the rows are untouched and come back with
    // the next show_page. A row without VAT keeps showing its amount.
    for (SplitLine *line = g_state.page_start; line && row <= g_state.rows; line = line->next, ++row) {
        const double vat = line->amount > 0 ? VatFromGross(line->amount, line->vat_code) : 0;
        if (vat > 0)
            putarray(form, "values", row, fieldtext::printed("%.*f", g_state.decimals, vat).c_str());
    }
    allowkey(0);
    getkey(0);
}

void report_nonrec_change(const Screen &s)
{
    // A caller that does not want the change passes null. With 12.00 in the rows and 10.00 stored,
    // the change is 2.00; less than what is stored gives a negative figure.
    if (!s.line->nonrec_change) return;
    *s.line->nonrec_change = PoNlSplitNonRecVat(g_state.head) - PoNlLineNonRecVat(s.id);
}

void spread_nonrec(const Screen &s)
{
    // The rows get their shares first, since the reported change is summed from them.
    PoNlSpreadNonRecVat(g_state.calc_type, s.value, s.line->vat_code, g_state.page_start, g_state.decimals,
                        s.line->type);
    report_nonrec_change(s);
}

const char *type_text(const Screen &s)
{
    // One static buffer serves all calls, so the text holds only until the next one.
    static char text[2];
    text[0] = s.line->type;
    text[1] = '\0';
    return text;
}

void toggle(const Screen &s)
{
    const int wanted = g_state.calc_type == SPLIT_BY_VALUE ? SPLIT_BY_PERCENT : SPLIT_BY_VALUE;
    // When the conversion is refused, as for a line value of zero, the type must stay too, or
    // amounts and type would no longer agree.
    if (!PoNlToggleSplitType(g_state.head, wanted, s.value)) return;
    g_state.calc_type = wanted;
    putfield(form_name(), "calc_type", fmsg(wanted == SPLIT_BY_PERCENT ? "by_percent" : "by_value", 0));
}

void page_back()
{
    // Stops at the head, so a page starting at row 6 of the list goes back five rows even if a
    // page holds ten.
    for (int n = 0; n < g_state.rows && g_state.page_start && g_state.page_start->prev; ++n)
        g_state.page_start = g_state.page_start->prev;
}

// -1 when accepted with F9, 0 when left with F1.
int entry_loop(Screen &s)
{
    int field = 1;
    for (;;) {
        const int key = show_page(s, field);
        field = s.view ? 1 : *Getfieldnum();
        if (field < 1) field = 1;
        // The reverse of the numbering in declare_row: with 4 columns field 11 gives row 10 / 4 +
        // 1 = 3 and column 10 % 4 + 1 = 3.
        const int row = (field - 1) / g_state.cols + 1;
        const int column = (field - 1) % g_state.cols + 1;
        SplitLine *line = PoNlSplitLineAt(&g_state.head, g_state.page_start, row - 1);
        // Keys that leave the page, insert a row, accept or go on to apportioning need a page in
        // order. F1, F2, F5 and F8 work on a page with errors too, so that it can be abandoned or
        // put right.
        const bool checked_key = key == 3 || key == 4 || key == 6 || key == 7 || key == 9 || key == 12;
        if (checked_key) {
            if (int at = check_page(s)) {
                field = at;
                continue;
            }
            // A short code spread over the rows: show them before moving on.
            if (g_state.page_changed) {
                // The key that was pressed is dropped, and the user presses it again after seeing
                // the changed rows.
                g_state.page_changed = 0;
                continue;
            }
        }
        switch (key) {
        case 1:
            return 0;
        case 2:
            browse_column(s, line, row, column);
            break;
        case 3:
            if (g_state.page_start == g_state.head) fpopmsg("first_page");
            g_state.page_start = g_state.head;
            field = 1;
            break;
        case 4: {
            SplitLine *added = PoNlInsertSplitLine(&g_state.head, line);
            // A row inserted above the top one would lie before the page, so the page start moves
            // to it.
            if (line == g_state.page_start) g_state.page_start = added;
            break;
        }
        case 5:
            // Must come before the deletion, which frees the row. If the top row was also the last
            // of the list there is no next one, and the page goes back to the head.
            if (line == g_state.page_start) g_state.page_start = line->next;
            PoNlDeleteSplitLine(&g_state.head, line);
            if (!g_state.page_start) g_state.page_start = g_state.head;
            break;
        case 6: {
            // Going on needs a code in the last row of the page, because a gap would end the split
            // there and the following pages would not be stored.
            SplitLine *last = PoNlSplitLineAt(&g_state.head, g_state.page_start, g_state.rows - 1);
            if (!has_code(last)) {
                fpopmsg("finish_page");
                break;
            }
            g_state.page_start = PoNlSplitLineAt(&g_state.head, g_state.page_start, g_state.rows);
            field = 1;
            break;
        }
        case 7:
            page_back();
            field = 1;
            break;
        case 8:
            toggle(s);
            break;
        case 9: {
            if (s.view) return -1;
            // Comes while amounts and split type still agree; after the conversion below, the
            // amounts would be values while the type still says percent.
            if (vat_split()) spread_nonrec(s);
            SplitLine *failed = PoNlCheckSplit(g_state.head, s.value, g_state.calc_type, s.line->project_context, 1);
            if (failed) {
                // The page is moved so that the offending row is at its top, with the cursor in
                // its first field.
                g_state.page_start = failed;
                field = 1;
                break;
            }
            // Shares are stored by value, so 25 percent of a line of 200.00 becomes 50.00. The
            // type in the state is not changed, as entry ends here and the next one sets it anew.
            if (g_state.calc_type == SPLIT_BY_PERCENT) PoNlToggleSplitType(g_state.head, SPLIT_BY_VALUE, s.value);
            return -1;
        }
        case 11:
            // Mode 2 shows the rows as they are on the screen, starting with the one under the
            // cursor, not what is stored.
            if (vat_split()) PoNlVatGlCodes(s.line->vat_code, line, g_state.decimals, s.id, 2);
            break;
        case 12:
            // Apportioning opens only for a split that passes the check. When viewing, the rows
            // show their stored shares; otherwise they are spread anew first.
            if (vat_split() && !PoNlCheckSplit(g_state.head, s.value, g_state.calc_type, s.line->project_context, 0)) {
                if (!s.view) spread_nonrec(s);
                PoNlApportionScreen(g_state.page_start, type_text(s), g_state.decimals);
            }
            break;
        case 13:
            show_vat_of_lines();
            break;
        default:
            bell();
            break;
        }
    }
}

}  // namespace

extern "C" {

PoNlSplitState *PoNlSplitScreen(void) { return &g_state; }

SplitLine *PoNlAddSplitLine(SplitLine **head)
{
    SplitLine *line = allocate_line("Memory allocation failed");
    append(head, line);
    return line;
}

SplitLine *PoNlInsertSplitLine(SplitLine **head, SplitLine *before)
{
    // Without a row to insert before, the new one goes to the end of the list.
    if (!before) return PoNlAddSplitLine(head);
    SplitLine *line = allocate_line("Memory allocation failed");
    line->next = before;
    line->prev = before->prev;
    // The predecessor, or the head when there is none, is linked while before still knows it; the
    // next step overwrites that link.
    if (before->prev) before->prev->next = line;
    else *head = line;
    before->prev = line;
    return line;
}

// Frees the row, so pointers to it held elsewhere, such as the page start, have to be moved first.
// A null row is ignored.
void PoNlDeleteSplitLine(SplitLine **head, SplitLine *line)
{
    if (!line) return;
    if (line->prev) line->prev->next = line->next;
    else *head = line->next;
    if (line->next) line->next->prev = line->prev;
    std::free(line);
}

void PoNlFreeSplit(SplitLine **head)
{
    while (*head) {
        // The successor is read before the row is freed. The head ends up null, so the same list
        // can be freed twice without harm.
        SplitLine *next = (*head)->next;
        std::free(*head);
        *head = next;
    }
}

// Does not return null: an empty list gets a first row, and rows are added until n steps are
// possible. Asking for 3 steps from a single row leaves four in the list. A null start means the
// head.
SplitLine *PoNlSplitLineAt(SplitLine **head, SplitLine *start, int n)
{
    if (!*head) PoNlAddSplitLine(head);
    SplitLine *line = start ? start : *head;
    for (int i = 0; i < n; ++i) {
        if (!line->next) PoNlAddSplitLine(head);
        line = line->next;
    }
    return line;
}

SplitLine *PoNlLoadSplit(const char *line_id, const char *category, const char *analysis,
                         const char *fill_text, double line_value)
{
    SplitLine *head = nullptr;
    LoadContext load = {&head, line_id[0]};
    // A line without shares starts as one row with the default code and the whole line value. The
    // caller owns the list and gives it back with PoNlFreeSplit.
    if (PoNlEachShare(line_id, load_share, &load) == 0) {
        SplitLine *line = allocate_line("restore from back up");
        append(&head, line);
        if (IsDa0940Installed()) PoNlLineVatCode(line_id, line->vat_code, line->vat_inc);
        char code[40] = "";
        PoNlDefaultCode(code, category, analysis, fill_text);
        std::snprintf(line->code, sizeof line->code, "%.16s", code);
        line->amount = line_value;
    }
    return head;
}

int PoNlToggleSplitType(SplitLine *head, int new_type, double line_value)
{
    // Percentages of a zero line value cannot be worked out, so the rows are left as they are.
    if (line_value == 0) {
        fpopmsg("no_toggle");
        return 0;
    }
    // Only the rounding is put right on the last filled row: rows that did
    // not add up to the whole before the toggle do not after it either.
    double exact = 0, rounded = 0;
    for (SplitLine *line = head; line; line = line->next) {
        if (line->amount != 0) {
            const double converted = new_type == SPLIT_BY_PERCENT ? line->amount / line_value * 100
                                                                  : line->amount * line_value / 100;
            line->amount = round_to(converted);
            exact += converted;
            rounded += line->amount;
        }
        if (last_filled(line)) {
            // Three rows of 1.00 on a line of 3.00 become 33.33 each: exact is 100, rounded is
            // 99.99, and the last row takes the 0.01 and shows 33.34.
            line->amount = round_to(line->amount + round_to(exact) - rounded);
            break;
        }
    }
    return 1;
}

void PoNlLineVatCode(const char *line_id, char *vat_code_out, char *vat_inc_out)
{
    const char type = line_id ? line_id[0] : '\0';
    char key[FILE_KEY_LEN + 1];
    PoInvoiceLineKey(key, line_id && *line_id ? line_id + 1 : "");
    char code[4] = "";
    if (type == 'I' || type == 'S') {
        PoinvdRec invoice;
        if (FileReadRow(TABLE_POINVD, 1, 'D', 1, key, 0, invoice)) std::snprintf(code, sizeof code, "%.3s", invoice.vat_code);
    } else if (type == 'O' || type == 'T') {
        PodetRec order_line;
        if (FileReadRow(TABLE_PODET, 1, 'D', 1, key, 0, order_line))
            std::snprintf(code, sizeof code, "%.3s", order_line.vat_code);
    }
    if (!blank(code)) {
        std::snprintf(vat_code_out, 4, "%s", code);
        // The flag comes from the rate itself: a code that yields no VAT on a gross amount of 1.0
        // gets n.
        std::snprintf(vat_inc_out, 2, "%s", VatFromGross(1.0, code) != 0 ? "y" : "n");
        return;
    }
    std::snprintf(vat_code_out, 4, "%.3s", GetSysKey("POVATCODE", "00"));
    std::snprintf(vat_inc_out, 2, "%s", IsSysKeyYes("POINCPRICE", "00") ? "y" : "n");
}

int PoNlSaveSplit(const char *line_id, SplitLine *head, char *vat_code)
{
    const char type = line_id[0];
    LoadPoReqKeys();
    char period[5] = "";
    if (type == 'I' || type == 'O' || type == 'R') PoNlCommitmentPeriod(type, line_id + 1, period);
    else purchase_up::PrPostingPeriod(LoadPoReqKeys(), period);
    SaveJob job = {line_id, head, period, {}};
    // The parts depend on the rows alone, so they are worked out once and reused by each attempt
    // below. The amounts must be by value at this point.
    if (vat_split()) {
        int count = 0;
        for (SplitLine *line = head; has_code(line); line = line->next) ++count;
        job.parts.resize((size_t)count);
        PoNlSplitVatParts(head, vat_code, type, g_state.decimals, job.parts.data(), count);
    }
    // Each round begins with a new transaction and fresh reads, since the other user may have
    // changed the rows meanwhile. It ends with 1 when stored and 0 on failure.
    for (;;) {
        HeldRow held;
        const SaveOutcome outcome = save_once(job, &held);
        if (outcome == SaveOutcome::Saved) return 1;
        if (outcome == SaveOutcome::Failed) return 0;
        wait_for_row(held);
    }
}

int PoNlLineCodeEntry(PoNlLineRecord line)
{
    char app[APPCTX_SIZE];
    saveapp(app);
    g_state.decimals = line.decimals;
    g_state.calc_type = SPLIT_BY_VALUE;
    g_state.page_changed = 0;
    Screen s;
    s.line = &line;
    s.value = voskround(line.line_value, line.decimals);
    PoLineId(s.id, line.type, line.line_key);
    // A caller that gives neither an analysis nor a fill text gets a split to look at: no field is
    // enterable and nothing is saved.
    s.view = !line.analysis && !line.fill_text;
    setapp("po", "line_nl_code", 0);
    const char *form = form_name();
    openform(form);
    useform(form);
    int result = 0;
    // A form that does not fit has had its message, and entry then ends with 0 before a list is
    // loaded.
    if (check_screen(line.type)) {
        s.amounts.assign((size_t)g_state.rows, std::string());
        show_header(s);
        const bool vat_filled = fill_line_vat_code(s);
        set_legends(s.view);
        g_state.head = PoNlLoadSplit(s.id, line.category, line.analysis, line.fill_text, s.value);
        g_state.page_start = g_state.head;
        result = entry_loop(s);
        // A failed save gives the same 0 as leaving with F1, so -1 from an editable screen means
        // that the shares are stored.
        if (result == -1 && !s.view && !PoNlSaveSplit(s.id, g_state.head, line.vat_code)) result = 0;
        PoNlFreeSplit(&g_state.head);
        // The page start pointed into the list just freed, and the state outlives this call.
        g_state.page_start = nullptr;
        if (vat_filled) line.vat_code[0] = '\0';
    }
    closform(form);
    restapp(app);
    *Getfnkey() = 0;
    return result;
}

void PoNlCodeBrowse(char *code_io)
{
    NlValCtx *ctx = PoNlValContext();
    const int choice = code_browse_choice();
    std::vector<char> record(1200, '\0');
    // The code on entry goes into the record as the browse's starting point. It is replaced only
    // when the browse ends with F9, so code_io must hold 17 characters and otherwise keeps its
    // text.
    std::snprintf(record.data(), 18, "%.17s", code_io);
    if (choice == 2) {
        purchase_up::BrowsePostCode(ctx->h_nlmast, record.data(), ctx->code_segments, 0, "D", " ", "S", "");
        if (*Getfnkey() == 9) std::snprintf(code_io, 17, "%.16s", record.data());
    } else if (choice == 3) {
        purchase_up::BrowseShortCodes(ctx->h_nlcode, record.data(), 0);
        if (*Getfnkey() == 9) std::snprintf(code_io, 11, "%.10s", record.data());
    } else if (choice == 4) {
        if (PostingCodeBudgetBrowse(ctx, record.data()) == 9) std::snprintf(code_io, 17, "%.16s", record.data());
    }
}

}  // extern "C"
