// The VAT register batch: the lines of one document (or one cash-book file)
// gathered by company, line kind, VAT code, transaction type and currency,
// and written as one register line per group; and the protocol sample
// numbers the groups carry, six-digit counters kept per ledger in system
// keys.
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "korel.h"
#include "linkedlist.h"
#include "predicates.h"
#include "runstate.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "vat.h"
#include "vatreg.h"

namespace {

using fieldtext::blank;

constexpr int kSysValueOffset = 12;
constexpr int kSysValueSize = 32;
constexpr int kSampleLimit = 999999;
// The pending key is company 8, line kind 1, VAT code 3, transaction type 3 and currency 3, which
// makes 18. The type therefore starts at 8 + 1 + 3 = 12. pending_key, create_list and group_line
// must agree on this layout.
constexpr int kKeyLen = 18;
constexpr int kTypeAt = 12;   // transaction type inside the pending key
constexpr int kCompanyLen = 8;
constexpr size_t kDocumentKeyLen = 32;

enum { kNext = 1, kReset = 2, kRead = 3 };

// ---- sample counters ----

int read_sample_key(const char *name, char *record, bool lock)
{
    // An unattended run waits for a locked counter only for a bounded time, since nobody is there
    // to press a key; otherwise the user may retry.
    const int policy = FileLockUnattended() ? LOCK_WAIT_BOUNDED : LOCK_RETRY_ON_KEY;
    const LockWait wait = {TABLE_SYSDIR, name, policy, "system_key_locked", name, nullptr};
    return FileWaitForRow(wait, [&] {
        // The key is built afresh for each attempt, so a retry does not depend on what the
        // previous read left in the buffer.
        char key[FILE_KEY_LEN + 1];
        std::snprintf(key, sizeof key, "%s", name);
        FileRead(TABLE_SYSDIR, 2, 'D', 1, key, lock ? 1 : 0, record, 0);
        return *Geterrcode();
    });
}

void report_missing(const char *name, int failure)
{
    // A failure value of 1 aborts the run, -1 only shows the message, and other values leave the
    // missing key unreported.
    if (failure == 1) aborterr(fmsg("system_key_missing", name, static_cast<const char *>(nullptr)));
    else if (failure == -1) fpopmsg("system_key_missing", name, static_cast<const char *>(nullptr));
}

std::string counter_name(const char *ledger, char letter)
{
    char name[16];
    std::snprintf(name, sizeof name, "%-2.2sLASTVP%c", ledger ? ledger : "", letter);
    return name;
}

bool purchase_or_sales(const char *ledger)
{
    return ledger && (std::strncmp(ledger, "SL", 2) == 0 || std::strncmp(ledger, "PL", 2) == 0);
}

// ---- the batch ----

struct Batch {
    bool open = false;
    CevatrgRec tmpl;
    int multi_company = 0;
    LinkedList pending;
};

// There is one batch per process, so a second document can begin only after the first was flushed
// or the run was reset.
Batch g_batch;

// Takes the last part of the working directory and ignores trailing slashes: "/data/acme/" gives
// "acme".
std::string working_company()
{
    std::string wd = fieldtext::stripped(Get_wdname());
    while (wd.size() > 1 && wd.back() == '/') wd.pop_back();
    const size_t slash = wd.find_last_of('/');
    return slash == std::string::npos ? wd : wd.substr(slash + 1);
}

void create_list()
{
    LinkedList &list = g_batch.pending;
    // This forgets the old list without freeing it, so destroy_list has to come first, as it does
    // in VatRegisterBegin.
    list = LinkedList{};
    list.datasize = sizeof(VatRegPendingLine);
    list.kind = 'U';
    list.keycount = 2;
    list.keylength[0] = kKeyLen;   // the whole key from the start
    // The second key finds a pending line by its transaction type alone; sample_number uses it to
    // see whether a type already has its number.
    list.keyoffset[1] = kTypeAt;
    list.keylength[1] = 3;
    ListCreate(&list);
}

void destroy_list()
{
    if (g_batch.pending.created == LIST_CREATED) ListDestroy(&g_batch.pending);
    g_batch.open = false;
}

// The sample number of a line: one for the whole batch under VATPROTSAM,
// else one per transaction type.
void sample_number(CevatrgRec &line)
{
    LinkedList *list = &g_batch.pending;
    VatRegPendingLine existing;
    bool found;
    // With one number for the whole batch, the first pending line is enough to find it, whatever
    // its type.
    if (IsSysKeyYes("VATPROTSAM", "00")) {
        found = list->count > 0 && ListRead(list, 'F', 0, nullptr, &existing) != 0;
    } else {
        char type[4];
        // Padded to three characters to match the way pending_key stores the type.
        std::snprintf(type, sizeof type, "%-3.3s", line.trantype);
        found = ListRead(list, 'D', 1, type, &existing) != 0;
    }
    if (found) {
        fieldtext::copy(line.protno, existing.protno);
        return;
    }
    char number[VAT_SAMPLE_LEN + 1] = "";
    // The counter moves only when no pending line has a number to share, so several lines of one
    // type use up a single number. A missing counter aborts the run.
    VatProtSampleNext(number, g_batch.tmpl.source, line.trantype, 1);
    fieldtext::copy(line.protno, number);
}

std::string pending_key(const CevatrgRec &line, const char *account)
{
    char company[kCompanyLen + 1];
    VatRegisterCompany(company, account);
    std::string key;
    char field[16];
    fieldtext::pad(field, company, kCompanyLen);
    key += field;
    // A blank holds the place when there is no line kind, so the parts behind it keep their
    // offsets. Company "ACME", VAT code "01", type "INV" and currency "EUR" give "ACME", five
    // blanks, "01", one blank, "INVEUR".
    key += IsDa0370Installed() && line.line_kind[0] ? line.line_kind[0] : ' ';
    fieldtext::pad(field, line.vatcode, 3);
    key += field;
    fieldtext::pad(field, line.trantype, 3);
    key += field;
    fieldtext::pad(field, line.tcurrcode, 3);
    key += field;
    return key;
}

// The dual-currency columns, carried while DA0659 is on.
template <typename To, typename From>
void copy_dual(To &to, const From &from)
{
    if (!IsDa0659Installed()) return;
    to.exrate1 = from.exrate1;
    to.exrate2 = from.exrate2;
    fieldtext::copy(to.exop1, from.exop1);
    fieldtext::copy(to.exop2, from.exop2);
}

// Whatever is set here comes from the group's first line and is not changed by later ones. The
// sums start from zero and are filled by add_amounts, which runs for the first line too.
void new_group(VatRegPendingLine &p, const CevatrgRec &line, const std::string &key, const char *kind)
{
    std::memset(&p, 0, sizeof p);
    fieldtext::copy(p.key, key.c_str());
    fieldtext::copy(p.protno, line.protno);
    CeVatCodeRate(line.vatcode, &p.vatrate, VAT_ABORT);
    if (IsDa0370Installed()) {
        fieldtext::copy(p.reg_code, line.reg_code);
        fieldtext::copy(p.pair_register, line.pair_register);
        fieldtext::copy(p.pair_protno, line.pair_protno);
        fieldtext::copy(p.kind, kind ? kind : "");
        fieldtext::copy(p.reg_protno, line.reg_protno);
        fieldtext::copy(p.tranno, line.tranno);
        fieldtext::copy(p.k3_tranno, line.k3_tranno);
        p.exrate = line.exrate;
    }
    copy_dual(p, line);
}

void add_amounts(VatRegPendingLine &p, const CevatrgRec &line)
{
    p.netbase += line.netbase;
    p.vatbase += line.vatbase;
    p.nettran += line.nettran;
    p.vattran += line.vattran;
    // Unlike the sums, the VAT type and the protocol date are replaced by each line, so the group
    // ends with those of its last line.
    p.vattype[0] = line.vattype[0];
    fieldtext::copy(p.protdate, line.protdate);
    if (IsDa0370Installed()) {
        // The full amounts are set from the running sums, not added up from the line's own full
        // amounts.
        p.fullvatbase = p.vatbase;
        p.fullvattran = p.vattran;
        p.nonrecov += line.nonrecov;
    }
}

// The template filled with one group, ready for the writer.
void group_line(CevatrgRec &t, const VatRegPendingLine &p)
{
    const char *key = p.key;
    fieldtext::copy(t.company, sizeof t.company, key, kCompanyLen);
    // The offsets 9, 12 and 15 follow the layout built in pending_key and must change with it.
    fieldtext::copy(t.vatcode, sizeof t.vatcode, key + 9, 3);
    fieldtext::copy(t.trantype, sizeof t.trantype, key + kTypeAt, 3);
    fieldtext::copy(t.tcurrcode, sizeof t.tcurrcode, key + 15, 3);
    fieldtext::copy(t.protno, p.protno);
    t.vatrate = p.vatrate;
    // Adding many doubles leaves small residues, so the sums are rounded to six decimals before
    // they are written.
    t.netbase = voskround(p.netbase, 6);
    t.vatbase = voskround(p.vatbase, 6);
    t.nettran = voskround(p.nettran, 6);
    t.vattran = voskround(p.vattran, 6);
    t.vattype[0] = p.vattype[0];
    fieldtext::copy(t.protdate, p.protdate);
    if (IsDa0370Installed()) {
        t.nonrecov = p.nonrecov;
        fieldtext::copy(t.reg_code, p.reg_code);
        fieldtext::copy(t.pair_register, p.pair_register);
        // The blank that held the place in the key becomes an empty line kind again.
        t.line_kind[0] = key[kCompanyLen] == ' ' ? '\0' : key[kCompanyLen];
        t.line_kind[1] = '\0';
        fieldtext::copy(t.reg_protno, p.reg_protno);
        fieldtext::copy(t.pair_protno, p.pair_protno);
        fieldtext::copy(t.tranno, p.tranno);
        fieldtext::copy(t.k3_tranno, p.k3_tranno);
        t.fullvatbase = p.fullvatbase;
        t.fullvattran = p.fullvattran;
        t.exrate = p.exrate;
    }
    copy_dual(t, p);
}

// ---- the slot sign list of a posting run ----

struct SlotSign {
    std::string document;
    int slot;
    double amount;
};

// This list is independent of the batch: VatRegisterFlush leaves it alone, and it is emptied by
// VatSlotSignFree or by the reset of the run.
std::vector<SlotSign> g_slot_signs;

void reset_run()
{
    destroy_list();
    g_slot_signs.clear();
}
// The variable exists so that reset_run is registered while the program's static data is set up,
// without a call from elsewhere.
const int registered = RegisterRunState(reset_run);

// Zero has no sign here, so it is not opposite to anything.
bool opposite(double a, double b) { return (a < 0 && b > 0) || (a > 0 && b < 0); }

} // namespace

extern "C" {

// Answers 0 on success and -1 when the counter cannot be read or its new value cannot be stored.
// In the second case out already holds a number, which must not be used.
int VatProtSampleKey(char *out, int operation, const char *name, int failure)
{
    char record[SYSREC_SIZE];
    std::memset(record, 0, sizeof record);
    const bool lock = operation != kRead;
    if (read_sample_key(name, record, lock) < 0) {
        report_missing(name, failure);
        return -1;
    }
    int value = 0;
    if (operation != kReset) {
        value = std::atoi(fieldtext::trimmed(record + kSysValueOffset, kSysValueSize - 1).c_str());
        // The counter goes from 999999 back to 1, so 0 is never handed out as a next number. A
        // reset stores 000000, which makes the following number 000001.
        if (operation == kNext) value = value >= kSampleLimit ? 1 : value + 1;
    }
    // A stored value past the six digits counts as the last one.
    if (value < 0 || value > kSampleLimit) value = operation == kNext ? 1 : kSampleLimit;
    char text[16];
    std::snprintf(text, sizeof text, "%06d", value);
    fieldtext::copy(out, VAT_SAMPLE_LEN + 1, text);
    // Reading alone takes no lock and ends here, before anything is written.
    if (!lock) return 0;
    // The whole value area is cleared first, so no characters of a longer old value remain behind
    // the six digits.
    std::memset(record + kSysValueOffset, 0, kSysValueSize);
    std::snprintf(record + kSysValueOffset, kSysValueSize, "%s", text);
    TransactionScope scope;
    scope.begin();
    const bool stored = FileRewrite(TABLE_SYSDIR, 2, record) != 0;
    scope.end(stored);
    {
        KeepStatus keep;
        // The lock was taken by the read. It is held until the transaction has ended and is then
        // released whether or not the value was stored, so no other run can take the same number
        // in between.
        FileUnlock(TABLE_SYSDIR, 2);
    }
    // A number whose step was not stored would be given again: failed.
    return stored ? 0 : -1;
}

int VatProtSampleCounters(char *out, int operation, const char *ledger, const char *type, int failure)
{
    std::string letters;
    const bool ps = purchase_or_sales(ledger);
    if (IsSysKeyYes("VATPROTSAM", "00")) letters = ps ? "I" : "R";
    else if (type && type[0]) letters = std::string(1, type[0]);
    else letters = ps ? "IC" : "PR";
    int answer = -1;
    for (char letter : letters)
        if (VatProtSampleKey(out, operation, counter_name(ledger, letter).c_str(), failure) != 0) answer = 0;
    return answer;
}

int VatProtSampleNext(char *out, const char *ledger, const char *type, int failure)
{
    return VatProtSampleCounters(out, kNext, ledger, type, failure);
}

int VatProtSampleReset(const char *ledger, int failure)
{
    char out[VAT_SAMPLE_LEN + 1];
    // The empty type is what makes the reset reach both counters of the ledger when VATPROTSAM is
    // off.
    return VatProtSampleCounters(out, kReset, ledger, "", failure);
}

// Tests that the ledger's counters exist without locking or moving them. A missing one aborts the
// run.
int VatProtSampleCheck(const char *ledger)
{
    char out[VAT_SAMPLE_LEN + 1];
    return VatProtSampleCounters(out, kRead, ledger, "", 1);
}

void VatRegisterBegin(const CevatrgRec *tmpl, int multi_company)
{
    if (g_batch.open && g_batch.pending.count > 0) {
        // Beginning over would lose the lines of a document already posted.
        aborterr(fmsg("vat_batch_not_flushed", g_batch.tmpl.tranno, static_cast<const char *>(nullptr)));
        return;
    }
    // An open batch without lines may be begun again; its empty list is released first.
    destroy_list();
    const std::string company = working_company();
    // The register's company column has eight characters, and a cut name could stand for another
    // company. The test comes before the template is stored, so the batch stays closed.
    if (company.size() > kCompanyLen) {
        aborterr(fmsg("column_value_too_long", "wdname", company.c_str(), "8", static_cast<const char *>(nullptr)));
        return;
    }
    g_batch.tmpl = *tmpl;
    fieldtext::copy(g_batch.tmpl.wdname, company.c_str());
    g_batch.multi_company = multi_company;
    create_list();
    g_batch.open = true;
}

int VatRegisterBatchOpen(void) { return g_batch.open ? 1 : 0; }

// Needs the template of the begun batch. With one company, or source C, it is the working company.
// For source N it is the account up to the first dash, and for P or S the third character of the
// batch number, or a blank if that is too short.
void VatRegisterCompany(char *out, const char *account)
{
    const char *source = g_batch.tmpl.source;
    std::string company;
    if (!g_batch.multi_company || source[0] == 'C') {
        company = g_batch.tmpl.wdname;
    } else if (source[0] == 'N') {
        const std::string a = account ? account : "";
        // Without a dash find gives the largest size, so the limit of eight applies: "ACME-1000"
        // gives "ACME", while a longer undashed account is cut to eight characters.
        company = a.substr(0, std::min(a.find('-'), static_cast<size_t>(kCompanyLen)));
    } else if (source[0] == 'P' || source[0] == 'S') {
        company = std::string(1, std::strlen(g_batch.tmpl.batno) > 2 ? g_batch.tmpl.batno[2] : ' ');
    } else {
        company = "badmodul";
    }
    fieldtext::copy(out, kCompanyLen + 1, company.c_str());
}

// Needs VatRegisterBegin first. The caller's line is changed: it receives its sample number.
void VatRegisterAddLine(CevatrgRec *line, const char *account, const char *kind)
{
    if (!g_batch.open) aborterr(fmsg("vat_batch_not_begun", line->tranno, static_cast<const char *>(nullptr)));
    // Comes before the group is made, because new_group copies the number from the line and
    // sample_number searches only the lines already pending.
    sample_number(*line);
    const std::string key = pending_key(*line, account);
    VatRegPendingLine p;
    char search[kKeyLen + 1];
    std::snprintf(search, sizeof search, "%s", key.c_str());
    const bool existing = ListRead(&g_batch.pending, 'D', 0, search, &p) != 0;
    if (!existing) new_group(p, *line, key, kind);
    add_amounts(p, *line);
    if (existing) ListRewrite(&g_batch.pending, &p);
    else ListWrite(&g_batch.pending, &p);
}

// Answers -1 when all groups were written or no batch is open, and 0 when a write failed. A
// failure does not stop the loop, and the list is destroyed either way, so a second flush cannot
// repeat the missing lines.
int VatRegisterFlush(void)
{
    if (!g_batch.open) return -1;
    int answer = -1;
    VatRegPendingLine p;
    char key[kKeyLen + 1] = "";
    for (int found = ListRead(&g_batch.pending, 'F', 0, key, &p); found;
         found = ListRead(&g_batch.pending, 'N', 0, key, &p)) {
        // Each group starts from a fresh copy of the template, so nothing of the previous group is
        // carried over.
        CevatrgRec line = g_batch.tmpl;
        group_line(line, p);
        if (!VatRegisterWriteLine(&line)) answer = 0;
    }
    destroy_list();
    return answer;
}

}

extern "C" {

// Entries are added without looking for an earlier one. If the same document and slot come twice,
// VatSlotSignFind returns the first.
int VatSlotSignAdd(const char *document, int slot, double amount)
{
    g_slot_signs.push_back({fieldtext::trimmed(document ? document : "", kDocumentKeyLen), slot, amount});
    return 1;
}

int VatSlotSignFind(const char *document, int slot, double *amount)
{
    // Trimmed in the same way as in VatSlotSignAdd; otherwise padded and unpadded forms of one
    // document would not match.
    const std::string key = fieldtext::trimmed(document ? document : "", kDocumentKeyLen);
    for (const SlotSign &s : g_slot_signs) {
        if (s.slot != slot || s.document != key) continue;
        if (amount) *amount = s.amount;
        return -1;
    }
    return 0;
}

// Clearing keeps the vector's memory, so shrink_to_fit then asks for it to be given back.
void VatSlotSignFree(void)
{
    g_slot_signs.clear();
    g_slot_signs.shrink_to_fit();
}

int VatSlotSignReset(void)
{
    VatSlotSignFree();
    return 1;
}

// Answers -1 when the VAT has the opposite sign to the expected one. A recorded amount decides
// first, turned round for types starting RI or RC: with 20 recorded, a VAT of -5 differs for "INV"
// but not for "RI". Without a record IN expects no negative and CR no positive amount, and other
// types do not differ.
int VatContraSignDiffers(const char *type, const char *document, int slot, double vat)
{
    const std::string t = type ? type : "";
    double recorded = 0;
    if (VatSlotSignFind(document, slot, &recorded)) {
        if (t.rfind("RI", 0) == 0 || t.rfind("RC", 0) == 0) recorded = -recorded;
        return opposite(vat, recorded) ? -1 : 0;
    }
    if (t.rfind("IN", 0) == 0 && vat < 0) return -1;
    if (t.rfind("CR", 0) == 0 && vat > 0) return -1;
    return 0;
}

void VatContraLine(CevatrgRec *line, const char *normal_reg, const char *vat_reg, const char *vat_number,
                   const char *normal_number, const char *document, int slot)
{
    // COP is judged as an invoice, so without a recorded amount a negative VAT makes it a contra
    // line. The type stored in the line stays COP.
    const char *type = std::strcmp(line->trantype, "COP") == 0 ? "INV" : line->trantype;
    const bool contra = VatContraSignDiffers(type, document, slot, line->vattran) == -1;
    fieldtext::copy(line->line_kind, contra ? "C" : "N");
    // A contra line goes to the VAT register and names the normal one as its pair; a normal line
    // does the reverse. The protocol numbers must cross over together with the registers, or a
    // line would carry the other register's number.
    fieldtext::copy(line->reg_code, contra ? vat_reg : normal_reg);
    fieldtext::copy(line->pair_register, contra ? normal_reg : vat_reg);
    fieldtext::copy(line->reg_protno, contra ? vat_number : normal_number);
    fieldtext::copy(line->pair_protno, contra ? normal_number : vat_number);
}

}
