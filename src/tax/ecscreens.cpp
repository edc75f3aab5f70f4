// EC trade entry screens: the small pop-up forms beside the maintenance and
// order-entry screens where the EC fields of customers, suppliers,
// warehouses, items, document headers and stock transfers are entered.
//
// Every screen checks what was typed before anything is written: a refused
// field puts the cursor back on it, and the row is only stored on key 9.
#include <cmath>
#include <initializer_list>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "ecscreens.h"
#include "ecstats.h"
#include "ecbrowse.h"
#include "ecline.h"
#include "taxupcalls.h"
#include "currency.h"
#include "strecs.h"
#include "vat.h"
#include "fieldtext.h"
#include "filea.h"
#include "general.h"
#include "korel.h"
#include "predicates.h"
#include "syskeys.h"
#include "tables.h"

namespace {

using fieldtext::blank;
using fieldtext::copy;

constexpr int kEcSlot = 2;
// Holds the supplier table of another company, apart from kEcSlot, and is closed again at the end
// of EcTradeCustSuppScreen.
constexpr int kOtherCompanySlot = 4;
constexpr char kAuditMark = '%';

// The form of one screen in the EC context, closed and the caller's context
// put back on the way out.
struct EcForm {
    const char *name;
    char context[APPCTX_SIZE];
    EcForm(const char *form, int level) : name(form)
    {
        // The caller's context has to be saved before setapp replaces it, because the destructor
        // puts back exactly what is held here.
        saveapp(context);
        setapp("sy", "ec_trade", level);
        openform(name);
        useform(name);
    }
    // Undoes the constructor in reverse, closing the form while its own context is still set. It
    // runs on every return, which is why the screens below can leave early without any clean-up of
    // their own.
    ~EcForm()
    {
        allowkey(0);
        closform(name);
        restapp(context);
    }
};

bool read_by_key(int handle, const char *key, void *row, int length)
{
    // A negative handle stands for a table that is not open and reads as "not found". The caller
    // then starts a new row, and store fails later on the same handle.
    if (handle < 0) return false;
    char k[FILE_KEY_LEN + 1];
    // The key goes through a buffer of fixed size, and a null key is read as an empty one.
    copy(k, key ? key : "");
    ARead(handle, DBI_READ_D, k, 1, 0, row, length);
    return *Geterrcode() >= 0;
}

// Written as new, or rewritten (read again first: a rewrite goes to the
// handle's current row) when the row existed.
bool store(int handle, const char *key, const void *row, int length, bool existed)
{
    if (existed) {
        // The second read goes into a scratch buffer, because reading into the caller's row would
        // overwrite what the user has just typed.
        std::vector<char> stored(static_cast<size_t>(length));
        if (!read_by_key(handle, key, stored.data(), length)) return false;
        return ARewrite(handle, row, length, 1) >= 0;
    }
    return AWrite(handle, row, length, 1) >= 0;
}

// Chooses between the state file and the state lists. The browses and the checks both branch on it
// and must agree, or a window could offer a code that the check then refuses.
bool state_file() { return IsDa0370Installed() != 0; }

// Key 2 on a despatch/arrival state: the state file by country or the list.
void browse_ssd_state(char *state)
{
    if (state_file()) EcBrowseCountryFile(state, FileHandle(TABLE_ECVREG, 1));
    else EcBrowseStates(state);
}

// Key 2 on a VAT state: the state file or the VAT state list.
void browse_vat_state(char *state)
{
    if (state_file()) EcBrowseStateFile(state, FileHandle(TABLE_ECVREG, 1));
    else EcBrowseVatStates(state);
}

void browse_terms(char *code) { EcBrowseDeliveryTerms(code); }
void browse_nature(char *code) { EcBrowseTransactionNatures(code); }
void browse_mode(char *code) { EcBrowseTransportModes(code); }

// A field's browse: the field's name, its text and the window that fills it.
struct FieldBrowse {
    const char *field;
    // Points into the caller's row, so the browse window changes the field in place.
    char *code;
    void (*browse)(char *code);
};

// Runs the browse of the field under the cursor; "no_browse" when it has none.
void browse_field(const std::string &field, std::initializer_list<FieldBrowse> browses)
{
    for (const FieldBrowse &b : browses) {
        if (field == b.field) {
            b.browse(b.code);
            return;
        }
    }
    fpopmsg("no_browse");
}

bool ssd_state_ok(const char *state)
{
    // Blank passes here. A screen that wants a blank state judged as well calls EcCheckState
    // directly, as the warehouse and item screens do when there is no state file.
    if (blank(state)) return true;
    return state_file() ? EcCheckStateFileCountry(state, 1, 0) != 0 : EcCheckState(state) != 0;
}

bool same_state(const char *a, const char *b)
{
    return fieldtext::trimmed(a, 3) == fieldtext::trimmed(b, 3);
}

bool stat_indicator_ok(const char *indicator)
{
    // Accepts an empty text or exactly one of Y, N, E, S or a space, with the empty text looked up
    // as a space. "YN" fails on its length, and "y" fails because the lookup is case-sensitive.
    return std::strlen(indicator) <= 1 && std::strchr("YNES ", indicator[0] ? indicator[0] : ' ') != nullptr;
}

int input(const char *kind)
{
    WRecordSourceLocation(kind, "ectrade", __LINE__);
    return newget();
}

// What a screen does with the key that ended an input: enter again, check the fields, or end.
enum class KeyTurn { Again, Check, End };

// The entry every screen shares: F1 abandons; `on_key` handles the screen's own keys; any other
// end of input is checked and a refused field takes the cursor back. Answers the ending key.
template <class Allow, class OnKey, class Check>
int entry_loop(const EcFormItems &items, Allow allow, OnKey on_key, Check failing_field)
{
    *Getfieldnum() = 1;
    for (;;) {
        // The allowed keys are set again on every pass, because a pop-up opened in between may
        // have set its own, as EcOfferPartyDefaults does.
        allow();
        const int key = input("NEWGET");
        // Key 1 is answered before the screen's own keys and before the checks, so an entry can be
        // abandoned while a field is still wrong.
        if (key == 1) return key;
        const KeyTurn turn = on_key(key);
        if (turn == KeyTurn::Again) continue;
        if (turn == KeyTurn::End) return key;
        // The name returned must be one that was added to the items, since the cursor is sent
        // there. Again and End have already left this pass, so only a Check turn gets here.
        if (const char *field = failing_field()) {
            items.go_to(field);
            continue;
        }
        // Whichever key ended the input is handed back once the checks pass. The caller decides
        // what it means, and most screens store on anything but 1.
        return key;
    }
}

// Display mode: the fields as they stand and one key.
int show_and_wait(const char *form)
{
    newput();
    // An empty legend makes EcSetKeyLegend allow key 1 alone, so that is the key waited for below.
    EcSetKeyLegend(form, "");
    WRecordSourceLocation("GETKEY", "ectrade", __LINE__);
    getkey(0);
    // Display mode reports the same -1 as a stored row, so callers can treat both as success.
    return -1;
}

// The typed null pointer ends the argument list of fmsg.
const char *message_text(const char *id) { return fmsg(id, static_cast<const char *>(nullptr)); }

// Shows why a field is refused; true.
bool refuse(const char *id, const char *argument = "")
{
    // The constant true lets a check be written as "condition && refuse(...)". The message appears
    // only when the condition holds, and the whole expression is then true, so the field name is
    // returned.
    fpopmsg(id, argument);
    return true;
}

// ---- customer and supplier ----

struct PartyScreen {
    EcPartyExtRec row{};
    bool supplier;
    // The items are bound to the fields of row above, so a copied PartyScreen would go on editing
    // the row of the one it was copied from.
    EcFormItems items;

    // True when the VAT registration state and number do not go together.
    bool vat_registration_refused()
    {
        const char *vs = row.ec_vatreg_state, *no = row.ec_vatreg;
        if (state_file()) {
            if (blank(vs)) return false;
            if (!EcCheckStateFileState(vs, 1, 0)) return true;
            // Here the answer decides which rule applies and is not a refusal in itself. A state
            // outside the EC must have no number, and an EC state must have one.
            const bool ec = EcCheckStateFileState(vs, 0, 1) != 0;
            if (!ec && !blank(no)) return refuse("ec_not_vatreg_nonec", vs);
            return ec && blank(no) && refuse("ec_both_vatreg_flds");
        }
        if (!blank(vs) && !EcCheckVatState(vs)) return true;
        // The non-EC code must itself be filled in. Otherwise a blank state would match a blank
        // code, and a party without registration would be treated as outside the EC.
        const bool non_ec = !blank(EcNonEcState()) && same_state(vs, EcNonEcState());
        if (non_ec && !blank(no)) return refuse("ec_not_vatreg_nonec", vs);
        // Refuses one field filled without the other: state "FR" with no number gives false !=
        // true and is refused, while two blanks pass. The non-EC code is exempt because it stands
        // without a number.
        if (!non_ec && blank(vs) != blank(no)) return refuse("ec_both_vatreg_flds");
        // A registration state that differs from the arrival state is allowed. The message is only
        // a warning, and the check goes on to pass.
        if (!blank(vs) && !blank(row.ec_state) && !same_state(vs, row.ec_state))
            fpopmsg("arrival_state_diff", vs, row.ec_state);
        return false;
    }

    // The first field that fails, or null.
    const char *failing_field()
    {
        // The supplier form has no registration fields, so the check is left out there; a refusal
        // would send the cursor to a field that was not added.
        if (!supplier && vat_registration_refused()) return "EC_vatreg_state";
        if (!ssd_state_ok(row.ec_state)) return "EC_state";
        if (!blank(row.ec_deliv_terms) && !EcCheckDeliveryTerms(row.ec_deliv_terms)) return "EC_deliv_terms";
        if (!blank(row.ec_nat_of_tranac) && !EcCheckTransactionNature(row.ec_nat_of_tranac))
            return "EC_nat_of_tranac";
        if (!blank(row.ec_mode_of_transp) && !EcCheckTransportMode(row.ec_mode_of_transp)) return "EC_mode_of_transp";
        return nullptr;
    }

    void browse(const std::string &field)
    {
        if (field == "EC_vatreg_state") {
            browse_vat_state(row.ec_vatreg_state);
            // With the state file, choosing a state also replaces the registration number,
            // whatever was typed in it before.
            if (state_file()) copy(row.ec_vatreg, EcVatRegNumber(row.ec_vatreg_state));
            return;
        }
        browse_field(field, {{"EC_state", row.ec_state, browse_ssd_state},
                             {"EC_deliv_terms", row.ec_deliv_terms, browse_terms},
                             {"EC_nat_of_tranac", row.ec_nat_of_tranac, browse_nature},
                             {"EC_mode_of_transp", row.ec_mode_of_transp, browse_mode}});
    }
};

// ---- document headers ----

bool head_ec_state(const char *state)
{
    // With the state file a blank state counts as an EC one. Without it, every state but the
    // non-EC code does.
    if (state_file()) return blank(state) || EcCheckStateFileState(state, 0, 1) != 0;
    return !same_state(state, EcNonEcState());
}

const char *head_failing_field(EcHeadExtRec &row, int kind)
{
    int field = 0;
    const char *ours = row.ec_our_vat_state, *vs = row.ec_client_vat_state;
    // A blank state of ours is our own state; a blank client state goes with
    // a blank number.
    if (state_file() ? !EcCheckOurState(row.ec_our_vat_state, &field) : !blank(ours) && !EcCheckVatState(ours))
        return "EC_our_vat_state";
    // Sales-ledger invoice headers have no client despatch or arrival state on the form, so it is
    // not checked for them.
    if (kind != EC_SL_INV_HEADER && !ssd_state_ok(row.ec_client_ssd_state)) return "EC_client_ssd_state";
    if (!blank(vs) && !(state_file() ? EcCheckStateFileState(vs, 1, 0) : EcCheckVatState(vs)))
        return "EC_client_vat_state";
    // The two set-ups differ. With the state file a client VAT state outside the EC is refused
    // with or without a number, while with the lists the non-EC code is refused only beside a
    // number.
    const bool outside = state_file() ? !blank(vs) && !EcCheckStateFileState(vs, 0, 1)
                                      : same_state(vs, EcNonEcState()) && !blank(row.ec_client_regno);
    if (outside && refuse("ec_not_vatreg_nonec", vs)) return "EC_client_vat_state";
    // State and number must be both filled or both blank: a number with a blank state gives true
    // != false and is refused. The non-EC code may stand alone.
    if (blank(vs) != blank(row.ec_client_regno) && !same_state(vs, EcNonEcState()) && refuse("ec_both_vatreg_flds"))
        return "EC_client_vat_state";
    return nullptr;
}

bool read_head(const char *key, EcHeadExtRec *row, int kind, int handle, int handle_given)
{
    // These two kinds go through EcReadHeadExt without the caller's handle. For the others the
    // caller must pass one, and without it the header counts as not found.
    if (kind == EC_OP_HEADER || kind == EC_SL_INV_HEADER) return EcReadHeadExt(key, row, kind, -1, 0) == -1;
    const bool found = read_by_key(handle_given ? handle : -1, key, row, sizeof *row);
    // A failed read may leave anything in the row, so it is cleared before the caller sees it.
    if (!found) std::memset(row, 0, sizeof *row);
    return found;
}

bool write_head(const EcHeadExtRec &row, bool existed, int kind, int handle, int handle_given)
{
    // Mirrors read_head, so a header is written by the same route it was read. 'R' rewrites a row
    // that existed and 'W' adds a new one.
    if (kind == EC_OP_HEADER || kind == EC_SL_INV_HEADER)
        return EcWriteHeadExt(&row, existed ? 'R' : 'W', kind, -1, 0) == -1;
    // Without a handle from the caller nothing is written and the answer is false.
    return handle_given && store(handle, row.doc_key, &row, sizeof row, existed);
}

// ---- transfers ----

struct TransferValues {
    // Codes of 3, 2 and 1 characters, each with room for its terminator.
    char terms[4], nature[3], mode[2];
};

const char *transfer_failing_field(const TransferValues &v)
{
    // The names returned are the plain ones of the header form. EcTransferDetailScreen turns them
    // into its own array element names before the cursor is moved.
    if (!blank(v.terms) && !EcCheckDeliveryTerms(v.terms)) return "delivery_terms";
    if (!blank(v.nature) && !EcCheckTransactionNature(v.nature)) return "notc";
    if (!blank(v.mode) && !EcCheckTransportMode(v.mode)) return "mode_of_transport";
    return nullptr;
}

void transfer_browse(TransferValues &v, const std::string &field)
{
    browse_field(field, {{"delivery_terms", v.terms, browse_terms},
                         {"notc", v.nature, browse_nature},
                         {"mode_of_transport", v.mode, browse_mode}});
}

// The EC row of a transfer line, or a new one from the item's statistic
// indicator and the header's terms, nature and mode carried after the key.
bool transfer_line(const char *block, const char *key, const char *item_key, int handle, EcLineExtRec *row)
{
    if (EcReadTransferLineExt(key, row, handle, 1) == -1) return true;
    // The whole row is cleared first, because a new row is written to the table as it stands,
    // including the fields not set below.
    std::memset(row, 0, sizeof *row);
    copy(row->line_key, key);
    EcItemExtRec item;
    EcReadItemExt(item_key ? item_key : "", &item, nullptr, nullptr, EC_STOCK);
    copy(row->ec_stat_ind, item.ec_statistic_ind);
    // The block holds the 11-character key at 0 and then the codes, each followed by one
    // separating byte: terms at 12, nature at 12 + 3 + 1 = 16, mode at 16 + 2 + 1 = 19.
    copy(row->ec_delivery_terms, block + 12, 3);
    copy(row->ec_nat_of_tranac, block + 16, 2);
    copy(row->ec_mode_of_transp, block + 19, 1);
    return false;
}

void put_transfer_row(const char *form, int line, const EcLineExtRec &row)
{
    char digit[3];
    std::snprintf(digit, sizeof digit, "%d", line);
    putarray(form, "line_no", line + 1, digit);
    putarray(form, "stats_ind", line + 1, row.ec_stat_ind);
    putarray(form, "delivery_terms", line + 1, row.ec_delivery_terms);
    putarray(form, "notc", line + 1, row.ec_nat_of_tranac);
    putarray(form, "mode_of_transport", line + 1, row.ec_mode_of_transp);
}

// A document line's browses, for the field under the cursor.
void browse_goods(EcLineExtRec &row, int kind, bool purchase, int key)
{
    char warehouse[3], item[22];
    // The browse works on copies, so the line keeps its warehouse and item unless something is
    // chosen.
    copy(warehouse, row.goods_for_proc_wh);
    copy(item, row.goods_for_proc_item);
    int chosen;
    // Key 2 browses stock by product and key 3 by alpha. Key 4, or any key when stock is not
    // installed, goes on to the services, sales or purchase by the kind of line.
    if (IsStockInstalled() && key == 2) chosen = EcBrowseStockByProduct(warehouse, item, kind, purchase);
    else if (IsStockInstalled() && key == 3) chosen = EcBrowseStockByAlpha(warehouse, item, kind, purchase);
    else if (kind == EC_OP_LINE) chosen = EcBrowseSalesServices(warehouse, item, purchase);
    else chosen = EcBrowsePurchaseServices(warehouse, item);
    if (!chosen) return;
    copy(row.goods_for_proc_wh, warehouse);
    copy(row.goods_for_proc_item, item);
}

} // namespace

extern "C" {

void EcLineBrowse(EcLineExtRec *row, char *vat_code, int kind, int purchase, const char *field_name, int key)
{
    // A null field name becomes an empty one, which matches nothing and ends in the "no_browse"
    // message.
    const std::string field = field_name ? field_name : "";
    if (field == "EC_vat_code") {
        CevatRec chosen{};
        // The present code is handed to the browse in the record and is replaced only when the
        // browse reports a choice. The caller's vat_code must have room for as many bytes as
        // chosen.code.
        copy(chosen.code, vat_code);
        if (tax_up::BrowseVatCode(FileHandle(TABLE_CEVAT, 1), &chosen, "", "",
                          state_file() ? (kind == EC_OP_LINE ? "R " : "P ") : ""))
            std::snprintf(vat_code, sizeof chosen.code, "%s", chosen.code);
        return;
    }
    if (field == "goods_for_proc_wh" || field == "goods_for_proc_item") {
        browse_goods(*row, kind, purchase != 0, key);
        return;
    }
    browse_field(field, {{"EC_our_ssd_state", row->ec_our_ssd_state, browse_ssd_state},
                         {"EC_client_ssd_state", row->ec_client_ssd_state, browse_ssd_state},
                         {"country_of_origin", row->country_of_origin, browse_ssd_state},
                         {"EC_delivery_terms", row->ec_delivery_terms, browse_terms},
                         {"EC_nat_of_tranac", row->ec_nat_of_tranac, browse_nature},
                         {"EC_mode_of_transp", row->ec_mode_of_transp, browse_mode}});
}


void EcSetKeyLegend(const char *form, const char *legend)
{
    // Given a legend, this shows it and leaves the allowed keys to the caller. Only the blank case
    // below also limits input to key 1.
    if (!blank(legend)) {
        fkeys(legend, "");
        return;
    }
    fkeys(FnKeyLegend("1", static_cast<const char *>(nullptr)), "");
    allowkey(1, 0);
}

int EcTradeCustSuppScreen(const char *account, int supplier, int display, const char *company)
{
    if (!IsEcTradeInUse()) return 0;
    // The codes are seeded before the form opens, so that the checks and browses have them. The
    // state list is left out when the state file takes its place.
    if (!state_file()) EcSeedStates();
    EcSeedDeliveryTerms();
    EcSeedTransactionNatures();
    EcSeedTransportModes();
    const int table = EcKindTable(supplier ? EC_SUPPLIER : EC_CUSTOMER);
    // A supplier's row lives in the supplier's company; never fall back to
    // this company's table when that one does not open.
    int handle = supplier ? FileOpenCompany(company, table, kOtherCompanySlot, 0) : FileHandle(table, kEcSlot);
    if (supplier && *Geterrcode() < 0) handle = -1;
    PartyScreen s;
    s.supplier = supplier != 0;
    // When the supplier's table did not open, the handle is -1. The row then reads as new, and a
    // later store fails, so the screen answers 0.
    const bool existed = read_by_key(handle, account, &s.row, sizeof s.row);
    if (!existed) {
        std::memset(&s.row, 0, sizeof s.row);
        copy(s.row.account, account ? account : "");
    }
    int key = 0;
    {
        static const char kForm[] = "ec_trade_cust_supp";
        // The form lives in its own block so that it is closed, and the caller's context restored,
        // before the supplier's table is closed below.
        EcForm form(kForm, 2);
        putfield(kForm, "state_msg", message_text(supplier ? "despatch_state_:" : "arrival_state_:"));
        putfield(kForm, "registration_msg", supplier ? "" : message_text("reg_:"));
        if (!supplier) {
            s.items.add("EC_vatreg_state", s.row.ec_vatreg_state, "S3");
            s.items.add("EC_vatreg", s.row.ec_vatreg, "S15");
        }
        s.items.add("EC_state", s.row.ec_state, "S3");
        s.items.add("EC_deliv_terms", s.row.ec_deliv_terms, "S3");
        s.items.add("EC_nat_of_tranac", s.row.ec_nat_of_tranac, "S2");
        s.items.add("EC_mode_of_transp", s.row.ec_mode_of_transp, "S1");
        if (display) {
            key = show_and_wait(kForm);
        } else {
            fkeys(FnKeyLegend("1", "2", "5", "9", static_cast<const char *>(nullptr)), "");
            key = entry_loop(
                s.items, [] { allowkey(1, 2, 5, 9, 0); },
                [&](int pressed) {
                    if (pressed == 2) {
                        s.browse(s.items.current());
                        return KeyTurn::Again;
                    }
                    // Key 5 ends the screen without any check, so a row can be erased even while
                    // its fields would be refused.
                    if (pressed != 5) return KeyTurn::Check;
                    // Only a row that was read can be erased, and only after confirmation.
                    // Declining also ends the screen, and nothing is stored.
                    if (existed && AConfirmErase(handle, 0, 0))
                        EcDeleteExtRecord(account, supplier ? EC_SUPPLIER : EC_CUSTOMER, -1, 0, company);
                    return KeyTurn::End;
                },
                [&] { return s.failing_field(); });
            // A failed store turns the key into 0, which makes the answer at the end 0 as well.
            // Keys 1 and 5 must not store: the first abandons, and the second may just have
            // deleted the row.
            if (key != 1 && key != 5 && !store(handle, s.row.account, &s.row, sizeof s.row, existed)) key = 0;
        }
    }
    // Reached on every path once the table has been opened. A return added inside the block above
    // would leave the slot open.
    if (supplier) FileClose(table, kOtherCompanySlot);
    if (display) return -1;
    // Only a stored entry answers -1; abandoning, erasing and a failed store all answer 0.
    return key == 9 ? -1 : 0;
}

int EcTradeWarehouseScreen(const char *warehouse, int display)
{
    if (!IsEcTradeInUse()) return 0;
    const int handle = FileHandle(EcKindTable(EC_WAREHOUSE), kEcSlot);
    EcWarehouseExtRec row;
    const bool existed = read_by_key(handle, warehouse, &row, sizeof row);
    if (!existed) {
        std::memset(&row, 0, sizeof row);
        // The key must go into the cleared row, because store uses row.warehouse and not the
        // parameter.
        copy(row.warehouse, warehouse ? warehouse : "");
    }
    static const char kForm[] = "ec_trade_warehouse";
    EcForm form(kForm, 2);
    EcFormItems items;
    items.add("EC_our_ssd_state", row.ec_our_ssd_state, "S3");
    items.add("EC_our_vat_state", row.ec_our_vat_state, "S3");
    if (display) return show_and_wait(kForm);
    fkeys(FnKeyLegend("1", "2", "9", static_cast<const char *>(nullptr)), "");
    const int key = entry_loop(
        items, [] { allowkey(1, 2, 9, 0); },
        [&](int pressed) {
            if (pressed != 2) return KeyTurn::Check;
            // The form has only two fields, so anything but the first is the VAT state.
            if (items.current() == "EC_our_ssd_state") browse_ssd_state(row.ec_our_ssd_state);
            else browse_vat_state(row.ec_our_vat_state);
            return KeyTurn::Again;
        },
        [&]() -> const char * {
            // With the state file both states may be left blank. Without it they go to the list
            // checks even when blank.
            if (state_file()) {
                if (!ssd_state_ok(row.ec_our_ssd_state)) return "EC_our_ssd_state";
                if (!blank(row.ec_our_vat_state) && !EcCheckStateFileState(row.ec_our_vat_state, 1, 0))
                    return "EC_our_vat_state";
                return nullptr;
            }
            if (!EcCheckState(row.ec_our_ssd_state)) return "EC_our_ssd_state";
            return EcCheckVatState(row.ec_our_vat_state) ? nullptr : "EC_our_vat_state";
        });
    if (key == 1) return 0;
    // A warning only, shown after the checks have passed; the row is stored all the same.
    if (!state_file() && !same_state(row.ec_our_ssd_state, row.ec_our_vat_state))
        fpopmsg("intrastat_state_diff", row.ec_our_ssd_state, row.ec_our_vat_state);
    // Set before the store so that the mark is part of the written row.
    row.saved[0] = '1';
    return store(handle, row.warehouse, &row, sizeof row, existed) ? -1 : 0;
}

int EcTradeItemScreen(const char *item_key, int kind, double weight, int mode)
{
    if (!IsEcTradeInUse()) return 0;
    // Anything but a service kind is taken as stock, the same rule that item_table_kind applies
    // when document lines read these rows.
    if (kind != EC_OP_SERVICE && kind != EC_PO_SERVICE) kind = EC_STOCK;
    const bool service = kind != EC_STOCK, purchase_service = kind == EC_PO_SERVICE;
    const int handle = FileHandle(EcKindTable(kind), kEcSlot);
    EcItemExtRec row;
    const bool existed = read_by_key(handle, item_key, &row, sizeof row);
    if (!existed) {
        std::memset(&row, 0, sizeof row);
        copy(row.item_key, item_key ? item_key : "");
    }
    int wdec, udec, line_weight;
    char weight_picture[8], units_picture[8];
    EcUnitFormats(&wdec, &udec, &line_weight, weight_picture, units_picture);
    // The stock weight is the item's own: shown, not entered.
    const bool weight_from_item = line_weight && !purchase_service && mode != 2;
    // Replaces the weight read from the EC row, so saving the screen also brings the stored weight
    // into line with the item's.
    if (weight_from_item) row.ec_weight = voskround(weight, wdec);

    static const char kForm[] = "ec_trade_item";
    EcForm form(kForm, 2);
    putfield(kForm, "our_ssd_state_msg",
             kind == EC_OP_SERVICE ? message_text("despatch_state__:")
                                   : purchase_service ? message_text("arrival_state__:") : "");
    putfield(kForm, "process_ind_msg", purchase_service ? "" : message_text("process_ind_:"));
    EcFormItems items;
    items.add("EC_statistic_ind", row.ec_statistic_ind, "S1");
    if (!purchase_service) items.add("EC_process_ind", row.ec_process_ind, "U1");
    items.add("EC_commodity", row.ec_commodity, "S12");
    // Written to the form as plain text and not added to the items, so the cursor cannot reach it
    // and the weight check below can skip it.
    if (weight_from_item) {
        char shown[32];
        std::snprintf(shown, sizeof shown, "%13.*f", wdec, row.ec_weight);
        putfield(kForm, "EC_weight", shown);
    } else {
        items.add("EC_weight", &row.ec_weight, weight_picture);
    }
    items.add("EC_sup_unit_scalor", &row.ec_sup_unit_scalor, units_picture);
    items.add("EC_country_origin", row.ec_country_origin, "S3");
    // Only services hold a state of their own; EcItemState takes that of a stock item from its
    // warehouse.
    if (service) items.add("EC_our_ssd_state", row.ec_our_ssd_state, "S3");
    if (mode != 0) return show_and_wait(kForm);
    EcSetKeyLegend(kForm, message_text(service ? "ec_msgf1_f2_f9" : "ec_msgf1_f9"));
    const int key = entry_loop(
        items,
        [service] {
            if (service) allowkey(1, 2, 9, 0);
            else allowkey(1, 9, 0);
        },
        [&](int pressed) {
            if (pressed != 2) return KeyTurn::Check;
            if (items.current() == "EC_our_ssd_state") browse_ssd_state(row.ec_our_ssd_state);
            else fpopmsg("no_browse");
            return KeyTurn::Again;
        },
        [&]() -> const char * {
            // In each of these checks the condition stands before refuse, so the message is shown
            // only for a field that fails.
            if (!weight_from_item && row.ec_weight < 0 && refuse("invalid_weight")) return "EC_weight";
            if (row.ec_sup_unit_scalor < 0 && refuse("invalid_scalor")) return "EC_sup_unit_scalor";
            if (!stat_indicator_ok(row.ec_statistic_ind) && refuse("invalid_stats_ind")) return "EC_statistic_ind";
            // The commodity code set in ISADDSERV is kept for additional services, so a stock item
            // may not carry it.
            if (!service && IsEcAddServInUse() &&
                fieldtext::trimmed(row.ec_commodity) == fieldtext::stripped(GetSysKey("ISADDSERV", "10")) &&
                refuse("isaddserv_not_stock", row.ec_commodity))
                return "EC_commodity";
            // A service's state may be blank only with the state file; without it EcCheckState
            // judges a blank too.
            if (service &&
                !(state_file() ? ssd_state_ok(row.ec_our_ssd_state) : EcCheckState(row.ec_our_ssd_state) != 0))
                return "EC_our_ssd_state";
            return nullptr;
        });
    if (key == 1) return 0;
    return store(handle, row.item_key, &row, sizeof row, existed) ? -1 : 0;
}

void EcHeadDefaultsFromParty(EcHeadExtRec *row, const EcPartyExtRec *party, int kind)
{
    copy(row->ec_client_vat_state, party->ec_vatreg_state);
    copy(row->ec_client_regno, party->ec_vatreg);
    if (kind != EC_SL_INV_HEADER) copy(row->ec_client_ssd_state, party->ec_state);
}

void EcHeadDefaults(const char *account, EcHeadExtRec *row, int kind, const char *company)
{
    copy(row->ec_our_vat_state, EcGetSettings()->our_state);
    EcPartyExtRec party;
    // Sales order and sales-ledger invoice headers take their party from the customers, every
    // other kind from the suppliers.
    const bool customer = kind == EC_OP_HEADER || kind == EC_SL_INV_HEADER;
    EcReadPartyExt(account, &party, customer ? 0 : 1, company);
    EcHeadDefaultsFromParty(row, &party, kind);
}

void EcOfferPartyDefaults(EcHeadExtRec *row, const char *account)
{
    // The offer is made only when our VAT state and the client's despatch or arrival state differ,
    // both count as EC states, and the client's VAT state and number are both still blank.
    // Anything already typed is thus left alone.
    if (same_state(row->ec_our_vat_state, row->ec_client_ssd_state) || !head_ec_state(row->ec_our_vat_state) ||
        !head_ec_state(row->ec_client_ssd_state) || !blank(row->ec_client_vat_state) ||
        !blank(row->ec_client_regno))
        return;
    EcPartyExtRec party;
    if (EcReadPartyExt(account, &party, 0, "") != -1 || blank(party.ec_vatreg_state)) return;
    const std::string offered = fieldtext::trimmed(party.ec_vatreg_state) + " " + fieldtext::trimmed(party.ec_vatreg);
    // Key 9 accepts the customer's registration and key 1 declines it. The entry loop sets the
    // screen's own keys again on its next pass.
    allowkey(1, 9, 0);
    const int key = fpopmsg("ec_defaults", offered.c_str());
    if (key != 9) return;
    copy(row->ec_client_vat_state, party.ec_vatreg_state);
    copy(row->ec_client_regno, party.ec_vatreg);
}

int EcTransactionHeadScreen(const char *doc_key, const char *account, const char *defaults_customer, int kind,
                            int mode, int handle, int handle_given, const char *company, int despatch)
{
    if (!IsEcTradeInUse()) return 0;
    EcHeadExtRec row;
    const bool existed = read_head(doc_key, &row, kind, handle, handle_given);
    // The image is saved between the read and the first change, so it holds the header as stored,
    // before defaults or typing.
    if (kind == EC_OP_HEADER) tax_up::OpAuditSaveImage(0, kAuditMark, &row);
    if (!existed) {
        std::memset(&row, 0, sizeof row);
        copy(row.doc_key, doc_key ? doc_key : "");
        // A separate defaults customer takes precedence over the document's account when one is
        // given.
        EcHeadDefaults(blank(defaults_customer) ? account : defaults_customer, &row, kind, company);
    }
    // Mode 1 opens no form. A header that exists is left untouched, and a new one is stored with
    // its defaults.
    if (mode == 1) {
        if (existed) return -1;
        if (blank(row.ec_our_vat_state)) copy(row.ec_our_vat_state, EcOurState());
        write_head(row, false, kind, handle, handle_given);
        return -1;
    }
    static const char kForm[] = "ec_transaction_head";
    EcForm form(kForm, 2);
    putfield(kForm, "client_ssd_msg",
             kind == EC_SL_INV_HEADER ? "" : message_text(despatch ? "despatch_state_:" : "arrival_state_:"));
    EcFormItems items;
    items.add("EC_our_vat_state", row.ec_our_vat_state, "S3");
    items.add("EC_client_vat_state", row.ec_client_vat_state, "S3");
    items.add("EC_client_regno", row.ec_client_regno, "S15");
    if (kind != EC_SL_INV_HEADER) items.add("EC_client_ssd_state", row.ec_client_ssd_state, "S3");
    putfield(kForm, "EC_vat_regno", EcVatRegNumber(row.ec_our_vat_state));
    if (mode == 2) return show_and_wait(kForm);
    fkeys(FnKeyLegend("1", "2", "9", static_cast<const char *>(nullptr)), "");
    const int key = entry_loop(
        items,
        [&] {
            // Our number is only displayed and follows our state, so it is refreshed on each pass
            // in case the state was typed over or browsed.
            putfield(kForm, "EC_vat_regno", EcVatRegNumber(row.ec_our_vat_state));
            allowkey(1, 2, 9, 0);
        },
        [&](int pressed) {
            if (pressed != 2) return KeyTurn::Check;
            const std::string field = items.current();
            if (field == "EC_client_vat_state") {
                browse_vat_state(row.ec_client_vat_state);
                // Choosing a client state replaces the client number too, whatever was typed in it
                // before.
                copy(row.ec_client_regno, EcVatRegNumber(row.ec_client_vat_state));
            } else if (field == "EC_our_vat_state") {
                browse_vat_state(row.ec_our_vat_state);
            } else if (field == "EC_client_ssd_state") {
                browse_ssd_state(row.ec_client_ssd_state);
            } else {
                fpopmsg("no_browse");
            }
            return KeyTurn::Again;
        },
        [&] {
            // The offer comes before the check, so that values accepted from it are checked in the
            // same pass.
            if (kind == EC_OP_HEADER && !korel_clauto_enabled()) EcOfferPartyDefaults(&row, account);
            return head_failing_field(row, kind);
        });
    if (key == 1) return 0;
    // The check lets our state stay blank as meaning our own, and it is filled in here so that the
    // stored header names it.
    if (blank(row.ec_our_vat_state)) copy(row.ec_our_vat_state, EcOurState());
    return write_head(row, existed, kind, handle, handle_given) ? -1 : 0;
}

int EcTransferHeaderScreen(char *block)
{
    if (!IsEcTradeInUse()) return 0;
    TransferValues v;
    // The header block is 9 bytes of terminated codes: terms at 0 to 3, nature at 4 to 6, mode at
    // 7 and 8.
    copy(v.terms, block, 3);
    copy(v.nature, block + 4, 2);
    copy(v.mode, block + 7, 1);
    static const char kForm[] = "st_transfer_header";
    EcForm form(kForm, 2);
    EcFormItems items;
    items.add("delivery_terms", v.terms, "S3");
    items.add("notc", v.nature, "S2");
    items.add("mode_of_transport", v.mode, "S1");
    fkeys(FnKeyLegend("1", "2", "9", static_cast<const char *>(nullptr)), "");
    const int key = entry_loop(
        items, [] { allowkey(1, 2, 9, 0); },
        [&](int pressed) {
            if (pressed != 2) return KeyTurn::Check;
            transfer_browse(v, items.current());
            return KeyTurn::Again;
        },
        [&] { return transfer_failing_field(v); });
    if (key == 1) return 0;
    // Written back only after the checks, so key 1 leaves the caller's block as it was. The sizes
    // 4, 3 and 2 include the terminators, unlike the character counts 3, 2 and 1 used when
    // reading.
    copy(block, 4, v.terms);
    copy(block + 4, 3, v.nature);
    copy(block + 7, 2, v.mode);
    return -1;
}

int EcTransferDetailScreen(const char *block, int mode, int handle, int handle_given, const char *item_key)
{
    if (!IsEcTradeInUse()) return 0;
    const int h = handle_given ? handle : FileHandle(EcKindTable(EC_STOCK_TRANSFER), kEcSlot);
    char key[12];
    // The key is the first 11 characters of the block, and the last of them, at index 10, is the
    // line digit.
    copy(key, block, 11);
    EcLineExtRec row;
    const bool existed = transfer_line(block, key, item_key, h, &row);
    if (mode == 1) {
        // Mode 1 only makes sure a row exists; one already stored is not written again.
        if (!existed) store(h, row.line_key, &row, sizeof row, false);
        return -1;
    }
    static const char kForm[] = "st_transfer_details";
    EcForm form(kForm, 2);
    const int own = key[10] >= '0' && key[10] <= '9' ? key[10] - '0' : 0;
    for (int line = 0; line < 10; ++line) {
        // The line being edited is shown from memory, since a new one is not in the table yet. The
        // other nine are read by putting their digit into the key, and those without a row stay
        // empty.
        if (line == own) {
            put_transfer_row(kForm, line, row);
            continue;
        }
        char other[12];
        copy(other, key);
        other[10] = static_cast<char>('0' + line);
        EcLineExtRec shown;
        if (EcReadTransferLineExt(other, &shown, h, 1) == -1) put_transfer_row(kForm, line, shown);
    }
    if (mode == 2) return show_and_wait(kForm);
    TransferValues v;
    copy(v.terms, row.ec_delivery_terms);
    copy(v.nature, row.ec_nat_of_tranac);
    copy(v.mode, row.ec_mode_of_transp);
    char indicator[2];
    copy(indicator, row.ec_stat_ind);
    char fields[4][24];
    const char *names[] = {"stats_ind", "delivery_terms", "notc", "mode_of_transport"};
    for (int i = 0; i < 4; ++i) std::snprintf(fields[i], sizeof fields[i], "%s[%d]", names[i], own + 1);
    EcFormItems items;
    items.add(fields[0], indicator, "S1");
    items.add(fields[1], v.terms, "S3");
    items.add(fields[2], v.nature, "S2");
    items.add(fields[3], v.mode, "S1");
    fkeys(FnKeyLegend("1", "2", "9", static_cast<const char *>(nullptr)), "");
    const int key_pressed = entry_loop(
        items, [] { allowkey(1, 2, 9, 0); },
        [&](int pressed) {
            if (pressed != 2) return KeyTurn::Check;
            const std::string field = items.current();
            // transfer_browse knows only the plain names, so the element is cut off: "notc[4]"
            // becomes "notc". With no bracket, find gives npos and the whole name is kept.
            transfer_browse(v, field.substr(0, field.find('[')));
            return KeyTurn::Again;
        },
        [&]() -> const char * {
            if (!stat_indicator_ok(indicator) && refuse("invalid_stats_ind")) return fields[0];
            const char *code = transfer_failing_field(v);
            if (!code) return nullptr;
            // Turns the plain name back into this line's array element, the name under which the
            // field was added.
            return std::strcmp(code, "delivery_terms") == 0 ? fields[1]
                   : std::strcmp(code, "notc") == 0         ? fields[2]
                                                            : fields[3];
        });
    if (key_pressed == 1) return 0;
    // The typed values reach the row only now, so an abandoned entry changes nothing.
    copy(row.ec_stat_ind, indicator);
    copy(row.ec_delivery_terms, v.terms);
    copy(row.ec_nat_of_tranac, v.nature);
    copy(row.ec_mode_of_transp, v.mode);
    return store(h, row.line_key, &row, sizeof row, existed) ? -1 : 0;
}

int EcTransactionDetailScreen(const char *line_key, const char *party, const char *item_key, int item_kind,
                              char *vat_code, int kind, int mode, int value_decimals, int base_decimals,
                              double exchange_rate, double weight, int handle, int handle_given, const char *company,
                              int purchase, const char *po_line_key)
{
    if (!IsEcTradeInUse()) return 0;
    // Every kind but the sales order and sales-ledger invoice line is handled as a purchase
    // invoice line.
    if (kind != EC_OP_LINE && kind != EC_SL_INV_LINE) kind = EC_PO_INV_LINE;
    int h = handle;
    if (!handle_given) EcLineExtHandle(&h, kind);
    EcLineEntry s;
    s.kind = kind;
    s.item_kind = item_kind;
    s.purchase = purchase != 0;
    s.decimals = value_decimals;
    copy(s.vat_code, vat_code ? vat_code : "");
    // An alias of the row inside the entry: the input, the checks and the final write all work on
    // this one row.
    EcLineExtRec &row = s.row;
    const bool existed = EcReadLineExt(line_key, &row, kind, h, 1) == -1;
    const bool with_item = kind != EC_SL_INV_LINE;
    // Defaults are needed for a new line, or for a stored one whose item fields have not been
    // filled. Mode 2 only displays, so it adds none.
    if (mode != 2 && (!existed || (with_item && row.item_filled[0] != '1'))) {
        EcItemExtRec item;
        char our[EC_STATE_SIZE] = "";
        double w = 0, u = 0;
        const int found = with_item ? EcItemDefaults(&item, our, item_key, item_kind) : 0;
        if (with_item) EcLineWeight(&w, &u, weight, &item, found, kind, po_line_key);
        // A new line takes item and party defaults. A stored one gets only the item's fields,
        // which keeps the delivery terms, nature and mode already on it.
        if (!existed) {
            std::memset(&row, 0, sizeof row);
            copy(row.line_key, line_key ? line_key : "");
            if (kind == EC_SL_INV_LINE) copy(row.ec_stat_ind, "Y");
            if (with_item) {
                EcPartyExtRec p;
                EcReadPartyExt(party ? party : "", &p, kind == EC_PO_INV_LINE ? 1 : 0, company);
                EcLineFromDefaults(&row, &item, &p, our, w, u, kind);
                // When IsStEcWeight is on, the weight passed in replaces the item's on a new sales
                // line.
                if (kind == EC_OP_LINE && IsStEcWeight()) row.weight = weight;
            }
        } else {
            EcLineFromItem(&row, &item, our, w, u, kind);
        }
        // Mode 1 writes the defaults without opening a form. A line that needed none falls through
        // to the return below without a write.
        if (mode == 1) {
            EcWriteLineExt(&row, existed ? 'R' : 'W', kind, h, 1);
            return -1;
        }
    }
    if (mode == 1) return -1;

    const bool invoice = kind == EC_SL_INV_LINE;
    const char *kForm = invoice ? "ec_sl_inv_detail" : "ec_transaction_det";
    EcForm form(kForm, 10);
    // One row of the invoice's array: the line digit of the key.
    const int array_row = invoice && line_key && std::strlen(line_key) > 28 && line_key[28] >= '0' && line_key[28] <= '9'
                              ? line_key[28] - '0' + 1
                              : 1;
    if (!invoice) {
        EcLineFormLabels(kForm, kind, purchase);
        // The form's own initial value is the last resort, used only when the item gave a new line
        // no indicator.
        if (!existed && blank(row.ec_stat_ind)) getinitval(kForm, "EC_stat_ind", row.ec_stat_ind, 2);
    }
    if (mode == 2) return EcLineDisplay(&s, kForm, array_row);
    // For an invoice the array row comes from character 28 of the line key: digit 3 gives element
    // 4. A shorter key, or a character that is not a digit, gives element 1.
    EcLineFields(&s, array_row);
    if (EcLineInput(&s) == 1) return 0;
    if (kind == EC_PO_INV_LINE) {
        // A rate of zero counts as 1, which avoids dividing by zero below. A value of 150 at rate
        // 1.5 gives 100 in base currency.
        const double rate = exchange_rate == 0.0 ? 1.0 : exchange_rate;
        row.process_value_base = IsDa0659Installed() ? CurrConvert(row.ec_process_value, CurrSharedConversion(), -1)
                                                     : voskround(row.ec_process_value / rate, base_decimals);
    }
    // Handed back only after an accepted entry. The caller's buffer must hold at least 4 bytes.
    if (vat_code) copy(vat_code, 4, s.vat_code);
    return EcWriteLineExt(&row, existed ? 'R' : 'W', kind, h, 1) == -1 ? -1 : 0;
}

}

// ---- document lines ----

void EcLineFormLabels(const char *form, int kind, int purchase)
{
    const bool sales = kind == EC_OP_LINE;
    putfield(form, "our_ssd_state_msg", message_text(sales && !purchase ? "despatch_state__:" : "arrival_state__:"));
    // Extra value mode 2 decides the label first. The ISEXTRAVAL key is looked at only in the
    // other modes, where "FOC_MANUAL" picks the process value label and anything else the list
    // value.
    const char *value_msg = EcExtraValueMode() == 2 ? "statistical_adj_:"
                            : fieldtext::stripped(GetSysKey("ISEXTRAVAL", "10")) == "FOC_MANUAL" ? "process_val_:"
                                                                                                 : "list_value_prompt";
    putfield(form, "EC_process_val_msg", message_text(value_msg));
    // The labels follow the fields added by EcLineFields: sales lines have no client state or VAT
    // code, and only they have a process indicator. An empty text keeps a label from standing
    // beside no field.
    putfield(form, "client_ssd_msg", sales ? "" : message_text("despatch_state__:"));
    putfield(form, "EC_vat_code_msg", sales ? "" : message_text("vat_code_:"));
    putfield(form, "EC_process_ind_msg", sales ? message_text("process_ind_:") : "");
}

int EcLineFields(EcLineEntry *entry, int array_row)
{
    EcLineEntry &s = *entry;
    EcLineExtRec &row = s.row;
    // Starts from an empty set, so calling this again for the same entry does not add the fields
    // twice.
    s.items = EcFormItems();
    if (s.kind == EC_SL_INV_LINE) {
        // The names, like the pictures further down, are kept in the entry and not in local
        // arrays, so they last as long as the items built with them.
        std::snprintf(s.names[0], sizeof s.names[0], "EC_stat_ind[%d]", array_row);
        std::snprintf(s.names[1], sizeof s.names[1], "EC_process_ind[%d]", array_row);
        s.items.add(s.names[0], row.ec_stat_ind, "S1");
        return s.items.add(s.names[1], row.ec_process_ind, "U1");
    }
    // The remainder keeps the decimals to one digit: 3 gives "N13.3".
    std::snprintf(s.pictures[0], sizeof s.pictures[0], "N13.%d", EcWeightDecimals() % 10);
    std::snprintf(s.pictures[1], sizeof s.pictures[1], "N13.%d", EcUnitsDecimals() % 10);
    std::snprintf(s.pictures[2], sizeof s.pictures[2], "N20.%d", s.decimals % 10);
    s.items.add("EC_stat_ind", row.ec_stat_ind, "S1");
    if (s.kind != EC_OP_LINE) {
        // The VAT code is not part of the EC row; it is edited in the entry and returned to the
        // caller through vat_code.
        s.items.add("EC_vat_code", s.vat_code, "S3");
        s.items.add("EC_client_ssd_state", row.ec_client_ssd_state, "S3");
    } else {
        s.items.add("EC_process_ind", row.ec_process_ind, "U1");
    }
    s.items.add("EC_our_ssd_state", row.ec_our_ssd_state, "S3");
    s.items.add("commodity_code", row.commodity_code, "S12");
    s.items.add("weight", &row.weight, s.pictures[0]);
    s.items.add("supplementary_units", &row.supplementary_units, s.pictures[1]);
    s.items.add("EC_delivery_terms", row.ec_delivery_terms, "S3");
    s.items.add("EC_nat_of_tranac", row.ec_nat_of_tranac, "S2");
    s.items.add("EC_mode_of_transp", row.ec_mode_of_transp, "S1");
    s.items.add("country_of_origin", row.country_of_origin, "S3");
    s.items.add("EC_process_value", &row.ec_process_value, s.pictures[2]);
    s.items.add("goods_for_proc_wh", row.goods_for_proc_wh, "S2");
    // Only the result of this last add is returned, not those of the fields before it.
    return s.items.add("goods_for_proc_item", row.goods_for_proc_item, "S20");
}

int EcLineDisplay(EcLineEntry *entry, const char *form, int array_row)
{
    EcLineFields(entry, array_row);
    return show_and_wait(form);
}

namespace {

const char *failing_line_codes(const EcLineExtRec &row)
{
    if (!ssd_state_ok(row.ec_our_ssd_state)) return "EC_our_ssd_state";
    // Blank codes are optional and pass; only a code that was typed is looked up.
    if (!blank(row.ec_delivery_terms) && !EcCheckDeliveryTerms(row.ec_delivery_terms)) return "EC_delivery_terms";
    if (!blank(row.ec_nat_of_tranac) && !EcCheckTransactionNature(row.ec_nat_of_tranac)) return "EC_nat_of_tranac";
    if (!blank(row.ec_mode_of_transp) && !EcCheckTransportMode(row.ec_mode_of_transp)) return "EC_mode_of_transp";
    return nullptr;
}

// The first field refused, or null; kinds 11 and 13 check the item and
// codes, every kind the statistic indicator.
const char *failing_line_field(EcLineEntry &s)
{
    EcLineExtRec &row = s.row;
    if (!stat_indicator_ok(row.ec_stat_ind) && refuse("invalid_stats_ind")) return "EC_stat_ind";
    // An invoice line shows only two indicators, so none of the item and code checks below apply
    // to it.
    if (s.kind == EC_SL_INV_LINE) return nullptr;
    double weight;
    // The weight is required by the call but not used here. The final 1 lets both goods fields
    // stay blank.
    if (!EcCheckGoodsForProcessing(row.goods_for_proc_wh, row.goods_for_proc_item, s.kind, &weight, 1) &&
        refuse("invalid_goods_proc", row.goods_for_proc_item))
        return "goods_for_proc_wh";
    if (IsEcAddServInUse() &&
        fieldtext::trimmed(row.commodity_code) == fieldtext::stripped(GetSysKey("ISADDSERV", "10"))) {
        // The additional-services commodity code is refused for a stock item, and with any other
        // item the line may not carry a process value beside it. The second message depends on
        // what the extra value means in the current mode.
        if (s.item_kind == EC_STOCK && refuse("isaddserv_not_stock", row.commodity_code)) return "commodity_code";
        if (row.ec_process_value != 0 &&
            refuse(EcExtraValueMode() == 2 ? "isaddserv_not_stat" : "isaddserv_not_proc", row.commodity_code))
            return "EC_process_value";
    }
    if (s.kind == EC_PO_INV_LINE) {
        if (!CeValidateVatCode(s.vat_code, nullptr, VAT_POPUP, 0, state_file() ? "P " : "", nullptr))
            return "EC_vat_code";
        // IsEcState is given a copy, so nothing it does to its argument can reach the row.
        char state[EC_STATE_SIZE];
        copy(state, row.ec_client_ssd_state);
        if (!IsEcState(state) && refuse("not_ecstate", row.ec_client_ssd_state)) return "EC_client_ssd_state";
    }
    if (const char *field = failing_line_codes(row)) return field;
    // Comes last because it is a question, not a refusal, and should be asked only when everything
    // else is in order.
    if (s.kind == EC_OP_LINE && IsDa0954Installed()) {
        const std::string country = fieldtext::trimmed(tax_up::CeAddressCountryCode(0, ""), 2);
        if (country != fieldtext::trimmed(row.ec_our_ssd_state, 2)) {
            allowkey(1, 9, 0);
            // Key 1 goes back to the state field; the other allowed key, 9, accepts the
            // difference. With our address in "GB" and state "FR" on the line the question is
            // shown.
            if (fpopmsg("warn_desp_state", country.c_str()) == 1)
                return "EC_our_ssd_state";
        }
    }
    return nullptr;
}

}  // namespace

int EcCheckLine(EcLineEntry *entry, const char **failing_field)
{
    const char *field = failing_line_field(*entry);
    // Answers 1 for a good line and 0 for a refused one, unlike the -1 used by the screens. The
    // check can show messages and ask questions, so it belongs where a user is present.
    if (failing_field) *failing_field = field;
    return field ? 0 : 1;
}

int EcShowGoodsForProcessing(EcGoodsForProcessing *out, const char *warehouse, const char *item_code, int kind,
                             int purchase)
{
    (void)purchase;
    double weight = 0;
    // Follows the rule of EcGoodsForProcessingWeight: a warehouse with stock installed means a
    // stock item, whose key is built from both parts. Otherwise the item code alone is the key of
    // a service.
    const bool stock = !blank(warehouse) && IsStockInstalled();
    char key[FILE_KEY_LEN + 1];
    if (stock) StockRecKey1(key, warehouse, item_code);
    else copy(key, item_code);
    // Called only for the weight, which serves as the fallback when the goods have no EC row; the
    // yes or no is not used here.
    EcCheckGoodsForProcessing(warehouse, item_code, kind, &weight, 0);
    EcItemExtRec item;
    char state[EC_STATE_SIZE] = "";
    const int found = EcItemDefaults(&item, state, key, stock ? EC_STOCK : kind == EC_OP_LINE ? EC_OP_SERVICE
                                                                                                : EC_PO_SERVICE);
    // The weight in the EC row takes precedence over the one found above.
    if (found) weight = item.ec_weight;
    static const char kForm[] = "ec_tran_det_gfp_copy";
    EcForm form(kForm, 10);
    char weight_text[32], units_text[32];
    std::snprintf(weight_text, sizeof weight_text, "%13.*f", EcWeightDecimals(), weight);
    std::snprintf(units_text, sizeof units_text, "%13.*f", EcUnitsDecimals(), item.ec_sup_unit_scalor);
    putfield(kForm, "heading", fmsg("intrastat_for", key, static_cast<const char *>(nullptr)));
    putfield(kForm, "our_ssd_state", state);
    putfield(kForm, "weight", weight_text);
    putfield(kForm, "supplementary_units", units_text);
    putfield(kForm, "commodity_code", item.ec_commodity);
    putfield(kForm, "country_of_origin", item.ec_country_origin);
    putfield(kForm, "item", key);
    fkeys(FnKeyLegend("1", "9", static_cast<const char *>(nullptr)), "");
    allowkey(1, 9, 0);
    WRecordSourceLocation("GETKEY", "ectrade", __LINE__);
    // The caller's structure is filled only on key 9 and is left untouched otherwise.
    if (getkey(0) != 9) return 0;
    out->weight = weight;
    out->supplementary_units = item.ec_sup_unit_scalor;
    copy(out->our_ssd_state, state);
    copy(out->commodity_code, item.ec_commodity);
    copy(out->country_of_origin, item.ec_country_origin);
    return 1;
}

int EcCopyGoodsForProcessing(EcLineExtRec *row, int kind, int purchase)
{
    double weight = 0;
    // The 0 refuses two blank fields, since there would be nothing to copy. The weight found here
    // is not used; the one written to the row comes from the form shown next.
    if (!EcCheckGoodsForProcessing(row->goods_for_proc_wh, row->goods_for_proc_item, kind, &weight, 0)) {
        refuse("invalid_goods_proc", row->goods_for_proc_item);
        return 0;
    }
    EcGoodsForProcessing goods;
    // Nothing in the row has changed up to here, so declining the form leaves the line as it was.
    if (!EcShowGoodsForProcessing(&goods, row->goods_for_proc_wh, row->goods_for_proc_item, kind, purchase)) return 0;
    row->weight = goods.weight;
    row->supplementary_units = goods.supplementary_units;
    copy(row->ec_our_ssd_state, goods.our_ssd_state);
    copy(row->commodity_code, goods.commodity_code);
    copy(row->country_of_origin, goods.country_of_origin);
    return 1;
}

int EcLineInput(EcLineEntry *entry)
{
    // EcLineFields must have run on the entry first, because the loop below works on the items it
    // added.
    EcLineEntry &s = *entry;
    const bool invoice = s.kind == EC_SL_INV_LINE;
    const bool stock = IsStockInstalled() != 0;
    fkeys(message_text(stock ? "fkeycs_tran_detail_a" : "fkeycs_tran_detail"), "");
    return entry_loop(
        s.items,
        [&] {
            // An invoice line has no field to browse, so keys 2 to 4 are left out. Keys 3 and 4
            // exist only with stock installed, where they select the other goods browses.
            if (invoice) allowkey(1, 8, 9, 0);
            else if (stock) allowkey(1, 2, 3, 4, 8, 9, 0);
            else allowkey(1, 2, 8, 9, 0);
        },
        [&](int pressed) {
            if (pressed >= 2 && pressed <= 4)
                EcLineBrowse(&s.row, s.vat_code, s.kind, s.purchase ? 1 : 0, s.items.current().c_str(), pressed);
            else if (pressed == 8 && !invoice) EcCopyGoodsForProcessing(&s.row, s.kind, s.purchase ? 1 : 0);
            // Key 8 returns to the input on an invoice line too, although it copies nothing there.
            // Everything but the browse and copy keys leads to the checks.
            return (pressed >= 2 && pressed <= 4) || pressed == 8 ? KeyTurn::Again : KeyTurn::Check;
        },
        [&] { return failing_line_field(s); });
}
