// The sales-tax fields of an order header on the order's form, their checks
// with the hard-copy question of exempt and registered sales, and the tax of
// a line shown on a form.
#include "taxbasis.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "general.h"
#include "korel.h"
#include "narrative.h"

namespace {

const char kHardCopyForm[] = "hard_copy";

// Accepts a single letter in either case and leaves the buffer as typed, which is why the answer
// is upper-cased again when it is judged.
int y_or_n(int, char *buffer)
{
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(buffer[0])));
    return (c == 'Y' || c == 'N') && buffer[1] == '\0';
}

// Exempt ('E') and registered ('Q') sales are asked whether a hard copy of
// the exemption is at hand; without one the sale is taxed as any other.
// false when the user goes back to the tax type (F1).
bool hard_copy_confirmed(OpheadRec *header)
{
    // The question's own keystroke would otherwise replace the function key the caller's form
    // ended with.
    const int saved_key = *Getfnkey();
    char context[APPCTX_SIZE];
    saveapp(context);
    setapp("op", "order_entry", 2);
    openform(kHardCopyForm);
    useform(kHardCopyForm);
    // Room for one letter and its terminator; it starts empty, so leaving the field untouched does
    // not count as yes.
    char answer[2] = "";
    AccessClear();
    AccessScreen(1, "hard_copy", 0, answer, "S1");
    AccessValidator(1, y_or_n);
    fkeys(FnKeyLegend("f1_f9", (const char *)nullptr), "");
    allowkey(1, 9, 0);
    int key;
    // Only F1 and F9 end the question; any other key puts the user back on its single field.
    do {
        WRecordSourceLocation("GET", __FILE__, __LINE__);
        *Getfieldnum() = 1;
        key = enewget();
    } while (key != 1 && key != 9);
    allowkey(0);
    closform(kHardCopyForm);
    restapp(context);
    *Getfnkey() = saved_key;
    // Going back leaves the header and the cached registration as they were.
    if (key == 1) return false;
    if (std::toupper(static_cast<unsigned char>(answer[0])) != 'Y') {
        // Anything but Y clears both the tax type and the registration. AUS_SET changes the
        // registration in the cache only, so it reaches the table with a later store.
        fieldtext::copy(header->tax_type, "");
        AusOrderHeaderTax(header->order_no, AUS_SET, "", 0, nullptr);
    }
    return true;
}

// Right-aligned in 20 characters: 12.5 with two decimals becomes "12.50" after fifteen blanks.
std::string amount(double value, int decimals) { return fieldtext::printed("%20.*f", decimals, value); }

} // namespace

extern "C" {

// Numbers the three fields on from the counter and reports each number to the caller, who passes
// them to AusValidateTaxFields. A counter of 10 gives 11, 12 and 13 and ends at 13.
void AusTaxScreenFields(const char *form, OpheadRec *header, int *counter, int *tax_type_field,
                        int *sale_type_field, int *registration_field)
{
    for (const char *prompt : {"tax_type_prompt", "tax_reg_prompt", "sale_type_prompt"})
        putfield(form, prompt, fmsg(prompt, (const char *)nullptr));
    *tax_type_field = ++*counter;
    AccessScreen(*tax_type_field, "tax_type", 0, header->tax_type, NarrativeCodeFormat("006"));
    *sale_type_field = ++*counter;
    AccessScreen(*sale_type_field, "sale_type", 0, header->sale_type, "S1");
    *registration_field = ++*counter;
    // Loads the order's registration into the cache and ties the field to that buffer, where
    // AusValidateTaxFields looks for it.
    AusOrderHeaderTax(header->order_no, AUS_FIELD, nullptr, *registration_field, "tax_registration");
}

// Returns -1 when all is well, or 0 with *field set to the field to correct. The hard-copy
// question comes last, so it is asked only once the other checks have passed.
int AusValidateTaxFields(OpheadRec *header, int *field, int sale_type_field, int tax_type_field,
                         int registration_field)
{
    char &sale_type = header->sale_type[0];
    // Upper-cased in the header itself, so a typed 'i' is also kept as 'I'.
    sale_type = static_cast<char>(std::toupper(static_cast<unsigned char>(sale_type)));
    const char tax_kind = header->tax_type[0];
    const bool known_sale = sale_type == ' ' || sale_type == '\0' || sale_type == 'I';
    // A tax-inclusive sale cannot be exempt or registered as well; blank and 'I' are the only sale
    // types accepted.
    if (!known_sale || (sale_type == 'I' && (tax_kind == 'E' || tax_kind == 'Q'))) {
        fpopmsg("sale_type_invalid");
        *field = sale_type_field;
        return 0;
    }
    if (!CheckNarrativeCode("006", header->tax_type, 1, 1)) {
        *field = tax_type_field;
        return 0;
    }
    // A registered sale needs a registration; AUS_READ under the same order gives the cached text.
    if (tax_kind == 'Q' && fieldtext::blank(AusOrderHeaderTax(header->order_no, AUS_READ, nullptr, 0, nullptr))) {
        fpopmsg("tax_reg_blank");
        *field = registration_field;
        return 0;
    }
    if ((tax_kind == 'Q' || tax_kind == 'E') && !hard_copy_confirmed(header)) {
        *field = tax_type_field;
        return 0;
    }
    return -1;
}

void AusPutTaxFields(const OpdetRec *line, int decimals, const char *form)
{
    const char *none = nullptr;
    putfield(form, "vatind", fieldtext::trimmed(line->vat_inclusive, 1).c_str(), none);
    putfield(form, "vat", amount(line->vat_amount, decimals).c_str(), none);
    // Net plus both taxes: 100, 20 and 5 show as 125.
    putfield(form, "gross", amount(line->net_value + line->vat_amount + line->second_tax_amount, decimals).c_str(), none);
    putfield(form, "vatpc", fieldtext::printed("%20.3f", line->vat_rate).c_str(), none);
    putfield(form, "svat", amount(line->second_tax_amount, decimals).c_str(), none);
    putfield(form, "svatpc", fieldtext::printed("%20.3f", line->second_tax_rate).c_str(), none);
    const std::string key = fieldtext::printed("%-10.10s%-4.4s", line->order_no, line->line_no);
    // Shows the value AusLineTax left in the cache while this line is still the cached one;
    // otherwise the stored row is read, and 0 appears when there is none.
    putfield(form, "taxable", amount(AusLineTaxable(key.c_str(), AUS_READ, 0), decimals).c_str(), none);
}

void AusShowLineTax(const OpdetRec *line, int show, int decimals, const char *form)
{
    if (show) AusPutTaxFields(line, decimals, form);
}

} // extern "C"
