// Pending VAT moved by a sales journal: the journal transfers a document's
// pending VAT as a whole, so its deferred lines are first listed with the
// share the journal settles, and the listed lines are then moved, each
// moved line reversed under a protocol number of its own.
//
// The moving is one transaction for the whole list (a document): a line
// that cannot be written leaves every row as it was, so the journal can be
// posted again.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "keyformats.h"
#include "korel.h"
#include "predicates.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "vat.h"
#include "vatletters.h"
#include "vatmove.h"
#include "vatreg.h"

namespace {

using fieldtext::blank;

constexpr int kRowSlot = 2;
constexpr int kTotalsKey = 18;
constexpr int kRenumberKey = 54;

std::string text(const char *s) { return s ? s : ""; }

// The share of the document's VAT that the journal settles: what is still
// outstanding of it, all of it when nothing is; a credit note's the other way.
double journal_share(const VatSlItem &item)
{
    double share = 1.0;
    if (item.outstanding != 0.0 && item.doc_value != 0.0) share = item.outstanding / item.doc_value;
    return std::strncmp(item.item_type, "CRN", 3) == 0 ? -share : share;
}

// A document whose deferred lines the journal lists, with its share.
struct TransferDocument {
    std::string document, key3;
    double share;
};

std::string short_year(const std::string &year) { return year.size() > 2 ? year.substr(year.size() - 2) : year; }

std::string document_key3(const char *company, const std::string &year, const std::string &period,
                          const std::string &type, const std::string &document, const std::string &account,
                          const std::string &currency, const std::string &reg_code, const std::string &reg_protno)
{
    return fieldtext::printed("%-2.2s%-2.2s%-8.8s%-2.2s%-3.3s%-10.10s%-8.8s%-3.3s%-3.3s%-10.10s",
                              short_year(year).c_str(), period.c_str(), company, "SL", type.c_str(), document.c_str(),
                              account.c_str(), currency.c_str(), reg_code.c_str(), reg_protno.c_str());
}

// The item's own document, or (a payment-letter item while letters are in
// use) each document the letter pays, with the letter's share of it.
std::vector<TransferDocument> transfer_documents(const VatSlItem &t, const char *company, const char *reg_code,
                                                 const char *reg_protno)
{
    const std::string account = fieldtext::trimmed(t.account, 8);
    std::vector<TransferDocument> docs;
    if (IsDa0417Installed() && std::strncmp(t.item_type, "COP", 3) == 0) {
        VatLetterDocument d;
        while (VatLetterDocumentNext(account.c_str(), fieldtext::trimmed(t.item_ref, 10).c_str(), "SL", &d)) {
            const double share = std::strncmp(d.trantype, "CRN", 3) == 0 ? -d.share : d.share;
            docs.push_back(TransferDocument{d.document,
                                            document_key3(company, d.origin_year, d.origin_period, d.trantype,
                                                          d.document, account, d.currency, d.reg_code, d.protno),
                                            share});
        }
        return docs;
    }
    const std::string document = fieldtext::trimmed(t.item_ref, 10);
    docs.push_back(TransferDocument{
        document,
        document_key3(company, fieldtext::trimmed(t.origin_year, 4), fieldtext::trimmed(t.origin_period, 2),
                      fieldtext::trimmed(t.item_type, 3), document, account, fieldtext::trimmed(t.currency, 3),
                      text(reg_code), text(reg_protno)),
        journal_share(t)});
    return docs;
}

void add_total(LinkedList *totals, const std::string &account, const std::string &document, double base, double amount)
{
    if (!totals) return;
    char key[LIST_MAX_KEYLEN + 1];
    std::snprintf(key, sizeof key, "%-8.8s%-10.10s", account.c_str(), document.c_str());
    VatDocumentTotal e{};
    const bool existing = ListRead(totals, 'D', 0, key, &e) == -1;
    if (!existing) fieldtext::copy(e.key, key);
    e.base += base;
    e.amount += amount;
    if (existing) ListRewrite(totals, &e);
    else ListWrite(totals, &e);
}

void add_renumber(LinkedList *renumber, const CevatrgRow &row, double share)
{
    if (!renumber) return;
    VatRenumberEntry e{};
    fieldtext::copy(e.key, row.key_text);
    const double s = std::fabs(share);
    const bool existing = ListRead(renumber, 'D', 0, e.key, &e) == -1;
    e.netbase += s * row.netbase;
    e.nettran += s * row.nettran;
    e.vatbase += s * row.fullvatbase;
    e.vattran += s * row.fullvattran;
    if (existing) ListRewrite(renumber, &e);
    else ListWrite(renumber, &e);
}

// ---- moving the listed lines ----

int local_decimals() { return std::atoi(GetSysKey("LOCALDEC", "00")); }

void release_row()
{
    KeepStatus keep;
    FileUnlock(TABLE_CEVATRG, kRowSlot);
}

// A deferred row gives up the entry's VAT; it is stored again whole.
bool reduce_deferred(CevatrgRec &line, const VatRenumberEntry &e, int decimals)
{
    line.vatbase -= voskround(e.vatbase, decimals);
    line.vattran -= voskround(e.vattran, decimals);
    if (!FileEraseX(TABLE_CEVATRG, kRowSlot, -1, e.key, 1)) return false;
    return VatRegisterWriteLine(&line) == -1;
}

// Any other row is reversed by the entry's amounts under a number of its
// pair register, kept as the reversal's pair number. A refused number
// leaves the row be.
bool reverse_moved(const CevatrgRec &line, const VatRenumberEntry &e, int decimals, bool date_order)
{
    char number[VAT_PROTNO_LEN + 1] = "";
    if (!CeNextProtocolNumber(number, line.pair_register, line.protdate, date_order ? 1 : 0)) {
        if (*Geterrcode() != LOCKED) return true;
        VatNoteHeld(TABLE_CEVPROT, fieldtext::printed("%-3.3s", line.pair_register).c_str());
        return false;
    }
    CevatrgRec n = line;
    fieldtext::copy(n.trantype, std::strncmp(line.trantype, "CRN", 3) == 0 ? "RC0" : "RI0");
    n.netbase = -voskround(e.netbase, decimals);
    n.nettran = -voskround(e.nettran, decimals);
    n.vatbase = -voskround(e.vatbase, decimals);
    n.vattran = -voskround(e.vattran, decimals);
    if (!blank(number)) fieldtext::copy(n.pair_protno, number);
    return VatRegisterWriteLine(&n) == -1;
}

bool number_entry(const VatRenumberEntry &e, int decimals, bool date_order)
{
    CevatrgRow row;
    CevatrgX x;
    if (!VatReadRowForChange(e.key, &row, &x)) return *Geterrcode() != LOCKED;   // gone: nothing to move
    CevatrgRec line;
    CevatrgRowToLine(&line, &row, &x);
    const bool ok = line.defer[0] == 'Y' ? reduce_deferred(line, e, decimals) : reverse_moved(line, e, decimals, date_order);
    release_row();
    return ok;
}

bool number_all(LinkedList *renumber, int decimals, bool date_order)
{
    VatRenumberEntry e;
    for (int found = ListReadRec(renumber, 'F', &e); found; found = ListReadRec(renumber, 'N', &e))
        if (!number_entry(e, decimals, date_order)) return false;
    return true;
}

} // namespace

extern "C" {

void VatRenumberListInit(LinkedList *renumber) { ListCreateUnique(renumber, sizeof(VatRenumberEntry), kRenumberKey); }

void VatDocumentTotalsInit(LinkedList *totals) { ListCreateUnique(totals, sizeof(VatDocumentTotal), kTotalsKey); }

int VatPendingTransfer(const VatSlItem *item, const char *reg_code, const char *reg_type, const char *reg_protno,
                       LinkedList *totals, LinkedList *moves, LinkedList *renumber)
{
    const VatSlItem &t = *item;
    const std::string default_pending = fieldtext::trimmed(GetSysKey("CEPENDVAT", "00"));
    char company[9] = "";
    VatWorkingCompany(company);
    const std::string account = fieldtext::trimmed(t.account, 8);
    const bool pending_register = reg_type && reg_type[0] == 'P';
    int listed = 0;
    for (const TransferDocument &doc : transfer_documents(t, company, reg_code, reg_protno)) {
        for (const VatStoredRow &s : VatRowsUnderKey3(doc.key3, IsDa0659Installed())) {
            const CevatrgRow &row = s.row;
            VatRegisterKey1Parts key;
            VatRegisterKey1Split(row.key_text, &key);
            const std::string code = fieldtext::trimmed(key.part4), currency = fieldtext::trimmed(key.part9);
            CevatRec vat{};
            CevatX x{};
            if (!CeValidateVatCode(code.c_str(), &vat, VAT_SILENT, 0, "R ", &x)) continue;
            add_total(totals, account, doc.document, doc.share * row.fullvatbase, doc.share * row.fullvattran);
            if (moves) {
                const std::string pending =
                    blank(x.pending_account) ? default_pending : fieldtext::trimmed(x.pending_account);
                const std::string first = pending_register ? "" : fieldtext::trimmed(vat.vat_account);
                const std::string second = pending_register ? pending : "";
                VatMoveListAdd(moves, code.c_str(), doc.share * row.fullvatbase, doc.share * row.fullvattran,
                               first.c_str(), second.c_str(), currency.c_str());
            }
            add_renumber(renumber, row, doc.share);
            ++listed;
        }
    }
    return listed;
}

int VatRegisterNumberLines(LinkedList *renumber)
{
    const int decimals = local_decimals();
    const bool date_order = IsSysKeyYes("VATPROTSEQ", "00") != 0;
    const bool done =
        RunWholeOrWait([&] { return number_all(renumber, decimals, date_order); }, [] { return VatWaitForHeld() != 0; });
    return done ? -1 : 0;
}

} // extern "C"
