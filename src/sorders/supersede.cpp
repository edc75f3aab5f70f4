// Superseded items on order lines: the replacements followed from the line's
// item until one is refused, declined or not superseded itself. A chain
// that leads back to an item already passed stops there: with every step
// accepted it would otherwise go round for ever.
#include "supersede.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "custwh.h"
#include "cwin.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "freestock.h"
#include "korel.h"
#include "predicates.h"
#include "scopes.h"
#include "sorders_extrarecs.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

const char *const kNone = nullptr;
constexpr int kSlot = 3;

// A stock record with its extension. The two are read, copied and handed back to the caller
// together, so they must belong to the same item.
struct Item {
    StockRec rec;
    StockX x;
};

// Two characters of warehouse and twenty of product, blank-padded: warehouse "01" and product "AB"
// give "01AB" and 18 blanks. The fixed width lets keys be compared as plain strings in the set of
// passed items.
std::string key_of(const StockRec &r) { return fieldtext::printed("%-2.2s%-20.20s", r.warehouse, r.product); }
std::string product_of(const StockRec &r) { return fieldtext::trimmed(r.product, sizeof r.product); }
std::string trimmed(const char *text, size_t width) { return fieldtext::trimmed(text, width); }
bool key_is(const char *name, const char *value) { return SysKeyIs(name, "00", value) != 0; }

// The extension is cleared before the read, so nothing from an earlier item remains in it. Only
// locked_read asks for the lock; the other callers look without one.
bool read_item(const std::string &key, Item &item, int lock)
{
    char k[FILE_KEY_LEN + 1];
    fieldtext::copy(k, key.c_str());
    std::memset(&item.x, 0, sizeof item.x);
    SelectExtensions(TABLE_STOCK, -1);
    return FileReadX(TABLE_STOCK, kSlot, -1, 'D', 1, k, lock, &item.rec, &item.x, 0, sizeof item.rec,
                     sizeof item.x) != 0;
}

// Carries the key and the target through the untyped context pointer of the lock wait. The item
// belongs to run(), which outlives the wait.
struct LockedRead {
    std::string key;
    Item *item;
};

// Reports the status left by the read, not its yes or no, since the wait needs to know why a read
// failed.
int locked_read(void *context)
{
    LockedRead &r = *static_cast<LockedRead *>(context);
    read_item(r.key, *r.item, 1);
    return *Geterrcode();
}

// Works through one call, holding a reference to the caller's structure, which must outlive it.
// item_ is the place reached in the chain and moves on only after a replacement has passed every
// test, been accepted and been read under lock.
class Resolver {
public:
    explicit Resolver(OpSupersedeCall &c) : c_(c), mode_(trimmed(c.mode ? c.mode : "", 2)) {}

    int run();

private:
    OpSupersedeCall &c_;
    std::string mode_;
    Item item_{};   // the item as it stands before the current step
    // The day replacement dates are tested against: today, or the order's required date when
    // OPSUPERDAT says REQUIRED and checks_ is on.
    int check_day_ = 0;
    // checks_ turns on customer replacements, alternatives, end dates and step limits. automatic_
    // accepts steps without asking, for the first ten only.
    bool checks_ = false, automatic_ = false;
    // Set in mode "EI" only; zero or less means no limit.
    int limit_ = 0;

    bool ei() const { return mode_ == "EI"; }
    bool at() const { return mode_ == "AT"; }
    // Mode "AT" under DA1282 without a warehouse: the customer's warehouses.
    bool own_warehouses() const
    {
        return at() && IsDa1282Installed() && fieldtext::blank(c_.warehouse_text ? c_.warehouse_text : "");
    }
    std::string customer() const { return trimmed(c_.header->account, sizeof c_.header->account); }

    // Takes the first empty message slot. When all are filled the text is dropped but the count
    // still rises: five messages in a room of three leave three texts and a count of 5.
    void add(const std::string &text, bool counted)
    {
        if (!ei() || !c_.messages) return;
        for (int i = 0; i < c_.message_room; ++i)
            if (c_.messages[i][0] == 0) {
                fieldtext::copy(c_.messages[i], OP_SUPER_MESSAGE, text.c_str());
                break;
            }
        if (counted && c_.message_count) ++*c_.message_count;
    }
    // Shown at a terminal, added in mode "EI".
    void refuse(const char *id, const char *a, const char *b = nullptr, const char *c = nullptr)
    {
        if (c_.interactive && !ei()) fpopmsg(id, a, b, c, kNone);
        add(fmsg(id, a, b, c, kNone), true);
    }
    // Every refusal leaves the table positioned on the item.
    void reread_item()
    {
        // The record read is thrown away and no lock is asked for; the read is made for the
        // table's position alone.
        KeepStatus keep;
        Item again;
        read_item(key_of(item_.rec), again, 0);
    }
    bool in_customer_warehouse(const std::string &product, Item &found);
    bool step_dates(Item &cur);
    bool accept(const Item &cand, double free);
};

// The customer's own replacement, else the alternative while it holds,
// takes the place of the item's replacement.
bool Resolver::step_dates(Item &cur)
{
    // Whichever source wins is written over the item's own replacement fields, so the date tests
    // below serve all three. A customer row outside its dates falls through to the alternative.
    // Since cur is a copy, item_ keeps its own values.
    if (checks_) {
        char key[FILE_KEY_LEN + 1];
        SlsupsRecKey1(key, customer().c_str(), key_of(cur.rec).c_str());
        SlsupsRec row;
        KeepStatus keep;
        if (FileReadRow(TABLE_SLSUPS, kSlot, 'D', 1, key, 0, row) && row.start_day <= check_day_ &&
            (row.end_day == 0 || row.end_day >= check_day_)) {
            char text[10];
            fieldtext::copy(cur.rec.replaced_by, std::string(row.replacement, 22).c_str());
            // A day of 0 becomes a blank date, which the tests below take as no limit on that
            // side.
            fieldtext::copy(cur.rec.replace_from, row.start_day > 0 ? datconv(text, row.start_day) : "");
            fieldtext::copy(cur.x.stesupdt, row.end_day > 0 ? datconv(text, row.end_day) : "");
        } else if (!fieldtext::blank(cur.x.stsup2)) {
            // The alternative needs a valid start date, while a blank end leaves it open. One that
            // does not hold leaves the item's ordinary replacement in place.
            const int start = datchk(cur.x.stsup2dt);
            const bool end_blank = fieldtext::blank(cur.x.stesup2dt);
            if (start > 0 && start <= check_day_ && (end_blank || datchk(cur.x.stesup2dt) >= check_day_)) {
                fieldtext::copy(cur.rec.replaced_by, cur.x.stsup2);
                fieldtext::copy(cur.rec.replace_from, cur.x.stsup2dt);
                fieldtext::copy(cur.x.stesupdt, cur.x.stesup2dt);
            }
        }
    }
    if (fieldtext::blank(cur.rec.replaced_by)) return false;
    // A blank start means already in force. A date that datchk answers with a negative number
    // refuses the replacement rather than passing as open.
    if (!fieldtext::blank(cur.rec.replace_from)) {
        const int start = datchk(cur.rec.replace_from);
        if (start < 0 || start > check_day_) return false;
    }
    // The end day itself still counts: an end equal to check_day_ passes, one a day earlier does
    // not.
    if (checks_ && !fieldtext::blank(cur.x.stesupdt)) {
        const int end = datchk(cur.x.stesupdt);
        if (end < 0 || end < check_day_) return false;
    }
    return true;
}

// The list must be started before it is stepped. The first warehouse in list order that has the
// product wins, and found is meaningful only when the answer is true.
bool Resolver::in_customer_warehouse(const std::string &product, Item &found)
{
    char warehouse[3] = "";
    OpCustWarehouseList(OP_CUST_WH_START, nullptr, customer().c_str(), warehouse);
    while (OpCustWarehouseList(OP_CUST_WH_NEXT, nullptr, customer().c_str(), warehouse))
        if (read_item(fieldtext::printed("%-2.2s%-20.20s", warehouse, product.c_str()), found, 0)) return true;
    return false;
}

// Nobody is asked in mode "EI", without a terminal or while steps are automatic. Otherwise key 9
// alone accepts, and any other answer declines.
bool Resolver::accept(const Item &cand, double free)
{
    if ((checks_ && automatic_) || !c_.interactive || ei()) return true;
    const std::string key = key_of(cand.rec);
    std::string line;
    const bool held = cand.rec.held[0] == 'Y', obsolete = cand.rec.obsolete[0] == 'Y';
    // Held is tested before obsolete, so an item that is both is announced as held. In mode "AT"
    // the state is named only when its key says WARN; otherwise the plain text is shown.
    if (held && (!at() || key_is("STREPHELD", "WARN"))) line = fmsg("superseded_held", key.c_str(), kNone);
    else if (obsolete && (!at() || key_is("STREPOBS", "WARN")))
        line = fmsg("superseded_obs", key.c_str(), fieldtext::printed("%.*f", c_.decimals, free).c_str(), kNone);
    else line = fmsg("superseded", key_of(item_.rec).c_str(), key.c_str(), kNone);
    allowkey(1, 9, 0);
    const int pressed = poplist(line.c_str(), fmsg("f9_f1_super", kNone), kNone);
    allowkey(0);
    return pressed == 9;
}

int Resolver::run()
{
    // Leaves before anything of the caller's is read into item_ or changed.
    if (at() && IsDa1282Installed() && fieldtext::blank(c_.warehouse_text ? c_.warehouse_text : "") &&
        c_.start_guard)
        return -1;
    // The chain is worked on copies; the caller's records are rewritten only when a step is taken
    // or declined.
    item_.rec = *c_.stock;
    item_.x = *c_.stock_ext;
    gettime();
    check_day_ = datchk(Getsysdate());
    // Mode "EI" always has the checks. Elsewhere both option bits must be clear and DA0650
    // installed.
    checks_ = (!(c_.options & 0x800) && !(c_.options & 8) && IsDa0650Installed()) || ei();
    if (checks_) {
        if (ei()) {
            const std::string max = fieldtext::stripped(GetSysKey("EISUPERMAX", "00"));
            // An empty key gives 10; a text without leading digits gives 0 through atoi, which
            // switches the limit off.
            limit_ = max.empty() ? 10 : std::atoi(max.c_str());
        } else {
            automatic_ = key_is("OPSUPERMAN", "AUTO");
        }
        if (key_is("OPSUPERDAT", "REQUIRED")) check_day_ = datchk(c_.header->required_date);
    }
    // Starts with the line's own item, so A to B and back to A is caught when A is found again.
    std::set<std::string> passed{key_of(item_.rec)};
    // Stays -1 however the chain ends, except at the "EI" limit, which gives 0. Steps already
    // taken remain in the caller's records either way.
    int result = -1;
    for (int step = 1;; ++step) {
        if (checks_) {
            // With automatic steps the eleventh raises the message, and clearing the flag shows it
            // once and makes accept() ask from then on. With a limit of 10 the eleventh step ends
            // the chain before its replacement is looked up.
            if (automatic_ && step > 10) {
                fpopmsg("over_10_supers", kNone);
                automatic_ = false;
            } else if (limit_ > 0 && step > limit_) {
                if (c_.limit_count) ++*c_.limit_count;
                if (c_.limit_message) fieldtext::copy(c_.limit_message, OP_SUPER_MESSAGE, fmsg("over_max_supers", kNone));
                result = 0;
                break;
            }
        }
        // step_dates may overwrite the replacement fields, and item_ can be handed back to the
        // caller on a refusal by the user, so it works on a copy.
        Item cur = item_;
        if (!step_dates(cur)) break;
        const std::string replacing = trimmed(cur.rec.replaced_by, 22);
        // The first two characters are the warehouse: "01AB12" gives product "AB12", and a text of
        // two characters or fewer gives none.
        const std::string replacing_product = replacing.size() > 2 ? trimmed(replacing.c_str() + 2, 20) : "";
        std::string cand_key = fieldtext::printed("%-22.22s", replacing.c_str());
        // The warehouse named in the replacement is set aside for the customer's first one; the
        // customer's others are tried only if that read finds nothing.
        if (own_warehouses())
            cand_key = fieldtext::printed("%-2.2s%-20.20s", OpCustFirstWarehouse(customer().c_str()),
                                          replacing_product.c_str());
        Item cand{};
        bool found = read_item(cand_key, cand, 0);
        if (!found && own_warehouses()) found = in_customer_warehouse(replacing_product, cand);
        if (!found) {
            if (own_warehouses()) {
                if (c_.interactive) fpopmsg("no_valid_sc_super", replacing_product.c_str(), kNone);
            } else if (!ei()) {
                fpopmsg("missing_super", key_of(item_.rec).c_str(), cand_key.c_str(), kNone);
            } else {
                add(fmsg("missing_super", product_of(item_.rec).c_str(), replacing_product.c_str(), kNone), true);
            }
            reread_item();
            break;
        }
        // Taken from the row found, not from cand_key, because the search may have ended in
        // another warehouse.
        const std::string found_key = key_of(cand.rec);
        if (passed.count(found_key)) {
            refuse("super_cycle", found_key.c_str());
            reread_item();
            break;
        }
        // In mode "AT" without a warehouse the FORBID setting does not stop a held item here.
        if (cand.rec.held[0] == 'Y' && key_is("STREPHELD", "FORBID") &&
            (!at() || !fieldtext::blank(c_.warehouse_text ? c_.warehouse_text : ""))) {
            refuse("super_held_forbid", found_key.c_str());
            reread_item();
            break;
        }
        // Worked out for obsolete items alone and 0 for others. FORBID refuses an obsolete item
        // only when nothing is free: with 3 free it goes on, and the figure is shown in the later
        // messages.
        double free = 0;
        if (cand.rec.obsolete[0] == 'Y') {
            char text[OP_QTY_TEXT];
            OpFreeStockText(text, &cand.rec);
            free = std::atof(text);
            if (key_is("STREPOBS", "FORBID") && free <= 0) {
                refuse("super_obs_forbid", found_key.c_str());
                reread_item();
                break;
            }
        }
        // Within a bundle call two cases end the chain: here the line itself is of kind b or has
        // its b2b_flag filled, below the replacement is of kind b.
        const char kind = c_.line->line_kind[0];
        if (c_.bundle && (kind == 'b' || kind == 'B' || !fieldtext::blank(c_.line->b2b_flag, sizeof c_.line->b2b_flag))) {
            const std::string line_wh = trimmed(c_.line->warehouse, sizeof c_.line->warehouse);
            const std::string line_product = trimmed(c_.line->product, sizeof c_.line->product);
            refuse("warn_super", line_wh.c_str(), line_product.c_str(), found_key.c_str());
            reread_item();
            break;
        }
        if (c_.bundle && (cand.rec.item_kind[0] == 'b' || cand.rec.item_kind[0] == 'B')) {
            const std::string line_wh = trimmed(c_.line->warehouse, sizeof c_.line->warehouse);
            const std::string line_product = trimmed(c_.line->product, sizeof c_.line->product);
            refuse("warn_super_a", line_wh.c_str(), line_product.c_str(), found_key.c_str());
            reread_item();
            break;
        }
        if (own_warehouses()) {
            char warehouse[3];
            // The record's warehouse is cut to two characters and terminated, as the membership
            // call takes a C string.
            fieldtext::copy(warehouse, std::string(cand.rec.warehouse, 2).c_str());
            if (!OpCustWarehouseList(OP_CUST_WH_MEMBER, nullptr, customer().c_str(), warehouse)) {
                if (c_.interactive) fpopmsg("missing_sc_super", found_key.c_str(), kNone);
                reread_item();
                break;
            }
        }
        if ((at() || ei()) && IsDa1282Installed() && !StItemIsStocked(found_key.c_str())) {
            refuse("not_stocked", std::string(cand.rec.warehouse, 2).c_str(), product_of(cand.rec).c_str());
            reread_item();
            break;
        }
        if (!accept(cand, free)) {
            *c_.stock = item_.rec;
            *c_.stock_ext = item_.x;
            reread_item();
            break;
        }
        // The old item is released before the wait for the new one begins.
        if (c_.stock_handle >= 0) dbi_unlock(c_.stock_handle, 0);
        Item taken{};
        // The candidate was read without a lock and may have changed during the prompt, so it is
        // read again under lock and only this second copy is used from here on.
        LockedRead r{found_key, &taken};
        // Points into found_key, which must stay unchanged until the wait is over. Where a user
        // can be asked the wait goes on by key press; otherwise it is bounded.
        const LockWait wait{TABLE_STOCK, found_key.c_str(),
                            FileLockCanAsk() ? LOCK_RETRY_ON_KEY : LOCK_WAIT_BOUNDED, "record_in_use",
                            found_key.c_str(), nullptr};
        if (FileWaitForRow(&wait, locked_read, &r) < 0) {
            // Still held elsewhere (an unattended wait ran out): the line keeps its item.
            reread_item();
            break;
        }
        *c_.stock = taken.rec;
        *c_.stock_ext = taken.x;
        // A blank item kind is stored on the line as 'P'.
        c_.line->line_kind[0] = fieldtext::blank(taken.rec.item_kind, 1) ? 'P' : taken.rec.item_kind[0];
        std::memcpy(c_.line->warehouse, taken.rec.warehouse, sizeof c_.line->warehouse);
        fieldtext::copy(c_.line->product, product_of(taken.rec).c_str());
        if (c_.stock_key_out) fieldtext::copy(c_.stock_key_out, 23, found_key.c_str());
        if (c_.interactive && !ei() && c_.screen_array) {
            // With product_only set the warehouse on the screen is left alone, though the line's
            // own field has changed.
            if (!c_.product_only)
                PutArrayWithAttribute(c_.screen_array, "warehouse", c_.screen_row, 0,
                                      std::string(taken.rec.warehouse, 2).c_str());
            PutArrayWithAttribute(c_.screen_array, "product", c_.screen_row, 0, product_of(taken.rec).c_str());
        }
        if (ei()) {
            const std::string from = product_of(item_.rec), to = product_of(taken.rec);
            // A held or obsolete replacement adds two messages, its warning and then the ordinary
            // one, so the count rises by 2. Held again goes before obsolete.
            if (taken.rec.held[0] == 'Y') add(fmsg("superseded_held_ei", from.c_str(), to.c_str(), kNone), true);
            else if (taken.rec.obsolete[0] == 'Y')
                add(fmsg("superseded_obs_ei", from.c_str(), to.c_str(),
                         fieldtext::printed("%.*f", c_.decimals, free).c_str(), kNone),
                    true);
            add(fmsg("superseded", key_of(item_.rec).c_str(), found_key.c_str(), kNone), true);
        }
        // Comes last, since the messages above still name item_ as the item replaced. The next
        // turn looks for the replacement of the one just taken.
        item_ = taken;
        passed.insert(found_key);
    }
    return result;
}

}  // namespace

// The call must not be null. Results go back through the pointers inside it as well as through the
// returned number.
extern "C" int OpResolveSupersession(OpSupersedeCall *call)
{
    Resolver resolver(*call);
    return resolver.run();
}
