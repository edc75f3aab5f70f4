// Pallets of a receipt. A receipt spread over pallets is worked out in a
// work table of the run's own before goods in writes its layers; the spread
// is done in units of the last decimal so that no pallet is left empty or
// negative and the pallets add up to the receipt exactly.
#include "stpallet.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "counters.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "narrative.h"
#include "predicates.h"
#include "scopes.h"
#include "stsettings.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::trimmed;

// Shared by the calls below through StPalletWorkFile, which creates, empties and removes the
// table.
int g_work = -1;   // the open work table, -1 when there is none
StPalletInfoBlock g_info;
// Set by StPalletBrowse and read by StPalletValidateRow, which is reached through the quantity
// form and has no argument for it.
bool g_skip_lot_check = false;   // the browse in hand takes numbers of the lot as they are
// The order and line that can be worked into new pallet numbers; StPalletSetOrderLine must be
// called before the browse for them to appear.
std::string g_order_no, g_order_line;

constexpr const char *kNone = nullptr;
constexpr double kSame = 1e-9;   // quantities this close count as equal

// True for queue methods 'L' and 'F'. StPalletInfo gives pallet and status details under these two
// alone.
bool layers_costed()
{
    const char method = StockSettingsBlock()->queue_method;
    return method == 'L' || method == 'F';
}

std::string quoted(const std::string &text)
{
    return std::string("'") + DBStringToSQL(text.c_str(), static_cast<int>(text.size())) + "'";
}

// The mask padded to the pallet number's width.
std::string pallet_mask()
{
    // A short mask is filled with blanks and a long one cut, so the mask and a number of
    // ST_PALLET_LEN characters match position by position.
    std::string mask = GetSysKey("STFORMPAL", "00");
    mask.resize(ST_PALLET_LEN, ' ');
    return mask;
}

// Right-aligned in 20 characters for the form's fields; the messages trim it.
std::string quantity_text(int decimals, double quantity) { return fieldtext::printed("%20.*f", decimals, quantity); }

// The work table's row of number, read with or without lock: 1 found, 0 not,
// LOCKED when another holds it.
int read_work_row(int h, const char *number, PalletWorkRow &row, int lock)
{
    // The key is padded because rows are stored with padded numbers; an unpadded one would miss
    // them. A failure other than LOCKED counts as not found.
    char key[FILE_KEY_LEN + 1];
    fieldtext::pad(key, number, ST_PALLET_LEN);
    if (ARead(h, DBI_READ_D, key, 1, lock, &row, sizeof row) >= 0) return 1;
    return *Geterrcode() == LOCKED ? LOCKED : 0;
}

void show_quantity_form(const char *lot, const StockRec *stock, int decimals, double to_receive, double total)
{
    const char *form = "pallet_quantity";
    putfield(form, "lot_number", trimmed(lot ? lot : "", 10).c_str(), kNone);
    putfield(form, "warehouse", trimmed(stock->warehouse, 2).c_str(), kNone);
    putfield(form, "product", trimmed(stock->product).c_str(), kNone);
    putfield(form, "to_receive", quantity_text(decimals, to_receive).c_str(), kNone);
    putfield(form, "received", quantity_text(decimals, total).c_str(), kNone);
    putfield(form, "unit", trimmed(stock->stock_unit).c_str(), kNone);
}

// F1 on the pallet browse: true when the browse may end. Less on pallets
// than the receipt asks is confirmed first.
bool may_leave(double total, double to_receive, int decimals)
{
    // With nothing entered, or with the receipt covered at the given decimals, the browse ends
    // without a question. Otherwise F9 confirms leaving short and F1 goes back to the browse.
    if (total <= kSame || d_compare(total, to_receive, decimals) >= 0) return true;
    const std::string line = fmsg("reduced_pallet_qty", fieldtext::printed("%.*f", decimals, total).c_str(),
                                  fieldtext::printed("%.*f", decimals, to_receive).c_str(), kNone);
    const std::string legend = fmsg("reduced_pal_qty_keys", kNone);
    allowkey(1, 9, 0);
    const int key = poplist(line.c_str(), legend.c_str(), kNone);
    allowkey(0);
    return key == 9;
}

// An empty table met again: F1 leaves, any other key starts a new pallet.
bool leave_when_empty()
{
    const std::string line = fmsg("pallet_qty_zero", kNone);
    const std::string legend = fmsg("pallet_qty_zero_keys", kNone);
    allowkey(1, 9, 0);
    const int key = poplist(line.c_str(), legend.c_str(), kNone);
    allowkey(0);
    return key == 1;
}

// One pass of the browse over the work table: the key it ended with, the
// row under the cursor in row.
int browse_pallets(const StockRec *stock, int decimals, PalletWorkRow &row)
{
    // Without a work table this answers as F1 would, so the caller's loop can end.
    const int h = StPalletWorkFile(0, 0);
    if (h < 0) return 1;
    std::memset(&row, 0, sizeof row);
    const std::string number = fmsg("pallet_number", kNone), quantity = fmsg("pallet_quantity", kNone);
    // The browse columns are tied to the caller's row, so on return row holds the pallet under the
    // cursor, ready for an amendment or deletion.
    BrFormat(1, number.c_str(), 'S', ST_PALLET_LEN, 0, row.pallet_number, kNone);
    BrFormat(2, quantity.c_str(), 'N', 8, decimals, &row.quantity, kNone);
    const char *help[3] = {"pallet_fkeys_1", "pallet_fkeys_2", "browse_ud"};
    for (int i = 0; i < 3; ++i) {
        const std::string line = fmsg(help[i], kNone);
        brmsg(i + 1, line.c_str());
    }
    const std::string title =
        fmsg("pallets_for_wh_prod", fieldtext::printed("%-2.2s", stock->warehouse).c_str(),
             fieldtext::printed("%-20.20s", stock->product).c_str(), trimmed(stock->stock_unit).c_str(), kNone);
    BrTitle(title.c_str());
    // Keys 4, 5 and 9 end the browse so that StPalletBrowse can act on them: new pallet, delete
    // and amend. It then calls this function again, which shows the changed table.
    brexit(4);
    brexit(5);
    brexit(9);
    // An empty table can't be browsed; the action answers with key 3, which StPalletBrowse treats
    // as a case of its own.
    BrEmpres(StPalletEmptyAction);
    char start[FILE_KEY_LEN + 1] = "";
    return browse(2, h, start, ST_PALLET_LEN, 1, reinterpret_cast<char *>(&row), sizeof row);
}

}  // namespace

extern "C" {

// Null clears the value. The texts are copied, so the caller's buffers may go.
void StPalletSetOrderLine(const char *order_no, const char *order_line)
{
    g_order_no = order_no ? order_no : "";
    g_order_line = order_line ? order_line : "";
}

// Puts 3 in both key variables as well as returning it, so the browse ends as if key 3 had been
// pressed.
int StPalletEmptyAction(void)
{
    *Getfnkey() = 3;
    *Getgotkey() = 3;
    return 3;
}

// Returns the quantity placed on pallets. The total starts at 0 and follows the changes made here,
// so rows already in the work table are not counted: empty it with operation 2 of StPalletWorkFile
// before a new receipt.
double StPalletBrowse(double to_receive, const char *lot, const StockRec *stock, int decimals, int skip_lot_check)
{
    AppContextScope context("st", "st_pallets");
    g_skip_lot_check = skip_lot_check != 0;
    if (StPalletWorkFile(0, 0) < 0) return 0;
    double total = 0;
    bool fresh = true;   // an empty table starts a new pallet at once
    // Carried from one form to the next, so numbering goes on from the last number made rather
    // than starting over.
    char next_number[ST_PALLET_LEN + 1] = "";
    auto new_pallet = [&] {
        // Once the receipt is covered a further pallet could hold nothing, so the form is not
        // opened.
        if (d_compare(total, to_receive, decimals) >= 0) {
            fpopmsg("pallet_qty_entered", kNone);
            return;
        }
        PalletWorkRow row;
        std::memset(&row, 0, sizeof row);
        // The form returns the change in total, including pallets it generated, and not the row's
        // quantity. Rounding after each step keeps binary remainders from building up.
        total = voskround(total + StPalletQuantityForm(&row, to_receive, lot, next_number, stock, decimals, total, 1),
                          decimals);
    };
    for (;;) {
        PalletWorkRow row;
        const int key = browse_pallets(stock, decimals, row);
        if (key == 1) {
            if (may_leave(total, to_receive, decimals)) break;
        } else if (key == 3) {
            // The first empty pass goes straight to the form. If the user backs out of it the
            // table is still empty, and the next pass asks instead, which gives a way out of the
            // loop.
            if (fresh) {
                fresh = false;
                new_pallet();
            } else if (leave_when_empty()) {
                break;
            } else {
                new_pallet();
            }
        } else if (key == 4) {
            new_pallet();
        } else if (key == 5) {
            // A row that could not be deleted comes back as 0 and leaves the total as it was.
            total = voskround(total - StPalletDeleteRow(&row), decimals);
            // An emptied table counts as new again, so the next pass opens the form without
            // asking.
            if (total <= kSame) fresh = true;
        } else if (key == 9) {
            // For an amendment the form returns new less old, so a pallet changed from 30 to 45
            // adds 15.
            total = voskround(total + StPalletQuantityForm(&row, to_receive, lot, next_number, stock, decimals, total, 0),
                              decimals);
        }
    }
    return voskround(total, decimals);
}

// Adds a pallet or amends the one in row, and returns by how much the total grows. Three amounts
// are kept apart: total from before the form, generated for pallets made by F8 while it is open,
// and entered for the pallet being typed.
double StPalletQuantityForm(PalletWorkRow *row, double to_receive, const char *lot, char *next_number,
                            const StockRec *stock, int decimals, double total, int is_new)
{
    AppContextScope context("st", "st_pallets");
    if (openform("pallet_quantity") != NOERROR) return 0;
    // An amended pallet's old quantity is already inside total; it is kept so the checks and the
    // result can take it out again.
    const double previous = is_new ? 0 : row->quantity;
    // A new pallet is offered the whole rest: with 100 to receive and 40 placed the form opens at
    // 60.
    if (is_new) row->quantity = voskround(to_receive - total, decimals);
    double generated = 0;
    double result = 0;
    char number[ST_PALLET_LEN + 1];
    fieldtext::copy(number, trimmed(row->pallet_number).c_str());
    const std::string picture = fieldtext::printed("N20.%d", decimals);
    for (bool done = false; !done;) {
        useform("pallet_quantity");
        show_quantity_form(lot, stock, decimals, to_receive, voskround(total + generated, decimals));
        // The row holds typed plus generated quantity between passes, so the generated part comes
        // off for display: a row of 60 with 50 generated shows 10.
        double entered = voskround(row->quantity - generated, decimals);
        AccessClear();
        AccessScreen(1, "pallet_number", is_new ? SA_NORMAL : SA_CAPTION, number, is_new ? "S20" : "-S20");
        AccessScreenNumber(2, "quantity", SA_NORMAL, &entered, picture.c_str());
        *Getfieldnum() = is_new ? 1 : 2;
        // Making a number (F6) and generating pallets (F8) belong to a new entry; for an existing
        // pallet the number is a caption and the cursor starts on the quantity.
        if (is_new) allowkey(1, 6, 8, 9, 0);
        else allowkey(1, 9, 0);
        const std::string legend = fmsg(is_new ? "pallet_new_keys" : "pallet_amend_keys", kNone);
        fkeys(legend.c_str(), "");
        WRecordSourceLocation("NEWGET", "pc/pallet", __LINE__);
        const int key = newget();
        allowkey(0);
        row->quantity = voskround(entered + generated, decimals);
        // Leaving with F1 drops the typed pallet, but generated pallets are already in the work
        // table and must still be reported to the caller's total.
        if (key == 1) {
            result = generated;
            done = true;
        } else if (key == 6 && is_new) {
            // The search advances a copy; next_number moves on only when a number was found, so a
            // failed search can be tried again from the same place.
            char current[ST_PALLET_LEN + 1];
            fieldtext::copy(current, next_number);
            char made[ST_PALLET_LEN + 1] = "";
            if (StPalletNextNumber(lot, g_order_no.c_str(), g_order_line.c_str(), current, made)) {
                fieldtext::copy(number, trimmed(made).c_str());
                fieldtext::copy(next_number, ST_PALLET_LEN + 1, current);
            }
        } else if (key == 8 && is_new) {
            // The generator is given what neither earlier pallets nor earlier generation cover;
            // the quantity being typed is not taken off.
            const double wanted = voskround(to_receive - total - generated, decimals);
            const double placed =
                StPalletGenerate(stock, lot, g_order_no.c_str(), g_order_line.c_str(), next_number, wanted, decimals);
            // Nothing was placed, because the count was given up or the generation undone; the
            // form stays open with its entry.
            if (placed <= kSame) continue;
            generated = voskround(generated + placed, decimals);
            // Generated pallets covering the rest end the form: they are the
            // whole of this entry.
            if (d_compare(placed, wanted, decimals) >= 0) {
                result = generated;
                done = true;
            } else {
                fpopmsg("auto_pallet_error", trimmed(quantity_text(decimals, placed).c_str()).c_str(),
                        trimmed(quantity_text(decimals, wanted).c_str()).c_str(), kNone);
            }
        } else if (key == 9) {
            fieldtext::pad(row->pallet_number, number, ST_PALLET_LEN);
            // Receives the name of the refused field. StPalletValidateRow writes up to 16
            // characters there.
            char field[16] = "";
            if (StPalletValidateRow(row, to_receive, total, previous, entered, generated, field, lot, is_new)) {
                // A new pallet adds all it holds, an amended one the difference from previous,
                // since previous is already in total.
                result = voskround((is_new ? entered : entered - previous) + generated, decimals);
                done = true;
            }
        }
    }
    fkeys("", "");
    closform("pallet_quantity");
    return result;
}

// Checks the entry and, if it passes, stores it in the work table. Returns -1 when stored and 0
// when refused or not written; on a refusal the message has been shown and field, which must hold
// 16 characters, names the field at fault.
int StPalletValidateRow(PalletWorkRow *row, double to_receive, double total, double previous, double entered,
                        double generated, char *field, const char *lot, int is_new)
{
    auto refuse = [&](const char *where, const char *id, const char *text) {
        fpopmsg(id, text, kNone);
        std::snprintf(field, 16, "%s", where);
        return 0;
    };
    const std::string number = trimmed(row->pallet_number);
    if (is_new && number.empty()) return refuse("pallet_number", "enter_pallet_number", nullptr);
    if (entered <= kSame) return refuse("quantity", "no_zero_negative_qty", nullptr);
    // previous is taken out because total includes it. With 100 to receive, a total of 60 and an
    // old quantity of 20, an entry of 60 passes (60 + 60 - 20 = 100) and 61 is refused. kSame
    // absorbs rounding remainders.
    if (to_receive < entered + total - previous + generated - kSame)
        return refuse("quantity", "qty_would_exceed_rqd", nullptr);
    // This looks at stock layers already stored for the lot; the check for a repeated number among
    // the pallets of this receipt comes below, against the work table.
    if (!g_skip_lot_check && StPalletExists(lot, row->pallet_number))
        return refuse("pallet_number", "lot_pallet_exists", number.c_str());
    // The form left typed plus generated quantity in the row; the generated pallets have rows of
    // their own, so this one must store the typed part alone.
    row->quantity = entered;
    const int h = StPalletWorkFile(0, 0);
    if (h < 0) return 0;
    PalletWorkRow stored;
    if (is_new) {
        if (read_work_row(h, row->pallet_number, stored, 0) == 1)
            return refuse("pallet_number", "pallet_exists", number.c_str());
        return AWrite(h, row, sizeof *row, 0) >= 0 ? -1 : 0;
    }
    // The read with lock makes this pallet the current row, which the rewrite then replaces.
    if (read_work_row(h, row->pallet_number, stored, 1) != 1) return 0;
    return ARewrite(h, row, sizeof *row, 0) >= 0 ? -1 : 0;
}

// Returns the quantity to take off the total: the stored one, not that of the browse's copy, and 0
// when nothing was deleted.
double StPalletDeleteRow(const PalletWorkRow *row)
{
    const int h = StPalletWorkFile(0, 0);
    if (h < 0) return 0;
    // The read without lock settles whether the row exists; the second takes the lock and makes it
    // the row that AErase removes, so no other read on this handle may come between them.
    PalletWorkRow stored;
    if (read_work_row(h, row->pallet_number, stored, 0) != 1) return 0;
    const int locked = read_work_row(h, row->pallet_number, stored, 1);
    if (locked == LOCKED) {
        fpopmsg("record_in_use", kNone);
        return 0;
    }
    if (locked != 1 || AErase(h) < 0) return 0;
    return stored.quantity;
}

// Reads one stock layer by its 28-character key; 1 found, 0 not. first_slot chooses between
// handles 1 and 2 of the table. Don't use row after a 0.
int StqueaRead(const char *layer_key, StqueaRec *row, int first_slot)
{
    KeepStatus keep;
    const int h = FileHandle(TABLE_STQUEA, first_slot ? 1 : 2);
    if (h < 0) return 0;
    char key[FILE_KEY_LEN + 1];
    fieldtext::pad(key, layer_key ? layer_key : "", 28);
    return AReadRow(h, DBI_READ_D, key, 1, 0, *row) >= 0 ? 1 : 0;
}

// Numbers are unique within a lot, so without a lot there is nothing to clash with and the answer
// is 0. A table that cannot be opened also gives 0.
int StPalletExists(const char *lot, const char *pallet_number)
{
    if (fieldtext::blank(lot, 10)) return 0;
    KeepStatus keep;
    const int h = FileHandle(TABLE_STQUEA, 3);
    if (h < 0) return 0;
    // Both sides are trimmed, so padding in the stored columns does not hide a match.
    const std::string where = "rtrim(lotno) = " + quoted(trimmed(lot, 10)) +
                              " and rtrim(pallet_number) = " + quoted(trimmed(pallet_number, ST_PALLET_LEN));
    return DBCountRows(h, where.c_str()) > 0 ? 1 : 0;
}

// Writes value over the run of field_char in the mask, at the same place in number. Returns the
// run's width, 0 when the mask has no such run and -1 when it has more than one. number must be at
// least as long as the mask.
int StPalletFillField(const char *mask, char field_char, int zero_fill, const char *value, char *number)
{
    const char *first = std::strchr(mask, field_char);
    // strchr finds the terminator when asked for '\0', so a field character that is not set has to
    // be turned away explicitly.
    if (!first || field_char == '\0') return 0;
    size_t width = 0;
    while (first[width] == field_char) ++width;
    if (std::strchr(first + width, field_char)) return -1;
    std::string text = fieldtext::stripped(value ? value : "");
    // Right-aligned, and a long value keeps its first characters: in a run of 4 with zero fill,
    // "42" becomes "0042" and "12345" becomes "1234".
    if (text.size() > width) text.resize(width);
    std::string field(width - text.size(), zero_fill ? '0' : ' ');
    field += text;
    std::memcpy(number + (first - mask), field.data(), width);
    return static_cast<int>(width);
}

// Steps the number in current through the mask until one is free in the lot. Returns -1 with
// next_number and current set, or 0 after a message. Pallets not yet in stock layers are not
// looked at, so the caller must pass the same current on to avoid repeats.
int StPalletNextNumber(const char *lot, const char *order_no, const char *order_line, char *current,
                       char *next_number)
{
    const char *none = nullptr;
    const std::string mask = pallet_mask();
    // Five mask characters in order: letter position, digit position, lot, order number and order
    // line. A short key leaves '\0' for the rest, and StPalletFillField ignores those fields.
    std::string chars = GetSysKey("STCHARPAL", "00");
    chars.resize(5, '\0');
    const char classes[3] = {chars[0], chars[1], '\0'};
    std::string first;
    for (;;) {
        std::string number;
        if (!fieldtext::blank(current)) {
            number = current;
            number.resize(ST_PALLET_LEN, ' ');
        } else {
            number = mask;
            // With no number to go on from, letter positions start at 'A' and digit positions at
            // '0'; the other mask characters stay until their fields are filled.
            for (char &c : number)
                if (c == chars[0]) c = 'A';
                else if (c == chars[1]) c = '0';
        }
        IncrementMaskedNumber(mask.c_str(), classes, number.data());
        // The lot and order fields are written after the increment, so they hold the present
        // receipt's values even when current came from elsewhere.
        const char *values[3] = {lot, order_no, order_line};
        for (int f = 0; f < 3; ++f)
            if (StPalletFillField(mask.c_str(), chars[2 + f], 1, values[f], number.data()) < 0) {
                fpopmsg("next_pallet_no_err", none);
                return 0;
            }
        fieldtext::copy(next_number, ST_PALLET_LEN + 1, number.c_str());
        fieldtext::copy(current, ST_PALLET_LEN + 1, number.c_str());
        // Meeting the first candidate again means the counter has gone right round with every
        // number taken; without this test the loop would not end.
        if (first.empty()) first = number;
        else if (number == first) {
            fieldtext::copy(next_number, ST_PALLET_LEN + 1, "");
            fpopmsg("pallet_all_used", none);
            return 0;
        }
        if (!StPalletExists(lot, number.c_str())) return -1;
    }
}

// Returns the work table's handle, or -1 when there is none. Operation 0 creates it if needed, 1
// reports it without creating, 2 empties it and 3 removes it. Pallet numbers, at the start of the
// row, form its key.
int StPalletWorkFile(int operation, int)
{
    // Operations 1 and 3 must not create a table: one just asks whether it exists, the other would
    // make it only to remove it.
    if (g_work < 0 && operation != 3 && operation != 1) {
        g_work = wk_create(sizeof(PalletWorkRow), 0, ST_PALLET_LEN);
        if (g_work < 0) {
            fpopmsg("pallet_file_failure");
            return -1;
        }
    }
    switch (operation) {
    case 2:
        if (g_work >= 0) DBDelete(g_work, "");
        break;
    case 3:
        if (g_work >= 0) wk_remove(g_work);
        g_work = -1;
        break;
    default: break;
    }
    return g_work;
}

// Shares quantity over count pallets in whole units of the last decimal; the last one takes the
// remainder. 10 over 3 at no decimals gives 3, 3 and 4. Returns 0, with each and last untouched,
// when it can't be done.
int StPalletSplit(double quantity, int decimals, int count, double *each, double *last)
{
    const double power = std::pow(10.0, decimals);
    const long long units = std::llround(quantity * power);
    // Each pallet needs at least one unit, so more pallets than units are refused; a zero quantity
    // falls out here too.
    if (count < 1 || count > units) return 0;
    // Rounding up can use everything before the last pallet: 8 units over 5 give 1.6, rounded to
    // 2, and 4 x 2 leaves none. The loop lowers per to 1, and the last pallet takes 4.
    long long per = std::llround(static_cast<double>(units) / count);
    // Every pallet but the last takes per units; the last must keep at
    // least one, so per shrinks until the others leave some over.
    while (per > 1 && (count - 1) * per >= units) --per;
    *each = voskround(static_cast<double>(per) / power, decimals);
    *last = voskround(static_cast<double>(units - (count - 1) * per) / power, decimals);
    return 1;
}

// Makes count pallets in the work table or none at all: the rows share one transaction, and a
// missing number or failed write undoes them. Returns the quantity placed, or 0.
double StPalletGenerateCount(const StockRec *, const char *lot, const char *order_no, const char *order_line,
                             char *next_number, double quantity, int decimals, int count)
{
    double each = 0, last = 0;
    if (!StPalletSplit(quantity, decimals, count, &each, &last)) return 0;
    const int h = StPalletWorkFile(0, 0);
    if (h < 0) return 0;
    char current[ST_PALLET_LEN + 1];
    // Numbering runs on a copy, and next_number follows only after the transaction is kept;
    // numbers used by an undone generation are thus free to be offered again.
    fieldtext::copy(current, next_number);
    double placed = 0;
    bool whole = true;
    {
        TransactionScope tx;
        tx.begin();
        for (int i = 1; i <= count && whole; ++i) {
            char number[ST_PALLET_LEN + 1];
            if (!StPalletNextNumber(lot, order_no, order_line, current, number)) {
                whole = false;
                break;
            }
            popup("pallet_generation", number);
            PalletWorkRow row;
            std::memset(&row, 0, sizeof row);
            fieldtext::pad(row.pallet_number, number);
            row.quantity = i == count ? last : each;
            if (AWrite(h, &row, sizeof row, 0) < 0) {
                fpopmsg("pallet_gen_no_nos", number);
                whole = false;
                break;
            }
            placed = voskround(placed + row.quantity, decimals);
        }
        popdown();
        // Ending the transaction can fail as well, so its answer decides whether the pallets
        // count.
        whole = tx.end(whole);
    }
    if (!whole) return 0;
    fieldtext::copy(next_number, ST_PALLET_LEN + 1, current);
    return placed;
}

// Asks for the number of pallets; -1 when the user leaves with F1 or the form can't be opened.
int StPalletCountForm(const StockRec *stock, double quantity, int decimals)
{
    const char *none = nullptr;
    AppContextScope context("st", "st_pallets");
    if (openform("number_of_pallets") != NOERROR) return -1;
    // The upper limit is one pallet for each unit of the last decimal, as StPalletSplit requires:
    // 2.5 at one decimal allows 25. It is capped at the largest int because the answer is returned
    // as one.
    double max = std::floor(quantity * std::pow(10.0, decimals) + 0.5);
    if (max > 2147483647.0) max = 2147483647.0;
    const std::string max_text = fieldtext::printed("%.0f", max);
    putfield("number_of_pallets", "warehouse", trimmed(stock->warehouse, 2).c_str(), none);
    putfield("number_of_pallets", "product", trimmed(stock->product).c_str(), none);
    putfield("number_of_pallets", "quantity", fieldtext::printed("%.*f", decimals, quantity).c_str(), none);
    putfield("number_of_pallets", "unit", trimmed(stock->stock_unit).c_str(), none);
    int result = -1;
    char text[24] = "";
    for (;;) {
        allowkey(1, 9, 0);
        const int key = getfield("number", "N20", text);
        if (key == 1) break;
        if (key != 9) {
            bell();
            continue;
        }
        const double n = std::atof(text);
        // Refuses fractions as well as values outside 1 to max, so the cast below loses nothing.
        if (n < 1 || n > max || n != std::floor(n)) {
            fpopmsg("invalid_no_of_palls", max_text.c_str(), none);
            continue;
        }
        result = static_cast<int>(n);
        break;
    }
    allowkey(0);
    closform("number_of_pallets");
    return result;
}

// Asks for the count and then generates; 0 when the user gives up or the generation is undone.
double StPalletGenerate(const StockRec *stock, const char *lot, const char *order_no, const char *order_line,
                        char *next_number, double quantity, int decimals)
{
    const int count = StPalletCountForm(stock, quantity, decimals);
    if (count <= 0) return 0;
    return StPalletGenerateCount(stock, lot, order_no, order_line, next_number, quantity, decimals, count);
}

// Looks up a layer and hands out two things under separate conditions: its pallet number to the
// caller, and its status and held texts to the block read through StPalletInfoTexts. Where a
// condition fails, that output keeps what it held before.
void StPalletInfo(char *pallet_number, const char *layer_key)
{
    StqueaRec row;
    const bool found = StqueaRead(layer_key, &row, 1) != 0;
    const bool pallets = IsDa0405Installed() && layers_costed() && IsSysKeyYes("STPALINFO", "00");
    if (pallets) fieldtext::copy(pallet_number, ST_PALLET_LEN + 1, found ? row.pallet_number : "");
    if (!(IsDa0545Installed() && layers_costed())) return;
    // Cleared before the found test, so a missing layer shows as not held with empty texts rather
    // than with those of the previous layer.
    std::memset(&g_info, 0, sizeof g_info);
    fieldtext::copy(g_info.held_flag, "n");
    if (!found) return;
    const std::string status = trimmed(row.status_code);
    // A status code that is not among the narrative codes is left out together with its
    // description.
    if (!status.empty() && CheckNarrativeCode("062", status.c_str(), 0, 0)) {
        fieldtext::copy(g_info.status_code, status.c_str());
        fieldtext::copy(g_info.status_desc, NarrativeCodeDescription("062", status.c_str()));
    }
    const char flag = row.stock_held_flag[0];
    const std::string reason = trimmed(row.held_reason_code);
    // The reason is given just for stock whose held flag is 'y'; a reason code left on a released
    // layer is not shown.
    if (flag == 'y' && !reason.empty() && CheckNarrativeCode("063", reason.c_str(), 0, 0)) {
        fieldtext::copy(g_info.held_reason, reason.c_str());
        fieldtext::copy(g_info.held_desc, NarrativeCodeDescription("063", reason.c_str()));
    }
    fieldtext::copy(g_info.held_flag, flag == 'y' ? "y" : "n");
}

// Points at the shared block, which a later StPalletInfo may overwrite; copy what has to last.
const StPalletInfoBlock *StPalletInfoTexts(void) { return &g_info; }

}  // extern "C"
