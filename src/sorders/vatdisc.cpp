// VAT on a sales order's discount. The rate follows the order's fixed rate,
// its own discount VAT code, or the rule of the changeover date that the
// order's status selects; the VAT on settlement discount lessens it where
// settlement discount reduces the VAT base.
#include "vatdisc.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "cwin.h"
#include "fieldtext.h"
#include "korel.h"
#include "narrative.h"
#include "predicates.h"
#include "syskeys.h"
#include "useexcise.h"
#include "vat.h"
#include "vatrecs.h"
#include "currency_services.h"

namespace {

const char *const kNone = nullptr;

std::string key(const char *name) { return fieldtext::stripped(GetSysKey(name, "00")); }
const char *ledger_flag() { return IsDa0370Installed() ? "R " : ""; }

// The rate of a VAT code read without a message; ok false when it cannot be read.
double code_rate(const std::string &code, bool &ok)
{
    CevatRec record;
    std::memset(&record, 0, sizeof record);
    // Success is -1 here, not 1. A failed read and a true zero rate both return 0.0, so a caller
    // that must tell them apart has to look at ok; an empty code is refused without a lookup.
    ok = !code.empty() && CeValidateVatCode(code.c_str(), &record, VAT_SILENT, 0, ledger_flag(), nullptr) == -1;
    return ok ? record.rate : 0.0;
}

std::string matrix_code(const char *vat_class)
{
    const std::string opvatcode = key("OPVATCODE").substr(0, 3);
    const std::string opdiscvat = key("OPDISCVAT").substr(0, 10);
    // Starts empty, so if the lookup fills in nothing the result is an empty code, which code_rate
    // then refuses.
    char code[8] = "";
    VatMatrixLookup(code, vat_class ? fieldtext::trimmed(vat_class).c_str() : "", opdiscvat.c_str(), opvatcode.c_str());
    return fieldtext::trimmed(code);
}

double g_last_matrix_rate = 0;

// The day the order's status selects, against which the changeover applies.
bool follows_new_rule(const OpheadRec &h, int changeover)
{
    const char status = h.status[0];
    // Tested first because letters sort after digits: 'Q' and 'T' would otherwise pass the status
    // >= '8' test below and be judged by status8_date.
    if (status == 'Q' || status == 'T') return datchk(h.date_entered) >= changeover;
    const char *date = status >= '8' ? h.status8_date : status == '7' ? h.status7_date : h.date_entered;
    // The changeover day itself already falls under the new rule.
    return datchk(date) >= changeover;
}

int split(const OpheadRec *header, double *gross, double *vat, int decimals, const OpheadX *ext, int fixed)
{
    // With this setting on, gross and vat stay as they were and 0 tells the caller that nothing
    // was added.
    if (key("OPSPLITVAT") == "YES") return 0;
    OpAddDiscountVat(header, gross, vat, decimals, ext, OpDiscountVatRate(header, ext, fixed));
    return 1;
}

}  // namespace

extern "C" {

double OpDiscountVatRateFromMatrix(const char *vat_class)
{
    double rate = 0;
    const std::string opdiscvat = key("OPDISCVAT").substr(0, 10);
    // The matrix is consulted only when OPDISCVAT is a valid code of narrative type 005;
    // otherwise, or when the code found cannot be read, the rate is 0.
    if (CheckNarrativeCode("005", opdiscvat.c_str(), 0, 0) == -1) {
        bool ok;
        const double read = code_rate(matrix_code(vat_class), ok);
        if (ok) rate = read;
    }
    g_last_matrix_rate = rate;
    return rate;
}

// The first source that applies decides, so the order of the tests is the rule itself. Without a
// changeover date, or with an empty key for the period selected, the rate comes from the matrix.
double OpDiscountVatRate(const OpheadRec *header, const OpheadX *ext, int use_fixed)
{
    const std::string vat_class = fieldtext::trimmed(header->tax_type, sizeof header->tax_type);
    // A stored rate of 0 means that none was fixed, so it falls through to the rules below.
    if (header->disc_vat_rate != 0 && use_fixed) return header->disc_vat_rate;
    if (OpVatAmendTable() && ext && !fieldtext::blank(ext->discount_vat_code, sizeof ext->discount_vat_code)) {
        bool ok;
        // The order's own code is final: if it cannot be read the rate is 0 and the later rules
        // are not tried.
        return code_rate(fieldtext::trimmed(ext->discount_vat_code, sizeof ext->discount_vat_code), ok);
    }
    const std::string changeover = key("OPDISCVDAT");
    if (changeover.empty()) return OpDiscountVatRateFromMatrix(vat_class.c_str());
    if (follows_new_rule(*header, datchk(changeover.c_str()))) {
        const std::string fresh = key("OPDISCVNEW");
        if (fresh.empty()) return OpDiscountVatRateFromMatrix(vat_class.c_str());
        double rate = std::atof(fresh.c_str());
        // The percentage in OPDISCVNEW applies just to callers asking for the fixed rate; the
        // others get the matrix rate even after the changeover.
        if (!use_fixed) return OpDiscountVatRateFromMatrix(vat_class.c_str());
        bool ok;
        const double code = code_rate(matrix_code(vat_class.c_str()), ok);
        // A zero-rated matrix code overrides the percentage. With OPDISCVNEW at 20, a code rated 0
        // gives 0, a code rated 5 still gives 20, and so does one that cannot be read.
        if (ok && code == 0) rate = 0;
        return rate;
    }
    const std::string old = key("OPDISCVOLD");
    return old.empty() ? OpDiscountVatRateFromMatrix(vat_class.c_str()) : std::atof(old.c_str());
}

// Gross must include vat on entry, because the old VAT is taken out and the new total put back.
// With discount_value 50 and rate 20, e is 10, so gross 120 with vat 20 becomes gross 130 with vat
// 30.
double OpAddDiscountVat(const OpheadRec *header, double *gross, double *vat, int decimals, const OpheadX *ext,
                        double rate)
{
    const double c = voskround(header->discount_value, decimals);
    double x = 0, e;
    const bool india = IsLegalPaperIndia() != 0;
    if (india) {
        const std::string item = ext ? fieldtext::trimmed(ext->excise_type, sizeof ext->excise_type) : "";
        x = voskround(OpDiscountExciseRate(item.c_str()) / 100.0 * c, decimals);
        // Here excise on the discount joins the VAT base: a discount of 100 with 10 percent excise
        // gives x = 10, and at rate 20 e is 22 instead of 20.
        e = voskround((c + x) * rate / 100.0, decimals);
    } else {
        e = voskround(rate * c / 100.0, decimals);
    }
    if (key("OPSMTDISC") == "YES" && key("CESETTDISC") != "YES" && header->settlement_disc_pct > 0) {
        // The settlement share of the same base is taken off. With c at 100, 5 percent settlement
        // and rate 20, s is 5 and e falls from 20 to 19.
        const double s = header->settlement_disc_pct / 100.0 * (india ? c + x : c);
        e -= voskround(rate * s / 100.0, decimals);
    }
    *gross -= *vat;
    *vat += e;
    *gross = voskround(*gross + *vat, decimals);
    return *gross;
}

int OpDiscountVatSplit(const OpheadRec *header, double *gross, double *vat, int decimals, const OpheadX *ext)
{
    return split(header, gross, vat, decimals, ext, 0);
}

int OpDiscountVatSplitFixed(const OpheadRec *header, double *gross, double *vat, int decimals, const OpheadX *ext)
{
    return split(header, gross, vat, decimals, ext, 1);
}

int OpSettlementVatMode(void)
{
    const std::string mode = key("CESETTDISC");
    int answer;
    if (mode == "YES") {
        answer = -1;
    } else if (mode == "NO") {
        answer = 0;
    } else {
        // Any value but YES or NO brings up a message, and OPVATCALC then stands in for the
        // missing answer.
        fpopmsg("cesettdisc_missing", kNone);
        answer = key("OPVATCALC") == "YES" ? -1 : 0;
    }
    // Applied last, so a legal paper mode forces -1 over whatever the keys said.
    return LegalPaperMode() != 0 ? -1 : answer;
}

// A null status counts as no match, and true is -1 throughout these three tests.
int OpIsStatusQ(const char *status) { return status && status[0] == 'Q' ? -1 : 0; }
int OpIsStatusT(const char *status) { return status && status[0] == 'T' ? -1 : 0; }
int OpIsQuoteOrTemplate(const char *status) { return OpIsStatusQ(status) || OpIsStatusT(status) ? -1 : 0; }

}
