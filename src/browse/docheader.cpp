// Ledger document headers: the key (documents of several companies share one
// table, so the company is part of every key), numbers from NLLASTDOC and a
// new header stamped and inserted.
#include "docheader.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "calendar.h"
#include "counters.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "filelock.h"
#include "korel.h"
#include "nluactfns.h"
#include "predicates.h"
#include "scopes.h"
#include "tables.h"
#include "typedrow.h"
#include "xstructs.h"

namespace {

constexpr size_t kCompanyWidth = sizeof(NldochRec::company);
static_assert(NL_DOC_HEADER_KEY == NLDOCH_M_KEY1_LEN, "the header key is the table's");
constexpr int kUpdateSlot = 2;
// Numbers other processes filed between our look-up and our insert: a run
// of this many means something else is wrong, not a busy company.
constexpr int kInsertTries = 100;

// A number as NLLASTDOC's value gives it: right-aligned in 15, leading
// blanks made zeros.
std::string document_number(const char *value)
{
    std::string number = fieldtext::printed("%*.*s", NL_DOC_NUMBER, NL_DOC_NUMBER, fieldtext::stripped(value).c_str());
    for (char &c : number) {
        if (c != ' ') break;
        c = '0';
    }
    return number;
}

// 1 when company has a header of number, 0 when it has none, -1 when that
// cannot be told (a header that cannot be read may well exist).
int header_exists(const char *key)
{
    char at[FILE_KEY_LEN + 1];
    fieldtext::copy(at, key);
    FileFindKey(TABLE_NLDOCH, kUpdateSlot, 'D', 1, at);
    const int status = *Geterrcode();
    if (status == MISSING || status == ENDFILE) return 0;
    return status >= 0 ? 1 : -1;
}

void stamp_name(char *name, size_t size, const char *user)
{
    if (fieldtext::blank(user) || !fieldtext::blank(name)) return;
    fieldtext::copy(name, size, NlUserNameOrCode(user));
}

// Who made and posted the header and when: the current user today where
// nobody is named; the names of users named without one.
void stamp(NldochRec *h)
{
    const char *user = ch_getuser();
    const char *today = Getsysdate();
    if (fieldtext::blank(h->creator)) {
        fieldtext::copy(h->creator, user);
        fieldtext::copy(h->creator_name, NlUserNameOrCode(user));
        fieldtext::copy(h->create_date, today);
    }
    if (fieldtext::blank(h->poster)) {
        fieldtext::copy(h->poster, user);
        fieldtext::copy(h->poster_name, NlUserNameOrCode(user));
        fieldtext::copy(h->post_date, today);
    }
    stamp_name(h->authorised_name, sizeof h->authorised_name, h->authorised_by);
    stamp_name(h->authoriser_name, sizeof h->authoriser_name, h->authoriser);
}

// The reporting period the header was written in (the extension file is
// there only under DA1169).
NldochX reporting_period(const NldochRec &h)
{
    NldochX x;
    std::memset(&x, 0, sizeof x);
    if (!IsNlDa1169InUse()) return x;
    fieldtext::copy(x.orig_effective_date, h.date_1);
    fieldtext::copy(x.system_date, Getsysdate());
    char period[8] = "", year[8] = "";
    KeepStatus keep;
    if (CalendarPeriodOfDate(h.date_1, period, year) != 0) {   // -1: found
        fieldtext::copy(x.year, year);
        fieldtext::copy(x.period, period);
    }
    return x;
}

}  // namespace

extern "C" {

const char *NlDocCurrentCompany(void)
{
    static std::string company;
    company = fieldtext::stripped(Get_wdname());
    while (company.size() > 1 && company.back() == '/') company.pop_back();
    const size_t slash = company.find_last_of('/');
    if (slash != std::string::npos) company = company.substr(slash + 1);
    return company.c_str();
}

const char *NlDocKey(const char *company, const char *number)
{
    static char key[NL_DOC_HEADER_KEY + 1];
    const std::string name = fieldtext::stripped(!company || fieldtext::blank(company) ? NlDocCurrentCompany() : company);
    // Cut, a longer name would be another company's.
    if (name.size() > kCompanyWidth) return "";
    return NldochRecKey1(key, name.c_str(), number);
}

// The pieces of a document or line key: blank where the key is short.
static const char *key_part(const char *key, size_t from, size_t width, std::string &out)
{
    const std::string text = key ? std::string(key, strnlen(key, from + width)) : std::string();
    out = text.size() > from ? text.substr(from) : std::string();
    out.resize(width, ' ');
    return out.c_str();
}

const char *NlDocKeyCompany(const char *key)
{
    static std::string part;
    return key_part(key, 0, kCompanyWidth, part);
}

const char *NlDocKeyNumber(const char *key)
{
    static std::string part;
    return key_part(key, kCompanyWidth, NL_DOC_NUMBER, part);
}

const char *NlDocKeySuffix(const char *key)
{
    static std::string part;
    return key_part(key, NL_DOC_HEADER_KEY, NL_DOC_KEY - NL_DOC_HEADER_KEY, part);
}

void NlDocKeyWithNumber(char *line_key, const char *number)
{
    const std::string company = NlDocKeyCompany(line_key), suffix = NlDocKeySuffix(line_key);
    NlDocLineKey(company.c_str(), number, suffix.c_str(), line_key);
}

void NlDocKeyWithCompany(char *line_key, const char *company)
{
    const std::string number = NlDocKeyNumber(line_key), suffix = NlDocKeySuffix(line_key);
    NlDocLineKey(company, number.c_str(), suffix.c_str(), line_key);
}

int NlDocFindHeader(const char *company, const char *number, NldochRec *header, char *key_out)
{
    fieldtext::copy(key_out, FILE_KEY_LEN + 1, NlDocKey(company, number));
    if (key_out[0] && FileReadRow(TABLE_NLDOCH, 1, 'D', 1, key_out, 0, *header)) return 1;
    char by_number[NLDOCH_M_KEY2_LEN + 1];
    NldochRecKey2(by_number, number);
    if (!FileReadRow(TABLE_NLDOCH, 1, 'D', 2, by_number, 0, *header)) return 0;
    if (std::strncmp(header->document_number, by_number, NLDOCH_M_KEY2_LEN) != 0) return 0;
    NldochRecKey1(key_out, header->company, header->document_number);
    return 1;
}

int NlDocLockPolicy(void)
{
    // Nobody can answer the pop-up in unattended work: there the wait is
    // bounded and logged.
    return FileLockUnattended() ? LOCK_WAIT_BOUNDED : LOCK_ASK;
}

const char *LedgerDescription(const char *ledger)
{
    static std::string text;
    text.clear();
    const std::string code = fieldtext::stripped(ledger ? ledger : "");
    const std::string id = "ledger_" + code;
    if (!code.empty() && rt_has_message(id.c_str())) text = fmsg(id.c_str(), nullptr);
    return text.c_str();
}

const char *NlUserNameOrCode(const char *user)
{
    static std::string name;
    name = fieldtext::trimmed(NlUserName(user ? user : ""));
    if (name.empty()) name = fieldtext::trimmed(user ? user : "");
    return name.c_str();
}

int NlDocNextNumber(const char *company, char *number_out)
{
    number_out[0] = '\0';
    std::string first;
    for (;;) {
        char value[NL_DOC_NUMBER + 1] = "";
        if (!NextSysKeySequence("NLLASTDOC", "", value, NL_DOC_NUMBER)) return 0;
        const std::string number = document_number(value);
        // Round the whole range and back: every number has its header.
        if (number == first) return 0;
        if (first.empty()) first = number;
        const char *key = NlDocKey(company, number.c_str());
        if (!*key) return 0;
        const int exists = header_exists(key);
        if (exists < 0) return 0;
        if (exists == 0) {
            fieldtext::copy(number_out, NL_DOC_NUMBER + 1, number.c_str());
            return 1;
        }
    }
}

int NlDocWriteHeader(NldochRec *header, char *number_out)
{
    number_out[0] = '\0';
    const std::string company = fieldtext::stripped(header->company, kCompanyWidth);
    std::string number = fieldtext::trimmed(header->document_number, NL_DOC_NUMBER);
    const bool allocated = number.empty();
    gettime();
    stamp(header);
    const NldochX x = reporting_period(*header);
    for (int tries = 0; tries < kInsertTries; ++tries) {
        char next[NL_DOC_NUMBER + 1];
        if (allocated) {
            if (!NlDocNextNumber(company.c_str(), next)) return 0;
            number = next;
        }
        const char *key = NlDocKey(company.c_str(), number.c_str());
        if (!*key) return 0;
        // The key is the header's company and number as filed.
        std::memcpy(header->company, key, sizeof header->company);
        std::memcpy(header->document_number, key + sizeof header->company, NL_DOC_NUMBER);
        header->document_number[NL_DOC_NUMBER] = '\0';
        SelectExtensions(TABLE_NLDOCH, -1);
        if (FileWriteX(TABLE_NLDOCH, kUpdateSlot, -1, header, &x, 0, sizeof *header, sizeof x)) {
            fieldtext::copy(number_out, NL_DOC_NUMBER + 1, number.c_str());
            return 1;
        }
        // Only a number another process's header took is worth another go.
        if (!allocated || *Geterrcode() != DUPLICATE) return 0;
    }
    printlog(fmsg("doc_numbers_taken", fieldtext::printed("%d", kInsertTries).c_str(), nullptr));
    return 0;
}

}  // extern "C"
