// The fiscal data of an order's document on its screen: the first document,
// or the second one with its own third party and delivery state, their
// checks and lookups, and the browses of the reference tables.
#include "lpentry.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cbbrowse.h"
#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "general.h"
#include "korel.h"
#include "legalpap.h"
#include "lpchecks.h"
#include "lptaxes.h"
#include "narrative.h"
#include "plrecs.h"
#include "slrecs.h"
#include "tables.h"

namespace {

// A blank or null code counts as not on file and is answered without a read. The code is copied
// first because FileRead takes a writable key buffer. The row itself is thrown away, but the
// buffer must still hold the longest record of the tables passed here.
bool row_on_file(int table, const char *code)
{
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", code ? code : "");
    char row[2048];
    return !fieldtext::blank(code) && FileRead(table, 1, 'D', 1, key, 0, row, 0) != 0;
}

// The code is padded or cut to six characters before the read, so "AB" is looked up as "AB" and
// four blanks.
bool comment_on_file(const char *code)
{
    return row_on_file(TABLE_OPCOMM, fieldtext::printed("%-6.6s", code ? code : "").c_str());
}

// The kinds of document that travel: an invoice, a despatch note or an
// incoming document needs its transport data.
bool travels(int kind) { return kind == LP_KIND_INVOICE || kind == LP_KIND_DESPATCH || kind == LP_KIND_INCOMING; }

// The outcome of one run of checks. The field pointer may be null when the caller only wants a yes
// or no, and failed is not cleared again once set.
struct Verdict {
    char *field;
    bool failed;
    // A later refusal overwrites the name left by an earlier one, so the checks decide by their
    // order which field wins. The name is cut to LP_FIELD_NAME_SIZE, which the caller's buffer
    // must provide.
    void refuse(const char *name)
    {
        if (field) std::snprintf(field, LP_FIELD_NAME_SIZE, "%s", name);
        failed = true;
    }
};

// The checks of the document in the first document's places, in order;
// the first that fails names the field to go back to.
void check_document(const OpheadRec &header, const OpheadlRec &doc, int kind, Verdict &v)
{
    // Two flags steer the checks: an incoming document travels but may leave many fields blank,
    // while an order or a quotation skips the transport checks altogether.
    const bool incoming = kind == LP_KIND_INCOMING;
    const bool required = travels(kind);
    // "When given": an incoming document may leave the field blank.
    const auto given = [&](const char *text) { return !(incoming && fieldtext::blank(text)); };
    // The message calls take a variable number of arguments ended by a null pointer. It is typed
    // as a char pointer because a bare 0 or NULL need not be passed as a pointer there.
    const char *none = nullptr;
    // For an invoice or a despatch note a blank hour is not let through here: it goes to
    // LpValidHour like any other value. Only an incoming document skips the check when blank.
    if (required && given(doc.ship_hour) && !LpValidHour(doc.ship_hour)) {
        fpopmsg("hour_invalid", none);
        return v.refuse("hour_of_ship");
    }
    if (required && given(doc.ship_minute) && !LpValidMinute(doc.ship_minute)) {
        fpopmsg("min_invalid", none);
        return v.refuse("min_of_ship");
    }
    const std::string surcharge = fieldtext::stripped(doc.surcharge);
    // This applies to each kind, not just those that travel. A blank surcharge is refused unless
    // the document is incoming, since only "1" and "2" pass.
    if (given(doc.surcharge) && surcharge != "1" && surcharge != "2") {
        fpopmsg("surcharge_invalid", none);
        return v.refuse("surcharge");
    }
    if (required && given(doc.vehicle_state) && !LpValidateState(doc.vehicle_state, 1))
        return v.refuse("vehicle_state");
    if (given(doc.doc_type) && !CheckNarrativeCode("024", doc.doc_type, 1, 0)) return v.refuse("doc_type");
    // The operation code is one character of transit code followed by two of use code, each
    // padded: "5" and "1" give "51" and a blank. LpOpCodeBrowse works on the same three-character
    // form.
    const std::string op_code = fieldtext::printed("%-1.1s%-2.2s", doc.transit_code, doc.use_code);
    if (!LpValidateOpCode(op_code.c_str(), 1)) return v.refuse("transit_code");
    // The transit code is checked against the delivery state in the first document's place. For a
    // second document second_in_front must therefore have put its own state there already.
    if (!LpCheckTransitCode(doc.transit_code, doc.del_state, 1, incoming)) return v.refuse("transit_code");
    if (required && !incoming && fieldtext::blank(header.licence)) {
        fpopmsg("blank_vehicle_ref", none);
        return v.refuse("licence");
    }
    // The layout is required of orders and quotations too, not only of documents that travel; an
    // incoming document is the one kind excused.
    if (!incoming && fieldtext::blank(doc.doc_layout)) {
        fpopmsg("blank_doc_layout", none);
        return v.refuse("doc_layout");
    }
    // row_on_file answers no for a blank code, so an invoice or despatch note without a freight
    // company is refused here, while an incoming one may omit it.
    if (required && given(header.freight_company) && !row_on_file(TABLE_PLSUPP, header.freight_company)) {
        fpopmsg("invalid_freight_co", fieldtext::trimmed(header.freight_company).c_str(), none);
        return v.refuse("freight_comp");
    }
    if (given(doc.transport_mode) && !CheckNarrativeCode("047", doc.transport_mode, 1, 0))
        return v.refuse("mode_of_tran");
}

// The second document's own fields; every failure is shown, the cursor
// goes to the last one found.
void check_second_document(const OpheadlRec &doc, Verdict &v)
{
    const char *none = nullptr;
    // The third party is mandatory: a blank one is not found and is refused like an unknown one.
    if (!row_on_file(TABLE_SLCUST, fieldtext::printed("%-8.8s", doc.third_party).c_str())) {
        fpopmsg("invalid_third_party", fieldtext::trimmed(doc.third_party).c_str(), none);
        v.refuse("third_party");
    }
    // Comment codes are optional and only a filled one is looked up. If the third party and the
    // second comment are both wrong, both messages appear and the field named is comment2.
    const struct { const char *code, *field; } comments[] = {{doc.comment_1, "comment1"}, {doc.comment_2, "comment2"}};
    for (const auto &c : comments) {
        if (fieldtext::blank(c.code) || comment_on_file(c.code)) continue;
        fpopmsg("invalid_comment", fieldtext::trimmed(c.code).c_str(), none);
        v.refuse(c.field);
    }
    // The state is looked at only when the fields above passed, so its failure cannot take the
    // cursor away from one of them.
    if (!v.failed && !LpValidateState(doc.doc2_del_state, 1)) v.refuse("del_state2");
}

// The second document in the first document's places, the order header's
// vehicle and freight company with it, and its own delivery state.
void second_in_front(OpheadRec &header, OpheadlRec &doc)
{
    // The record is both source and target of the move, so a copy is taken first; otherwise a
    // field could be overwritten before it is read.
    const OpheadlRec from = doc;
    LpSecondDocumentFields(&doc, &from, 1);
    // The size comes from the target, so doc2_del_state must be at least as long as del_state.
    std::memcpy(doc.del_state, from.doc2_del_state, sizeof doc.del_state);
    fieldtext::copy(header.licence, from.doc2_licence);
    fieldtext::copy(header.freight_company, from.doc2_freight_co);
}

} // namespace

extern "C" {

// Answers -1 when the document passes and 0 when it is refused, with the field to return to in
// field. On success field is left as it was. A mode that is null or not LP_MODE_SECOND checks the
// first document's fields.
int LpValidateDocumentDetails(const OpheadRec *header, const OpheadlRec *fiscal, char *field, const char *mode,
                              int kind)
{
    Verdict v{field, false};
    // The checks run on copies because second_in_front moves fields about; the caller's records
    // must not change.
    OpheadRec h = *header;
    OpheadlRec doc = *fiscal;
    if (mode && std::strcmp(mode, LP_MODE_SECOND) == 0) {
        // The second document passes two stages: its own fields here, then the common checks below
        // once its values stand in the first document's places. A failure in the first stage ends
        // the run before the common checks.
        check_second_document(doc, v);
        if (v.failed) return 0;
        second_in_front(h, doc);
    }
    check_document(h, doc, kind, v);
    return v.failed ? 0 : -1;
}

} // extern "C"

namespace {

const char *const kNone = nullptr;

// An incoming document has no form of its own here and shares the default one.
const char *form_of(int kind)
{
    switch (kind) {
    case LP_KIND_ORDER: return "legal_paper_dets_ord";
    case LP_KIND_QUOTATION: return "legal_paper_dets_quo";
    case LP_KIND_INVOICE: return "legal_paper_dets_inv";
    case LP_KIND_DESPATCH: return "legal_paper_dets_des";
    default: return "legal_paper_dets";
    }
}

// The values the screen shows and takes in numbers, stored on acceptance.
struct Amounts {
    // These are working copies. Screen edits them and store_amounts puts them back, so until then
    // the record still holds the old figures.
    double subst_value, subst_base, freight, insurance, other, gross;
};

// The places of the document the mode edits: the first document's, or the
// second one's (its vehicle and freight company kept in the fiscal record).
struct DocumentFields {
    // The pointers lead straight into the records, so typed text changes them at once. The
    // structure is filled by position in fields_of: a new member must be added at the same place
    // in both lists there.
    char *transit_code, *use_code, *doc_type, *doc_layout, *surcharge, *transport_mode, *licence, *hour, *minute,
        *vehicle_state, *comments, *label_name, *label_number, *freight_company;
};

// For the first document the licence and the freight company live in the order header; for the
// second one all fourteen places are in the fiscal record.
DocumentFields fields_of(OpheadRec &h, OpheadlRec &d, bool second)
{
    if (second)
        return {d.doc2_transit_code, d.doc2_use_code, d.doc2_type, d.doc2_layout, d.doc2_surcharge,
                d.doc2_transport_mode, d.doc2_licence, d.doc2_ship_hour, d.doc2_ship_minute, d.doc2_vehicle_state,
                d.doc2_comments, d.doc2_label_name, d.doc2_label_number, d.doc2_freight_co};
    return {d.transit_code, d.use_code, d.doc_type, d.doc_layout, d.surcharge, d.transport_mode, h.licence,
            d.ship_hour, d.ship_minute, d.vehicle_state, d.comments, d.label_name, d.label_number,
            h.freight_company};
}

Amounts amounts_of(const OpheadlRec &d, bool second)
{
    // The second document has no substitution amounts. They are set to zero here, and
    // store_amounts leaves the first document's values alone in that mode.
    if (second) return {0, 0, d.doc2_freight_value, d.doc2_insurance, d.doc2_other_expenses, d.doc2_gross_weight};
    return {d.icms_subst_value, d.icms_subst_base, d.freight_value, d.insurance_value, d.other_expenses,
            d.gross_weight};
}

void store_amounts(OpheadlRec &d, const Amounts &a, bool second)
{
    if (second) {
        d.doc2_freight_value = a.freight;
        d.doc2_insurance = a.insurance;
        d.doc2_other_expenses = a.other;
        d.doc2_gross_weight = a.gross;
        return;
    }
    d.icms_subst_value = a.subst_value;
    d.icms_subst_base = a.subst_base;
    d.freight_value = a.freight;
    d.insurance_value = a.insurance;
    d.other_expenses = a.other;
    d.gross_weight = a.gross;
}

// A blank field takes the form's initial value.
void initial_value(const char *form, const char *name, char *field, size_t size)
{
    // A value already present is kept. The field also stays blank when the form has no initial
    // value to give.
    if (!fieldtext::blank(field)) return;
    char value[64];
    if (getinitval(form, name, value, sizeof value)) fieldtext::copy(field, size, value, size - 1);
}

// Ties the form's fields to the two records and to the amounts held in a_. The input calls are
// handed addresses of a_ and money_, so the object must stay in place while the form is being
// edited. The usual order is declare, then show before each input, then store on acceptance.
class Screen {
public:
    Screen(const char *form, OpheadRec &header, OpheadlRec &doc, bool second, int decimals)
        : form_(form), h_(header), d_(doc), second_(second), decimals_(decimals), f_(fields_of(header, doc, second)),
          a_(amounts_of(doc, second))
    {
        // The picture carries the currency's decimals: 2 gives "N20.2".
        std::snprintf(money_, sizeof money_, "N20.%d", decimals);
    }

    // Items are numbered from 1 in the order of these calls, and names_ records the same order.
    // The names must match those the checks pass to refuse, or the cursor cannot be sent to the
    // failing field.
    void declare()
    {
        AccessClear();
        names_.clear();
        // These two come first for the second document, so transit_code is item 3 there and item 1
        // on the first document.
        if (second_) {
            text("third_party", d_.third_party, "S8");
            text("del_state2", d_.doc2_del_state, "S2");
        }
        text("transit_code", f_.transit_code, "S1");
        text("freight_comp", f_.freight_company, "S8");
        text("use_code", f_.use_code, "S2");
        text("doc_type", f_.doc_type, "S10");
        text("doc_layout", f_.doc_layout, "S10");
        text("surcharge", f_.surcharge, "N1");
        text("mode_of_tran", f_.transport_mode, "S20");
        text("licence", f_.licence, "S10");
        text("hour_of_ship", f_.hour, "N2");
        text("min_of_ship", f_.minute, "N2");
        text("vehicle_state", f_.vehicle_state, "S2");
        text("comments", f_.comments, "S30");
        text("label_name", f_.label_name, "S20");
        text("label_no", f_.label_number, "S10");
        if (!second_) {
            number("icms_sub_val", &a_.subst_value, money_);
            number("icms_sub_base", &a_.subst_base, money_);
        } else {
            text("comment1", d_.comment_1, "S6");
            text("comment2", d_.comment_2, "S6");
        }
        number("freight_val", &a_.freight, money_);
        number("insurance_val", &a_.insurance, money_);
        number("other_expenses", &a_.other, money_);
        number("gross_wt", &a_.gross, "N20.6");
    }

    // Runs again before each input, so names and descriptions follow what was just typed or looked
    // up. When a code is not found an empty text is put out, which clears the description of the
    // previous code.
    void show() const
    {
        const std::string op_code = fieldtext::printed("%-1.1s%-2.2s", f_.transit_code, f_.use_code);
        CeopcodRec op{};
        char key[FILE_KEY_LEN + 1];
        std::snprintf(key, sizeof key, "%s", op_code.c_str());
        put("nature_of_op", FileRead(TABLE_CEOPCOD, 1, 'D', 1, key, 0, &op, 0) ? fieldtext::trimmed(op.nature) : "");
        // The tax totals belong to the first document; the second one shows zeros in their places.
        const double totals[] = {d_.icms_total, d_.icms_disc_total, d_.icms_base, d_.ipi_total};
        const char *total_fields[] = {"icms_tax_tot", "icms_disc_tot", "icms_base_val", "ipi_tax_tot"};
        for (int i = 0; i < 4; ++i) put(total_fields[i], amount(second_ ? 0 : totals[i]));
        put("nett_wt", fieldtext::printed("%20.6f", h_.net_weight));
        PlsuppRec supplier{};
        PlsupplRec fiscal{};
        std::snprintf(key, sizeof key, "%s", f_.freight_company);
        const bool known = !fieldtext::blank(f_.freight_company) &&
                           FileRead(TABLE_PLSUPP, 1, 'D', 1, key, 0, &supplier, 0);
        put("freight_comp_name", known ? fieldtext::trimmed(supplier.name) : "");
        // The key is filled again from the field so that the second read does not depend on what
        // the first left in the buffer. The state is read only for a supplier that was found.
        std::snprintf(key, sizeof key, "%s", f_.freight_company);
        const bool located = known && LpReadRec(1, 0, key, 0, &fiscal, LP_SUPPLIER);
        put("freight_comp_state", located ? fieldtext::trimmed(fiscal.state) : "");
        if (second_) {
            for (const char *id : {"third_party_msg", "comment1_msg", "comment2_msg"}) put(id, fmsg(id, kNone));
            put("del_state_msg", fmsg("del_state2_msg", kNone));
            // In this mode declare leaves the two substitution fields out, so they are filled with
            // zeros as plain output.
            put("icms_sub_val", amount(0));
            put("icms_sub_base", amount(0));
        }
    }

    // Item numbers start at 1. A number outside the list gives an empty string, which the cursor
    // search in LpEditDocumentDetails uses as its end mark. The empty string is static because a
    // reference to it is returned.
    const std::string &field_at(int item) const
    {
        static const std::string none;
        return item >= 1 && item <= int(names_.size()) ? names_[item - 1] : none;
    }

    // F2 on a field: the lookup that suits it.
    void lookup(const std::string &field)
    {
        // Each browse works on a copy, and the field changes only when a code was picked. The
        // targets are plain pointers, so the sizes 3, 11, 21 and 7 are written out: the field's
        // width plus its terminator.
        char code[16];
        if (field == "vehicle_state" || field == "del_state2") {
            char *target = field == "del_state2" ? d_.doc2_del_state : f_.vehicle_state;
            std::snprintf(code, sizeof code, "%s", target);
            if (LpStateBrowse(code)) fieldtext::copy(target, 3, code);
        } else if (field == "doc_type" || field == "mode_of_tran") {
            const bool doc_type = field == "doc_type";
            char *target = doc_type ? f_.doc_type : f_.transport_mode;
            char narrative[NARRATIVE_CODE_LEN + 1], description[64];
            std::snprintf(narrative, sizeof narrative, "%s", target);
            // The table numbers must agree with those in check_document, or the lookup would offer
            // codes that the check then refuses.
            if (NarrativeCodeLookup(doc_type ? "024" : "047", narrative, description))
                fieldtext::copy(target, doc_type ? 11 : 21, fieldtext::trimmed(narrative).c_str());
        } else if (field == "transit_code" || field == "use_code") {
            // Transit and use code are looked up as one code whichever field the cursor is on, and
            // both are replaced together: "512" gives transit code "5" and use code "12".
            std::snprintf(code, sizeof code, "%-1.1s%-2.2s", f_.transit_code, f_.use_code);
            if (LpOpCodeBrowse(code)) {
                fieldtext::copy(f_.transit_code, 2, code, 1);
                fieldtext::copy(f_.use_code, 3, fieldtext::trimmed(code + 1).c_str(), 2);
            }
        } else if (field == "comment1" || field == "comment2") {
            char *target = field == "comment1" ? d_.comment_1 : d_.comment_2;
            std::snprintf(code, sizeof code, "%s", target);
            if (LpCommentBrowse(code)) fieldtext::copy(target, 7, code);
        } else {
            bell();
        }
    }

    void recalculate_charges(int opdet_handle, char *freight_code, char *insurance_code)
    {
        double totals[LP_TOT_COUNT] = {};
        const int selector[LP_SEL_COUNT] = {1, 0, 0, 0, 0};
        // The new charges go to the screen's amounts and into the record at once, without waiting
        // for store. Leaving with F1 still undoes them, because the caller then restores the saved
        // record.
        LpOrderTaxTotals(totals, selector, h_.order_no, opdet_handle, freight_code, insurance_code, decimals_);
        a_.freight = totals[LP_TOT_FREIGHT];
        a_.insurance = totals[LP_TOT_INSURANCE];
        a_.other = totals[LP_TOT_OTHER];
        d_.freight_value = a_.freight;
        d_.insurance_value = a_.insurance;
        d_.other_expenses = a_.other;
        fpopmsg("freight_re_calc", kNone);
    }

    void store() { store_amounts(d_, a_, second_); }

private:
    template <typename T>
    void remember(const char *name, T declare_item)
    {
        // The name is added before the item is declared, so the new size of the list is the item's
        // number and the first one gets 1.
        names_.push_back(name);
        declare_item(int(names_.size()));
    }
    void text(const char *name, char *buffer, const char *picture)
    {
        remember(name, [&](int item) { AccessScreen(item, name, 0, buffer, picture); });
    }
    void number(const char *name, double *value, const char *picture)
    {
        remember(name, [&](int item) { AccessScreenNumber(item, name, 0, value, picture); });
    }
    void put(const char *field, const std::string &text) const { putfield(form_, field, text.c_str(), kNone); }
    std::string amount(double value) const { return fieldtext::printed("%20.*f", decimals_, value); }

    const char *form_;
    OpheadRec &h_;
    OpheadlRec &d_;
    bool second_;
    int decimals_;
    DocumentFields f_;
    Amounts a_;
    char money_[16];
    std::vector<std::string> names_;
};

// One browse of a reference table from the code given.
int browse_codes(int table, char *code, int code_width, char *row, int row_size, int columns)
{
    char start[FILE_KEY_LEN + 1];
    std::snprintf(start, sizeof start, "%s", code ? code : "");
    const int key = browse(columns, FileHandle(table, 1), start, code_width, 1, row, row_size);
    *Getfnkey() = 0;
    if (key != 9 || !code) return 0;
    std::snprintf(code, code_width + 1, "%s", row);
    return 1;
}

} // namespace

extern "C" {

// Edits one document's fiscal data in place. LP_MODE_FIRST and LP_MODE_SECOND choose the document;
// another mode, or null, only displays the first one until a key is pressed. The answer is -1 only
// when the user left with F7 to go on to the second document. F1 and F9 both give 0, so the caller
// cannot tell them apart by it.
int LpEditDocumentDetails(const char *mode, OpheadRec *header, OpheadlRec *fiscal, int decimals, int opdet_handle,
                          char *freight_code, char *insurance_code, int kind)
{
    // Taken before the initial values are filled in, so that F1 takes back those defaults as well
    // as what was typed.
    const OpheadRec saved_header = *header;
    const OpheadlRec saved_fiscal = *fiscal;
    const bool first = mode && std::strcmp(mode, LP_MODE_FIRST) == 0;
    const bool second = mode && std::strcmp(mode, LP_MODE_SECOND) == 0;
    char context[APPCTX_SIZE];
    saveapp(context);
    setapp("ce", "ce_legal_paper_dets", 2);
    const char *form = form_of(kind);
    openform(form);
    useform(form);
    DocumentFields own = fields_of(*header, *fiscal, second);
    initial_value(form, "use_code", own.use_code, 3);
    initial_value(form, "doc_layout", own.doc_layout, 11);
    initial_value(form, "surcharge", own.surcharge, 2);
    LpDefaultTransitCode(fiscal, kind == LP_KIND_INCOMING);
    // Built after the defaults are in place, since the constructor copies the amounts out of the
    // record.
    Screen screen(form, *header, *fiscal, second, decimals);
    screen.declare();
    // Stays 0 in display mode, so neither the restore nor the store at the end takes place.
    int key = 0;
    if (!first && !second) {
        screen.show();
        newput();
        fkeys(FnKeyLegend("press_any_key", kNone), "");
        WRecordSourceLocation("GETKEY", __FILE__, __LINE__);
        getkey(0);
    } else {
        if (first)
            fkeys(FnKeyLegend("1", "2", "F4_calc_servs", "F7_lp2", "9", kNone), "");
        else
            fkeys(FnKeyLegend("1", "2", "F4_calc_servs", "9", kNone), "");
        *Getfieldnum() = 1;
        for (;;) {
            screen.show();
            // F7 is offered only on the first document. The list of keys ends with 0.
            if (first) allowkey(1, 2, 4, 7, 9, 0);
            else allowkey(1, 2, 4, 9, 0);
            WRecordSourceLocation("GET", __FILE__, __LINE__);
            key = newget();
            allowkey(0);
            if (key == 2) {
                screen.lookup(screen.field_at(*Getfieldnum()));
                // Going round again redisplays the form with the value just picked.
                continue;
            }
            if (key == 4) {
                screen.recalculate_charges(opdet_handle, freight_code, insurance_code);
                continue;
            }
            if (key == 1) break;
            if (key != 7 && key != 9) continue;
            char field[LP_FIELD_NAME_SIZE] = "";
            // Typed text is already in the records, so the checks see it. The amounts are not
            // stored yet, which does no harm because no check made here reads them.
            if (LpValidateDocumentDetails(header, fiscal, field, mode, kind)) break;
            // Turns the refused field's name into its item number, so the next input starts there:
            // "licence" is item 8 on the first document and item 10 on the second. Without a match
            // the cursor stays where it was.
            for (int item = 1; !screen.field_at(item).empty(); ++item)
                if (screen.field_at(item) == field) *Getfieldnum() = item;
        }
    }
    // F1 brings back both records whole, because text edits and recalculated charges went straight
    // into them.
    if (key == 1) {
        *header = saved_header;
        *fiscal = saved_fiscal;
    } else if (key == 7 || key == 9) {
        screen.store();
    }
    closform(form);
    restapp(context);
    return key == 7 ? -1 : 0;
}

int LpOpCodeBrowse(char *code)
{
    // The columns are given addresses inside this row and the browse reads records into the same
    // row, so both must be the one buffer. LpStateBrowse and LpCommentBrowse work the same way.
    static CeopcodRec row;
    std::memset(&row, 0, sizeof row);
    BrFormat(1, fmsg("c_op_code", kNone), 'S', 3, 0, row.op_code, 0);
    BrFormat(2, fmsg("c_description", kNone), 'S', 75, 0, row.description, 0);
    BrFormat(3, fmsg("c_nature_of_op", kNone), 'S', 75, 0, row.nature, 0);
    BrTitle(fmsg("ce_op_codes", kNone));
    return browse_codes(TABLE_CEOPCOD, code, 3, reinterpret_cast<char *>(&row), sizeof row, 3) ? -1 : 0;
}

// The caller's buffer needs three bytes, two for the state code and one for the terminator.
int LpStateBrowse(char *code)
{
    static CestateRec row;
    std::memset(&row, 0, sizeof row);
    BrFormat(1, fmsg("c_statcode", kNone), 'S', 2, 0, row.state_code, 0);
    BrFormat(2, fmsg("c_state_name", kNone), 'S', 30, 0, row.state_name, 0);
    BrFormat(3, fmsg("c_ipi_tax", kNone), 'S', 3, 0, row.ipi_taxop, 0);
    BrFormat(4, fmsg("c_icms_tax", kNone), 'S', 3, 0, row.icms_taxop, 0);
    BrTitle(fmsg("state_details", kNone));
    return browse_codes(TABLE_CESTATE, code, 2, reinterpret_cast<char *>(&row), sizeof row, 4) ? -1 : 0;
}

// Gives 1 for a picked comment where the two browses above give -1, so test the answer for
// non-zero. The buffer needs seven bytes.
int LpCommentBrowse(char *code)
{
    static OpcommRec row;
    std::memset(&row, 0, sizeof row);
    BrFormat(1, fmsg("c_comment", kNone), 'S', 7, 0, row.comment_code, 0);
    BrFormat(2, fmsg("c_description", kNone), 'S', 31, 0, row.description, 0);
    BrTitle(fmsg("sop_comments", kNone));
    return browse_codes(TABLE_OPCOMM, code, 6, reinterpret_cast<char *>(&row), sizeof row, 2);
}

} // extern "C"
