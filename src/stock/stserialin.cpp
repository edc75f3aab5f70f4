// Serial numbers at goods in: a serial-tracked receipt becomes one layer of 1
// and one history row per serial number, the numbers taken from the company
// counter or typed on the paged "serial_numbers" screen (with its range
// generator). The layers are written inside the receipt's transaction, so a
// receipt undone leaves none of them.
#include "stserial.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "counters.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "korel.h"
#include "stbin.h"
#include "stengine.h"
#include "sthist.h"
#include "stpallet.h"
#include "stsettings.h"
#include "syskeys.h"
#include "typedrow.h"

namespace {

using fieldtext::trimmed;

// A typed null that ends the variable argument lists of the form and message calls; a bare 0 there
// could be passed as an int and not as a pointer.
constexpr const char *kNone = nullptr;
// Caps the rows used on a form without a "page_count" field, however long its "serial_number"
// array is.
constexpr int kMostRowsWithoutPaging = 40;
constexpr const char *kForm = "serial_numbers";
constexpr const char *kRangeForm = "serial_number_range";

StockSettings &settings() { return *StockSettingsBlock(); }

// The picture's letter and digit markers (STSNCHAR), "@#" when not set.
std::string classes()
{
    // The result is two characters long in both cases: the callers take [0] as the letter marker
    // and [1] as the digit marker without checking the length.
    const char *c = settings().serial_chars;
    if (c[0] == '\0' || c[0] == ' ') return "@#";
    return std::string(c, 2);
}

// The last range entered, kept between the screens of one receipt.
struct RangeMemory {
    // Owned by one StSerialGoodsIn call and passed by reference, so a range entered in one round
    // of the menu is offered again in the next. typed() moves start on or clears all three.
    char picture[ST_SERIAL_LEN + 1] = "";
    char start[ST_SERIAL_LEN + 1] = "";
    char end[ST_SERIAL_LEN + 1] = "";
};

// The pallet in hand of the pallet countdown and the units still to place.
struct PalletCountdown {
    // Lives between calls of StSerialPalletNext. number is also the key from which the next pallet
    // is found, and positioned tells whether it holds a pallet already read.
    char number[ST_PALLET_LEN + 1] = "";
    double left = 0;
    bool positioned = false;
};
PalletCountdown g_pallet;

bool is(const char *text, const char *name) { return text && std::strcmp(text, name) == 0; }

// Movement 'F' qualifies from any module, 'G' from any but "st" and 'K' from "bm" alone, and then
// only if the settings and the item's batch control allow it. A 'G' from "st" therefore gives
// false, a 'K' from "bm" can give true.
bool pallets_for(const char *module, char movement, const StockRec &stock)
{
    const char method = settings().queue_method;
    return IsDa0405Installed() && (method == 'L' || method == 'F') && IsSysKeyYes("STPALINFO", "00") &&
           stock.batch_control[0] != 'N' &&
           (movement == 'F' || (movement == 'G' && !is(module, "st")) || (movement == 'K' && is(module, "bm")));
}

// One serial layer and its history row: false when the layer writer refused it.
struct SerialReceipt {
    // Holds the caller's pointers, not copies. The loops below put the next number in
    // layer->serial_number and then call write(), so that field is working space and changes
    // during the receipt.
    const char *module;
    char movement;
    StockRec *stock;
    StqueRec *layer;
    const char *date, *batch, *type, *description, *time, *project, *context;
    int qd;
    bool pallets;
    bool ou_mode;

    bool write(const char *pallet)
    {
        // The quantity is set to 1 on a copy, because the caller's layer still carries the
        // quantity of the whole receipt and serves as the pattern for the next unit.
        StqueRec one = *layer;
        one.total_quantity = one.quantity_free = 1;
        if (!StQueueWriteLayer(module, movement, -1, stock, &one, date, time, qd, project, context, 0)) return false;
        if (!ou_mode && !is(context, "ai")) popup("serial_posting", trimmed(one.serial_number).c_str(), kNone);
        // Taken after the layer is written and from the same copy the writer was given. Both shown
        // and key must outlive the history call, as the entry holds pointers into them.
        const StqueRec shown = stengine::HistoryCosts(one, *stock);
        const std::string key = stengine::StockKey(*stock);
        StHistoryEntry h{key.c_str(), date, batch, type, description, 1, &shown, movement, stock, time,
                         pallet, project, "", context};
        return StHistoryWrite(&h) != 0;
    }
    // The pallet of the next unit ("" without pallets): false when none is left.
    bool next_pallet(char *pallet)
    {
        // An empty pallet number is a good answer when pallets are off; with pallets on, a false
        // result ends the loop of the caller before anything is written for that unit.
        pallet[0] = '\0';
        return !pallets || StSerialPalletNext(pallet, 0) != 0;
    }
};

// The units of an unattended ("ai") receipt: the serial number given first,
// then numbers from the counter.
int unattended(SerialReceipt &r, int units)
{
    // With 3 units and "A7" on the layer, the first row takes A7 and the other two take numbers
    // from the counter, since the field is emptied after each write.
    int written = 0;
    std::string cls = classes();
    while (written < units) {
        if (fieldtext::blank(r.layer->serial_number)) {
            char picture[ST_SERIAL_LEN + 1], last[ST_SERIAL_LEN + 1], serial[ST_SERIAL_LEN + 1];
            const int result = StNextSerialNumber(picture, cls.c_str(), last, serial);
            if (result != 0) {
                // Result 1 is reported as error 14 and other failures as 15. The units written
                // before it still count, so the return value can be below units.
                StGoodsInError(r.context, result == 1 ? 14 : 15, r.stock, "");
                break;
            }
            fieldtext::copy(r.layer->serial_number, serial);
        }
        // The pallet comes from the receipt settings here, because StSerialGoodsIn turns the
        // pallet countdown off for this context.
        if (!r.write(settings().movement.receipt.pallet_number)) break;
        ++written;
        // Without this the next round would find the field filled and write the same serial number
        // again.
        r.layer->serial_number[0] = '\0';
    }
    return written;
}

// Key 4: numbers reserved from the counter, one a unit.
int numbered(SerialReceipt &r, int units, bool &stop)
{
    const std::string cls = classes();
    // The whole block is asked for before the first write, so a shortage is found while nothing
    // has been written and ends the receipt with 0 from this call.
    if (!StSerialBlockFill(units, cls.c_str())) {
        if (!r.ou_mode) fpopmsg("no_more_serial", kNone);
        StSerialBlockClear();
        stop = true;
        return 0;
    }
    // In unattended mode a number already on the layer is kept, and no number from the block is
    // laid over it.
    const bool given = r.ou_mode && !fieldtext::blank(r.layer->serial_number);
    int written = 0;
    for (int i = 0; i < units; ++i) {
        if (!given) {
            char serial[ST_SERIAL_LEN + 1];
            // The first argument is true for the first unit alone and so marks the start of the
            // block.
            if (StSerialFromBlock(i == 0, serial, cls.c_str(), units) != 0) {
                fpopmsg("system_keys_blank", kNone);
                stop = true;
                break;
            }
            fieldtext::copy(r.layer->serial_number, serial);
        }
        char pallet[ST_PALLET_LEN + 1];
        if (!r.next_pallet(pallet) || !r.write(pallet)) {
            // A missing pallet or a refused write sets stop, which also ends the loop in
            // StSerialGoodsIn; otherwise that loop would come back for the remaining units.
            stop = true;
            break;
        }
        ++written;
    }
    // Reached after the last unit and after each break, so the block does not stay behind for a
    // later receipt.
    StSerialBlockClear();
    popdown();
    return written;
}

// Key 8: the numbers typed on the entry screen.
int typed(SerialReceipt &r, int units, RangeMemory &range)
{
    std::vector<StSerialSlot> list(ST_SERIAL_SLOTS);
    int sort = 0;
    // The screen empties the list itself before use. It gets the units still to come as its
    // quantity, and the range buffers are edited in place.
    const int count = StSerialEntryScreen(r.movement, -1, r.layer, list.data(), units, range.picture, range.start,
                                          range.end, r.context, &sort);
    int written = 0;
    std::string last;
    // The count alone is not enough: the screen leaves key 9 behind for an accepted list, and any
    // other key means nothing is to be written.
    if (count > 0 && *Getfnkey() == 9) {
        int filled = 0;
        if (sort == -1) StSerialSort(list.data(), &filled);
        for (const StSerialSlot &slot : list) {
            if (written >= units) break;
            // Slots may be left blank between numbers, so a blank one is passed over and does not
            // end the list.
            if (fieldtext::blank(slot)) continue;
            fieldtext::copy(r.layer->serial_number, slot);
            char pallet[ST_PALLET_LEN + 1];
            // Unlike numbered(), a failure here sets no stop: the units written are returned and
            // the menu comes up again for the rest.
            if (!r.next_pallet(pallet) || !r.write(pallet)) break;
            last = trimmed(slot);
            ++written;
        }
    }
    // A range not used up goes on from the last number written.
    if (!fieldtext::blank(range.end) && !last.empty() && trimmed(range.end) != last) {
        // With picture "###", range 001 to 100 and 60 numbers written, last is "060"; it is moved
        // on to "061", which becomes the start offered next time.
        const std::string cls = classes();
        const char markers[2] = {cls[0], cls[1]};
        char next[ST_SERIAL_LEN + 1];
        fieldtext::copy(next, last.c_str());
        // The result must still fit the picture and sort after the last number. A counter that
        // wraps from 999 to 000 fails the second test, and the range is then left as it was.
        IncrementMaskedNumber(trimmed(range.picture).c_str(), cls.c_str(), next);
        if (StCheckPicture(trimmed(range.picture).c_str(), markers, next) != 0 || trimmed(next) <= last)
            fpopmsg("serial_increment_bad", kNone);
        else fieldtext::copy(range.start, next);
    } else {
        // Forgotten when the end was reached, when no end was given, or when nothing was written,
        // as after leaving the screen.
        range = RangeMemory{};
    }
    // The function key is zeroed below because the menu loop ends on key 1: a key 1 left by the
    // entry screen should lead back to the menu, not end the receipt.
    popdown();
    *Getfnkey() = 0;
    return written;
}

// The serial numbers of one page of the entry screen as input items.
void declare_page(int page, int rows, StSerialSlot *list, bool with_sort, char *sort)
{
    // The item numbers depend on the page: with a sort field on page 1 the rows start at item 2,
    // elsewhere at 1. The cursor placement in StSerialEntryScreen relies on the same rule.
    AccessClear();
    int item = 1;
    if (with_sort && page == 1) AccessScreen(item++, "sort", SA_NORMAL, sort, "S1");
    for (int r = 1; r <= rows; ++r) {
        // Pages and rows count from 1, slots from 0: with 20 rows, row 1 of page 2 is slot 20. The
        // last page can have rows beyond the final slot, and these get no input item.
        const int at = (page - 1) * rows + r - 1;
        if (at >= ST_SERIAL_SLOTS) break;
        AccessScreen(item++, fieldtext::printed("serial_number[%d]", r).c_str(), SA_NORMAL, list[at], "S20");
    }
}

void show_errors(int page, int rows, StSerialSlot *errors)
{
    for (int r = 1; r <= rows; ++r) {
        const int at = (page - 1) * rows + r - 1;
        // Rows beyond the last slot are written as empty, so error text from the page shown before
        // does not remain there.
        putarray(kForm, "error", r, at < ST_SERIAL_SLOTS ? errors[at] : "", kNone);
    }
}

int highest_page_used(const StSerialSlot *list, int rows)
{
    // Goes by the last filled slot, not by how many are filled: with 20 rows a single number in
    // slot 20 gives 20 / 20 + 1 = 2. An empty list gives page 1.
    int last = 0;
    for (int i = 0; i < ST_SERIAL_SLOTS; ++i)
        if (!fieldtext::blank(list[i])) last = i;
    return last / rows + 1;
}

}  // namespace

extern "C" {

int StSerialPalletNext(char *pallet_number, int restart)
{
    // Returns -1 for yes and 0 for no. With pallets P1 of 2 and P2 of 1, three calls give P1, P1,
    // P2 and the fourth returns 0.
    const int h = StPalletWorkFile(0, 0);
    if (h < 0) return 0;
    char key[FILE_KEY_LEN + 1] = "";
    PalletWorkRow row;
    // A restart forgets the countdown and just tests that the work file has a first row. It leaves
    // pallet_number alone, so the caller may pass null.
    if (restart) {
        g_pallet = PalletCountdown{};
        return ARead(h, DBI_READ_F, key, 1, 0, &row, sizeof row) >= 0 ? -1 : 0;
    }
    // A loop and not a single read, so that a pallet with no quantity is skipped.
    while (g_pallet.left <= 0) {
        fieldtext::copy(key, g_pallet.number);
        const int mode = g_pallet.positioned ? DBI_READ_N : DBI_READ_F;
        // The direct read of the pallet in hand sets the file position again before the read of
        // the next one, so the walk does not depend on what was read from the file in between.
        if (g_pallet.positioned && ARead(h, DBI_READ_D, key, 1, 0, &row, sizeof row) < 0) return 0;
        if (ARead(h, mode, key, 1, 0, &row, sizeof row) < 0) return 0;
        g_pallet.positioned = true;
        fieldtext::copy(g_pallet.number, row.pallet_number);
        g_pallet.left = row.quantity;
    }
    g_pallet.left -= 1;
    fieldtext::copy(pallet_number, ST_PALLET_LEN + 1, g_pallet.number);
    return -1;
}

// Returns how many numbers were put in the list and leaves key 9 in the function key when the
// range was filled, key 1 when the user left. The text typed stays in the caller's buffers either
// way.
int StSerialRangeEntry(int size, int units, StSerialSlot *list, char *picture, char *start, char *end)
{
    const std::string cls = classes();
    const char markers[2] = {cls[0], cls[1]};
    if (openform(kRangeForm) != NOERROR) return 0;
    putfield(kRangeForm, "alpha", std::string(1, markers[0]).c_str(), kNone);
    putfield(kRangeForm, "numeric", std::string(1, markers[1]).c_str(), kNone);
    // Offers all the units by default; the check below accepts 0 up to this number.
    double quantity = units;
    AccessClear();
    AccessScreen(1, "serial_format", SA_NORMAL, picture, "S20");
    AccessScreen(2, "serial_number[1]", SA_NORMAL, start, "S20");
    AccessScreen(3, "serial_number[2]", SA_NORMAL, end, "S20");
    AccessScreenNumber(4, "quantity", SA_NORMAL, &quantity, "N3");
    newput();
    *Getfieldnum() = 1;
    int put = 0;
    for (;;) {
        setkeys(1, 9, 0);
        fkeys(fmsg("list_19", kNone), "");
        const int key = newget();
        if (key == 1) break;
        const std::string pic = trimmed(picture), first = trimmed(start), last = trimmed(end);
        int field = 0;
        // The start is required, the end is tested only if given, and start and end are compared
        // as text. field is the item number declared above: 2 start, 3 end, 4 quantity, and the
        // cursor goes there.
        if (StCheckPicture(pic.c_str(), markers, first.c_str()) != 0) {
            fpopmsg("serial_start_bad", kNone);
            field = 2;
        } else if (!last.empty() && StCheckPicture(pic.c_str(), markers, last.c_str()) != 0) {
            fpopmsg("serial_end_bad", kNone);
            field = 3;
        } else if (!last.empty() && last < first) {
            fpopmsg("serial_range_bad", kNone);
            field = 3;
        } else if (quantity < 0 || quantity > units) {
            fpopmsg("serial_quantity_bad", std::to_string(units).c_str(), kNone);
            field = 4;
        }
        if (field) {
            *Getfieldnum() = field;
            continue;
        }
        put = StSerialRangeFill(list, size, units, pic.c_str(), cls.c_str(), first.c_str(), last.c_str(),
                                static_cast<int>(quantity));
        *Getfnkey() = 9;
        break;
    }
    // The key is saved across closing the form, because the caller decides by it whether to go on.
    const int key = *Getfnkey();
    closform(kRangeForm);
    *Getfnkey() = key;
    return put;
}

int StSerialEntryScreen(char movement, int handle, const StqueRec *layer, StSerialSlot *list, int quantity,
                        char *picture, char *start, char *end, const char *context, int *sort_answer)
{
    std::vector<StSerialSlot> errors(ST_SERIAL_SLOTS);
    for (int i = 0; i < ST_SERIAL_SLOTS; ++i) list[i][0] = errors[i][0] = '\0';
    *sort_answer = 0;
    // A form that does not open looks to the caller like a user who left with key 1.
    if (openform(kForm) != NOERROR) {
        *Getfnkey() = 1;
        return 0;
    }
    // The layer's text columns are of fixed width, so the length is given and no terminator is
    // expected.
    putfield(kForm, "warehouse", std::string(layer->warehouse, 2).c_str(), kNone);
    putfield(kForm, "product", trimmed(layer->product, sizeof layer->product).c_str(), kNone);
    putfield(kForm, "quantity", std::to_string(quantity).c_str(), kNone);
    int lower = 1, upper = 1;
    arraylim(kForm, "serial_number", &lower, &upper);
    const bool paging = fieldenq(kForm, "page_count") != 0;
    const int rows = paging ? upper - lower + 1 : std::min(upper - lower + 1, kMostRowsWithoutPaging);
    // Rounds up, so a last page that is partly filled counts: 100 slots at 40 rows would give 99 /
    // 40 + 1 = 3.
    const int pages = (ST_SERIAL_SLOTS - 1) / rows + 1;
    const bool with_sort = fieldenq(kForm, "sort") != 0;
    char sort[2] = "n";
    if (with_sort) {
        getinitval(kForm, "sort", sort, sizeof sort);
        putfield(kForm, "sort_p", fmsg("sort_serial", kNone), kNone);
    }
    const std::string product = trimmed(layer->product, sizeof layer->product);
    int page = 1, count = 0, cursor = -1;
    for (;;) {
        // Worked out afresh in each round, since typing, a range or a clear may have changed which
        // slots are filled.
        const int used = highest_page_used(list, rows);
        if (paging)
            putfield(kForm, "page_count",
                     fmsg("page_count", std::to_string(page).c_str(), std::to_string(used).c_str(), kNone), kNone);
        declare_page(page, rows, list, with_sort, sort);
        show_errors(page, rows, errors.data());
        newput();
        // The cursor on the page's first field, or on the number in error.
        const int first_item = with_sort && page == 1 ? 2 : 1;
        *Getfieldnum() = cursor < 0 ? 1 : first_item + cursor - (page - 1) * rows;
        cursor = -1;
        if (paging) {
            setkeys(1, 3, 4, 5, 6, 7, 8, 9, 0);
            fkeys(fmsg("list_1589", kNone), fmsg("list_34567", kNone));
        } else {
            setkeys(1, 5, 8, 9, 0);
            fkeys(fmsg("list_1589", kNone), "");
        }
        int key = newget();
        if (key == 1) {
            count = 0;
            break;
        }
        if (key == 3) page = 1;
        else if (key == 4) page = used;
        else if (key == 7) page = std::max(1, page - 1);
        else if (key == 6) {
            // On the highest page in use a blank row holds the user there; on other pages the rows
            // are not looked at.
            bool full = true;
            for (int r = 0; r < rows && page == used; ++r) {
                const int at = (page - 1) * rows + r;
                if (at < ST_SERIAL_SLOTS && fieldtext::blank(list[at])) full = false;
            }
            if (!full) fpopmsg("page_not_full", kNone);
            else page = std::min(pages, page + 1);
        } else if (key == 5) {
            allowkey(1, 5, 0);
            if (poplist(fmsg("confirm_quit", kNone), fmsg("list_15", kNone), kNone) == 5) {
                for (int i = 0; i < ST_SERIAL_SLOTS; ++i) list[i][0] = errors[i][0] = '\0';
                page = 1;
            }
        } else if (key == 8 || key == 9) {
            // Key 8 fills a range and then runs on into the checks of key 9, so a good range is
            // accepted without another key. Leaving the range form returns to this screen with the
            // list kept.
            if (key == 8) {
                const int at = paging ? 0 : (page - 1) * rows;
                const int size = paging ? ST_SERIAL_SLOTS : rows;
                const int room = std::min(quantity, size);
                StSerialRangeEntry(size, room, list + at, picture, start, end);
                if (*Getfnkey() != 9) continue;
            }
            int filled = 0;
            // Checks the whole list, not just the page shown, and returns the slot of the first
            // error or a negative number.
            const int first = StSerialValidate(list, errors.data(), ST_SERIAL_SLOTS, movement, handle,
                                               product.c_str(), context, &filled);
            putfield(kForm, "quantity", std::to_string(filled).c_str(), kNone);
            if (first >= 0) {
                // With 20 rows an error in slot 25 gives page 25 / 20 + 1 = 2, and the cursor goes
                // to item 1 + 25 - 20 = 6, the sixth row.
                page = first / rows + 1;
                cursor = first;
                fpopmsg("serial_number_dup", fmsg("serial_error", kNone), fmsg("serial_file_error", kNone), kNone);
                continue;
            }
            // More numbers than units are refused, while fewer are accepted; the menu then asks
            // again for the remainder.
            if (filled > quantity) {
                fpopmsg("serial_qty_bad", std::to_string(quantity).c_str(), kNone);
                continue;
            }
            count = filled;
            key = 9;
            *Getfnkey() = 9;
            break;
        } else {
            bell();
        }
    }
    if (with_sort && (sort[0] == 'y' || sort[0] == 'Y')) *sort_answer = -1;
    const int key = *Getfnkey();
    fkeys("", "");
    closform(kForm);
    *Getfnkey() = key;
    return count;
}

int StSerialGoodsIn(const char *module, char movement, StockRec *stock, StqueRec *layer, const char *date,
                    const char *batch, const char *type, const char *description, int unattended_flag,
                    const char *time, int qd, const char *project, const char *context)
{
    // Rounded before the cast, which cuts off decimals: a quantity held as 2.9999999 would
    // otherwise become 2 units.
    const int units = static_cast<int>(voskround(layer->total_quantity, 0));
    const bool ai = is(context, "ai");
    // The values are matched to the members by position, so a member added to or moved in
    // SerialReceipt must be followed here.
    SerialReceipt r{module, movement, stock, layer, date, batch, type, description, time, project, context, qd,
                    pallets_for(module, movement, *stock) && !ai, unattended_flag == -1};
    // Without a work file or a first pallet row the receipt goes on with empty pallet numbers and
    // does not fail at the first unit.
    if (r.pallets && !StSerialPalletNext(nullptr, 1)) r.pallets = false;
    fkeys("", "");
    RangeMemory range;
    int written = 0;
    if (ai) return unattended(r, units);
    *Getfnkey() = 0;
    while (written < units && *Getfnkey() != 1) {
        // Key 4 stands when no menu is shown. numbered() then either writes all the units or sets
        // stop, so the loop cannot go round forever.
        int key = 4;
        if (unattended_flag == 0) {
            allowkey(1, 4, 8, 0);
            key = poplist(fmsg("enter_serial_numbers", trimmed(stengine::StockKey(*stock).c_str()).c_str(), kNone),
                          fmsg("list_148", kNone), kNone);
            allowkey(0);
        }
        if (key == 1) break;
        bool stop = false;
        // Each round is given just the units still missing, so counter numbers and typed numbers
        // can be mixed in one receipt.
        if (key == 4) written += numbered(r, units - written, stop);
        else if (key == 8) written += typed(r, units - written, range);
        if (stop) break;
    }
    allowkey(0);
    // Can be below the units asked for, when the user left or a write was refused.
    return written;
}

}  // extern "C"
