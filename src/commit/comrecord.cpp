// Filling a commitment entry from its document: the descriptive fields, the
// amounts and the alternate keys, for the history entry and for its
// project twin alike.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "commitrows.h"
#include "currency.h"
#include "defs.h"
#include "fieldtext.h"
#include "general.h"
#include "korel.h"
#include "nlcohis.h"
#include "prcommit.h"
#include "predicates.h"
#include "syskeys.h"

namespace {

using fieldtext::printed;

// What an entry says about its document, in whichever record it goes.
struct EntryDescription {
    char kind;
    char period[3];
    char year[3];
    int date;
    std::string description, currency;
    double rate;
};

bool gross_history_in_use() { return IsDa0585Installed() && IsSysKeyYes("NLCOMMGRS", "00"); }

// The header's year flag moves a raising entry into the next or the previous year.
int year_moved_by_flag(int year, const CommitDocument &header)
{
    if (header.year_flag[0] == 'N') return WrapAdd100(year, 1);
    if (header.year_flag[0] == 'P') return WrapAdd100(year, -1);
    return year;
}

EntryDescription describe(int entry_type, const CommitDocument &header, const CommitLine &line, const char *period,
                          bool requisition_period)
{
    EntryDescription d;
    d.kind = CommitEntryKind(entry_type);
    // Year comes first, then period, two characters each: "2504" gives year 25 and period "04". A
    // null is taken as four blanks, so atoi yields year 0 and the period stays blank.
    const std::string yypp = printed("%-4.4s", period ? period : "");
    std::snprintf(d.period, sizeof d.period, "%.2s", yypp.c_str() + 2);
    int year = std::atoi(yypp.substr(0, 2).c_str());
    bool moved = false;
    // A raising entry has two exclusive ways to another year. With IsDa0585Installed the
    // requisition's own period replaces both year and period; without it the header's flag shifts
    // just the year. If the requisition gives no period, the one passed in stands. Project entries
    // pass false for requisition_period, so they keep the passed period whenever IsDa0585Installed
    // holds.
    if (entry_type == 1 && IsDa0585Installed() && requisition_period) {
        char y[3] = "", p[3] = "";
        if (commitrows::RequisitionCommitmentPeriod(header.requisition, y, p)) {
            std::snprintf(d.year, sizeof d.year, "%s", y);
            std::snprintf(d.period, sizeof d.period, "%s", p);
            moved = true;
        }
    } else if (entry_type == 1 && !IsDa0585Installed()) {
        year = year_moved_by_flag(year, header);
    }
    // The double modulus brings the year into 00 to 99 before printing: -1 becomes 99 and 100
    // becomes 00, so the text fits the two characters of d.year.
    if (!moved) std::snprintf(d.year, sizeof d.year, "%02u", static_cast<unsigned>(year % 100 + 100) % 100);
    d.date = rt_today();
    d.description = printed("%.40s", line.description);
    d.currency = printed("%.3s", header.currency);
    // An entry without a currency is taken at rate 1, whatever rate the header carries. A rate of
    // 0 with a currency passes through here, and the callers turn it into 1.
    d.rate = fieldtext::blank(header.currency) ? 1 : header.rate;
    return d;
}

// Base value under dual currencies through the document's conversion,
// else by the entry's own rate.
double base_value(double value, double rate, int decimals, CurrConversion *conversion)
{
    if (IsDa0659Installed() && conversion) return CurrConvert(value, conversion, -1);
    // The rate divides, so 150 at rate 1.25 is 120 in base currency. A rate of 0 counts as 1 to
    // avoid a division by zero.
    return voskround(value / (rate == 0 ? 1 : rate), decimals);
}

struct Amounts {
    double amount, base_amount, outstanding, base_outstanding;
};

// What is still committed never goes below nothing.
Amounts amounts_of(double amount, double rate, int decimals, CurrConversion *conversion, double released,
                   int releasing)
{
    Amounts a;
    a.amount = amount;
    a.base_amount = base_value(amount, rate, decimals, conversion);
    // A release of 30 from 100 leaves 70 outstanding, and one of 120 leaves 0 instead of -20. The
    // base figure is converted from the outstanding already limited this way, not by subtracting a
    // converted release. Without a release both outstanding figures equal the full amounts.
    if (releasing && released != 0) {
        a.outstanding = std::max(amount - released, 0.0);
        a.base_outstanding = base_value(a.outstanding, rate, decimals, conversion);
    } else {
        a.outstanding = amount;
        a.base_outstanding = a.base_amount;
    }
    return a;
}

// The extension's non_recov_vat joins the split's value when the caller asks for tax, an extension
// was passed and IsDa0361WithDa0370 holds; otherwise the bare value is used.
double split_amount(const PonlcodeRec &split, const PonlcodeX *extension, bool with_tax)
{
    double amount = split.value;
    if (with_tax && extension && IsDa0361WithDa0370()) amount += extension->non_recov_vat;
    return amount;
}

// Has to run before fill_project_amounts, which converts with the exrate stored here. A null split
// leaves gl_code as it was; a null header, line or record leaves the whole entry untouched.
void fill_project_fields(int entry_type, const CommitDocument *header, const CommitLine *line,
                         const PonlcodeRec *split, PrcoEntry *record, const char *period)
{
    if (!header || !line || !record) return;
    EntryDescription d = describe(entry_type, *header, *line, period, false);
    // Just an exact zero is replaced here, whereas NlcohisSetEntryFields also replaces a rate that
    // rounds to zero.
    if (d.rate == 0) d.rate = 1;
    PrcoRec &r = record->row;
    r.transtype[0] = d.kind;
    r.transtype[1] = '\0';
    fieldtext::copy(r.source, "PO");
    if (split) fieldtext::copy(r.gl_code, split->post_code);
    r.transdate = d.date;
    fieldtext::copy(r.po_period, d.period);
    fieldtext::copy(r.year, d.year);
    fieldtext::copy(r.description, d.description.c_str());
    fieldtext::copy(r.currency, d.currency.c_str());
    r.exrate = d.rate;
}

void fill_project_amounts(const PonlcodeRec *split, const PonlcodeX *extension, PrcoEntry *record, int decimals,
                          CurrConversion *conversion, double released, int releasing, bool with_tax)
{
    if (!split || !record) return;
    PrcoRec &r = record->row;
    // Filling amounts on an existing entry also wipes its former fulfilled mark and grninvno.
    fieldtext::copy(r.fulfilled, " ");
    fieldtext::copy(r.grninvno, "          ");
    const Amounts a = amounts_of(split_amount(*split, extension, with_tax), r.exrate, decimals, conversion, released,
                                 releasing);
    r.transvalue = a.amount;
    r.basevalue = a.base_amount;
    r.ostransvalue = a.outstanding;
    r.osbasevalue = a.base_outstanding;
}

}  // namespace

extern "C" {

// A type other than 1, 2 or 3 yields 'R', so an unexpected number is not rejected.
char CommitEntryKind(int entry_type)
{
    switch (entry_type) {
    case 1: return 'C';
    case 2: return 'G';
    case 3: return 'A';
    default: return 'R';
    }
}

// Flavour 'G' yields null while the gross history is not in use, and the functions below then
// return without writing, so their callers need not test for it. Another flavour, null included,
// picks c_record.
NlcohisRec *NlcohisRecordOfFlavour(NlcohisRec *c_record, NlcohisRec *g_record, const char *flavour)
{
    if (flavour && flavour[0] == 'G') return gross_history_in_use() ? g_record : nullptr;
    return c_record;
}

// Code, document, split line and sequence are taken from the record's main key, which must
// therefore be filled first. The alternate keys hold these parts in different orders, so a changed
// main key needs this run again. For a requisition order_key is left as it was.
void NlcohisBuildAltKeys(char document_kind, const CommitLine *line, const char *requisition_link,
                         NlcohisRec *c_record, NlcohisRec *g_record, const char *flavour)
{
    NlcohisRec *r = NlcohisRecordOfFlavour(c_record, g_record, flavour);
    if (!r) return;
    const CommitMainKeyParts key = commitrows::MainKeyParts(commitrows::MainKey(*r));
    const std::string code = key.part1, document = key.part3, split_line = key.part4, sequence = key.part5;
    std::string requisition;
    if (document_kind == 'R') {
        requisition = line ? printed("%-14.14s", line->document) : document;
    } else {
        // Orders raised straight from a purchase order name no requisition.
        const bool by_order = fieldtext::trimmed(GetSysKey("POCOMMST", "00")) == "PORDER";
        if (!by_order && requisition_link) requisition = printed("%-14.14s", requisition_link);
        std::snprintf(r->order_key, sizeof r->order_key, "%s%s%s%s", document.c_str(), code.c_str(),
                      split_line.c_str(), sequence.c_str());
    }
    // Padding even an empty requisition to 14 characters keeps the parts after it at fixed
    // positions in both keys.
    requisition = printed("%-14.14s", requisition.c_str());
    std::snprintf(r->code_req_key, sizeof r->code_req_key, "%s%s%s%s", code.c_str(), requisition.c_str(),
                  split_line.c_str(), sequence.c_str());
    std::snprintf(r->req_code_key, sizeof r->req_code_key, "%s%s%s%s", requisition.c_str(), code.c_str(),
                  split_line.c_str(), sequence.c_str());
}

// Has to come before NlcohisSetAmounts, which uses the rate stored here for the base amounts. With
// two rate decimals a rate of 0.004 rounds to 0 and is stored as 1, while 0.006 is kept unrounded.
void NlcohisSetEntryFields(int entry_type, const CommitDocument *header, const CommitLine *line,
                           NlcohisRec *c_record, const char *period, NlcohisRec *g_record, const char *flavour)
{
    NlcohisRec *r = NlcohisRecordOfFlavour(c_record, g_record, flavour);
    if (!r || !header || !line) return;
    EntryDescription d = describe(entry_type, *header, *line, period, true);
    // A rate that rounds to nothing at the line's rate decimals counts as 1.
    if (voskround(d.rate, line->rate_decimals) == 0) d.rate = 1;
    r->commit_type[0] = d.kind;
    r->commit_type[1] = '\0';
    fieldtext::copy(r->entry_source, "PO");
    r->entry_date = d.date;
    fieldtext::copy(r->period, d.period);
    fieldtext::copy(r->year, d.year);
    fieldtext::copy(r->description, d.description.c_str());
    fieldtext::copy(r->currency, d.currency.c_str());
    r->rate = d.rate;
}

// Besides the amounts this blanks closed and doc_reference, so running it on an entry already
// closed wipes that mark. The base amounts rest on the rate already in the record.
void NlcohisSetAmounts(const PonlcodeRec *split, NlcohisRec *c_record, int decimals, const PonlcodeX *split_extension,
                       CurrConversion *conversion, NlcohisRec *g_record, const char *flavour, double released,
                       int releasing)
{
    NlcohisRec *r = NlcohisRecordOfFlavour(c_record, g_record, flavour);
    if (!r || !split) return;
    fieldtext::copy(r->closed, " ");
    fieldtext::copy(r->doc_reference, "          ");
    const Amounts a =
        amounts_of(split_amount(*split, split_extension, true), r->rate, decimals, conversion, released, releasing);
    r->amount = a.amount;
    r->base_amount = a.base_amount;
    r->outstanding = a.outstanding;
    r->base_outstanding = a.base_outstanding;
}

void PrSetCommitmentFields(int entry_type, const CommitDocument *header, const CommitLine *line,
                           const PonlcodeRec *split, PrcoEntry *record, const char *period)
{
    fill_project_fields(entry_type, header, line, split, record, period);
}

// Shares one body with PrSetCommitmentFields, so a change there reaches both.
void PrcogSetEntryFields(int entry_type, const CommitDocument *header, const CommitLine *line,
                         const PonlcodeRec *split, PrcoEntry *record, const char *period)
{
    fill_project_fields(entry_type, header, line, split, record, period);
}

void PrSetCommitmentAmounts(const PonlcodeRec *split, const PonlcodeX *split_extension, PrcoEntry *record,
                            int decimals, CurrConversion *conversion, double released, int releasing)
{
    fill_project_amounts(split, split_extension, record, decimals, conversion, released, releasing, true);
}

// Unlike PrSetCommitmentAmounts this leaves non_recov_vat out, so the two can give different
// amounts for the same split.
void PrcoSetAmounts(const PonlcodeRec *split, PrcoEntry *record, int decimals, CurrConversion *conversion,
                    double released, int releasing)
{
    fill_project_amounts(split, nullptr, record, decimals, conversion, released, releasing, false);
}

void PrcogBuildAltKeys(PrcoEntry *record, const char *requisition_line)
{
    PrBuildCommitmentAltKeys(record, requisition_line);
}

}  // extern "C"
