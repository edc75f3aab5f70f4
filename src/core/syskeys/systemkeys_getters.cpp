// Typed readers, kept getters and single-key predicates over the system keys,
// the locked row access of "sysdir.m", the counter odometer and two small
// value checks.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cwin.h"
#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "korel.h"
#include "runstate.h"
#include "scopes.h"
#include "sysrecs.h"
#include "syskeys.h"
#include "typedrow.h"
#include "tables.h"

namespace {

using fieldtext::blank;

constexpr int kValueSize = sizeof(SysdirRec::key_value);   // 31 characters and the NUL
constexpr int kWorkLimit = 402;

bool same(const char *a, const char *b) { return _scomp(a, b) == 0; }

// A getter that keeps its key's value once found: read again while missing.
struct KeptKey {
    const char *key;
    // 0 while the key has not been found, -1 once ReadSysKey has filled value.
    int cell;
    char value[kValueSize];
    const char *get()
    {
        // ReadSysKey leaves value alone when the key is missing, so the caller then gets the empty
        // text set at the start or by reset. The pointer stays valid, but a reset empties the text
        // behind it.
        if (cell == 0) cell = ReadSysKey(key, value);
        return value;
    }
    void reset()
    {
        cell = 0;
        value[0] = '\0';
    }
};

KeptKey g_cb_dir{"CBFILESDD", 0, ""};
KeptKey g_ce_dir{"CEFILESDD", 0, ""};
KeptKey g_nf_dir{"NFFILESDD", 0, ""};
KeptKey g_nl_dir{"NLFILESDD", 0, ""};
KeptKey g_op_dir{"OPFILESDD", 0, ""};
KeptKey g_pl_dir{"PLFILESDD", 0, ""};
KeptKey g_sl_dir{"SLFILESDD", 0, ""};
KeptKey g_work_dir{"WORKDD", 0, ""};
KeptKey g_sl_period{"SLPERIOD", 0, ""};
KeptKey g_sl_year{"SLYEAR", 0, ""};
KeptKey g_pl_period{"PLPERIOD", 0, ""};
KeptKey g_pl_year{"PLYEAR", 0, ""};
KeptKey g_nl_year{"NLYEAR", 0, ""};
KeptKey g_nl_base{"NLBASECURR", 0, ""};
KeptKey g_base{"BASECURR", 0, ""};
KeptKey g_sl_curr_type{"SLCURRTYPE", 0, ""};
KeptKey g_pl_curr_type{"PLCURRTYPE", 0, ""};
KeptKey g_nfa_account{"NLNFAACC", 0, ""};
KeptKey g_local_dec{"LOCALDEC", 0, ""};
KeptKey g_sl_seq{"SLSEQCUST", 0, ""};
KeptKey g_pl_seq{"PLSEQSUPP", 0, ""};
KeptKey g_sl_bforward{"SLBFORWARD", 0, ""};
KeptKey g_sl_multi{"SLMULTCOMP", 0, ""};
KeptKey g_pl_multi{"PLMULTCOMP", 0, ""};
KeptKey g_sl_turnover{"SLTURNOVER", 0, ""};
KeptKey g_country{"CUCOUNTRY", 0, ""};

// ResetSysKeyGetters walks this list, so a new KeptKey must be added here or its value would
// outlive the reset.
KeptKey *const g_kept[] = {
    &g_cb_dir, &g_ce_dir, &g_nf_dir, &g_nl_dir, &g_op_dir, &g_pl_dir, &g_sl_dir,
    &g_work_dir, &g_sl_period, &g_sl_year, &g_pl_period, &g_pl_year, &g_nl_year,
    &g_nl_base, &g_base, &g_sl_curr_type, &g_pl_curr_type, &g_nfa_account,
    &g_local_dec, &g_sl_seq, &g_pl_seq, &g_sl_bforward, &g_sl_multi, &g_pl_multi,
    &g_sl_turnover, &g_country,
};

char g_nl_period[kValueSize];
// 0 means not yet read; ChequeNumberLength never stores 0 as a result.
int g_cheque_length = 0;
// -1 means not yet worked out, since 0 is a real answer.
int g_aq_orphan = -1;
// -1 means no handle is held.
int g_sysdir_handle = -1;

// Predicates over a key read into their own buffer at every call: a missing
// key leaves the buffer's earlier text, as the callers have always seen it.
int buffered_yes(const char *key, char *buffer)
{
    // Each caller passes a buffer of its own, so the text left by one key cannot answer for
    // another.
    ReadSysKey(key, buffer);
    return same(buffer, "YES") ? 1 : 0;
}

void pop_caption(const char *id, const char *caption)
{
    fpopmsg(id, caption ? caption : "");
}

// A word of digits only and at most four of them; its value in *value.
bool fence_word(const char *caption, const char *word, int *value)
{
    // The cast keeps characters above 127 from reaching isdigit as negative numbers. A sign is not
    // a digit, so "-5" is refused here.
    for (const char *c = word; *c; ++c)
        if (!std::isdigit(static_cast<unsigned char>(*c))) {
            pop_caption("contains_non_digit", caption);
            return false;
        }
    // The limit counts characters, not value: "00012" is refused although it is 12. It also keeps
    // the number at 9999 or below, well within what atoi can return.
    if (std::strlen(word) > 4) {
        pop_caption("greater_than_max", caption);
        return false;
    }
    *value = std::atoi(word);
    return true;
}

} // namespace

extern "C" {

// ---- readers ----

int GetSysKeyInt(const char *name, const char *option) { return std::atoi(GetSysKey(name, option)); }

// Text that does not start with a number gives 0, so a caller cannot tell it from a stored zero.
double GetSysKeyDouble(const char *name, const char *option) { return std::atof(GetSysKey(name, option)); }

// Option "10" gives flags 5, the same flags ReadSysKey uses.
const char *GetSysKeyText(const char *name) { return GetSysKey(name, "10"); }

int ReadSysKey(const char *name, char *buffer)
{
    // Starts as a failure, so a reader that does not set the status counts as a missing key.
    int status = -1;
    const char *value = SysKeyRead(name, 5, &status);
    // The buffer is left untouched for a missing key. KeptKey, buffered_yes and BaseCurrency all
    // depend on this.
    if (status != 0) return 0;
    // The buffer must hold kValueSize bytes; a longer value is cut to fit.
    std::snprintf(buffer, kValueSize, "%s", value);
    return -1;
}

int SysKeyExists(const char *name)
{
    char scratch[kValueSize];
    return ReadSysKey(name, scratch);
}

int CheckSysKeysExist(const char *name, ...)
{
    va_list ap;
    va_start(ap, name);
    int answer = -1;
    // The names must end with a null pointer. The first missing one is reported and ends the
    // search, so the user sees one message at a time; an empty list answers -1.
    for (const char *n = name; n; n = va_arg(ap, const char *)) {
        if (!SysKeyExists(n)) {
            fpopmsg("no_system_key", n);
            answer = 0;
            break;
        }
    }
    va_end(ap);
    return answer;
}

int SysKeyIs(const char *name, const char *option, const char *text)
{
    return same(GetSysKey(name, option), text) ? 1 : 0;
}

int SysKeyIsBlank(const char *name, const char *option) { return blank(GetSysKey(name, option)) ? 1 : 0; }

// ---- rows of "sysdir.m" ----

int SysDirTable(int mode, int argument)
{
    // Mode 1 opens the table, 2 closes it and 4 takes over a handle the caller already has, which
    // a later mode 2 will close. Any other mode just returns the current handle.
    switch (mode) {
    case 1:
        AOpen("sysdir.m", nullptr, argument, 0, &g_sysdir_handle, 1, 0);
        break;
    case 2:
        if (g_sysdir_handle != -1) dbi_close(g_sysdir_handle, 0);
        // Set back to -1 so that a second close does nothing.
        g_sysdir_handle = -1;
        break;
    case 4:
        g_sysdir_handle = argument;
        break;
    default:
        break;
    }
    return g_sysdir_handle;
}

char *ReadSysKeyRecord(const char *name, char *record_bytes, int *missing, int handle)
{
    // The caller's buffer is a system record.
    SysdirRec &record = *reinterpret_cast<SysdirRec *>(record_bytes);
    char key[FILE_KEY_LEN + 1] = {};
    const LockWait wait = {TABLE_SYSDIR, name, LOCK_WAIT_SECONDS, nullptr, nullptr, nullptr};
    FileWaitForRow(wait, [&] {
        // The key is built inside the lambda, so each attempt starts from a fresh one whatever the
        // last read did to it.
        SysdirRecKey1(key, name);
        return AReadRow(handle, 1, key, 1, 1, record);
    });
    // Taken straight after the read, before further calls can change the error code.
    const bool is_missing = *Geterrcode() == MISSING;
    if (missing) *missing = is_missing ? 1 : 0;
    if (is_missing) {
        // A missing row comes back as zeros with only the name filled in, so the caller has a
        // clean record for that key and the returned text is built from an empty value.
        std::memset(&record, 0, sizeof record);
        std::snprintf(record.key_name, sizeof record.key_name, "%s", name);
    }
    char value[kValueSize];
    // The precision stops the copy after 31 characters even if the stored field has no NUL.
    std::snprintf(value, sizeof value, "%.31s", record.key_value);
    return s_rspace(Get_str(), value, kWorkLimit);
}

int WriteSysKeyValue(const char *name, const char *value)
{
    SysdirRec record;
    int missing = 0;
    int handle = FileHandle(TABLE_SYSDIR, 2);
    if (handle < 0) return 0;
    ReadSysKeyRecord(name, reinterpret_cast<char *>(&record), &missing, handle);
    // Only a row actually read (and so locked) may be rewritten: after any
    // other failure the record holds nothing of the key.
    if (missing || *Geterrcode() < 0) return 0;
    // The whole field is cleared first, so a short value leaves no bytes of the longer one it
    // replaces; the copy then takes at most 31 characters and a null value stores empty text.
    std::memset(record.key_value, 0, sizeof record.key_value);
    std::snprintf(record.key_value, sizeof record.key_value, "%.31s", value ? value : "");
    ARewriteRow(handle, record, 1);
    // Kept aside because the unlock below may set the error code itself. The row is unlocked
    // whether or not the rewrite worked, and a failure code is put back for the caller.
    int rewrite_status = *Geterrcode();
    dbi_unlock(handle, 0);
    if (rewrite_status < 0) {
        Seterrcode(rewrite_status);
        return 0;
    }
    return -1;
}

// ---- counters ----

void FindMaskRun(const char *mask, int *position, int *count)
{
    // Only the first run of '#' counts, and positions start from 1: "INV###" gives position 4 and
    // count 3. A mask without '#', such as "INV", gives one past its end, 4, and count 0, which
    // IncrementAlnum refuses.
    const char *hash = std::strchr(mask, '#');
    if (!hash) {
        *position = static_cast<int>(std::strlen(mask)) + 1;
        *count = 0;
        return;
    }
    *position = static_cast<int>(hash - mask) + 1;
    *count = static_cast<int>(std::strspn(hash, "#"));
}

// Adds one to the run from its right end, each character staying within its own kind. "AZ9" with
// position 1 and count 3 turns 9 to 0, Z to A and A to B, giving "BA0". The answer follows the
// last letter or digit changed: 1 for a small letter, -1 for a capital or digit, 0 when nothing
// changed.
int IncrementAlnum(char *text, int position, int count)
{
    if (!text || position < 1 || count < 1) return 0;
    const int length = static_cast<int>(std::strlen(text));
    int last = position - 1 + count - 1;
    // A run that reaches past the text is cut at its end; if it also starts past the end, the loop
    // does not run and the answer is 0.
    if (last >= length) last = length - 1;
    int answer = 0;
    for (int i = last; i >= position - 1; --i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        char low, high;
        if (std::islower(c)) {
            answer = 1;
            low = 'a';
            high = 'z';
        } else if (std::isupper(c)) {
            answer = -1;
            low = 'A';
            high = 'Z';
        } else if (std::isdigit(c)) {
            answer = -1;
            low = '0';
            high = '9';
        } else {
            continue;   // separators keep their place; the carry passes them
        }
        // A place below its top value takes the step and ends the carry; otherwise it goes back to
        // its lowest value and the place to its left is tried.
        if (text[i] != high) {
            ++text[i];
            return answer;
        }
        text[i] = low;
    }
    // Reached when the carry leaves the run on the left, as "99" becomes "00" with answer -1, or
    // when the run holds no letter or digit. The text never grows.
    return answer;
}

// ---- kept getters ----

const char *CbFilesDir(void) { return g_cb_dir.get(); }
const char *CeFilesDir(void) { return g_ce_dir.get(); }
const char *NfFilesDir(void) { return g_nf_dir.get(); }
const char *NlFilesDir(void) { return g_nl_dir.get(); }
const char *OpFilesDir(void) { return g_op_dir.get(); }
const char *PlFilesDir(void) { return g_pl_dir.get(); }
const char *SlFilesDir(void) { return g_sl_dir.get(); }
const char *WorkDir(void) { return g_work_dir.get(); }
const char *SlPeriod(void) { return g_sl_period.get(); }
const char *SlYear(void) { return g_sl_year.get(); }
const char *PlPeriod(void) { return g_pl_period.get(); }
const char *PlYear(void) { return g_pl_year.get(); }
const char *NlYear(void) { return g_nl_year.get(); }
const char *NlBaseCurrency(void) { return g_nl_base.get(); }
const char *SlCurrencyType(void) { return g_sl_curr_type.get(); }
const char *PlCurrencyType(void) { return g_pl_curr_type.get(); }
const char *NlNfaAccount(void) { return g_nfa_account.get(); }

const char *BaseCurrency(void)
{
    // Works on the cell directly instead of through get(), which would keep a blank BASECURR as
    // found.
    if (g_base.cell == 0) {
        g_base.cell = ReadSysKey("BASECURR", g_base.value);
        // A missing or blank BASECURR falls back to NLBASECURR in the same buffer. If that is
        // missing too, cell stays 0 and both keys are tried again on the next call.
        if (g_base.cell == 0 || blank(g_base.value)) g_base.cell = ReadSysKey("NLBASECURR", g_base.value);
    }
    return g_base.value;
}

// A key not found leaves empty text, which gives 0 decimals.
int LocalDecimals(void) { return std::atoi(g_local_dec.get()); }
int IsSlSeqCustomer(void) { return same(g_sl_seq.get(), "YES") ? 1 : 0; }
int IsPlSeqSupplier(void) { return same(g_pl_seq.get(), "YES") ? 1 : 0; }
int IsSlBroughtForward(void) { return same(g_sl_bforward.get(), "YES") ? 1 : 0; }
int IsSlMultiCompany(void) { return same(g_sl_multi.get(), "YES") ? 1 : 0; }
int IsPlMultiCompany(void) { return same(g_pl_multi.get(), "YES") ? 1 : 0; }

int IsSlTurnover(void)
{
    // Called for its effect: it fills cell and value, which the next line then tests together.
    g_sl_turnover.get();
    return g_sl_turnover.cell && same(g_sl_turnover.value, "YES") ? 1 : 0;
}

int IsCountryAus(void)
{
    g_country.get();
    return g_country.cell && same(g_country.value, "AUS") ? 1 : 0;
}

const char *NlPeriod(void)
{
    // Read again at each call, unlike the kept getters, so a change of period is seen at once. If
    // the key is missing, the last period read stays until ResetSysKeyGetters clears it.
    ReadSysKey("NLPERIOD", g_nl_period);
    return g_nl_period;
}

int ChequeNumberLength(void)
{
    if (g_cheque_length == 0) {
        g_cheque_length = GetSysKeyInt("CECHEQNUM", "00");
        // A length outside 1 to 10 becomes 6: both 12 and the 0 that comes from non-numeric text
        // end up as 6. The result is then kept until the reset.
        if (g_cheque_length < 1 || g_cheque_length > 10) g_cheque_length = 6;
    }
    return g_cheque_length;
}

void ResetSysKeyGetters(void)
{
    // Emptying the text along with the cell matters, because a key missing in the next run would
    // otherwise still show the old value. The "sysdir.m" handle is left as it is; SysDirTable
    // manages it.
    for (KeptKey *k : g_kept) k->reset();
    g_nl_period[0] = '\0';
    g_cheque_length = 0;
    g_aq_orphan = -1;
}

// ---- predicates read at every call ----

int IsOpInstalled(void)
{
    static char buffer[kValueSize];
    return buffered_yes("OP_INSTAL", buffer);
}

int IsCbInstalled(void)
{
    static char buffer[kValueSize];
    return buffered_yes("CB_INSTAL", buffer);
}

int NlInstalledFlag(void)
{
    static char buffer[kValueSize];
    return buffered_yes("NL_INSTAL", buffer);
}

// Reads the same key as NlInstalledFlag but keeps no earlier text, and its yes is -1 where the
// other gives 1, so callers should test for non-zero.
int IsNlInstalled(void) { return IsSysKeyYes("NL_INSTAL", "00"); }

int IsEiOrEoInstalled(void)
{
    return same(GetSysKeyText("EI_INSTAL"), "YES") || same(GetSysKeyText("EO_INSTAL"), "YES") ? 1 : 0;
}

int IsChequeLanguageOn(void) { return IsSysKeyYes("CHEQLANG", "00"); }
int IsPoNrVatOn(void) { return IsSysKeyYes("PONRVAT", "00"); }
int IsPoBatVatOn(void) { return IsSysKeyYes("POBATVAT", "00"); }
int IsPlRegVatOn(void) { return IsSysKeyYes("PLREGVAT", "00"); }
int IsSoInstalled(void) { return IsSysKeyYes("SO_INSTAL", "00"); }

int IsLifoFifoCosting(void)
{
    // One read serves both comparisons.
    const char *costing = GetSysKey("STLIFOFIFO", "00");
    return same(costing, "FIFO") || same(costing, "LIFO") ? 1 : 0;
}

int IsSerialLifoFifo(void)
{
    KeepStatus keep;
    // The costing key is read only when STPSERIAL is YES.
    return IsSysKeyYes("STPSERIAL", "00") && IsLifoFifoCosting() ? -1 : 0;
}

int IsLocalBankFormat(void)
{
    return IsSysKeyYes("BA_INSTAL", "00") && same(GetSysKey("BAFORMAT", "00"), "LOCAL") ? 1 : 0;
}

int IsAqOrphanLedger(const char *ledger)
{
    if (g_aq_orphan >= 0) return g_aq_orphan;
    KeepStatus keep;
    g_aq_orphan = 0;
    if (IsSysKeyYes("AQ_INSTAL", "00")) {
        char setting[kValueSize];
        // Copied into a local buffer, so the default below can be written over it.
        std::snprintf(setting, sizeof setting, "%s", GetSysKey("AQORPHANS", "00"));
        // A blank setting acts as OP: ledger "OP" then gives 1 and ledger "AQ" gives 0.
        if (blank(setting)) std::snprintf(setting, sizeof setting, "OP");
        const char *l = ledger ? ledger : "";
        if (same(setting, "BOTH") || (same(l, "OP") && same(setting, "OP")) ||
            (same(l, "AQ") && same(setting, "AQ")))
            g_aq_orphan = 1;
    }
    return g_aq_orphan;
}

// ---- value checks ----

int ParseMrFences(const char *caption, char *text, int *first, int *second)
{
    *first = *second = 0;
    // strtok writes NULs into the caller's text, so it must be writable and is not whole
    // afterwards. Null or blank text is accepted with both values left at 0.
    char *word = text ? std::strtok(text, " ") : nullptr;
    if (!word) return 1;
    if (!fence_word(caption, word, first)) return 0;
    // Continues from the position strtok keeps internally, so nothing called in between may start
    // a strtok of its own. Words after the second are not looked at.
    word = std::strtok(nullptr, " ");
    if (!word) {
        pop_caption("two_values_needed", caption);
        return 0;
    }
    if (!fence_word(caption, word, second)) return 0;
    // A second value of 0 is exempt from the order check: "5 0" and "5 5" pass, while "5 3" is
    // refused.
    if (*second != 0 && *second < *first) {
        pop_caption("mrfences_invalid", caption);
        return 0;
    }
    return 1;
}

int CheckMrReqStatus(const char *status, const char *other)
{
    // A status that is null or blank is accepted without looking at the other one.
    if (!status || blank(status)) return 1;
    const bool other_zero = other && other[0] == '0';
    for (const char *c = status; *c; ++c) {
        if (*c == ' ') continue;
        bool failed = false;
        // A 0 is refused only when the other status begins with 0 as well. As 0 is among the valid
        // digits tested below, one character cannot raise both messages.
        if (other_zero && *c == '0') {
            fpopmsg("both_zero");
            failed = true;
        }
        if (!std::strchr("01234", *c)) {
            fpopmsg("invalid_MRREQSTAT");
            failed = true;
        }
        // Stops at the first bad character, so later ones bring up no further messages.
        if (failed) return 0;
    }
    return 1;
}

const char *SysdirRowValue(int handle, const char *name)
{
    char key[FILE_KEY_LEN + 1];
    // The row is read into the shared record from Getsyrec, so the returned pointer is good only
    // until that record is filled again; copy the value to keep it.
    SysdirRec &record = *reinterpret_cast<SysdirRec *>(Getsyrec());
    AReadRow(handle, DBI_READ_D, SysdirRecKey1(key, name), 1, 0, record);
    // Each negative code gives null, so a missing row and a failed read look the same unless the
    // caller checks the error code.
    if (*Geterrcode() < 0) return nullptr;
    return record.key_value;
}

// Each reads the value afresh: the caller's handle may see another company.
static void read_value(int handle, const char *name, char (&value)[kValueSize])
{
    // Emptied first, so a read that delivers nothing leaves empty text: SysdirKeyInt then gives 0
    // and SysdirKeyFirstChar gives NUL.
    value[0] = '\0';
    t_rdsys(handle, name, value, 0, 1);
}

void SysdirKeyText(int handle, const char *name, char *field, int size)
{
    char value[kValueSize];
    read_value(handle, name, value);
    // The size counts the NUL, so a field of 4 bytes receives at most three characters.
    std::snprintf(field, size_t(size), "%s", value);
}

int SysdirKeyInt(int handle, const char *name)
{
    char value[kValueSize];
    read_value(handle, name, value);
    return std::atoi(value);
}

char SysdirKeyFirstChar(int handle, const char *name)
{
    char value[kValueSize];
    read_value(handle, name, value);
    return value[0];
}

int SysdirKeyIs(int handle, const char *name, const char *text)
{
    char value[kValueSize];
    read_value(handle, name, value);
    return _scomp(value, text) == 0 ? 1 : 0;
}

void NoOpHook(int a, int b)
{
    (void)a;
    (void)b;
}

} // extern "C"

namespace {
// Stands after the functions because it needs ResetSysKeyGetters declared; its initialiser adds
// the reset to the list run by ResetRunState.
[[maybe_unused]] const int kRunStateKept = RegisterRunState(ResetSysKeyGetters);
}
