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

#include "batched.h"
#include "currency.h"
#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "filelock.h"
#include "korel.h"
#include "linkedlist.h"
#include "listreg.h"
#include "taxupcalls.h"
#include "predicates.h"
#include "runstate.h"
#include "scopes.h"
#include "slrecs.h"
#include "syskeys.h"
#include "sysrecs.h"
#include "tables.h"
#include "typedrow.h"
#include "xstructs.h"
#include "vat.h"
#include "vatreg.h"

namespace {

using fieldtext::blank;

// The highest number six digits can show; the step after 999999 goes back to 1, so 0 is seen only
// right after a reset.
constexpr int kSampleLimit = 999999;
// The widths of the key parts added up: company 8, line kind 1, VAT code 3, transaction type 3,
// currency 3. A change to any part also moves kTypeAt and the offsets in group_line.
constexpr int kKeyLen = 18;
constexpr int kTypeAt = 12;   // transaction type inside the pending key
constexpr int kCompanyLen = 8;
constexpr size_t kDocumentKeyLen = 32;

// kNext advances the counter and stores it, kReset stores zero, and kRead reports the value
// without a lock or a write.
enum { kNext = 1, kReset = 2, kRead = 3 };

// ---- sample counters ----

int read_sample_key(const char *name, SysdirRec &record, bool lock)
{
    // An unattended run gets the bounded wait policy, since nobody is there to answer a prompt
    // about the locked key.
    const int policy = FileLockUnattended() ? LOCK_WAIT_BOUNDED : LOCK_RETRY_ON_KEY;
    const LockWait wait = {TABLE_SYSDIR, name, policy, "system_key_locked", name, nullptr};
    return FileWaitForRow(wait, [&] {
        // The key is built inside the callback, so every attempt starts from a fresh search key
        // even if the read before it changed the buffer.
        char key[FILE_KEY_LEN + 1];
        SysdirRecKey1(key, name);
        FileReadRow(TABLE_SYSDIR, 2, 'D', 1, key, lock ? 1 : 0, record);
        return *Geterrcode();
    });
}

void report_missing(const char *name, int failure)
{
    // The caller picks how a failed read is reported: 1 aborts, -1 shows a message and goes on,
    // and other values stay silent.
    if (failure == 1) aborterr(fmsg("system_key_missing", name, static_cast<const char *>(nullptr)));
    else if (failure == -1) fpopmsg("system_key_missing", name);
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
    // True between VatRegisterBegin and the flush or a run reset; VatRegisterAddLine aborts
    // without it.
    bool open = false;
    // The values common to the whole batch. Each group is laid over a copy of it at the flush, and
    // its source and batch number also decide the company.
    CevatrgRec tmpl;
    int multi_company = 0;
    // One VatRegPendingLine per group, held in memory until the flush.
    LinkedList pending;
};

Batch g_batch;

std::string working_company()
{
    // The company is the last part of the working directory: "/data/acme/" loses its trailing
    // slash and gives "acme". A path without a slash is taken whole.
    std::string wd = fieldtext::stripped(Get_wdname());
    while (wd.size() > 1 && wd.back() == '/') wd.pop_back();
    const size_t slash = wd.find_last_of('/');
    return slash == std::string::npos ? wd : wd.substr(slash + 1);
}

void create_list()
{
    // Key 0 is the whole group key and finds the group a line belongs to. Key 1 covers just the
    // transaction type inside it, so sample_number can find a group of that type whatever its
    // company, code or currency.
    LinkedList &list = g_batch.pending;
    list = LinkedList{};
    list.datasize = sizeof(VatRegPendingLine);
    list.kind = 'U';
    list.keycount = 2;
    list.keylength[0] = kKeyLen;   // the whole key from the start
    list.keyoffset[1] = kTypeAt;
    list.keylength[1] = 3;
    ListCreate(&list);
}

void destroy_list()
{
    // The created mark is checked first because this also runs before the first batch has made a
    // list.
    if (g_batch.pending.created == LIST_CREATED) ListDestroy(&g_batch.pending);
    g_batch.open = false;
}

// The posting run's correlation list, when it keeps one.
LinkedList *correlation_list()
{
    // A null answer tells the callers two things: no correlation entry is made, and sample numbers
    // come from the ledger's system keys.
    if (!IsDiscreteTransactionOn()) return nullptr;
    return static_cast<LinkedList *>(KeepListPointer(nullptr, 4));
}

void enter_correlation(LinkedList *list, const std::string &key)
{
    VatCorrelationEntry entry;
    // Sized after the entry's own key field, so the text searched for and the text stored are cut
    // at the same length.
    char search[sizeof entry.pending_key];
    std::snprintf(search, sizeof search, "%s", key.c_str());
    if (ListRead(list, 'D', 0, search, &entry)) {
        ListRewrite(list, &entry);
        return;
    }
    // Clears whatever the failed read left in the entry, so a new one starts with nothing but its
    // key.
    std::memset(&entry, 0, sizeof entry);
    fieldtext::copy(entry.pending_key, search);
    ListWrite(list, &entry);
}

// The sample number of a line: one for the whole batch under VATPROTSAM,
// else one per transaction type; a run keeping a correlation list numbers
// from its own counter instead of the ledger's.
void sample_number(CevatrgRec &line)
{
    LinkedList *list = &g_batch.pending;
    VatRegPendingLine existing;
    bool found;
    if (IsSysKeyYes("VATPROTSAM", "00")) {
        // With one number for the whole batch, any group will do, so the first is read; an empty
        // list means no number has been drawn yet.
        found = list->count > 0 && ListRead(list, 'F', 0, nullptr, &existing) != 0;
    } else {
        // Padded to three characters just as pending_key pads the type, otherwise a shorter type
        // would not match key 1.
        char type[4];
        std::snprintf(type, sizeof type, "%-3.3s", line.trantype);
        found = ListRead(list, 'D', 1, type, &existing) != 0;
    }
    if (found) {
        // A later line takes the number of a group already pending, so the counter moves once per
        // batch or type and not once per line.
        fieldtext::copy(line.protno, existing.protno);
        return;
    }
    char number[VAT_SAMPLE_LEN + 1] = "";
    if (correlation_list()) {
        char text[16];
        std::snprintf(text, sizeof text, "%06d", tax_up::VatProtSampleCounter(1));
        fieldtext::copy(number, sizeof number, text, VAT_SAMPLE_LEN);
    } else {
        // The counter is stepped and stored here, before the group exists. A batch dropped without
        // a flush therefore leaves a gap in the numbers. The 1 makes a missing system key abort.
        VatProtSampleNext(number, g_batch.tmpl.source, line.trantype, 1);
    }
    fieldtext::copy(line.protno, number);
}

std::string pending_key(const CevatrgRec &line, const char *account)
{
    // Fixed offsets make the key readable again in group_line: company at 0, line kind at 8, VAT
    // code at 9, type at 12, currency at 15. Company "acme", no kind, code "S1", "INV" and "EUR"
    // give "acme", five blanks, "S1", one blank, "INVEUR".
    char company[kCompanyLen + 1];
    VatRegisterCompany(company, account);
    std::string key;
    char field[16];
    fieldtext::pad(field, company, kCompanyLen);
    key += field;
    // Without DA0370 the kind is left blank, so lines that differ in nothing else fall into one
    // group.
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
    // Serves both directions, from a line into its group and from the group into the outgoing
    // line. The rates are not part of the key, so a group keeps those of its first line.
    if (!IsDa0659Installed()) return;
    to.exrate1 = from.exrate1;
    to.exrate2 = from.exrate2;
    fieldtext::copy(to.exop1, from.exop1);
    fieldtext::copy(to.exop2, from.exop2);
}

// Sets what the group takes from its first line and leaves the sums at zero; VatRegisterAddLine
// then adds that first line through add_amounts like the later ones.
void new_group(VatRegPendingLine &p, const CevatrgRec &line, const std::string &key, const char *kind)
{
    // The record comes from a read that found nothing, so the sums must be cleared before anything
    // is added to them.
    std::memset(&p, 0, sizeof p);
    fieldtext::copy(p.key, key.c_str());
    fieldtext::copy(p.protno, line.protno);
    double rate = 0;   // through an aligned copy: the line is packed
    // The rate is looked up once per group, which is enough because the VAT code is part of the
    // key.
    CeVatCodeRate(line.vatcode, &rate, VAT_ABORT);
    p.vatrate = rate;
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

// Sums the amounts, while the VAT type and protocol date are overwritten, so the last line added
// decides them. A net-only line of 100 and a VAT-only line of 20 with the same key end as one
// group with net 100 and VAT 20.
void add_amounts(VatRegPendingLine &p, const CevatrgRec &line)
{
    p.netbase += line.netbase;
    p.vatbase += line.vatbase;
    p.nettran += line.nettran;
    p.vattran += line.vattran;
    p.vattype[0] = line.vattype[0];
    fieldtext::copy(p.protdate, line.protdate);
    if (IsDa0370Installed()) {
        // Copies of the running sums, so they have to be set after the additions above.
        p.fullvatbase = p.vatbase;
        p.fullvattran = p.vattran;
        p.nonrecov += line.nonrecov;
    }
}

// The template filled with one group, ready for the writer.
void group_line(CevatrgRec &t, const VatRegPendingLine &p)
{
    // The numeric offsets here mirror the order in which pending_key joins its parts; the two must
    // change together.
    const char *key = p.key;
    fieldtext::copy(t.company, sizeof t.company, key, kCompanyLen);
    fieldtext::copy(t.vatcode, sizeof t.vatcode, key + 9, 3);
    fieldtext::copy(t.trantype, sizeof t.trantype, key + kTypeAt, 3);
    fieldtext::copy(t.tcurrcode, sizeof t.tcurrcode, key + 15, 3);
    fieldtext::copy(t.protno, p.protno);
    t.vatrate = p.vatrate;
    // Rounding to six places happens on the finished sums, so rounding differences do not pile up
    // line by line.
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
        // Undoes the blank that pending_key puts in for a missing kind, so the register line gets
        // an empty field again.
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
    // The document text as trimmed by VatSlotSignAdd; together with the slot it is what
    // VatSlotSignFind compares.
    std::string document;
    int slot;
    double amount;
};

// Lives apart from the batch: a flush leaves it alone, and it is emptied by VatSlotSignFree or a
// run reset.
std::vector<SlotSign> g_slot_signs;

// Drops pending groups without writing them, along with the recorded signs, so one run's leftovers
// do not reach the next.
void reset_run()
{
    destroy_list();
    g_slot_signs.clear();
}
// The constant exists for its initializer, which hands reset_run to the run state before the batch
// is used.
const int registered = RegisterRunState(reset_run);

// Zero is opposite to nothing, so a zero VAT amount does not count as a sign difference.
bool opposite(double a, double b) { return (a < 0 && b > 0) || (a > 0 && b < 0); }

} // namespace

extern "C" {

// Returns 0 on success and -1 when the key could not be read or the new value not stored. The
// number is put into out before the store, so out can hold a number even when the answer is -1.
int VatProtSampleKey(char *out, int operation, const char *name, int failure)
{
    SysdirRec record;
    std::memset(&record, 0, sizeof record);
    // Next and reset hold the row locked from the read to the rewrite, so two sessions cannot step
    // the counter from the same value.
    const bool lock = operation != kRead;
    if (read_sample_key(name, record, lock) < 0) {
        report_missing(name, failure);
        return -1;
    }
    int value = 0;
    if (operation != kReset) {
        // A blank value reads as 0, so the first number handed out is 000001.
        value = std::atoi(fieldtext::trimmed(record.key_value, sizeof record.key_value - 1).c_str());
        // Steps by one and wraps: 000041 becomes 000042, and 999999 becomes 000001.
        if (operation == kNext) value = value >= kSampleLimit ? 1 : value + 1;
    }
    // A stored value past the six digits counts as the last one.
    if (value < 0 || value > kSampleLimit) value = operation == kNext ? 1 : kSampleLimit;
    char text[16];
    std::snprintf(text, sizeof text, "%06d", value);
    fieldtext::copy(out, VAT_SAMPLE_LEN + 1, text);
    if (!lock) return 0;
    // The whole field is cleared first, so no tail of a longer old value stays behind the six
    // digits.
    std::memset(record.key_value, 0, sizeof record.key_value);
    fieldtext::copy(record.key_value, text);
    TransactionScope scope;
    scope.begin();
    const bool stored = scope.end(FileRewriteRow(TABLE_SYSDIR, 2, record) != 0);
    {
        KeepStatus keep;
        // The lock is released after the transaction has ended, whether or not the store worked.
        // Released earlier, it would let another session read the old value.
        FileUnlock(TABLE_SYSDIR, 2);
    }
    // A number whose step was not stored would be given again: failed.
    return stored ? 0 : -1;
}

// Answers -1 when every counter worked and 0 when one failed, the reverse sense of
// VatProtSampleKey, where 0 is success.
int VatProtSampleCounters(char *out, int operation, const char *ledger, const char *type, int failure)
{
    const bool ps = purchase_or_sales(ledger);
    const char given[2] = {type ? type[0] : '\0', '\0'};
    const char *letters = IsSysKeyYes("VATPROTSAM", "00") ? (ps ? "I" : "R") : given[0] ? given : (ps ? "IC" : "PR");
    int answer = -1;
    // A failure does not stop the loop, so the second counter is still tried. With two letters,
    // out ends up with the number of the last one that could be read.
    for (const char *letter = letters; *letter; letter++)
        if (VatProtSampleKey(out, operation, counter_name(ledger, *letter).c_str(), failure) != 0) answer = 0;
    return answer;
}

int VatProtSampleNext(char *out, const char *ledger, const char *type, int failure)
{
    return VatProtSampleCounters(out, kNext, ledger, type, failure);
}

int VatProtSampleReset(const char *ledger, int failure)
{
    char out[VAT_SAMPLE_LEN + 1];
    // The empty type makes this reset every counter in use for the ledger; the next number drawn
    // from each is 000001.
    return VatProtSampleCounters(out, kReset, ledger, "", failure);
}

int VatProtSampleCheck(const char *ledger)
{
    char out[VAT_SAMPLE_LEN + 1];
    // Reads the counters without stepping them. With failure 1 a missing key aborts here, before
    // any line has been gathered; the numbers themselves are thrown away.
    return VatProtSampleCounters(out, kRead, ledger, "", 1);
}

void VatRegisterBegin(const CevatrgRec *tmpl, int multi_company)
{
    // An open batch with no groups may be begun again, because nothing would be lost.
    if (g_batch.open && g_batch.pending.count > 0) {
        // Beginning over would lose the lines of a document already posted.
        aborterr(fmsg("vat_batch_not_flushed", g_batch.tmpl.tranno, static_cast<const char *>(nullptr)));
        return;
    }
    destroy_list();
    const std::string company = working_company();
    // The company has eight places in the group key. A longer directory name is refused before the
    // batch opens, since cutting it could merge two companies.
    if (company.size() > kCompanyLen) {
        aborterr(fmsg("column_value_too_long", "wdname", company.c_str(), "8", static_cast<const char *>(nullptr)));
        return;
    }
    // The template is copied, so the caller's record may change or go away afterwards. Its wdname
    // is then replaced by the company found here.
    g_batch.tmpl = *tmpl;
    fieldtext::copy(g_batch.tmpl.wdname, company.c_str());
    g_batch.multi_company = multi_company;
    create_list();
    g_batch.open = true;
}

int VatRegisterBatchOpen(void) { return g_batch.open ? 1 : 0; }

} // extern "C"

// Returns copies of the groups and leaves the list as it is, so it can be called before the flush.
// With no open batch the result is empty.
std::vector<VatRegPendingLine> VatRegisterPendingLines()
{
    std::vector<VatRegPendingLine> lines;
    if (!g_batch.open) return lines;
    VatRegPendingLine p;
    char key[kKeyLen + 1] = "";
    for (int found = ListRead(&g_batch.pending, 'F', 0, key, &p); found;
         found = ListRead(&g_batch.pending, 'N', 0, key, &p))
        lines.push_back(p);
    return lines;
}

extern "C" {

// Sets up the list that enter_correlation fills, with the full group key as its one key, so it has
// an entry per group and not per line. The caller provides the LinkedList.
void VatCorrelationListCreate(LinkedList *list)
{
    *list = LinkedList{};
    list->datasize = sizeof(VatCorrelationEntry);
    list->kind = 'U';
    list->keycount = 1;
    list->keylength[0] = kKeyLen;
    ListCreate(list);
}

void VatRegisterCompany(char *out, const char *account)
{
    const char *source = g_batch.tmpl.source;
    std::string company;
    // A batch for a single company, or one whose source starts with C, takes the company from the
    // working directory and ignores the account.
    if (!g_batch.multi_company || source[0] == 'C') {
        company = g_batch.tmpl.wdname;
    } else if (source[0] == 'N') {
        const std::string a = account ? account : "";
        // The company is the account text before the first dash, at most eight characters:
        // "ACME-1000" gives "ACME". Without a dash the find result is huge, and the minimum brings
        // it down to eight.
        company = a.substr(0, std::min(a.find('-'), static_cast<size_t>(kCompanyLen)));
    } else if (source[0] == 'P' || source[0] == 'S') {
        // The third character of the batch number is the company here; the length test keeps a
        // shorter number from being read past its end and gives a blank.
        company = std::string(1, std::strlen(g_batch.tmpl.batno) > 2 ? g_batch.tmpl.batno[2] : ' ');
    } else {
        company = "badmodul";
    }
    fieldtext::copy(out, kCompanyLen + 1, company.c_str());
}

void VatRegisterAddLine(CevatrgRec *line, const char *account, const char *kind)
{
    if (!g_batch.open) aborterr(fmsg("vat_batch_not_begun", line->tranno, static_cast<const char *>(nullptr)));
    // Has to come before the group is built, because new_group copies the number from the line. It
    // also writes the number into the caller's record.
    sample_number(*line);
    const std::string key = pending_key(*line, account);
    VatRegPendingLine p;
    char search[kKeyLen + 1];
    std::snprintf(search, sizeof search, "%s", key.c_str());
    // Entered under the same key as the group, so the entry can be found again when the flush
    // stashes that key.
    if (LinkedList *correlation = correlation_list()) enter_correlation(correlation, key);
    const bool existing = ListRead(&g_batch.pending, 'D', 0, search, &p) != 0;
    if (!existing) new_group(p, *line, key, kind);
    add_amounts(p, *line);
    // p is a working copy, so the new sums count only once they are put back into the list.
    if (existing) ListRewrite(&g_batch.pending, &p);
    else ListWrite(&g_batch.pending, &p);
}

// Answers -1 when every group was written and also when no batch is open, and 0 when at least one
// write failed.
int VatRegisterFlush(void)
{
    if (!g_batch.open) return -1;
    int answer = -1;
    VatRegPendingLine p;
    char key[kKeyLen + 1] = "";
    for (int found = ListRead(&g_batch.pending, 'F', 0, key, &p); found;
         found = ListRead(&g_batch.pending, 'N', 0, key, &p)) {
        // A fresh copy of the template per group, so nothing from the group before it carries
        // over.
        CevatrgRec line = g_batch.tmpl;
        group_line(line, p);
        // The writer finds the group's correlation entry by this text.
        StashText(p.key, 0);
        // A failed write is remembered but the remaining groups are still written; the list is
        // destroyed afterwards either way, so a second flush cannot repeat them.
        if (!VatRegisterWriteLine(&line)) answer = 0;
    }
    destroy_list();
    return answer;
}

}

extern "C" {

int VatWorkingCompany(char *out)
{
    const std::string company = working_company();
    // Unlike VatRegisterBegin, a name over eight characters is answered with 0 and no abort, and
    // out is left untouched.
    if (company.size() > kCompanyLen) return 0;
    fieldtext::copy(out, kCompanyLen + 1, company.c_str());
    return 1;
}

int VatSlotSignAdd(const char *document, int slot, double amount)
{
    // No check for duplicates: if a document and slot are added twice, VatSlotSignFind returns the
    // earlier amount.
    g_slot_signs.push_back({fieldtext::trimmed(document ? document : "", kDocumentKeyLen), slot, amount});
    return 1;
}

int VatSlotSignFind(const char *document, int slot, double *amount)
{
    // The same trimming as in VatSlotSignAdd, without which padded and unpadded document texts
    // would not match.
    const std::string key = fieldtext::trimmed(document ? document : "", kDocumentKeyLen);
    for (const SlotSign &s : g_slot_signs) {
        if (s.slot != slot || s.document != key) continue;
        if (amount) *amount = s.amount;
        return -1;
    }
    return 0;
}

void VatSlotSignFree(void)
{
    g_slot_signs.clear();
    // Clearing alone may keep the memory of a long run; this asks for it to be given back.
    g_slot_signs.shrink_to_fit();
}

int VatSlotSignReset(void)
{
    VatSlotSignFree();
    return 1;
}

// Answers -1 when the VAT has the opposite sign to the expected one, else 0. An amount recorded
// for the slot takes precedence over the type's usual sign.
int VatContraSignDiffers(const char *type, const char *document, int slot, double vat)
{
    const std::string t = type ? type : "";
    double recorded = 0;
    if (VatSlotSignFind(document, slot, &recorded)) {
        // These types reverse the recorded amount: with 20 recorded, type "RI" expects a negative
        // VAT, so -20 is no difference and 20 is.
        if (t.rfind("RI", 0) == 0 || t.rfind("RC", 0) == 0) recorded = -recorded;
        return opposite(vat, recorded) ? -1 : 0;
    }
    // With nothing recorded, types starting with IN are expected positive and those with CR
    // negative, so "INV" with -5 differs. Other types do not differ.
    if (t.rfind("IN", 0) == 0 && vat < 0) return -1;
    if (t.rfind("CR", 0) == 0 && vat > 0) return -1;
    return 0;
}

void VatContraLine(CevatrgRec *line, const char *normal_reg, const char *vat_reg, const char *vat_number,
                   const char *normal_number, const char *document, int slot)
{
    // COP is judged by the invoice rule, though the line itself keeps its type.
    const char *type = std::strcmp(line->trantype, "COP") == 0 ? "INV" : line->trantype;
    const bool contra = VatContraSignDiffers(type, document, slot, line->vattran) == -1;
    // A contra line goes to the VAT register with the normal one as its pair; any other line goes
    // the opposite way round. Each register must keep its own number, so registers and numbers
    // swap together.
    fieldtext::copy(line->line_kind, contra ? "C" : "N");
    fieldtext::copy(line->reg_code, contra ? vat_reg : normal_reg);
    fieldtext::copy(line->pair_register, contra ? normal_reg : vat_reg);
    fieldtext::copy(line->reg_protno, contra ? vat_number : normal_number);
    fieldtext::copy(line->pair_protno, contra ? normal_number : vat_number);
}

}

// ---- register lines of a posted sales invoice ----

namespace {

// Batch 6, customer code 8 and transaction number 10, the parts invoice_template cuts from the
// key.
constexpr int kInvoiceKeyLen = 24;
constexpr int kInvoiceSlots = 10;

struct SlInvoiceRow {
    SlinvRec base{};
    SlinvX x{};
    const char *bytes() const { return reinterpret_cast<const char *>(&base); }
    std::string text(int offset, int width) const
    {
        // Stops at the width or at a zero byte, so a field that fills its whole width needs no
        // terminator.
        return std::string(bytes() + offset, strnlen(bytes() + offset, static_cast<size_t>(width)));
    }
    double amount(int offset, int slot) const
    {
        double v;
        // Copied bytewise because the offset need not be aligned for a double. The slot is not
        // checked here, so callers keep it from 0 to 9.
        std::memcpy(&v, bytes() + offset + 8 * slot, sizeof v);
        return v;
    }
};

bool read_invoice_row(int handle, char mode, char *key, SlInvoiceRow &row)
{
    SelectExtensions(TABLE_SLINV, -1);
    return FileReadX(TABLE_SLINV, 1, handle, mode, 1, key, 0, &row.base, &row.x, 0, sizeof row.base,
                     sizeof row.x) == 1;
}

// The template's register fields while DA0370 is on, put back before each slot.
struct RegisterFields {
    std::string reg, normal, kind, vat_number, normal_number;
    void apply(CevatrgRec &l) const
    {
        fieldtext::copy(l.reg_code, reg.c_str());
        fieldtext::copy(l.pair_register, normal.c_str());
        fieldtext::copy(l.line_kind, kind.c_str());
        fieldtext::copy(l.reg_protno, vat_number.c_str());
        fieldtext::copy(l.pair_protno, normal_number.c_str());
    }
};

CevatrgRec invoice_template(const SlInvoiceRow &row, const char *key, const char *year, const char *period,
                            int always_invoice, RegisterFields *fields, const char *vat_number,
                            const char *normal_number)
{
    CevatrgRec t{};
    const std::string k(key, strnlen(key, kInvoiceKeyLen));
    fieldtext::copy(t.year, year ? year : "");
    fieldtext::copy(t.period, period ? period : "");
    fieldtext::copy(t.source, "SL");
    // A negative invoice amount makes a credit note, unless DA0370 is on and the caller asks for
    // an invoice regardless.
    const bool credit = !(IsDa0370Installed() && always_invoice) && row.base.foreign_amount < 0;
    fieldtext::copy(t.trantype, credit ? "CRN" : "INV");
    // The length tests matter, because substr throws when its start lies past the end of a short
    // key.
    fieldtext::copy(t.tranno, k.size() > 14 ? k.substr(14, 10).c_str() : "");
    fieldtext::copy(t.corscode, k.size() > 6 ? fieldtext::trimmed(k.substr(6, 8).c_str()).c_str() : "");
    fieldtext::copy(t.defer, "N");
    fieldtext::copy(t.trannoind, " ");
    fieldtext::copy(t.trandate_s, row.text(42, 8).c_str());
    fieldtext::copy(t.batno, k.substr(0, 6).c_str());
    fieldtext::copy(t.tcurrcode, row.text(106, 3).c_str());
    if (IsDa0659Installed()) {
        t.exrate1 = row.x.exrate1;
        t.exrate2 = row.x.exrate2;
        fieldtext::copy(t.exop1, row.x.exop1);
        fieldtext::copy(t.exop2, row.x.exop2);
    }
    // Without DA0370 the function ends here and the register fields stay empty, as
    // add_invoice_line expects.
    if (!IsDa0370Installed()) return t;
    const std::string type = fieldtext::trimmed(row.x.vat_type, 1);
    fields->reg = fieldtext::trimmed(row.x.vat_register, 3);
    // The normal register is looked up as the pair just for lines with a register of their own and
    // a type other than N; otherwise the pair stays empty.
    if (!blank(row.x.vat_register) && type != "N") {
        char normal[4] = "";
        CeVatRegisterNormal(row.x.vat_register, normal);
        fields->normal = normal;
    }
    fields->kind = type;
    fields->vat_number = vat_number ? vat_number : "";
    fields->normal_number = normal_number ? normal_number : "";
    fields->apply(t);
    if (type == "P") fieldtext::copy(t.defer, "Y");
    fieldtext::copy(t.origin_year, t.year);
    fieldtext::copy(t.origin_period, t.period);
    t.exrate = row.base.exchange_rate;
    fieldtext::copy(t.k3_tranno, t.tranno);
    fieldtext::copy(t.trans_item, t.tranno);
    fieldtext::copy(t.second_ref, row.text(30, 10).c_str());
    return t;
}

// The base value of a cash-accounting net: converted between the base
// currency and the invoice's with the invoice's own rates.
double cash_net_base(const SlInvoiceRow &row, double net)
{
    if (blank(row.base.currency, 3)) return net;
    if (CurrPrepareWithRates(BaseCurrency(), row.base.currency, row.x.exrate1, row.x.exop1, row.x.exrate2,
                             row.x.exop2, "", "", 0, 0) != 0)
        return net;
    // Uses the shared conversion right after it was prepared above; another prepare in between
    // could change the rates.
    return CurrConvert(net, CurrSharedConversion(), -5);
}

void add_invoice_line(CevatrgRec &l, const char *account, const RegisterFields &fields, bool goods,
                      const std::string &document, int slot)
{
    if (!IsDa0370Installed()) {
        VatRegisterAddLine(&l, account, "");
        return;
    }
    if (fields.kind == "C") {
        // A goods slot of kind C is registered twice with the same amounts, once in each register
        // with the other as its pair. The differing line kinds keep the two in separate groups.
        if (goods) {
            CevatrgRec c = l;
            fieldtext::copy(c.line_kind, "C");
            fieldtext::copy(c.reg_code, fields.reg.c_str());
            fieldtext::copy(c.pair_register, fields.normal.c_str());
            fieldtext::copy(c.reg_protno, fields.vat_number.c_str());
            fieldtext::copy(c.pair_protno, fields.normal_number.c_str());
            VatRegisterAddLine(&c, account, "C");
            CevatrgRec n = l;
            fieldtext::copy(n.line_kind, "N");
            fieldtext::copy(n.reg_code, fields.normal.c_str());
            fieldtext::copy(n.pair_register, fields.reg.c_str());
            fieldtext::copy(n.reg_protno, fields.normal_number.c_str());
            fieldtext::copy(n.pair_protno, fields.vat_number.c_str());
            VatRegisterAddLine(&n, account, "C");
            return;
        }
        // A VAT slot goes to one side only, chosen by its sign against the recorded or usual one.
        VatContraLine(&l, fields.normal.c_str(), fields.reg.c_str(), fields.vat_number.c_str(),
                      fields.normal_number.c_str(), document.c_str(), slot);
    }
    VatRegisterAddLine(&l, account, fields.kind.c_str());
}

} // namespace

extern "C" {

int VatRegisterSlInvoice(const char *invoice, const char *year, const char *period, int multi_company, int handle,
                         int always_invoice, const char *vat_number, const char *normal_number)
{
    char wanted[kInvoiceKeyLen + 1];
    std::snprintf(wanted, sizeof wanted, "%-24.24s", invoice ? invoice : "");
    char key[FILE_KEY_LEN + 1];
    // A separate buffer, because the reads may change the key while wanted must stay as the text
    // each row is compared with.
    std::snprintf(key, sizeof key, "%s", wanted);
    SlInvoiceRow row;
    bool found = read_invoice_row(handle, 'D', key, row);
    // When no row has exactly this key, the next one is tried; the comparison below then rejects a
    // row of another invoice.
    if (!found && *Geterrcode() == MISSING) found = read_invoice_row(handle, 'N', key, row);
    if (!found || std::strncmp(row.bytes(), wanted, kInvoiceKeyLen) != 0) return 0;
    RegisterFields fields;
    const CevatrgRec tmpl =
        invoice_template(row, wanted, year, period, always_invoice, &fields, vat_number, normal_number);
    VatRegisterBegin(&tmpl, multi_company);
    const bool credit = std::strcmp(tmpl.trantype, "CRN") == 0;
    const char *ledgers = IsDa0370Installed() ? "R " : "";
    // An invoice may take several rows of ten slots each. All rows share the template made from
    // the first, and the loop ends at the first row with a different 24-character key.
    do {
        for (int slot = 0; slot < kInvoiceSlots; ++slot) {
            const char type = row.bytes()[1145 + 2 * slot];
            const std::string account = row.text(142 + 18 * slot, 17);
            // Slots without an account are unused. Type T slots are left out while DA0460 is on.
            if ((IsDa0460Installed() && type == 'T') || fieldtext::trimmed(account.c_str()).empty()) continue;
            CevatrgRec l = tmpl;
            fieldtext::copy(l.protdate, row.text(1244, 8).c_str());
            if (IsDa0370Installed()) fields.apply(l);
            char code[4];
            fieldtext::copy(code, row.text(1165 + 4 * slot, 3).c_str());
            fieldtext::copy(l.vatcode, code);
            const bool substitute = CeVatHasSubstitute(code) != 0;
            // N means the code has no substitute; one that has is marked C while DA0483 is on and
            // S otherwise.
            const char kind = !substitute ? 'N' : IsDa0483Installed() ? 'C' : 'S';
            l.vattype[0] = kind;
            // Credit note amounts are turned round, so a stored -100 is registered as 100 under
            // type CRN.
            const double sign = credit ? -1.0 : 1.0;
            const double tran = sign * row.amount(902, slot), base = sign * row.amount(982, slot);
            const bool goods = type == 'G';
            // A goods slot fills only the net amounts and any other slot only the VAT; slots with
            // the same group key meet again in add_amounts.
            if (goods) {
                l.vattran = l.vatbase = 0.0;
                l.nettran = tran;
                l.netbase = base;
                if (kind == 'S' && IsDa0691Installed()) {
                    CevatRec vat{};
                    CeValidateVatCode(code, &vat, VAT_SILENT, 0, "", nullptr);
                    double rate = 0.0;
                    CeVatCodeRate(vat.substitute_code, &rate, 1);
                    // The net is replaced by the substitute code's percentage of it: 200 at a rate
                    // of 10 gives 20.
                    l.nettran = voskround(tran * rate / 100.0, 6);
                    l.netbase = voskround(base * rate / 100.0, 6);
                } else if (kind == 'C' && IsDa0483Installed()) {
                    // The net comes from the row's assessed value, and its base amount is
                    // converted from that figure, not taken from the slot's stored base.
                    l.nettran = sign * row.x.assess_value[slot];
                    l.netbase = cash_net_base(row, l.nettran);
                }
            } else {
                l.nettran = l.netbase = 0.0;
                l.vattran = tran;
                l.vatbase = base;
            }
            add_invoice_line(l, account.c_str(), fields, goods, wanted, slot);
            if (goods && (kind == 'S' || (kind == 'C' && IsDa0483Installed()))) {
                char replaced[4] = "";
                CeVatSubstituteCode(code, replaced, ledgers);
                CevatrgRec s = tmpl;
                fieldtext::copy(s.protdate, l.protdate);
                if (IsDa0370Installed()) fields.apply(s);
                fieldtext::copy(s.vatcode, code);
                s.vattype[0] = 'N';
                s.nettran = tran;
                s.netbase = base;
                s.vattran = s.vatbase = 0.0;
                add_invoice_line(s, account.c_str(), fields, goods, wanted, slot);
            }
        }
    } while (read_invoice_row(handle, 'N', key, row) && std::strncmp(row.bytes(), wanted, kInvoiceKeyLen) == 0);
    return VatRegisterFlush();
}

} // extern "C"
