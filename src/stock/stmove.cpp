// Stock movement rows of projects: a movement's values gathered per project,
// expense account and line in two process-wide lists, split into cost
// elements, then written as rows numbered under their references.
#include "stmove.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "keyformats.h"
#include "korel.h"
#include "pblinks.h"
#include "postrun.h"
#include "predicates.h"
#include "prrecs.h"
#include "scopes.h"
#include "stsettings.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"
#include "worksrecs.h"
#include "xstructs.h"

namespace {

// How often a row is written again after another process took its number.
constexpr int kWriteTakes = 50;
// An entry is the key, one zero byte and then the amount. The amount need not be aligned for a
// double there, which is why it is moved with memcpy throughout.
constexpr int kAmountAt = STM_LIST_KEY + 1;
static_assert(kAmountAt + sizeof(double) <= STM_LIST_ENTRY, "posting list entry");

// The first list gathers the side of the stock layer, the second the side of the line being
// posted. StMovementSplitValue feeds both from the same value.
LinkedList g_move_list, g_line_list;
// Below zero means the setting has not been read yet.
int g_local_decimals = -1;

bool totals_only() { return SysKeyIs("BMPRMATBRK", "00", "TOTAL") != 0; }

static_assert(STPOSTLISTKEY_LEN == STM_LIST_KEY, "posting list key");

// The project is on file and its kind (its posting status: 'P' restricted,
// 'O' open, either case, or blank) lets movements post to it; a suspended
// or closed project does not.
bool project_takes_movements(const char *project)
{
    KeepStatus keep;
    PrpjRec row;
    // A project that is not on file is refused too; StMovementSplitValue then posts the value
    // without a project.
    if (!postrun::ReadByCode(TABLE_PRPJ_339, PRPJ_M_KEY1_LEN, project, row)) return false;
    const char kind = row.post_status[0];
    return kind == '\0' || kind == ' ' || std::strchr("POpo", kind) != nullptr;
}

// Holds borrowed pointers only, so the strings must outlive the add_split call. Accounts and
// references share the same order of elements.
struct Split {
    const char *project;
    const char *accounts[4];   // material, overhead, labour, subcontract
    const char *refs[4];
};

// The value by cost element, or whole on the material account.
void add_split(LinkedList *list, const Split &s, const StMovementArea &m)
{
    const double value = m.value;
    if (totals_only()) {
        StPostingListAdd(list, s.project, s.accounts[0], s.refs[0], value);
        return;
    }
    // Material takes whatever the other three do not, so the parts add up to the value before
    // rounding: 100 with labour 20, overhead 10 and subcontract 5 leaves 65.
    StPostingListAdd(list, s.project, s.accounts[0], s.refs[0],
                     value - m.value_labour - m.value_overhead - m.value_subcontract);
    StPostingListAdd(list, s.project, s.accounts[1], s.refs[1], m.value_overhead);
    StPostingListAdd(list, s.project, s.accounts[2], s.refs[2], m.value_labour);
    StPostingListAdd(list, s.project, s.accounts[3], s.refs[3], m.value_subcontract);
}

// A line reference may fill its sixteen characters with no terminator, so the length is bounded.
std::string ref16(const char *text) { return std::string(text, strnlen(text, 16)); }

// An account already given is kept; only a blank one takes the system key's value.
void fill_blank(char *account, size_t size, const char *key)
{
    if (fieldtext::blank(account)) fieldtext::copy(account, size, GetSysKey(key, "00"));
}

void number_row(StprtrRec &row, const char *first, const char *second)
{
    const long next = StMovementNextSeq(first, second);
    fieldtext::fill(row.first_ref, first);
    fieldtext::fill(row.second_ref, second);
    fieldtext::copy(row.sequence, fieldtext::printed("%06ld", next < 0 ? 0 : next).c_str());
}

// The material category of the row of table at key, from its extension
// table's columns ("" when the row is missing).
template <class Rec, class Ext>
void category_of_row(int table, int extension, char *key, char *out, size_t size)
{
    KeepStatus keep;
    Rec row;
    Ext ext;
    std::memset(&ext, 0, sizeof ext);
    ResetSelections(table);
    SelectExtensions(table, extension);
    // When the read fails, out is left as it was. The blank result comes from
    // StItemExpenseCategory, which clears its buffer first.
    if (FileReadX(table, 3, -1, 'D', 1, key, 0, &row, &ext, 0, sizeof row, sizeof ext))
        fieldtext::copy(out, size, fieldtext::trimmed(ext.material_category, sizeof ext.material_category).c_str());
}

// The category of a stock item, from its stock row's project extension.
void item_category(const char *stock_key, char *out, size_t size)
{
    char key[FILE_KEY_LEN + 1];
    char warehouse[3], product[21];
    StockRecSplitKey1(stock_key, warehouse, product);
    StockRecKey1(key, warehouse, product);
    category_of_row<StockRec, StockX>(TABLE_STOCK, TABLE_STOCKPR, key, out, size);
}

// The category of a sub-assembly, from the BOM material row of its product
// (the stock key's last twenty characters) and that row's project extension.
void material_category(const char *stock_key, char *out, size_t size)
{
    char warehouse[3], product[21];
    StockRecSplitKey1(stock_key, warehouse, product);
    char key[FILE_KEY_LEN + 1];
    BmmatRecKey1(key, product);
    category_of_row<BmmatRec, BmmatX>(TABLE_BMMAT, TABLE_BMMATPR, key, out, size);
}

}  // namespace

extern "C" {

// The row's project bill-of-materials posting.
void StMovementBudgetLink(const StprtrRec *r, const char *document)
{
    // Call this only after the row is written: the link carries the row's key, and StMovementWrite
    // may change the sequence when the number was taken.
    const StprtrRec &row = *r;
    PbStockPosting link;
    std::memset(&link, 0, sizeof link);
    const std::string first(row.first_ref, sizeof row.first_ref), second(row.second_ref, sizeof row.second_ref);
    StprtrRecKey1(link.key, first.c_str(), second.c_str(), row.sequence);
    fieldtext::copy(link.link_flag, row.project_ledger);
    fieldtext::copy(link.project, row.project_code);
    fieldtext::copy(link.expense_code, row.expense_code);
    PbPostLineLink(&link, document);
}

void StMovementSetAccountFields(StockSettings *settings)
{
    // Blank accounts make StPrExpenseAccounts fill in the defaults later, and a blank project
    // makes the line side post without one.
    StMovementArea &m = settings->movement;
    m.current_project[0] = '\0';
    for (auto &account : m.line_accounts) account[0] = '\0';
    for (auto &ref : m.line_refs) ref[0] = '\0';
}

double StRoundLocalDec(double value)
{
    // The setting is read once and kept, so a changed LOCALDEC takes effect only after
    // StRoundLocalDecReset.
    if (g_local_decimals < 0) g_local_decimals = std::atoi(GetSysKey("LOCALDEC", "00"));
    return voskround(value, g_local_decimals);
}

void StRoundLocalDecReset(void) { g_local_decimals = -1; }

// Numbers run upwards from 0 under each pair of references. The search starts at 999999 and steps
// back to the highest row: if that is 000004, the result is 5.
long StMovementNextSeq(const char *first_ref, const char *second_ref)
{
    KeepStatus keep;
    char key[FILE_KEY_LEN + 1];
    StprtrRecKey1(key, first_ref, second_ref, "999999");
    char first[17], second[11];
    // Splitting the built key again gives the references in the form the key holds them, so they
    // compare equal with those split from the row found.
    StprtrRecSplitKey1(key, first, second, nullptr);
    StprtrRec row;
    FileReadRow(TABLE_STPRTR, 2, 'D', 1, key, 0, row);
    if (!FileReadRow(TABLE_STPRTR, 2, 'P', 1, key, 0, row)) {
        const int status = *Geterrcode();
        // No earlier row at all means the pair is new and starts at 0. Any other failure gives -1,
        // which number_row stores as 000000.
        return status == MISSING || status == ENDFILE ? 0 : -1;
    }
    char found_first[17], found_second[11], sequence[7];
    StprtrRecSplitKey1(key, found_first, found_second, sequence);
    // The step back can land on a row of another pair, so this pair has no rows yet.
    if (std::strcmp(found_first, first) != 0 || std::strcmp(found_second, second) != 0) return 0;
    return std::atol(sequence) + 1;
}

void StMovementInit(char movement, const StMovementPosting *posting, StprtrRec *row)
{
    std::memset(row, 0, sizeof *row);
    row->movement_type[0] = movement;
    fieldtext::copy(row->description, posting->description);
    row->transaction_day = datchk(posting->date);
    fieldtext::copy(row->posting_kind, " ");
    fieldtext::copy(row->project_ledger, posting->project_ledger);
    row->amount = posting->amount;
    // The row is first numbered under the posting's account and reference. StMovementsFromList
    // numbers it again when an entry has its own line reference.
    number_row(*row, posting->account, posting->reference);
}

// Returns 1 when written and 0 on an error other than a duplicate, or after fifty duplicates. The
// row keeps the number it was finally written with.
int StMovementWrite(StprtrRec *row)
{
    for (int take = 0; take < kWriteTakes; ++take) {
        if (FileWriteRow(TABLE_STPRTR, 2, *row, 0)) return 1;
        if (*Geterrcode() != DUPLICATE) return 0;
        // Copies are needed because number_row writes into the same fields, which also may lack a
        // terminator.
        const std::string first(row->first_ref, sizeof row->first_ref), second(row->second_ref, sizeof row->second_ref);
        number_row(*row, first.c_str(), second.c_str());
    }
    return 0;
}

int StMovementsFromList(int direction, char movement, LinkedList *list, const StMovementPosting *posting)
{
    TransactionScope tx;   // the rows of one movement, all or none
    tx.begin();
    StPostingEntry entry;
    for (int n = 0; StPostingListEntry(list, n, &entry); ++n) {
        // Entries can cancel out: 10 and then -10 under one key leave an entry of 0, which gets no
        // row.
        if (entry.amount == 0) continue;
        StprtrRec row;
        StMovementInit(movement, posting, &row);
        // Direction 1 keeps the sign; other values reverse it. The list amount replaces the
        // posting's own amount set by StMovementInit.
        row.amount = direction == 1 ? entry.amount : -entry.amount;
        if (!fieldtext::blank(entry.project)) {
            fieldtext::copy(row.project_code, entry.project);
            fieldtext::copy(row.expense_code, entry.account);
            fieldtext::copy(row.posting_kind, "P");
        }
        if (!fieldtext::blank(entry.line_ref)) number_row(row, entry.line_ref, posting->reference);
        // Leaving here skips tx.end(true), so the rows written before this one are not confirmed
        // either.
        if (!StMovementWrite(&row)) return 0;
        if (IsDa0552Installed()) StMovementBudgetLink(&row, posting->pb_reference);
    }
    tx.end(true);
    // Inside an outer transaction the outcome is left to that one; otherwise the status after the
    // end decides.
    return dbi_in_transaction() != 0 || *Geterrcode() >= 0;
}

void StMovePostListsCreate(void)
{
    // Freeing first lets a second call start with empty lists without losing the memory of the old
    // ones.
    StMovePostListsFree();
    ListCreateUnique(&g_move_list, STM_LIST_ENTRY, STM_LIST_KEY);
    ListCreateUnique(&g_line_list, STM_LIST_ENTRY, STM_LIST_KEY);
}

void StMovePostListsFree(void)
{
    for (LinkedList *list : {&g_move_list, &g_line_list}) {
        if (list->created == LIST_CREATED) ListDestroy(list);
        // Clearing the whole list also clears its created mark, so freeing twice does no harm and
        // StPostingListEntry reports no entries.
        std::memset(list, 0, sizeof *list);
    }
}

// The address stays the same through create and free, so a caller may keep it, but the entries do
// not survive either call.
LinkedList *StMoveProjPostings(void) { return &g_move_list; }
LinkedList *StLineProjPostings(void) { return &g_line_list; }

// Adds to the entry with the same project, account and line reference, or starts one. Unlike
// StPostingListEntry it does not check that the list exists, so StMovePostListsCreate must come
// first.
void StPostingListAdd(LinkedList *list, const char *project, const char *account, const char *line_ref,
                      double amount)
{
    // Each amount is rounded before it is added, so an entry is a sum of rounded values. With two
    // decimals, 0.004 added three times leaves no entry at all.
    const double rounded = StRoundLocalDec(amount);
    if (rounded == 0) return;
    char entry[STM_LIST_ENTRY];
    std::memset(entry, 0, sizeof entry);
    StPostListKeyParts parts{};
    fieldtext::copy(parts.part1, project ? project : "");
    fieldtext::copy(parts.part2, account ? account : "");
    fieldtext::copy(parts.part3, line_ref ? line_ref : "");
    char made[STPOSTLISTKEY_SIZE];
    StPostListKeyBuild(made, &parts);
    const std::string key = made;
    std::memcpy(entry, key.c_str(), STM_LIST_KEY);
    char probe[LIST_MAX_KEYLEN + 1];
    // The read gets its own copy of the key in a buffer of the largest key size, leaving the built
    // key unchanged.
    std::snprintf(probe, sizeof probe, "%s", key.c_str());
    if (ListRead(list, 'D', 0, probe, entry)) {
        double held;
        std::memcpy(&held, entry + kAmountAt, sizeof held);
        held += rounded;
        std::memcpy(entry + kAmountAt, &held, sizeof held);
        // On a hit the read has filled entry with the stored record, so only the amount differs
        // when it goes back.
        ListRewrite(list, entry);
        return;
    }
    std::memcpy(entry + kAmountAt, &rounded, sizeof rounded);
    ListWrite(list, entry);
}

int StPostingListEntry(LinkedList *list, int n, StPostingEntry *entry)
{
    if (list->created != LIST_CREATED) return 0;
    char record[STM_LIST_ENTRY];
    char key[LIST_MAX_KEYLEN + 1];
    // Each call walks from the first entry: n = 2 reads first, next, next. No place is kept
    // between calls, so adding entries during a loop over n can shift what a given n means.
    for (int i = 0; i <= n; ++i)
        if (!ListRead(list, i == 0 ? 'F' : 'N', 0, key, record)) return 0;
    const std::string text(record, STM_LIST_KEY);
    StPostListKeyParts parts{};
    StPostListKeySplit(text.c_str(), &parts);
    fieldtext::copy(entry->project, fieldtext::trimmed(parts.part1).c_str());
    fieldtext::copy(entry->account, fieldtext::trimmed(parts.part2).c_str());
    fieldtext::copy(entry->line_ref, fieldtext::trimmed(parts.part3).c_str());
    std::memcpy(&entry->amount, record + kAmountAt, sizeof entry->amount);
    return 1;
}

void StPrExpenseAccounts(char *material, char *overhead, char *labour, char *subcontract)
{
    // Each of the four buffers must hold at least 22 characters, terminator included.
    constexpr size_t kSize = 22;
    fill_blank(material, kSize, "STPRMATEXP");
    if (totals_only()) {
        // The other three are emptied, not left alone, because in this mode add_split posts the
        // whole value to material.
        overhead[0] = labour[0] = subcontract[0] = '\0';
        return;
    }
    fill_blank(overhead, kSize, "STPROVREXP");
    fill_blank(labour, kSize, "STPRLABEXP");
    fill_blank(subcontract, kSize, "STPROUTEXP");
}

// Puts one movement's value in both lists. Layer project A and line project B split A's accounts
// into the first list and B's into the second. If both are A, the first list takes the value
// without a project and the second splits it by line reference alone.
void StMovementSplitValue(StqueprRec *layer, StockSettings *settings)
{
    StMovementArea &m = settings->movement;
    const char *none[4] = {"", "", "", ""};
    const std::string layer_project = fieldtext::trimmed(layer->project_code);
    const std::string line_project = fieldtext::trimmed(m.current_project);
    if (!layer_project.empty() && layer_project != line_project && project_takes_movements(layer_project.c_str())) {
        // Defaults are written into the layer record itself, so the caller's layer changes when
        // its accounts were blank.
        StPrExpenseAccounts(layer->material_account, layer->overhead_account, layer->labour_account,
                            layer->subcontract_acct);
        add_split(&g_move_list,
                  {layer_project.c_str(),
                   {layer->material_account, layer->overhead_account, layer->labour_account, layer->subcontract_acct},
                   {"", "", "", ""}},
                  m);
    } else {
        StPostingListAdd(&g_move_list, "", "", "", m.value);
    }
    if (line_project.empty()) {
        StPostingListAdd(&g_line_list, "", "", "", m.value);
        return;
    }
    // These copies keep the text alive for the pointers held in split until add_split is done.
    const std::string refs[4] = {ref16(m.line_refs[0]), ref16(m.line_refs[1]), ref16(m.line_refs[2]),
                                 ref16(m.line_refs[3])};
    Split split{"", {none[0], none[1], none[2], none[3]},
                {refs[0].c_str(), refs[1].c_str(), refs[2].c_str(), refs[3].c_str()}};
    // With the same project on both sides, project and accounts stay blank, so no project posting
    // is made for stock that stays within it.
    if (line_project != layer_project) {
        StPrExpenseAccounts(m.line_accounts[0], m.line_accounts[1], m.line_accounts[2], m.line_accounts[3]);
        split.project = line_project.c_str();
        for (int i = 0; i < 4; ++i) split.accounts[i] = m.line_accounts[i];
    }
    add_split(&g_line_list, split, m);
}

// The result lies in a static buffer that the next call overwrites, so copy it before asking
// again. A null item type, or one other than P or S in either case, gives an empty string.
const char *StItemExpenseCategory(const char *item_type, const char *stock_key)
{
    static char code[sizeof(StockX::material_category)];
    code[0] = '\0';
    const char type = item_type ? static_cast<char>(std::toupper(static_cast<unsigned char>(item_type[0]))) : ' ';
    if (type == 'P') item_category(stock_key, code, sizeof code);
    else if (type == 'S') material_category(stock_key, code, sizeof code);
    return code;
}

// The movement rows' table by slot, as the other tables' generated families.
int StprtrHandle(int mode, int slot) { return mode == 3 ? FileHandle(TABLE_STPRTR, slot) : -1; }
int StprtrDelete(int slot) { return FileErase(TABLE_STPRTR, slot); }
int StprtrFindKey(char *key, int slot, char mode, int index) { return FileFindKey(TABLE_STPRTR, slot, mode, index, key); }
int StprtrRead(StprtrRec *row, int lock, int slot, char mode, int index, char *key)
{
    return FileReadRow(TABLE_STPRTR, slot, mode, index, key, lock, *row);
}
int StprtrRewrite(const StprtrRec *row, int slot) { return FileRewriteRow(TABLE_STPRTR, slot, *row); }
int StprtrUnlock(int slot)
{
    FileUnlock(TABLE_STPRTR, slot);
    // Success is judged by the status after the unlock, where a negative value means failure.
    return *Geterrcode() >= 0;
}
int StprtrWrite(const StprtrRec *row, int slot, int lock) { return FileWriteRow(TABLE_STPRTR, slot, *row, lock); }

}  // extern "C"
