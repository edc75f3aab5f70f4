// The fiscal data of an order's document on its screen: the first document,
// or the second one with its own third party and delivery state, their
// checks and lookups, and the browses of the reference tables.
#include "lpentry.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "taxupcalls.h"
#include "cbbrowse.h"
#include "codebrowse.h"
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

// Tells whether a code is on file; a blank code counts as missing and is not read at all. The
// buffer must be large enough for the longest row of the tables asked for here, and its contents
// are not used.
bool row_on_file(int table, const char *code)
{
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", code ? code : "");
    char row[2048];
    return !fieldtext::blank(code) && FileRead(table, 1, 'D', 1, key, 0, row, 0) != 0;
}

bool comment_on_file(const char *code)
{
    return row_on_file(TABLE_OPCOMM, fieldtext::printed("%-6.6s", code ? code : "").c_str());
}

// The kinds of document that travel: an invoice, a despatch note or an
// incoming document needs its transport data.
bool travels(int kind) { return kind == LP_KIND_INVOICE || kind == LP_KIND_DESPATCH || kind == LP_KIND_INCOMING; }

// Collects the outcome of the checks. Each refusal overwrites the field name, so after several the
// last one stands, while failed stays set. The name goes to the caller's buffer of
// LP_FIELD_NAME_SIZE bytes, or nowhere when field is null.
struct Verdict {
    char *field;
    bool failed;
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
    const bool incoming = kind == LP_KIND_INCOMING;
    const bool required = travels(kind);
    // "When given": an incoming document may leave the field blank.
    const auto given = [&](const char *text) { return !(incoming && fieldtext::blank(text)); };
    const char *none = nullptr;
    if (required && given(doc.ship_hour) && !LpValidHour(doc.ship_hour)) {
        fpopmsg("hour_invalid", none);
        return v.refuse("hour_of_ship");
    }
    if (required && given(doc.ship_minute) && !LpValidMinute(doc.ship_minute)) {
        fpopmsg("min_invalid", none);
        return v.refuse("min_of_ship");
    }
    const std::string surcharge = fieldtext::stripped(doc.surcharge);
    // Not tied to required, so orders and quotations need a surcharge of 1 or 2 as well.
    if (given(doc.surcharge) && surcharge != "1" && surcharge != "2") {
        fpopmsg("surcharge_invalid", none);
        return v.refuse("surcharge");
    }
    if (required && given(doc.vehicle_state) && !LpValidateState(doc.vehicle_state, 1))
        return v.refuse("vehicle_state");
    if (given(doc.doc_type) && !CheckNarrativeCode("024", doc.doc_type, 1, 0)) return v.refuse("doc_type");
    // The two codes are looked up as one operation code, so a wrong use code also sends the cursor
    // to the transit code.
    const std::string op_code = fieldtext::printed("%-1.1s%-2.2s", doc.transit_code, doc.use_code);
    if (!LpValidateOpCode(op_code.c_str(), 1)) return v.refuse("transit_code");
    // The code exists by now; this asks whether it suits the delivery state and the direction of
    // the document.
    if (!LpCheckTransitCode(doc.transit_code, doc.del_state, 1, incoming)) return v.refuse("transit_code");
    if (required && !incoming && fieldtext::blank(header.licence)) {
        fpopmsg("blank_vehicle_ref", none);
        return v.refuse("licence");
    }
    if (!incoming && fieldtext::blank(doc.doc_layout)) {
        fpopmsg("blank_doc_layout", none);
        return v.refuse("doc_layout");
    }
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
    if (!row_on_file(TABLE_SLCUST, fieldtext::printed("%-8.8s", doc.third_party).c_str())) {
        fpopmsg("invalid_third_party", fieldtext::trimmed(doc.third_party).c_str(), none);
        v.refuse("third_party");
    }
    const struct { const char *code, *field; } comments[] = {{doc.comment_1, "comment1"}, {doc.comment_2, "comment2"}};
    for (const auto &c : comments) {
        // A comment is optional, but one that is entered must be on file.
        if (fieldtext::blank(c.code) || comment_on_file(c.code)) continue;
        fpopmsg("invalid_comment", fieldtext::trimmed(c.code).c_str(), none);
        v.refuse(c.field);
    }
    // Checked when nothing else failed, as LpValidateState shows a pop-up of its own and would
    // move the cursor off an earlier failure.
    if (!v.failed && !LpValidateState(doc.doc2_del_state, 1)) v.refuse("del_state2");
}

// The second document in the first document's places, the order header's
// vehicle and freight company with it, and its own delivery state.
void second_in_front(OpheadRec &header, OpheadlRec &doc)
{
    // The fields are moved within one record, so they are read from a copy; otherwise a place
    // could be overwritten before it is read.
    const OpheadlRec from = doc;
    LpSecondDocumentFields(&doc, &from, 1);
    std::memcpy(doc.del_state, from.doc2_del_state, sizeof doc.del_state);
    fieldtext::copy(header.licence, from.doc2_licence);
    fieldtext::copy(header.freight_company, from.doc2_freight_co);
}

} // namespace

extern "C" {

// Returns -1 when the document passes and 0 when it does not, with the screen field to go back to
// in field. On success field is left as it was. Any mode other than LP_MODE_SECOND, null included,
// checks the first document.
int LpValidateDocumentDetails(const OpheadRec *header, const OpheadlRec *fiscal, char *field, const char *mode,
                              int kind)
{
    Verdict v{field, false};
    // Working copies: second_in_front moves fields about, and the caller's records must not show
    // it.
    OpheadRec h = *header;
    OpheadlRec doc = *fiscal;
    if (mode && std::strcmp(mode, LP_MODE_SECOND) == 0) {
        check_second_document(doc, v);
        // The second document's own fields have to be right before its data takes the first
        // document's places; the delivery state moved there decides which transit code is
        // expected.
        if (v.failed) return 0;
        second_in_front(h, doc);
    }
    check_document(h, doc, kind, v);
    return v.failed ? 0 : -1;
}

} // extern "C"

namespace {

const char *const kNone = nullptr;

// Kinds without a form of their own, incoming documents among them, share the general one.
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
    // Kept apart from the record while the screen is open and written back by store_amounts. Both
    // amounts_of and fields_of fill their structs by position, so a new member must be placed
    // alike in the struct and in both returns.
    double subst_value, subst_base, freight, insurance, other, gross;
};

// The places of the document the mode edits: the first document's, or the
// second one's (its vehicle and freight company kept in the fiscal record).
struct DocumentFields {
    // The pointers lead into the caller's records, so what is typed changes those records at once,
    // and they must outlive this struct. As the members are all of one type, the compiler does not
    // notice two that are swapped.
    char *transit_code, *use_code, *doc_type, *doc_layout, *surcharge, *transport_mode, *licence, *hour, *minute,
        *vehicle_state, *comments, *label_name, *label_number, *freight_company;
};

DocumentFields fields_of(OpheadRec &h, OpheadlRec &d, bool second)
{
    if (second)
        return {d.doc2_transit_code, d.doc2_use_code, d.doc2_type, d.doc2_layout, d.doc2_surcharge,
                d.doc2_transport_mode, d.doc2_licence, d.doc2_ship_hour, d.doc2_ship_minute, d.doc2_vehicle_state,
                d.doc2_comments, d.doc2_label_name, d.doc2_label_number, d.doc2_freight_co};
    // For the first document, licence and freight company come from the order header; the
    // remaining places are in the fiscal record.
    return {d.transit_code, d.use_code, d.doc_type, d.doc_layout, d.surcharge, d.transport_mode, h.licence,
            d.ship_hour, d.ship_minute, d.vehicle_state, d.comments, d.label_name, d.label_number,
            h.freight_company};
}

Amounts amounts_of(const OpheadlRec &d, bool second)
{
    // The second document has no substitution amounts, so they are zero here, and store_amounts
    // leaves the first document's values alone.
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
    // What the field already holds takes precedence over the form's value. The size given includes
    // the terminator, hence size - 1 characters at most.
    if (!fieldtext::blank(field)) return;
    char value[64];
    if (getinitval(form, name, value, sizeof value)) fieldtext::copy(field, size, value, size - 1);
}

// F2 on a field of the document's screen: the lookup that suits it puts
// what was chosen into the records; false for a field without one.
bool lookup_field(const std::string &field, OpheadRec &h, OpheadlRec &d, bool second)
{
    DocumentFields f = fields_of(h, d, second);
    char code[16];
    if (field == "vehicle_state" || field == "del_state2") {
        // The delivery state has a place of its own, whereas the vehicle state depends on which
        // document is edited.
        char *target = field == "del_state2" ? d.doc2_del_state : f.vehicle_state;
        // The browse works on a copy, so the field changes just when something was chosen.
        std::snprintf(code, sizeof code, "%s", target);
        if (LpStateBrowse(code)) fieldtext::copy(target, 3, code);
    } else if (field == "doc_type" || field == "mode_of_tran") {
        const bool doc_type = field == "doc_type";
        char *target = doc_type ? f.doc_type : f.transport_mode;
        char narrative[NARRATIVE_CODE_LEN + 1], description[64];
        std::snprintf(narrative, sizeof narrative, "%.*s", NARRATIVE_CODE_LEN, target);
        // The sizes 11 and 21 are the screen widths of these fields, 10 and 20, plus the
        // terminator.
        if (NarrativeCodeLookup(doc_type ? "024" : "047", narrative, description))
            fieldtext::copy(target, doc_type ? 11 : 21, fieldtext::trimmed(narrative).c_str());
    } else if (field == "transit_code" || field == "use_code") {
        // Either field opens the same browse, and both are filled from the choice: "512" gives
        // transit code "5" and use code "12". The padding keeps the use code in its place when the
        // transit code is blank.
        std::snprintf(code, sizeof code, "%-1.1s%-2.2s", f.transit_code, f.use_code);
        if (LpOpCodeBrowse(code)) {
            fieldtext::copy(f.transit_code, 2, code, 1);
            fieldtext::copy(f.use_code, 3, fieldtext::trimmed(code + 1).c_str(), 2);
        }
    } else if (field == "comment1" || field == "comment2") {
        char *target = field == "comment1" ? d.comment_1 : d.comment_2;
        std::snprintf(code, sizeof code, "%s", target);
        if (LpCommentBrowse(code)) fieldtext::copy(target, 7, code);
    } else if (field == "third_party") {
        char customer[12], row[1759];
        std::snprintf(customer, sizeof customer, "%s", d.third_party);
        if (tax_up::SlCustomerBrowse(FileHandle(TABLE_SLCUST, 1), customer, fmsg("customers", kNone), 0, 0, "", 0, 0, 0,
                             row))
            fieldtext::copy(d.third_party, fieldtext::trimmed(customer).c_str());
    } else if (field == "freight_comp") {
        std::snprintf(code, sizeof code, "%s", f.freight_company);
        if (tax_up::ShipPickAddress(code, nullptr)) fieldtext::copy(f.freight_company, 9, code, 8);
    } else {
        bell();
        return false;
    }
    // True means that the field has a lookup, even if the user left it without choosing.
    return true;
}

// The screen's fields in the order it declares them (their item numbers):
// the second document's third party and state first, its comment codes
// after its own fields; the first document's substitution amounts instead.
const char *const kDocumentFieldNames[] = {"transit_code", "freight_comp", "use_code", "doc_type", "doc_layout",
                                          "surcharge", "mode_of_tran", "licence", "hour_of_ship", "min_of_ship",
                                          "vehicle_state", "comments", "label_name", "label_no"};
const char *const kAmountFieldNames[] = {"freight_val", "insurance_val", "other_expenses", "gross_wt"};

// A field's place in this list, counted from 1, is its item number on the screen and in the
// lookups. For the first document transit_code is 1, icms_sub_val 15 and gross_wt 20; for the
// second third_party is 1, transit_code 3, comment1 17 and gross_wt 22.
std::vector<std::string> field_names(bool second)
{
    std::vector<std::string> names;
    if (second) names = {"third_party", "del_state2"};
    names.insert(names.end(), std::begin(kDocumentFieldNames), std::end(kDocumentFieldNames));
    if (second) names.insert(names.end(), {"comment1", "comment2"});
    else names.insert(names.end(), {"icms_sub_val", "icms_sub_base"});
    names.insert(names.end(), std::begin(kAmountFieldNames), std::end(kAmountFieldNames));
    return names;
}

int lookup_item(int item, OpheadRec *header, OpheadlRec *fiscal, bool second)
{
    const std::vector<std::string> names = field_names(second);
    // Missing records and item numbers outside the list give 0 without a sound; a valid field that
    // has no lookup rings the bell as well.
    if (!header || !fiscal || item < 1 || item > int(names.size())) return 0;
    return lookup_field(names[item - 1], *header, *fiscal, second) ? 1 : 0;
}

// Joins the form to the records for one edit. Text items point into the caller's records and
// number items into a_, so the object must stay where it is while the form takes input. Call
// declare once before the first newget, show before each round, and store on acceptance.
class Screen {
public:
    Screen(const char *form, OpheadRec &header, OpheadlRec &doc, bool second, int decimals)
        : form_(form), h_(header), d_(doc), second_(second), decimals_(decimals), f_(fields_of(header, doc, second)),
          a_(amounts_of(doc, second)), names_(field_names(second))
    {
        // With two decimals the picture is "N20.2".
        std::snprintf(money_, sizeof money_, "N20.%d", decimals);
    }

    void declare()
    {
        AccessClear();
        if (second_) {
            text("third_party", d_.third_party, "S8");
            text("del_state2", d_.doc2_del_state, "S2");
        }
        // The order of these calls does not set the item numbers, as remember finds each number by
        // name.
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
        // The substitution amounts can be entered for the first document; for the second, show
        // puts zeros there instead.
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

    // Fills in the display fields that follow from what was entered. The edit loop calls it on
    // every round, so a freight company or operation code changed by a lookup brings its name or
    // description with it.
    void show() const
    {
        const std::string op_code = fieldtext::printed("%-1.1s%-2.2s", f_.transit_code, f_.use_code);
        CeopcodRec op{};
        char key[FILE_KEY_LEN + 1];
        std::snprintf(key, sizeof key, "%s", op_code.c_str());
        put("nature_of_op", FileRead(TABLE_CEOPCOD, 1, 'D', 1, key, 0, &op, 0) ? fieldtext::trimmed(op.nature) : "");
        const double totals[] = {d_.icms_total, d_.icms_disc_total, d_.icms_base, d_.ipi_total};
        const char *total_fields[] = {"icms_tax_tot", "icms_disc_tot", "icms_base_val", "ipi_tax_tot"};
        // The tax totals in the record belong to the first document, so the second one shows
        // zeros.
        for (int i = 0; i < 4; ++i) put(total_fields[i], amount(second_ ? 0 : totals[i]));
        put("nett_wt", fieldtext::printed("%20.6f", h_.net_weight));
        PlsuppRec supplier{};
        PlsupplRec fiscal{};
        std::snprintf(key, sizeof key, "%s", f_.freight_company);
        const bool known = !fieldtext::blank(f_.freight_company) &&
                           FileRead(TABLE_PLSUPP, 1, 'D', 1, key, 0, &supplier, 0);
        put("freight_comp_name", known ? fieldtext::trimmed(supplier.name) : "");
        // The key is built again so that the second read does not depend on what FileRead left in
        // the buffer.
        std::snprintf(key, sizeof key, "%s", f_.freight_company);
        // The state is looked for after the supplier has been found, so an unknown or blank code
        // clears both name and state.
        const bool located = known && LpReadRec(1, 0, key, 0, &fiscal, LP_SUPPLIER);
        put("freight_comp_state", located ? fieldtext::trimmed(fiscal.state) : "");
        if (second_) {
            for (const char *id : {"third_party_msg", "comment1_msg", "comment2_msg"}) put(id, fmsg(id, kNone));
            put("del_state_msg", fmsg("del_state2_msg", kNone));
            put("icms_sub_val", amount(0));
            put("icms_sub_base", amount(0));
        }
    }

    // An empty name means that the item is past the end; the cursor loop in LpEditDocumentDetails
    // stops on it. The empty string is static because a reference to it is returned.
    const std::string &field_at(int item) const
    {
        static const std::string none;
        return item >= 1 && item <= int(names_.size()) ? names_[item - 1] : none;
    }

    // Works out freight, insurance and other expenses again from the order. They go to the
    // screen's amounts, where the form shows them, and to the record as well; leaving with key 1
    // brings back the record's old values.
    void recalculate_charges(int opdet_handle, char *freight_code, char *insurance_code)
    {
        double totals[LP_TOT_COUNT] = {};
        const int selector[LP_SEL_COUNT] = {1, 0, 0, 0, 0};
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
    // Finds the number of a field by its name in names_ and hands it to the declaration. A name
    // missing from field_names would get the number after the last one, for which the lookups
    // return 0, so a new field has to be added there too.
    template <typename T>
    void remember(const char *name, T declare_item)
    {
        // Numbered as the lookups number them.
        int item = 1;
        while (item <= int(names_.size()) && names_[item - 1] != name) ++item;
        declare_item(item);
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
    // The form holds the addresses of these values, so new amounts are assigned into them rather
    // than put in another struct.
    Amounts a_;
    char money_[16];
    std::vector<std::string> names_;
};

// The texts of objects and tax types, read once per run.
const std::vector<std::string> &choice_texts(const char *prefix, int count)
{
    // Slot 0 is for the objects and slot 1 for any other prefix. A third kind of list would need a
    // slot of its own, or it would get the tax types' texts. The count matters on the first call,
    // when the list is filled from messages such as object_1 to object_3.
    static std::vector<std::string> lists[2];
    std::vector<std::string> &list = lists[std::strcmp(prefix, "object") == 0 ? 0 : 1];
    if (list.empty())
        for (int i = 1; i <= count; ++i)
            list.push_back(fieldtext::stripped(fmsg(fieldtext::printed("%s_%d", prefix, i).c_str(), kNone)));
    return list;
}
const std::vector<std::string> &objects() { return choice_texts("object", 3); }
const std::vector<std::string> &tax_types() { return choice_texts("tax_type", 4); }

// The 1-based place of text in the list, 0 when it is none of them.
int place_in(const std::vector<std::string> &list, const char *text)
{
    // The text must match a choice exactly, apart from blanks around it; upper and lower case
    // differ. This is the way back from text_of: number 2 becomes the second text, and that text
    // gives 2 again.
    const std::string t = fieldtext::stripped(text);
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == t) return int(i) + 1;
    return 0;
}

template <size_t N>
void text_of(char (&field)[N], const std::vector<std::string> &list, int number)
{
    // Number 0, or one beyond the list, shows as an empty text.
    fieldtext::copy(field, number >= 1 && number <= int(list.size()) ? list[number - 1].c_str() : "");
}

LpCommentKeyTexts texts_of(const LpCommentKeys &k)
{
    LpCommentKeyTexts t{};
    fieldtext::copy(t.ipi_comment, k.ipi_comment);
    fieldtext::copy(t.icms_comment, k.icms_comment);
    text_of(t.ipi_object, objects(), k.ipi_object);
    text_of(t.icms_object, objects(), k.icms_object);
    text_of(t.ipi_tax_type, tax_types(), k.ipi_tax_type);
    text_of(t.icms_tax_type, tax_types(), k.icms_tax_type);
    return t;
}

} // namespace

extern "C" {

// Edits the first or second document, or just shows it when mode is neither. Returns -1 when the
// user left with key 7, and 0 after key 9, key 1 or a display, so the result does not tell
// acceptance from cancelling.
int LpEditDocumentDetails(const char *mode, OpheadRec *header, OpheadlRec *fiscal, int decimals, int opdet_handle,
                          char *freight_code, char *insurance_code, int kind)
{
    // Taken before the initial values and the default transit code are filled in, so that key 1
    // undoes those too.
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
    // The sizes count the terminator and agree with the widths 2, 10 and 1 in Screen::declare.
    initial_value(form, "use_code", own.use_code, 3);
    initial_value(form, "doc_layout", own.doc_layout, 11);
    initial_value(form, "surcharge", own.surcharge, 2);
    // Sets the first document's transit code from its delivery state each time the screen opens,
    // over any earlier value. The second document's code is not touched.
    LpDefaultTransitCode(fiscal, kind == LP_KIND_INCOMING);
    Screen screen(form, *header, *fiscal, second, decimals);
    screen.declare();
    int key = 0;
    // No fields are read in this case, so key stays 0, and neither the checks nor store are run.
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
            // Key 7 is offered for the first document alone, as it is the one that leads on to the
            // second.
            if (first) allowkey(1, 2, 4, 7, 9, 0);
            else allowkey(1, 2, 4, 9, 0);
            WRecordSourceLocation("GET", __FILE__, __LINE__);
            key = newget();
            allowkey(0);
            // The lookup goes by the cursor's item number, which differs between the two
            // documents, so each has its own entry point.
            if (key == 2) {
                if (second) LpSecondDocFieldLookup(*Getfieldnum(), header, fiscal);
                else LpFieldLookup(*Getfieldnum(), header, fiscal);
                continue;
            }
            if (key == 4) {
                screen.recalculate_charges(opdet_handle, freight_code, insurance_code);
                continue;
            }
            // Cancelling skips the checks, so a document with wrong data can still be left.
            if (key == 1) break;
            if (key != 7 && key != 9) continue;
            // Emptied for each attempt, so a name from an earlier failure cannot move the cursor.
            char field[LP_FIELD_NAME_SIZE] = "";
            if (LpValidateDocumentDetails(header, fiscal, field, mode, kind)) break;
            // The check reports a name, which is turned into an item number here. If the name is
            // not on this screen, the cursor stays where it is.
            for (int item = 1; !screen.field_at(item).empty(); ++item)
                if (screen.field_at(item) == field) *Getfieldnum() = item;
        }
    }
    if (key == 1) {
        *header = saved_header;
        *fiscal = saved_fiscal;
    } else if (key == 7 || key == 9) {
        // The amounts have been edited in the screen's own copy and reach the record here.
        screen.store();
    }
    closform(form);
    restapp(context);
    return key == 7 ? -1 : 0;
}

// Returns -1 when the keys can be stored; otherwise it shows the first failure, puts its item
// number in field and returns 0. Comments may be blank, but each object and tax type has to be one
// of the listed texts. The item numbers are those declared in LpCommentKeysScreen.
int LpValidateCommentKeys(const LpCommentKeyTexts *t, int *field)
{
    const struct {
        const char *code, *message;
        int item;
    } comments[] = {{t->ipi_comment, "invalid_ipitaxcomm", 1}, {t->icms_comment, "invalid_icmstaxcomm", 2}};
    for (const auto &c : comments) {
        if (fieldtext::blank(c.code) || comment_on_file(c.code)) continue;
        fpopmsg(c.message, fieldtext::trimmed(c.code).c_str(), kNone);
        *field = c.item;
        return 0;
    }
    const struct {
        const char *text, *message;
        const std::vector<std::string> &list;
        int item;
    } choices[] = {{t->ipi_object, "invalid_ipi_obj", objects(), 3},
                   {t->ipi_tax_type, "invalid_ipi_tax", tax_types(), 5},
                   {t->icms_object, "invalid_icms_obj", objects(), 4},
                   {t->icms_tax_type, "invalid_icms_tax", tax_types(), 6}};
    for (const auto &c : choices) {
        if (place_in(c.list, c.text)) continue;
        fpopmsg(c.message, fieldtext::trimmed(c.text).c_str(), kNone);
        *field = c.item;
        return 0;
    }
    return -1;
}

int LpCommentKeysScreen(const char *mode, LpCommentKeys *keys, const LpCommentKeys *defaults)
{
    static const char kForm[] = "get_comment_keys";
    char context[APPCTX_SIZE];
    saveapp(context);
    setapp("ce", "ce_legal_paper_dets", 2);
    openform(kForm);
    useform(kForm);
    // The screen edits texts, while keys holds numbers for objects and tax types. Until key 9 is
    // accepted, keys stays unchanged, so leaving with key 1 needs no restoring.
    LpCommentKeyTexts t = texts_of(*keys);
    AccessClear();
    AccessScreen(1, "ipi_tax_comment", 0, t.ipi_comment, "S6");
    AccessScreen(2, "icms_tax_comment", 0, t.icms_comment, "S6");
    AccessScreen(3, "ipi_object", 0, t.ipi_object, "S20");
    AccessScreen(4, "icms_object", 0, t.icms_object, "S20");
    AccessScreen(5, "ipi_tax_type", 0, t.ipi_tax_type, "S20");
    AccessScreen(6, "icms_tax_type", 0, t.icms_tax_type, "S20");
    int key = 0;
    if (mode && std::strcmp(mode, "DISPLAY") == 0) {
        newput();
        fkeys(FnKeyLegend("press_any_key", kNone), "");
        WRecordSourceLocation("GETKEY", __FILE__, __LINE__);
        getkey(0);
    } else {
        fkeys(FnKeyLegend("1", "2", "new_comms", "9", kNone), "");
        *Getfieldnum() = 1;
        for (;;) {
            allowkey(1, 2, 4, 9, 0);
            WRecordSourceLocation("GET", __FILE__, __LINE__);
            key = newget();
            allowkey(0);
            if (key == 1) break;
            if (key == 2) {
                const int item = *Getfieldnum();
                // The browse gets the screen's buffer itself, so the chosen code shows on the next
                // round without a copy.
                if (item == 1 || item == 2) LpCommentBrowse(item == 1 ? t.ipi_comment : t.icms_comment);
                else bell();
                continue;
            }
            if (key == 4) {
                // Assigned into the same struct because the items declared above point at its
                // buffers. This replaces all six entries, also those the user has typed.
                t = texts_of(*defaults);
                fpopmsg("comments_updated", kNone);
                continue;
            }
            // Starts at the first item, and a failed check sets it to the item in question.
            int field = 1;
            if (key == 9 && LpValidateCommentKeys(&t, &field)) break;
            *Getfieldnum() = field;
        }
    }
    if (key == 9) {
        fieldtext::copy(keys->ipi_comment, fieldtext::trimmed(t.ipi_comment).c_str());
        fieldtext::copy(keys->icms_comment, fieldtext::trimmed(t.icms_comment).c_str());
        // The check has just found each text in its list, so these numbers are at least 1.
        keys->ipi_object = place_in(objects(), t.ipi_object);
        keys->icms_object = place_in(objects(), t.icms_object);
        keys->ipi_tax_type = place_in(tax_types(), t.ipi_tax_type);
        keys->icms_tax_type = place_in(tax_types(), t.icms_tax_type);
    }
    closform(kForm);
    restapp(context);
    return key == 9 ? -1 : 0;
}

// Item numbers are those of the first document's screen: item 1 is the transit code here, but the
// third party in LpSecondDocFieldLookup.
int LpFieldLookup(int item, OpheadRec *header, OpheadlRec *fiscal) { return lookup_item(item, header, fiscal, false); }

int LpSecondDocFieldLookup(int item, OpheadRec *header, OpheadlRec *fiscal)
{
    return lookup_item(item, header, fiscal, true);
}

int LpOpCodeBrowse(char *code)
{
    static CeopcodRec r;
    // The operation code leads the row: its transit code, then its use code.
    return codebrowse::code(TABLE_CEOPCOD, code, 3, &r, sizeof r, "ce_op_codes",
                        {{"c_op_code", 3, &r}, {"c_description", 75, r.description},
                         {"c_nature_of_op", 75, r.nature}})
               ? -1
               : 0;
}

int LpTransitCodeBrowse(char *code)
{
    static CeopcodRec r;
    // One row per transit code: the operation codes share their first character.
    BrNodupl(1);
    // One character of the key is used, so code gets the transit code without a use code.
    const int chosen = codebrowse::code(TABLE_CEOPCOD, code, 1, &r, sizeof r, "ce_tran_codes", {{"c_transit_code", 1, r.transit_code}});
    return chosen ? -1 : 0;
}

namespace {
char g_transit = ' ';   // the browse's row filter takes no context
// Keeps the rows whose first character, the transit code, is the one wanted.
int of_transit(const char *row) { return row[0] == g_transit; }
// The use code is the second and third character of the row; the precision stops the print there,
// as other data may follow without a terminator.
void use_part(char *target, const char *row) { std::sprintf(target, "%.2s", row + 1); }
} // namespace

int LpUseCodeBrowseForTransit(char *use_code, const char *transit_code)
{
    static CeopcodRec r;
    // Set before the browse starts, as of_transit reads it for the rows. Without a transit code it
    // is a blank, which selects the rows whose transit code is blank.
    g_transit = transit_code && transit_code[0] ? transit_code[0] : ' ';
    BrSelrec(of_transit, 0);
    // The first column is declared at the start of the row, so this print routine is needed to
    // show the use code there instead of the whole operation code.
    brfmtfld(1, use_part);
    // The browse starts at the current operation code: transit code 5 and use code 12 give "512".
    const std::string start = fieldtext::printed("%c%s", g_transit, use_code ? use_code : "");
    if (!codebrowse::chosen(TABLE_CEOPCOD, start.c_str(), 3, &r, sizeof r, "ce_use_codes",
                            {{"c_use_code", 3, &r}, {"c_description", 75, r.description}}))
        return 0;
    // With a null use_code the choice is not handed back, but the result is still -1.
    if (use_code) fieldtext::copy(use_code, 3, r.use_code, 2);
    return -1;
}

int LpUseCodeBrowse(char *use_code)
{
    static CeopcodRec r;
    // Index 2 orders the operation codes by use code; each shown once.
    BrNodupl(CEOPCOD_M_KEY2_LEN);
    // The key length is the one given to BrNodupl, so that rows are compared over the whole use
    // code.
    if (!codebrowse::chosen_by(TABLE_CEOPCOD, 2, use_code, CEOPCOD_M_KEY2_LEN, &r, sizeof r, "ce_use_codes",
                               {{"c_use_code", 3, r.use_code}}))
        return 0;
    if (use_code) fieldtext::copy(use_code, 3, r.use_code, 2);
    return -1;
}

int LpSalesDescBrowse(char *sales_type)
{
    static StsdesclRec r;
    // A choice gives 1 here, where the code browses above give -1, so callers should test for
    // non-zero.
    return codebrowse::code(TABLE_STSDESCL, sales_type, 20, &r, sizeof r, "lp_sales_desc_browse",
                            {{"c_lp_sales_type", 20, r.lp_sales_type}, {"c_lp_warehouse", 2, r.lp_warehouse},
                             {"c_lp_product_code", 20, r.lp_product_code}})
               ? 1
               : 0;
}

int LpTaxOpBrowse(char *code)
{
    static CetaxopRec r;
    return codebrowse::code(TABLE_CETAXOP, code, 3, &r, sizeof r, "tax_op_codes",
                        {{"c_tax_op_code", 3, r.taxop_code}, {"c_description", 30, r.description},
                         {"c_ipi_tax", 1, r.ipi_situation}, {"c_icms_tax", 1, r.icms_situation},
                         {"c_icms_a_code", 1, r.icms_a_code}, {"c_icms_b_code", 1, r.icms_b_code},
                         {"c_tax_op_exempt", 6, r.exemption}})
               ? -1
               : 0;
}

int LpStateBrowse(char *code)
{
    static CestateRec r;
    // The code is two characters long; lookup_field passes a larger buffer and copies the result
    // back itself.
    return codebrowse::code(TABLE_CESTATE, code, 2, &r, sizeof r, "state_details",
                        {{"c_statcode", 2, r.state_code}, {"c_state_name", 30, r.state_name},
                         {"c_ipi_tax", 3, r.ipi_taxop}, {"c_icms_tax", 3, r.icms_taxop}})
               ? -1
               : 0;
}

int LpCommentBrowse(char *code)
{
    static OpcommRec r;
    // The result of the browse is passed on as it is, not turned into -1 or 0; lookup_field tests
    // it just for being non-zero.
    return codebrowse::code(TABLE_OPCOMM, code, 6, &r, sizeof r, "sop_comments",
                        {{"c_comment", 7, r.comment_code}, {"c_description", 31, r.description}});
}

} // extern "C"
