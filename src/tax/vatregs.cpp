// VAT registers and their protocol numbers.
//
// A protocol number is statutory: no two documents of a register may carry
// the same one. Each number is therefore taken under the counter row's lock,
// stepped and rewritten before the lock goes; a pair of registers is always
// locked in one order (by register code) whoever asks, so two posting runs
// asking for (A,B) and (B,A) cannot hold one row each and wait for the other.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cbbrowse.h"
#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "korel.h"
#include "predicates.h"
#include "runstate.h"
#include "scopes.h"
#include "syskeys.h"
#include "sysrecs.h"
#include "tables.h"
#include "typedrow.h"
#include "vat.h"
#include "vatreg.h"
#include "vatrecs.h"

namespace {

using fieldtext::blank;

constexpr int kLedgerGroup = 202;   // "cevatg.m": pending and contra accounts
// The counters and the registers are both keyed by the register code alone.
static_assert(CEVPROT_M_KEY1_LEN == CEREGS_M_KEY1_LEN, "one register key");
void register_key(char *key, const char *code) { CeregsRecKey1(key, code); }

// Type of a register for the entry checks: 'N' for a blank code, the
// defined type, or ' ' when the code is not defined.
char register_type(const char *code)
{
    if (blank(code)) return 'N';
    CeregsRec r;
    if (!CeVatRegisterExists(code, &r)) return ' ';
    return r.type[0] ? r.type[0] : ' ';
}

// The last pair the entry check answered, for the run.
struct RegisterCheck {
    std::string code, reg;
    int answer = 1;
};
RegisterCheck g_check;

void reset_check() { g_check = RegisterCheck{}; }
const int registered = RegisterRunState(reset_check);

// ---- counter rows ----

// The wait for a counter another run holds: a second apart, bounded when
// nobody watches, never while this process holds the database's write lock.
bool read_counter(int slot, const char *reg, CevprotRec *row)
{
    char key[FILE_KEY_LEN + 1];
    register_key(key, reg);
    std::memset(row, 0, sizeof *row);
    return FileReadForUpdate(TABLE_CEVPROT, slot, key, row, nullptr, LOCK_WAIT_BOUNDED, 0) != 0;
}

void release_counter(int slot)
{
    KeepStatus keep;
    FileUnlock(TABLE_CEVPROT, slot);
}

// The day number of a protocol date; -1 for a text that is no date.
int protocol_day(const char *date)
{
    if (blank(date)) return 0;
    return datchk(date);
}

// A counter may take the date: not an invalid one, and with the date order
// on, not one before its last date.
bool date_fits(const CevprotRec &row, int day, int date_order)
{
    if (day < 0) return false;
    return !(date_order && day < row.last_date);
}

// Steps the row's number once into out; false when it is used up.
bool step_counter(CevprotRec *row, char *out, const char *reg)
{
    char number[VAT_PROTNO_LEN + 1];
    std::snprintf(number, sizeof number, "%-10.10s", row->last_number);
    if (!CeProtocolNumberIncrement(number)) {
        fpopmsg("protocol_numbers_used_up", reg, number);
        return false;
    }
    std::snprintf(row->last_number, sizeof row->last_number, "%s", number);
    std::snprintf(out, VAT_PROTNO_LEN + 1, "%-10.10s", number);
    return true;
}

void stamp_day(CevprotRec *row, int day)
{
    // No date given keeps the last one: moving it back to nothing would
    // let the next caller's earlier date through.
    if (day > 0) row->last_date = day;
}

// The rewrites of one or two counters, kept or dropped together.
bool rewrite_counters(const CevprotRec *first, int first_slot, const CevprotRec *second, int second_slot)
{
    TransactionScope scope;
    scope.begin();
    bool ok = FileRewrite(TABLE_CEVPROT, first_slot, first) != 0;
    if (ok && second) ok = FileRewrite(TABLE_CEVPROT, second_slot, second) != 0;
    return scope.end(ok);
}

// ---- the company-wide block counter ----

// CEPROTBLK stepped under its row lock; the number given goes to out and
// into the key.
int next_block_number(char *out)
{
    SysdirRec record;
    std::memset(&record, 0, sizeof record);
    // The name itself, not a padded key: the wait's messages show it.
    if (!FileReadForUpdate(TABLE_SYSDIR, 2, "CEPROTBLK", &record, nullptr, LOCK_WAIT_BOUNDED, 0)) return 0;
    char number[VAT_PROTNO_LEN + 1];
    std::snprintf(number, sizeof number, "%-10.10s", record.key_value);
    int answer = 0;
    if (!CeProtocolNumberIncrement(number)) {
        fpopmsg("protocol_numbers_used_up", "CEPROTBLK", number);
    } else {
        std::memset(record.key_value, 0, sizeof record.key_value);
        fieldtext::copy(record.key_value, number);
        TransactionScope scope;
        scope.begin();
        answer = FileRewriteRow(TABLE_SYSDIR, 2, record) != 0;
        if (!scope.end(answer != 0)) answer = 0;
        if (answer) std::snprintf(out, VAT_PROTNO_LEN + 1, "%s", number);
    }
    KeepStatus keep;
    FileUnlock(TABLE_SYSDIR, 2);
    return answer;
}

int next_same_register_pair(char *out1, char *out2, const char *reg, int day, int date_order)
{
    CevprotRec row;
    if (!read_counter(2, reg, &row)) return 0;
    int answer = 0;
    char first[VAT_PROTNO_LEN + 1], second[VAT_PROTNO_LEN + 1];
    if (date_fits(row, day, date_order) && step_counter(&row, first, reg) && step_counter(&row, second, reg)) {
        stamp_day(&row, day);
        answer = rewrite_counters(&row, 2, nullptr, 0) ? 1 : 0;
    }
    release_counter(2);
    if (answer) {
        std::snprintf(out1, VAT_PROTNO_LEN + 1, "%s", first);
        std::snprintf(out2, VAT_PROTNO_LEN + 1, "%s", second);
    }
    return answer;
}

} // namespace

extern "C" {

int CeVatRegisterExists(const char *code, CeregsRec *record)
{
    CeregsRec scratch;
    CeregsRec *into = record ? record : &scratch;
    std::memset(into, 0, sizeof *into);
    char key[FILE_KEY_LEN + 1];
    register_key(key, code);
    return FileRead(TABLE_CEREGS, 1, 'D', 1, key, 0, into, 0) ? 1 : 0;
}

void CeVatRegisterNormal(const char *code, char *out)
{
    CeregsRec r;
    if (CeVatRegisterExists(code, &r)) std::snprintf(out, 4, "%-3.3s", r.normal_reg);
    else out[0] = '\0';
}

int CeVatRegisterAccepts(const char *code, CeregsRec *record, int blank_ok, const char *types)
{
    if (blank(code)) return blank_ok ? 1 : 0;
    CeregsRec scratch;
    CeregsRec *into = record ? record : &scratch;
    if (!CeVatRegisterExists(code, into)) return 0;
    if (!types || !types[0]) return 1;
    return into->type[0] && std::strchr(types, into->type[0]) ? 1 : 0;
}

int CeVatRegisterCheck(const char *code, char kind)
{
    if (kind == 'N') {
        CeregsRec r;
        if (!CeVatRegisterExists(code, &r) || r.type[0] != 'N') {
            fpopmsg("invalid_normal_reg", code ? code : "");
            return 0;
        }
        return -1;
    }
    if (blank(code)) return -1;
    if (!CeVatRegisterExists(code, nullptr)) {
        fpopmsg("invalid_reg", code);
        return 0;
    }
    return -1;
}

int CeVatRegisterIsNormal(const CeregsRec *record)
{
    return record && record->type[0] == 'N' ? 1 : 0;
}

int CeProtocolNumberIncrement(char *number)
{
    char before[VAT_PROTNO_LEN + 1];
    std::memcpy(before, number, sizeof before);
    for (int i = VAT_PROTNO_LEN - 1; i >= 0; --i) {
        char &c = number[i];
        if (c < '0' || c > '9') continue;
        if (c < '9') {
            ++c;
            return 1;
        }
        c = '0';
    }
    // Every digit carried out (or there was none): starting again at zero
    // would give numbers a register has already used.
    std::memcpy(number, before, sizeof before);
    return 0;
}

int CeNextProtocolNumber(char *out, const char *reg, const char *date, int date_order)
{
    if (!CeVatRegisterExists(reg, nullptr)) {
        if (blank(reg) && IsDaSwitchOn("DA1236", 0)) return next_block_number(out);
        return 1;
    }
    const int day = protocol_day(date);
    CevprotRec row;
    if (!read_counter(2, reg, &row)) return 0;
    int answer = 0;
    char number[VAT_PROTNO_LEN + 1];
    if (date_fits(row, day, date_order) && step_counter(&row, number, reg)) {
        stamp_day(&row, day);
        answer = rewrite_counters(&row, 2, nullptr, 0) ? 1 : 0;
    }
    release_counter(2);
    if (answer) std::snprintf(out, VAT_PROTNO_LEN + 1, "%s", number);
    return answer;
}

int CeNextProtocolNumberPair(char *out1, char *out2, const char *reg1, const char *reg2, const char *date,
                             int date_order)
{
    if (!CeVatRegisterExists(reg1, nullptr) || !CeVatRegisterExists(reg2, nullptr)) return 0;
    const int day = protocol_day(date);
    char key1[FILE_KEY_LEN + 1], key2[FILE_KEY_LEN + 1];
    register_key(key1, reg1);
    register_key(key2, reg2);
    const int order = std::strcmp(key1, key2);
    if (order == 0) return next_same_register_pair(out1, out2, reg1, day, date_order);
    // The lower code is always locked first (slot 2), the higher second (slot 4).
    const bool swapped = order > 0;
    const char *low = swapped ? reg2 : reg1;
    const char *high = swapped ? reg1 : reg2;
    CevprotRec low_row, high_row;
    if (!read_counter(2, low, &low_row)) return 0;
    if (!read_counter(4, high, &high_row)) {
        release_counter(2);
        return 0;
    }
    int answer = 0;
    char low_number[VAT_PROTNO_LEN + 1], high_number[VAT_PROTNO_LEN + 1];
    if (date_fits(low_row, day, date_order) && date_fits(high_row, day, date_order) &&
        step_counter(&low_row, low_number, low) && step_counter(&high_row, high_number, high)) {
        stamp_day(&low_row, day);
        stamp_day(&high_row, day);
        answer = rewrite_counters(&low_row, 2, &high_row, 4) ? 1 : 0;
    }
    release_counter(4);
    release_counter(2);
    if (answer) {
        std::snprintf(out1, VAT_PROTNO_LEN + 1, "%s", swapped ? high_number : low_number);
        std::snprintf(out2, VAT_PROTNO_LEN + 1, "%s", swapped ? low_number : high_number);
    }
    return answer;
}

int CeProtocolDateCheck(int, const char *reg, const char *date, char *out)
{
    if (!CeVatRegisterExists(reg, nullptr)) return 1;
    char key[FILE_KEY_LEN + 1];
    register_key(key, reg);
    CevprotRec row;
    std::memset(&row, 0, sizeof row);
    if (!FileRead(TABLE_CEVPROT, 1, 'D', 1, key, 0, &row, 0)) return 1;
    if (protocol_day(date) >= row.last_date) return 1;
    datconv(out, row.last_date);
    return 0;
}

int CeVatCodeRegisterCheck(const char *vatcode, const char *reg, int *first_call, int interactive)
{
    std::string &remembered_code = g_check.code, &remembered_reg = g_check.reg;
    int &answer = g_check.answer;
    if (!IsDa0370Installed() || !IsSysKeyYes("CECHKVATRG", "00")) return answer;
    if (first_call && *first_call) {
        remembered_code.clear();
        remembered_reg.clear();
        *first_call = 0;
        answer = 1;
    }
    const std::string code = vatcode ? vatcode : "", r = reg ? reg : "";
    if (code == remembered_code && r == remembered_reg && answer == 1) return 1;
    remembered_code = code;
    remembered_reg = r;
    answer = 1;
    char type = register_type(reg);
    CevatRec vat{};
    CevatX x{};
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%.3s", code.c_str());
    SelectExtensions(TABLE_CEVAT, kLedgerGroup);
    if (!FileReadX(TABLE_CEVAT, CEVAT_SLOT, -1, 'D', 1, key, 0, &vat, &x, 0, sizeof vat, sizeof x)) type = ' ';
    const char *first = nullptr, *second = nullptr, *title = nullptr;
    if (type == 'P' && blank(x.pending_account)) {
        first = "pending_missing1", second = "pending_missing2", title = "pending_missing";
    } else if (type == 'C' && blank(x.contra_account)) {
        first = "contra_missing1", second = "contra_missing2", title = "contra_missing";
    } else if (type == 'N' && !blank(x.pending_account)) {
        first = "pending_present1", second = "pending_present2", title = "pending_present";
    }
    if (!first) return answer;
    if (!interactive) {
        answer = 0;
        return answer;
    }
    const int saved_key = *Getfnkey();
    allowkey(1, 9, 0);
    const std::string line1 = fmsg(first, r.c_str(), code.c_str(), static_cast<const char *>(nullptr));
    const std::string line2 = fmsg(second, static_cast<const char *>(nullptr));
    const std::string keys = std::string(fmsg("f9_confirm", static_cast<const char *>(nullptr))) + "  " +
                             fmsg("f1_reenter", static_cast<const char *>(nullptr));
    const std::string heading = fmsg(title, static_cast<const char *>(nullptr));
    if (epoplist(heading.c_str(), line1.c_str(), line2.c_str(), keys.c_str()) == 1)
        answer = 0;
    allowkey(0);
    *Getfnkey() = saved_key;
    return answer;
}

int CeVatRegisterChangeCheck(const char *old_reg, const char *new_reg, int interactive)
{
    if (!IsDa0370Installed() || korel_clauto_enabled() || !IsSysKeyYes("CECHKVATRG", "00")) return 1;
    const char a = register_type(old_reg), b = register_type(new_reg);
    if (a == b) return 1;
    if (!interactive) return 1;
    auto type_name = [](char t) -> std::string {
        const char *id = t == 'N' ? "normal" : t == 'P' ? "pending" : t == 'C' ? "contra" : nullptr;
        return id ? fmsg(id, static_cast<const char *>(nullptr)) : "";
    };
    allowkey(1, 9, 0);
    const std::string change = fmsg("reg_change", old_reg ? old_reg : "", new_reg ? new_reg : "",
                                    static_cast<const char *>(nullptr));
    const std::string keys = std::string(fmsg("f9_confirm", static_cast<const char *>(nullptr))) + "  " +
                             fmsg("f1_reenter", static_cast<const char *>(nullptr));
    const std::string from = type_name(a), to = type_name(b);
    const int key = poplist(change.c_str(), from.c_str(), to.c_str(), keys.c_str());
    allowkey(0);
    return key == 1 ? 0 : 1;
}


}

// ---- browses ----

namespace {

CeregsRec g_register_row;

int normal_register_row(const char *row) { return CeVatRegisterIsNormal(reinterpret_cast<const CeregsRec *>(row)); }

} // namespace

extern "C" {

int CeVatRegisterBrowse(char *code, char kind)
{
    CeregsRec &r = g_register_row;
    std::memset(&r, 0, sizeof r);
    BrFormat(1, fmsg("c_register", static_cast<const char *>(nullptr)), 'S', 3, 0, r.reg_code, 0);
    BrFormat(2, fmsg("c_description", static_cast<const char *>(nullptr)), 'S', 30, 0, r.description, 0);
    BrFormat(3, fmsg("c_register_type", static_cast<const char *>(nullptr)), 'S', 1, 0, r.type, 0);
    int columns = 3;
    if (kind != 'N') BrFormat(++columns, fmsg("c_normal_reg", static_cast<const char *>(nullptr)), 'S', 3, 0, r.normal_reg, 0);
    else BrSelrec(normal_register_row, 0);
    BrTitle(fmsg("vat_registers", static_cast<const char *>(nullptr)));
    char start[4];
    std::snprintf(start, sizeof start, "%s", code ? code : "");
    const int key = browse(columns, FileHandle(TABLE_CEREGS, 1), start, 3, 1, reinterpret_cast<char *>(&r), sizeof r);
    const bool chosen = key == 9 && code;
    if (chosen) fieldtext::copy(code, 4, r.reg_code, sizeof r.reg_code - 1);
    *Getfnkey() = 0;
    return chosen ? -1 : 0;
}

} // extern "C"

// ---- the register line on a screen ----

namespace {

template <size_t N>
void bind_text(int item, const char *column, char (&field)[N], const char *picture = nullptr)
{
    char own[8];
    std::snprintf(own, sizeof own, "S%zu", N - 1);
    AccessScreen(item, column, SA_NORMAL, field, picture ? picture : own);
}

} // namespace

extern "C" {

int VatRegisterColumns(CevatrgRec *line)
{
    CevatrgRec &l = *line;
    char base[16];
    std::snprintf(base, sizeof base, "N20.%d", std::atoi(GetSysKey("LOCALDEC", "00")));
    int item = 0;
    bind_text(++item, "year", l.year);
    bind_text(++item, "period", l.period);
    bind_text(++item, "company", l.company);
    bind_text(++item, "wdname", l.wdname);
    bind_text(++item, "vatcode", l.vatcode);
    bind_text(++item, "source", l.source);
    bind_text(++item, "trantype", l.trantype);
    bind_text(++item, "tranno", l.tranno);
    bind_text(++item, "corscode", l.corscode);
    bind_text(++item, "tcurrcode", l.tcurrcode);
    bind_text(++item, "defer", l.defer, "U1");
    bind_text(++item, "protno", l.protno);
    bind_text(++item, "trannoind", l.trannoind, "U1");
    AccessScreenDate(++item, "trandate", SA_NORMAL, &l.trandate, "D");
    bind_text(++item, "trandate_s", l.trandate_s);
    AccessScreenDate(++item, "regdate", SA_NORMAL, &l.regdate, "D");
    bind_text(++item, "regdate_s", l.regdate_s);
    bind_text(++item, "batno", l.batno);
    AccessScreenNumber(++item, "vatrate", SA_NORMAL, &l.vatrate, "N20.3");
    AccessScreenNumber(++item, "netbase", SA_NORMAL, &l.netbase, base);
    AccessScreenNumber(++item, "vatbase", SA_NORMAL, &l.vatbase, base);
    AccessScreenNumber(++item, "nettran", SA_NORMAL, &l.nettran, "N20.6");
    AccessScreenNumber(++item, "vattran", SA_NORMAL, &l.vattran, "N20.6");
    bind_text(++item, "vattype", l.vattype, "U1");
    return item;
}

} // extern "C"
