// The shipping details a document carries: its fields declared on the
// caller's form, their initial values, shown with the descriptions of
// their codes and the shippers' addresses, a browse on the field under the
// cursor, and the checks before the caller stores the block.
#include <cstdio>
#include <cstring>
#include <string>

#include "addresses.h"
#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "general.h"
#include "korel.h"
#include "narrative.h"
#include "plrecs.h"
#include "predicates.h"
#include "scopes.h"
#include "ship.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// Works on one ShipDetails block owned by the caller, whose members are at once the input buffers
// of the form and the values to be stored. ShipDefineFields binds those members to the form and
// notes the number each field received; ShipFieldBrowse and ShipValidateDetails later use these
// numbers to tell which field the cursor is on or which one is at fault, so the fields have to be
// declared first. Coded fields go through one small table of descriptors, and shippers are
// resolved by ShipLookupShipper, whether they are being checked or shown.
constexpr const char *kNone = nullptr;
// The longest code taken from a field; the buffers that hold one are 11 characters, with room for
// the terminator.
constexpr int kCodeWidth = 10;

// A blank form name is turned into a null pointer here, so the calls that put or fetch fields get
// either a real name or null.
const char *form_of(const ShipDetails *d) { return fieldtext::blank(d->form_name) ? nullptr : d->form_name; }

// The picture of a narrative type's codes; a type without one takes the
// codes' width in upper case.
std::string code_picture(const char *type)
{
    const std::string format = fieldtext::trimmed(NarrativeCodeFormat(type));
    return format.empty() ? "U10" : format;
}

// Ties a narrative type to the field that holds its code and to the field that shows the code's
// description.
struct CodedField {
    const char *type;
    const char *field;
    const char *description_field;
};

const CodedField kDelivery = {"002", "delmeth", "delmeth_desc"};
const CodedField kPayerRef = {"017", "payer_reference", "payer_ref_desc"};
const CodedField kPayerResp = {"018", "payer_response", "payer_resp_desc"};
const CodedField kReason = {"004", "delreason", "delreason_desc"};
const CodedField kLanguage = {"001", "clientlang", "clientlang_desc"};

// The descriptor is recognised by its address, not by its contents. Pass one of the constants
// above by reference: a copy of kReason, for example, would match none of the tests and yield the
// client language.
char *code_of(ShipDetails *d, const CodedField &f)
{
    if (&f == &kDelivery) return d->delivery_method;
    if (&f == &kPayerRef) return d->payer_reference;
    if (&f == &kPayerResp) return d->payer_response;
    if (&f == &kReason) return d->delivery_reason;
    return d->client_language;
}

void put_description(ShipDetails *d, const CodedField &f)
{
    putfield(form_of(d), f.description_field, NarrativeCodeDescription(f.type, code_of(d, f)), kNone);
}

// The country name of an ISO code: its description, 64 characters.
void set_country_name(ShipDetails *d)
{
    fieldtext::copy(d->country_name, NarrativeCodeDescription("071", d->iso_country_code), 64);
}

// Lets the three separate shipper members be walked as an array of 11-character rows. That holds
// only while they lie one after the other without gaps, which the assertions check when compiling;
// reordering or resizing the members stops the build instead of misreading them.
char (*shippers_of(ShipDetails *d))[11]
{
    static_assert(offsetof(ShipDetails, shipper_2) == offsetof(ShipDetails, shipper_1) + 11, "shippers in a row");
    static_assert(offsetof(ShipDetails, shipper_3) == offsetof(ShipDetails, shipper_2) + 11, "shippers in a row");
    return reinterpret_cast<char (*)[11]>(d->shipper_1);
}

// Index 0 is the first shipper and 1 the second; whatever else is passed gives the third, so
// callers keep the index within 0 to 2.
char *shipper_code(ShipDetails *d, int index)
{
    return index == 0 ? d->shipper_1 : index == 1 ? d->shipper_2 : d->shipper_3;
}

// A pop-up that lets the user go on: true for F9.
bool override_asked(const char *message, const char *legend_id)
{
    // Only keys 1 and 9 are accepted, the zero ending the list. The limit is lifted again after
    // the pop-up, before the caller goes on reading keys from its form.
    allowkey(1, 9, 0);
    const std::string legend = FnKeyLegend(legend_id, kNone);
    const int key = poplist(fmsg(message, kNone), legend.c_str(), kNone);
    allowkey(0);
    return key == 9;
}

}  // namespace

extern "C" {

char *ShipAddressLine(ShipToAddress *a, int n)
{
    switch (n) {
    case 1: return a->address_line_1;
    case 2: return a->address_line_2;
    case 3: return a->address_line_3;
    case 4: return a->address_line_4;
    case 5: return a->address_line_5;
    default: return a->address_line_6;
    }
}

char *ShipDetailsLine(ShipDetails *d, int n)
{
    switch (n) {
    case 1: return d->address_line_1;
    case 2: return d->address_line_2;
    case 3: return d->address_line_3;
    case 4: return d->address_line_4;
    case 5: return d->address_line_5;
    default: return d->address_line_6;
    }
}

// The address is cleared first, so nothing that the caller had in it survives beside the copied
// fields.
void ShipDetailsGetAddress(const ShipDetails *details, ShipToAddress *address)
{
    // ShipDetailsLine takes a block it may hand out for writing, so the constant block is copied
    // to reach its lines.
    ShipDetails d = *details;
    std::memset(address, 0, sizeof *address);
    for (int n = 1; n <= 6; ++n) fieldtext::copy(ShipAddressLine(address, n), 65, ShipDetailsLine(&d, n), 64);
    fieldtext::copy(address->town_city, d.town_city);
    fieldtext::copy(address->county, d.county);
    fieldtext::copy(address->state_region, d.state_region);
    fieldtext::copy(address->iso_country_code, d.iso_country_code);
    fieldtext::copy(address->country_name, d.country_name);
}

// The opposite direction of ShipDetailsGetAddress, but without clearing: only the address members
// are replaced, and codes, shippers and texts in the block stay.
void ShipDetailsSetAddress(ShipDetails *d, const ShipToAddress *address)
{
    ShipToAddress a = *address;
    for (int n = 1; n <= 6; ++n) fieldtext::copy(ShipDetailsLine(d, n), 65, ShipAddressLine(&a, n), 64);
    fieldtext::copy(d->town_city, a.town_city);
    fieldtext::copy(d->county, a.county);
    fieldtext::copy(d->state_region, a.state_region);
    fieldtext::copy(d->iso_country_code, a.iso_country_code);
    fieldtext::copy(d->country_name, a.country_name);
}

// Takes the last field number already in use and returns the last one it used, so a caller can
// declare fields before and after these. With last 0, the address on the form and the delivery
// method in use, the address takes 1 to 11, the delivery method 12 and the first shipper 17;
// without those two groups the first shipper is 5. The number of a field that is not declared is
// left as it was.
int ShipDefineFields(ShipDetails *d, int last)
{
    int item = last;
    auto declare = [&](const char *field, char *buffer, const std::string &picture, int attribute = SA_NORMAL) {
        AccessScreen(++item, field, attribute, buffer, picture.c_str());
        return item;
    };
    if (d->address_on_form) {
        for (int n = 1; n <= 6; ++n) declare("address_line", ShipDetailsLine(d, n), "S64");
        declare("shp_town_city", d->town_city, "S64");
        declare("shp_county", d->county, "S64");
        declare("shp_state_region", d->state_region, "S64");
        d->field_iso_country = declare("shp_iso_country_code", d->iso_country_code, "S2");
        declare("shp_country", d->country_name, fieldtext::printed("-S%d", 64), SA_CAPTION);
    }
    if (d->delmeth_used) d->field_delmeth = declare("delmeth", d->delivery_method, code_picture("002"));
    d->field_payer_ref = declare("payer_reference", d->payer_reference, code_picture("017"));
    d->field_payer_resp = declare("payer_response", d->payer_response, code_picture("018"));
    // A ship note 'P' was set by the document and is not the user's to change.
    d->field_shipnote = declare("shipnote", d->ship_note, d->ship_note[0] == 'P' ? "-U1" : "U1");
    d->field_delreason = declare("delreason", d->delivery_reason, code_picture("004"));
    // Only the first shipper's number is kept. The browse and the checks add 0, 1 or 2 to it, so
    // the three shippers must be declared directly one after another.
    d->field_shipper_1 = declare("shipper1", d->shipper_1, "S10");
    declare("shipper2", d->shipper_2, "S10");
    declare("shipper3", d->shipper_3, "S10");
    declare("shiptext", d->ship_text, "S60");
    declare("appear", d->appearance_text, "S60");
    d->field_shipdept = declare("shipdept", d->shipping_dept, "U2");
    if (d->despatch_used) {
        d->field_date_desp = declare("date_despatched", d->date_despatched, "D8");
        declare("vehicle_reference", d->vehicle_reference, "S10");
    }
    if (d->clientlang_used) d->field_clientlang = declare("clientlang", d->client_language, code_picture("001"));
    if (d->postcode_checked) d->field_postcode = declare("postcode", d->postcode, "S32");
    return item;
}

// Sizes passed to getinitval are the field's width plus one for the terminator, as 61 for the 60
// characters of the ship text.
void ShipInitialValues(ShipDetails *d)
{
    const char *form = form_of(d);
    getinitval(form, "shiptext", d->ship_text, 61);
    getinitval(form, "appear", d->appearance_text, 61);
    getinitval(form, "shipdept", d->shipping_dept, 3);
    // A ship note already in the block wins over the form's initial value, which only fills a
    // blank one.
    if (fieldtext::blank(d->ship_note)) getinitval(form, "shipnote", d->ship_note, 2);
    // The current user becomes the payer response, cut to the 10 characters of a code.
    if (IsDa0724Installed()) fieldtext::copy(d->payer_response, ch_getuser(), kCodeWidth);
}

// Reads the codes from the block, not from the form, so the block has to be up to date before the
// call. The delivery method and client language are skipped when the caller does not use them.
void ShipShowDescriptions(ShipDetails *d)
{
    if (d->delmeth_used) put_description(d, kDelivery);
    put_description(d, kPayerRef);
    put_description(d, kPayerResp);
    put_description(d, kReason);
    if (d->clientlang_used) put_description(d, kLanguage);
    ShipShowShippers(shippers_of(d), form_of(d));
}

// Puts the block's values on the form and finishes with the descriptions and shipper addresses
// that are derived from them.
void ShipShowDetails(ShipDetails *d)
{
    const char *form = form_of(d);
    if (d->address_on_form)
        for (int n = 1; n <= 6; ++n) putarray(form, "address_line", n, ShipDetailsLine(d, n), kNone);
    if (d->delmeth_used) putfield(form, "delmeth", d->delivery_method, kNone);
    putfield(form, "payer_reference", d->payer_reference, kNone);
    putfield(form, "payer_response", d->payer_response, kNone);
    putfield(form, "shipnote", d->ship_note, kNone);
    putfield(form, "delreason", d->delivery_reason, kNone);
    putfield(form, "shipper1", d->shipper_1, kNone);
    putfield(form, "shipper2", d->shipper_2, kNone);
    putfield(form, "shipper3", d->shipper_3, kNone);
    putfield(form, "shiptext", d->ship_text, kNone);
    putfield(form, "appear", d->appearance_text, kNone);
    putfield(form, "shipdept", d->shipping_dept, kNone);
    putfield(form, "shp_town_city", d->town_city, kNone);
    putfield(form, "shp_county", d->county, kNone);
    putfield(form, "shp_state_region", d->state_region, kNone);
    putfield(form, "shp_iso_country_code", d->iso_country_code, kNone);
    putfield(form, "shp_country", d->country_name, kNone);
    if (d->despatch_used) {
        putfield(form, "date_despatched", d->date_despatched, kNone);
        putfield(form, "vehicle_reference", d->vehicle_reference, kNone);
    }
    if (d->clientlang_used) putfield(form, "clientlang", d->client_language, kNone);
    ShipShowDescriptions(d);
}

// Returns -1 when the field has a browse, even if the user left it without choosing, and 0 when it
// has none. The message for a field without a browse appears only if the caller asks for it.
int ShipFieldBrowse(ShipDetails *d, int field, int message)
{
    char description[128] = "";
    for (const CodedField *f : {&kDelivery, &kPayerRef, &kPayerResp, &kReason, &kLanguage}) {
        // An unused delivery method or client language counts as number 0, whatever its member
        // holds, and 0 is skipped below. Otherwise an old number could claim a field that now
        // belongs to something else.
        const int number = f == &kDelivery    ? (d->delmeth_used ? d->field_delmeth : 0)
                           : f == &kPayerRef  ? d->field_payer_ref
                           : f == &kPayerResp ? d->field_payer_resp
                           : f == &kReason    ? d->field_delreason
                                              : (d->clientlang_used ? d->field_clientlang : 0);
        if (number == 0 || number != field) continue;
        // The lookup works directly on the code in the block; the description on the form changes
        // only when it reports a choice.
        if (NarrativeCodeLookup(f->type, code_of(d, *f), description))
            putfield(form_of(d), f->description_field, description, kNone);
        return -1;
    }
    if (d->field_iso_country != 0 && field == d->field_iso_country) {
        if (NarrativeCodeLookup("071", d->iso_country_code, description)) {
            fieldtext::copy(d->country_name, description, 64);
            putfield(form_of(d), "shp_country", d->country_name, kNone);
        }
        return -1;
    }
    if (d->field_shipper_1 != 0 && field >= d->field_shipper_1 && field <= d->field_shipper_1 + 2) {
        // With the first shipper at 17 and the cursor on 19, the index is 2 and the third shipper
        // is browsed.
        const int index = field - d->field_shipper_1;
        ShipToAddress address;
        std::memset(&address, 0, sizeof address);
        char code[11];
        // The pick works on a copy of the code, and the block and the form are changed only once
        // an address has been chosen.
        fieldtext::copy(code, shipper_code(d, index));
        if (ShipPickAddress(code, &address)) {
            fieldtext::copy(shipper_code(d, index), 11, code, kCodeWidth);
            ShipPutShipper(form_of(d), &address, index);
        }
        return -1;
    }
    if (message) fpopmsg("no_browse", kNone);
    return 0;
}

// Stops at the first failure and returns 0, with the number of the field concerned in
// field_at_fault; returns 1 when everything passes. The checks that may ask the user something
// come last, so nobody is asked to confirm a block that would be refused for a wrong code.
int ShipValidateDetails(ShipDetails *d, int display)
{
    d->field_at_fault = 0;
    const char note = d->ship_note[0];
    const bool status_p = d->document_status[0] == 'P';
    // 'Y' and 'N' are accepted for every document. 'P' needs a document whose own status is 'P',
    // and 'H' needs the caller's permission, which also selects the message that is shown.
    if (!(note == 'Y' || note == 'N' || (note == 'P' && status_p) || (note == 'H' && d->ship_note_h_ok))) {
        fpopmsg(d->ship_note_h_ok ? "shipnote_invalid_h" : "shipnote_invalid", kNone);
        d->field_at_fault = d->field_shipnote;
        return 0;
    }
    for (const CodedField *f : {&kDelivery, &kPayerRef, &kPayerResp, &kReason}) {
        if (f == &kDelivery && !d->delmeth_used) continue;
        if (!CheckNarrativeCode(f->type, code_of(d, *f), 1, 1)) {
            d->field_at_fault = f == &kDelivery    ? d->field_delmeth
                                : f == &kPayerRef  ? d->field_payer_ref
                                : f == &kPayerResp ? d->field_payer_resp
                                                   : d->field_delreason;
            return 0;
        }
    }
    if (!CheckNarrativeCode("071", d->iso_country_code, 1, 1)) {
        d->field_at_fault = d->field_iso_country;
        return 0;
    }
    // Once the country code has passed, the name is derived from it again, so a name left from an
    // earlier code does not stay in the block. This happens even if a later check fails.
    set_country_name(d);
    if (display) putfield(form_of(d), "shp_country", d->country_name, kNone);
    int bad = 0;
    if (!ShipCheckShippers(shippers_of(d), &bad)) {
        fpopmsg("shipper_missing", fieldtext::trimmed(shipper_code(d, bad)).c_str(), kNone);
        // The index of the missing shipper is added to the first one's number: index 1 with the
        // first shipper at 17 gives field 18.
        d->field_at_fault = d->field_shipper_1 + bad;
        return 0;
    }
    if (d->clientlang_used && !CheckNarrativeCode("001", d->client_language, 1, 1)) {
        d->field_at_fault = d->field_clientlang;
        return 0;
    }
    // Only 0 is a refusal. The answer -1, that no question was needed, passes like a confirmed
    // change.
    if (ShipConfirmDeptChange(d->dept_as_read, d->shipping_dept, d->document_status) == 0) {
        d->field_at_fault = d->field_shipdept;
        return 0;
    }
    if (d->postcode_checked && IsDa0820Installed() && fieldtext::blank(d->postcode) && !korel_clauto_enabled()) {
        // An empty postcode is judged by this setting: WARN lets the user override it with F9,
        // MANDATORY refuses it outright, and with another value it passes.
        const std::string setting = fieldtext::stripped(GetSysKey("POSTCODWRN", "00"));
        if (setting == "WARN") {
            if (!override_asked("warning_postcode_emp", "f9_override")) d->field_at_fault = d->field_postcode;
        } else if (setting == "MANDATORY") {
            fpopmsg("error_postcode_empty", kNone);
            d->field_at_fault = d->field_postcode;
        }
    }
    return d->field_at_fault == 0 ? 1 : 0;
}

int ShipValidateDetailsShown(ShipDetails *details) { return ShipValidateDetails(details, 1); }

// Blank shippers are allowed and skipped. The first code that cannot be found ends the search, and
// bad_index is written only then; it may be null.
int ShipCheckShippers(const char shippers[3][11], int *bad_index)
{
    for (int i = 0; i < 3; ++i) {
        if (fieldtext::blank(shippers[i], kCodeWidth)) continue;
        // No address is wanted here, only whether the code exists, hence the null pointer and the
        // zero for copy.
        if (ShipLookupShipper(shippers[i], nullptr, 0) == 0) {
            if (bad_index) *bad_index = i;
            return 0;
        }
    }
    return 1;
}

// Returns 1 for a supplier, 2 for a general address and 0 for a blank or unknown code. Suppliers
// are tried first, so a code present in both files gives the supplier's address. The address is
// filled only when copy is set and a pointer is given.
int ShipLookupShipper(const char *code, ShipToAddress *address, int copy)
{
    KeepStatus keep;
    const std::string wanted = fieldtext::trimmed(code ? code : "", kCodeWidth);
    if (wanted.empty()) return 0;
    // Supplier codes have 8 characters: a longer code can only be an address.
    if (wanted.size() <= 8 && IsSysKeyYes("PL_INSTAL", "00")) {
        const int handle = FileHandle(TABLE_PLSUPP, 1);
        PlsuppRec supplier;
        std::memset(&supplier, 0, sizeof supplier);
        char key[FILE_KEY_LEN + 1];
        PlsuppRecKey1(key, wanted.c_str());
        if (handle >= 0 && AReadRow(handle, DBI_READ_D, key, 1, 0, supplier) >= 0) {
            if (copy && address) ShipAddressFromSupplier(address, &supplier);
            return 1;
        }
    }
    // In this mode a shipper has to be a supplier, in line with ShipPickAddress, which then offers
    // only the supplier lists.
    if (LegalPaperMode() != 0) return 0;
    CeaddrRec general;
    CeaddrX x;
    if (!CeAddressRead(wanted.c_str(), &general, &x, 1, 0)) return 0;
    if (copy && address) ShipAddressFromGeneral(address, &general);
    return 2;
}

// Looks up each code afresh and puts its address in the group of form fields with the same
// position; nothing is put for a blank or unknown code.
void ShipShowShippers(const char shippers[3][11], const char *form)
{
    for (int i = 0; i < 3; ++i) {
        if (fieldtext::blank(shippers[i], kCodeWidth)) continue;
        ShipToAddress address;
        std::memset(&address, 0, sizeof address);
        if (ShipLookupShipper(shippers[i], &address, 1)) ShipPutShipper(form, &address, i);
    }
}

// The index counts from 0 but the form's names count from 1, so index 2 fills shipper3_name,
// shipper3_address and the sh3 fields.
void ShipPutShipper(const char *form, const ShipToAddress *address, int index)
{
    ShipToAddress a = *address;
    const int n = index + 1;
    putfield(form, fieldtext::printed("shipper%d_name", n).c_str(), a.address_line_1, kNone);
    const std::string lines = fieldtext::printed("shipper%d_address", n);
    for (int row = 1; row <= 5; ++row) putarray(form, lines.c_str(), row, ShipAddressLine(&a, row + 1), kNone);
    putfield(form, fieldtext::printed("sh%d_town_city", n).c_str(), a.town_city, kNone);
    putfield(form, fieldtext::printed("sh%d_county", n).c_str(), a.county, kNone);
    putfield(form, fieldtext::printed("sh%d_state_region", n).c_str(), a.state_region, kNone);
    putfield(form, fieldtext::printed("sh%d_iso_country_code", n).c_str(), a.iso_country_code, kNone);
    putfield(form, fieldtext::printed("sh%d_country", n).c_str(), a.country_name, kNone);
}

// Returns -1 when there is nothing to ask, because the status is not 'P' or the department is
// unchanged over its two characters; otherwise 1 if the user goes on with F9 and 0 if not.
int ShipConfirmDeptChange(const char *dept_as_read, const char *dept_now, const char *status)
{
    if (!status || status[0] != 'P' || fieldtext::same_padded(dept_as_read, dept_now, 2)) return -1;
    // The pop-up reads a key of its own, so the key that the form got before is saved and put back
    // for the caller.
    const int kept = *Getgotkey();
    const int answer = override_asked("shipdept_changed", "f9_continue") ? 1 : 0;
    *Getgotkey() = kept;
    return answer;
}

}  // extern "C"
