// Nominal, job and project codes of purchase document lines: the shares in
// "ponlcode.m" with their project and fiscal companions.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "currency_services.h"
#include "cwin.h"
#include "dbihdr.h"
#include "dbikept.h"
#include "ddict.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "keyformats.h"
#include "nlrecs.h"
#include "korel.h"
#include "linkedlist.h"
#include "purchaseupcalls.h"
#include "ponl.h"
#include "pokeys.h"
#include "porecs.h"
#include "posettings.h"
#include "scopes.h"
#include "vatrecs.h"
#include "predicates.h"
#include "syskeys.h"
#include "tables.h"
#include "xstructs.h"
#include "typedrow.h"

namespace {

using fieldtext::blank;

// Reads, position searches and locks in this slot share one current position. A next-share read
// goes on from wherever the last call left it, so code that reads the table in the middle of a
// walk has to set the position again.
constexpr int kSlot = 2;
constexpr int kLineKey = 22;    // document line key after the type
// A full share key is these 23 characters and a six-digit share number, 29 in all. The companion
// tables cut their keys with "%.29s" for that reason, and the two must change together.
constexpr int kLineId = 23;     // type + line key
constexpr int kVatLedgerGroup = 202;     // the VAT code's extension with its non-recoverable rate

// The three in-use flags hold 0 or -1, so test them for non-zero and not for 1.
int g_nl_in_use = 0;
int g_jc_in_use = 0;
int g_pr_in_use = 0;
NlValCtx g_ctx;
char g_default_codes[8] = "";
int g_jc_segments[5];
int g_jc_heads = 0;
int g_jcmast = -1;
int g_jcexps = -1;
// Used only without DA0659; a rate of 0 counts as 1 when base values are worked out.
double g_rate = 1.0;
// PoNlLineCode returns a pointer to this buffer, so its text lasts until the next call of that
// function.
char g_line_code[20] = "";

// Null gives an empty string. Only blanks at the end go, not those in front. The cast to unsigned
// char is needed because toupper is undefined for negative values other than EOF.
std::string upper_trimmed(const char *text)
{
    std::string s(text ? text : "");
    while (!s.empty() && s.back() == ' ') s.pop_back();
    for (char &c : s) c = (char)std::toupper((unsigned char)c);
    return s;
}

// type + 22-character line key (+ share number) as stored in the key.
std::string line_id(char type, const char *line_key)
{
    // Starting from 23 blanks gives each id the same width: type 'O' with a key of 12 characters
    // ends in 10 blanks. Without the padding a short key would run into the share number and the
    // prefix comparison in same_line would fail. A null key leaves 22 blanks.
    std::string id(kLineId, ' ');
    id[0] = type;
    if (line_key) std::memcpy(&id[1], line_key, strnlen(line_key, kLineKey));
    return id;
}

std::string share_key(char type, const char *line_key, int share)
{
    // The leading zeros make key order the same as number order: share 2 is "000002" and comes
    // before share 10, "000010".
    char number[16];
    std::snprintf(number, sizeof number, "%06d", share);
    return line_id(type, line_key) + number;
}

// Choosing and writing a line's code looks its first share up three times,
// and a new line has none. A missing share is kept while the table's data
// version stays: a locked read of a missing row takes no lock either, so the
// kept answer is the one the table would give. Only found rows position the
// slot for the next-share reads that follow them.
DbiKept<bool> g_missing_shares;

bool read_share(const std::string &key_text, int lock, PonlcodeRec *row, char mode = 'D')
{
    // Modes other than 'D' leave handle at -1 and so pass by the kept answers, which hold for an
    // exact key and say nothing about its neighbours.
    const int handle = mode == 'D' ? FileHandle(TABLE_PONLCODE, kSlot) : -1;
    if (handle >= 0 && g_missing_shares.find(handle, key_text)) {
        // Callers tell a missing share from a locked one by the status, so a kept answer has to
        // set it just as a real read would. The caller's row is not touched.
        Seterrcode(MISSING);
        return false;
    }
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", key_text.c_str());
    const bool found = FileReadRow(TABLE_PONLCODE, kSlot, mode, 1, key, lock, *row) != 0;
    // Only MISSING is kept. A locked row or another failure may be gone at the next attempt and
    // must be read again.
    if (handle >= 0 && !found && *Geterrcode() == MISSING) g_missing_shares.keep(key_text, true);
    return found;
}

// Code rows another user holds are waited for without a message.
LockWait share_wait(const std::string &key_text)
{
    // The wait is built on key_text's own characters, so the string has to live until the wait is
    // over; a temporary made inside this function would not do.
    return {TABLE_PONLCODE, key_text.c_str(), LOCK_WAIT_SECONDS, nullptr, nullptr, nullptr};
}

// The share with its extension columns (retention and VAT groups).
bool read_share_x(const std::string &key_text, int lock, PonlcodeRec *row, PonlcodeX *extension)
{
    char key[FILE_KEY_LEN + 1];
    // Cleared before the kept answer is looked at, so that a missing share leaves zeros here and
    // not the columns of an earlier one.
    std::memset(extension, 0, sizeof *extension);
    const int handle = FileHandle(TABLE_PONLCODE, kSlot);
    if (handle >= 0 && g_missing_shares.find(handle, key_text)) {
        Seterrcode(MISSING);
        return false;
    }
    std::snprintf(key, sizeof key, "%s", key_text.c_str());
    // The extension groups are named again ahead of each read, rewrite or write of a share, so a
    // new call on this table needs its own selection in front.
    SelectExtensions(TABLE_PONLCODE, 217);
    SelectExtensions(TABLE_PONLCODE, 470);
    const bool found = FileReadX(TABLE_PONLCODE, kSlot, -1, 'D', 1, key, lock, row, extension, 0, sizeof *row,
                                 sizeof *extension) != 0;
    if (handle >= 0 && !found && *Geterrcode() == MISSING) g_missing_shares.keep(key_text, true);
    return found;
}

// The wait judges by the status that each attempt returns; the read's own result is dropped. True
// means the row is held, and the caller must unlock the slot. After false the status tells why:
// callers here treat LOCKED as a reason to stop and MISSING as leave to write a new share.
bool read_share_locked_x(const std::string &key_text, PonlcodeRec *row, PonlcodeX *extension)
{
    return FileWaitForRow(share_wait(key_text), [&] {
        read_share_x(key_text, 1, row, extension);
        return *Geterrcode();
    }) >= 0;
}

// The share must have been read with a lock in this slot first, as adjust_share and the update
// walk do; the rewrite is given no key of its own to look for.
bool rewrite_share(const PonlcodeRec &row, const PonlcodeX &extension)
{
    SelectExtensions(TABLE_PONLCODE, 217);
    SelectExtensions(TABLE_PONLCODE, 470);
    return FileRewriteX(TABLE_PONLCODE, kSlot, -1, &row, &extension, nullptr, sizeof row, sizeof extension) != 0;
}

bool write_share(const PonlcodeRec &row, const PonlcodeX &extension)
{
    SelectExtensions(TABLE_PONLCODE, 217);
    SelectExtensions(TABLE_PONLCODE, 470);
    return FileWriteX(TABLE_PONLCODE, kSlot, -1, &row, &extension, 0, sizeof row, sizeof extension) != 0;
}

// Goes on from the slot's position, so a FileFindKey or a successful read has to come first. At
// the end of the table it answers false, but a row of the next line counts as found: callers add
// same_line to stay within their line.
bool next_share(char *key, PonlcodeRec *row)
{
    return FileReadRow(TABLE_PONLCODE, kSlot, 'N', 1, key, 0, *row) != 0;
}

bool same_line(const char *row_key, const std::string &id)
{
    // The comparison covers type and padded line key but not the share number, so all shares of
    // one line match, while a line whose key merely begins alike differs at the first blank.
    return std::strncmp(row_key, id.c_str(), kLineId) == 0;
}

// The line has more shares than its first (which is on file).
bool several_shares(const std::string &first, const std::string &id)
{
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", first.c_str());
    PonlcodeRec next;
    // This goes on from the slot's position, so the caller must have just read the first share.
    // Afterwards the slot stands on the following row, whichever line that belongs to.
    return next_share(key, &next) && same_line(next.nl_key, id);
}

// 0 when the line has no share, 1 for one, 2 for several; the first share
// in row, positioned on it.
int share_count(const std::string &first, const std::string &id, PonlcodeRec &row)
{
    if (!read_share(first, 0, &row)) return 0;
    if (several_shares(first, id)) return 2;
    // several_shares has moved the slot on by one row; reading the first share again puts the
    // position back. With several shares the position is left on the second, though row still
    // holds the first.
    read_share(first, 0, &row);
    return 1;
}

// Each share of the line in key order with its extension columns; for an
// update each is held locked while visit runs. visit answers false to stop;
// the walk answers false when a visit or a locked read failed.
template <typename Visit>
bool walk_shares(char type, const char *line_key, Visit &&visit, bool for_update)
{
    const std::string id = line_id(type, line_key);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", id.c_str());
    // The bare 23 characters sort before the same characters with a share number, so the first 'N'
    // read gives the lowest share even when number 000000 is absent.
    FileFindKey(TABLE_PONLCODE, kSlot, 'D', 1, key);
    PonlcodeRec row;
    bool ok = true;
    while (ok && next_share(key, &row) && same_line(row.nl_key, id)) {
        // A copy, because a visit may put another key into row, as PoNlCopyLineCodes does, and the
        // walk has to go on from the key it found.
        const std::string row_key = row.nl_key;
        PonlcodeX extension;
        if (for_update ? !read_share_locked_x(row_key, &row, &extension)
                       : !read_share_x(row_key, 0, &row, &extension))
            ok = false;
        else ok = visit(row_key, row, extension);
        // Unlocking and searching below set a status of their own; this holds on to the one the
        // visit or the failed read left, which hold_share's callers and others look at after the
        // walk.
        KeepStatus keep;
        if (for_update) FileUnlock(TABLE_PONLCODE, kSlot);
        // A visit may have moved the position or removed the row.
        std::snprintf(key, sizeof key, "%s", row_key.c_str());
        // Searching for the key works even when the visit erased that share, as a rescale to
        // nothing does: the position is then the place the key would have, and 'N' gives the share
        // after it.
        FileFindKey(TABLE_PONLCODE, kSlot, 'D', 1, key);
    }
    return ok;
}

// One share read for update, changed by change and rewritten.
template <typename Change>
bool adjust_share(const std::string &key_text, Change &&change)
{
    // Serves the rounding corrections made after a walk, when the walk has already let go of its
    // locks. It answers false when the share cannot be held or not rewritten, so that the caller's
    // transaction is dropped.
    PonlcodeRec row;
    PonlcodeX extension;
    if (!read_share_locked_x(key_text, &row, &extension)) return false;
    change(row, extension);
    bool ok = rewrite_share(row, extension);
    KeepStatus keep;
    FileUnlock(TABLE_PONLCODE, kSlot);
    return ok;
}

// The document's conversion in dual-currency working, copied when the codes
// are opened or the rate set: later conversions of the shared record do not
// change the base values of this document's shares.
CurrConversion g_conversion;

double base_value_of(double value)
{
    // With DA0659 the copied conversion decides and g_rate plays no part. Otherwise the value is
    // divided by the rate: 100.00 at a rate of 1.25 gives 80.00, and a rate of 0 leaves 100.00
    // instead of dividing by zero.
    if (IsDa0659Installed()) return CurrConvert(value, &g_conversion, CurrDecimals(""));
    return voskround(value / (g_rate == 0 ? 1.0 : g_rate), LocalDecimals());
}

void write_fiscal(const char *key, double amount, bool rewrite)
{
    if (!LegalPaperMode()) return;
    PonlcolRec row;
    std::memset(&row, 0, sizeof row);
    std::snprintf(row.nl_key, sizeof row.nl_key, "%.29s", key);
    std::snprintf(row.flag, sizeof row.flag, "n");
    row.amount = amount;
    char k[FILE_KEY_LEN + 1];
    std::snprintf(k, sizeof k, "%s", row.nl_key);
    // The read has no row buffer: it serves to find and lock the row to be rewritten. When there
    // is none, a rewrite turns into a plain write, so a share that had no fiscal row gets one now.
    if (rewrite && FileRead(TABLE_PONLCOL, kSlot, 'D', 1, k, 1, nullptr, 0)) FileRewriteRow(TABLE_PONLCOL, kSlot, row);
    else FileWriteRow(TABLE_PONLCOL, kSlot, row);
}

void delete_fiscal(const char *key)
{
    if (!LegalPaperMode()) return;
    char k[FILE_KEY_LEN + 1];
    std::snprintf(k, sizeof k, "%.29s", key);
    // The locked read puts the slot on the row to erase. A share without a fiscal row is normal
    // and passes without an error.
    if (FileRead(TABLE_PONLCOL, kSlot, 'D', 1, k, 1, nullptr, 0)) FileErase(TABLE_PONLCOL, kSlot);
}

// The first fiscal companion of a line, copied under a share of another.
void copy_fiscal(char from_type, const char *from_key, const std::string &target)
{
    if (!LegalPaperMode()) return;
    const std::string id = line_id(from_type, from_key);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", id.c_str());
    FileFindKey(TABLE_PONLCOL, kSlot, 'D', 1, key);
    PonlcolRec row;
    if (!FileReadRow(TABLE_PONLCOL, kSlot, 'N', 1, key, 0, row) || !same_line(row.nl_key, id)) return;
    std::snprintf(row.nl_key, sizeof row.nl_key, "%.29s", target.c_str());
    FileWriteRow(TABLE_PONLCOL, kSlot, row);
}

// Null texts are stored as empty ones. There is no return value: the result of the write is in the
// status, which put_project reads straight afterwards.
void write_project(const char *key, const char *project, const char *exprev, const char *period)
{
    PonlextRec row;
    std::memset(&row, 0, sizeof row);
    std::snprintf(row.nl_key, sizeof row.nl_key, "%.29s", key);
    std::snprintf(row.project, sizeof row.project, "%s", project ? project : "");
    std::snprintf(row.exprev, sizeof row.exprev, "%s", exprev ? exprev : "");
    std::snprintf(row.period, sizeof row.period, "%s", period ? period : "");
    FileWriteRow(TABLE_PONLEXT, kSlot, row);
}

bool read_project(const char *key, int lock, PonlextRec *row)
{
    char k[FILE_KEY_LEN + 1];
    std::snprintf(k, sizeof k, "%.29s", key);
    return FileReadRow(TABLE_PONLEXT, kSlot, 'D', 1, k, lock, *row) != 0;
}

// The project companion for a change: "record_locked" before each new
// attempt while another user holds it.
bool read_project_locked(const char *key, PonlextRec *row)
{
    // False covers both a missing companion and one still held elsewhere, and callers that go on
    // to write a new one must first rule out LOCKED by the status.
    const LockWait wait = {TABLE_PONLEXT, key, LOCK_RETRY_ON_KEY, "record_locked", key, nullptr};
    return FileWaitForRow(wait, [&] {
        read_project(key, 1, row);
        return *Geterrcode();
    }) >= 0;
}

// The project companion of a share goes with it.
void erase_project_companion(const char *key)
{
    PonlextRec ext;
    if (g_pr_in_use && read_project_locked(key, &ext)) {
        FileErase(TABLE_PONLEXT, kSlot);
        FileUnlock(TABLE_PONLEXT, kSlot);
    }
}

// A share with its extension rows and its fiscal and project companions.
bool erase_share(const std::string &key_text)
{
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", key_text.c_str());
    // The share itself goes first. If that fails, the project and fiscal companions stay, so they
    // are not lost while their share is still on file.
    SelectExtensions(TABLE_PONLCODE, -1);
    if (!FileEraseX(TABLE_PONLCODE, kSlot, -1, key, 1)) return false;
    erase_project_companion(key);
    delete_fiscal(key);
    return true;
}

// The fiscal amount of a rescaled share follows its value.
bool scale_fiscal(const std::string &key_text, double ratio, int decimals)
{
    if (!LegalPaperMode()) return true;
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%.29s", key_text.c_str());
    PonlcolRec row;
    // A share without a fiscal row has nothing to scale and counts as success; any other failure
    // answers false and so stops the rescale and drops its transaction.
    if (!FileReadRow(TABLE_PONLCOL, kSlot, 'D', 1, key, 1, row)) return *Geterrcode() == MISSING;
    // With a ratio of 1.5 and two decimals, 40.00 becomes 60.00. Each amount is rounded for
    // itself, and the correction made to the last share's value is not repeated here.
    row.amount = voskround(row.amount * ratio, decimals);
    bool ok = FileRewriteRow(TABLE_PONLCOL, kSlot, row) != 0;
    KeepStatus keep;
    FileUnlock(TABLE_PONLCOL, kSlot);
    return ok;
}

// The rate of a VAT code and the part of its VAT that cannot be recovered.
struct VatShare {
    double rate = 0;
    double non_recov_rate = 0;
};

bool read_vat_share(const char *code, VatShare &share)
{
    char key[FILE_KEY_LEN + 1];
    // Codes are cut to three characters, and null is looked up as an empty key. When the read
    // fails the caller's share is left as it was, with the zeros it starts with.
    std::snprintf(key, sizeof key, "%.3s", code ? code : "");
    CevatRec row;
    CevatX extension;
    std::memset(&extension, 0, sizeof extension);
    SelectExtensions(TABLE_CEVAT, kVatLedgerGroup);
    if (!FileReadX(TABLE_CEVAT, 1, -1, 'D', 1, key, 0, &row, &extension, 0, sizeof row, sizeof extension))
        return false;
    share.rate = row.rate;
    share.non_recov_rate = extension.non_recov_rate;
    return true;
}

void open_job_costing(int sysdir)
{
    char value[32] = "";
    t_rdsys(sysdir, "JCCODESTR", value, 0, 1);
    // The characters at positions 0, 2, 4, 6 and 8 are read as one-digit numbers and those between
    // are skipped. "3-4-2" gives 3, 4 and 2; position 6 is then empty, which stores a 0 and ends
    // the loop.
    for (int i = 0; i < 5; ++i) {
        char digit[2] = {value[2 * i] ? value[2 * i] : '0', '\0'};
        g_jc_segments[i] = std::atoi(digit);
        if (!value[2 * i]) break;
    }
    t_rdsys(sysdir, "JCHEADS", value, 0, 1);
    g_jc_heads = std::atoi(value);
    char dir[32] = "";
    t_rdsys(sysdir, "JCFILESDD", dir, 0, 1);
    char path[402];
    s_joinstr(path, sizeof path, dir, "jcmast.m");
    AOpen(path, nullptr, DBI_MODE_ENQUIRY, 0, &g_jcmast, 1, 0);
    if (g_jcmast < 0) aborterr(fmsg("file_not_available", path, 0));
    s_joinstr(path, sizeof path, dir, "jcexps.m");
    AOpen(path, nullptr, DBI_MODE_ENQUIRY, 0, &g_jcexps, 1, 0);
    if (g_jcexps < 0) aborterr(fmsg("file_not_available", path, 0));
}

// "sysdir.m" of the codes' company, opened once and kept for later opens of
// the codes (one per line): its values are still read afresh every time.
// The variable is bound to the handle, so closing every handle resets it.
int g_sysdir = -1;
std::string g_sysdir_path;   // the path as given and the company it was opened in

int kept_sysdir(const char *path)
{
    // The path alone would not do as a mark, since "sysdir.m" is the same text in each company.
    // The working directory is added, and where both are relative the resolved path takes their
    // place. A different mark closes the kept handle and opens anew.
    std::string where = std::string(path) + '\n' + Get_wdname();
    if (path[0] != '/' && Get_wdname()[0] != '/') where = rmc(path);  // relative to the current directory
    if (g_sysdir >= 0 && where == g_sysdir_path) return g_sysdir;
    if (g_sysdir >= 0) dbi_close(g_sysdir, 0);
    // Reset before the open, so that a failed one cannot leave the number of the closed handle
    // behind for the next call to reuse.
    g_sysdir = -1;
    AOpen(path, nullptr, DBI_MODE_ENQUIRY, 0, &g_sysdir, 1, 0);
    if (g_sysdir < 0) return -1;
    onclose(&g_sysdir);
    g_sysdir_path = where;
    return g_sysdir;
}

bool begins_y(int sysdir, const char *name)
{
    // A setting that cannot be read counts as no, and so does a small 'y'.
    char value[32] = "";
    return t_rdsys_kept(sysdir, name, value) >= 0 && value[0] == 'Y';
}

}  // namespace

extern "C" {

int PoNlInUse(void) { return g_nl_in_use; }
int PoJcInUse(void) { return g_jc_in_use; }
int PoPrInUse(void) { return g_pr_in_use; }
NlValCtx *PoNlValContext(void) { return &g_ctx; }

// Has to run before the other calls for a document: it sets the rate, finds the system file of the
// right company and from it decides which of nominal ledger, projects and job costing are in use.
// A system file that cannot be opened ends the program through aborterr.
void PoNlCodesOpen(const char *company, double rate)
{
    PoNlCodesSetRate(rate);
    bool other = IsSysKeyYes("POPLMULTI", "00") != 0;
    int sysdir = -1;
    if (other) {
        char root[512];
        if (!CompanyModulePath(company, "", root)) aborterr(fmsg("file_not_available", "sysdir.m", 0));
        AppendSlash(root);
        s_stradd(root, "sysdir.m", sizeof root);
        sysdir = kept_sysdir(root);
    } else {
        sysdir = kept_sysdir("sysdir.m");
    }
    if (sysdir < 0) aborterr(fmsg("file_not_available", "sysdir.m", 0));
    g_nl_in_use = begins_y(sysdir, "NL_INSTAL") ? -1 : 0;
    if (g_nl_in_use) {
        if (other) NlValOpenCompany(company, sysdir, &g_ctx, 1);
        else NlValOpen(sysdir, &g_ctx, 1);
        // Set after the open, so that these choices stand whatever the open puts into the context.
        // PoNlFillAndValidate and others switch popups off for a while and put the old value back.
        g_ctx.short_codes = 1;
        g_ctx.direct_post_check = 0;
        g_ctx.no_create = 1;
        g_ctx.popups = 1;
    }
    g_jc_in_use = 0;
    g_default_codes[0] = '\0';
    // Projects come before job costing: with PR_INSTAL on, the job costing settings are not even
    // read and g_jc_in_use stays 0.
    if (IsSysKeyYes("PR_INSTAL", "00")) {
        g_pr_in_use = -1;
        if (IsDa1197Installed()) {
            // The system record's value is wider than the setting kept.
            char value[32] = "";
            t_rdsys_kept(sysdir, "PODEFCODES", value);
            std::snprintf(g_default_codes, sizeof g_default_codes, "%.7s", value);
        }
    } else {
        g_pr_in_use = 0;
        if (begins_y(sysdir, "JC_INSTAL") && begins_y(sysdir, "PLJCPOST")) {
            g_jc_in_use = -1;
            open_job_costing(sysdir);
        }
    }
    FileHandle(TABLE_PONLCODE, kSlot);
}

// Closes the nominal context and the two job costing files. The kept system file stays open for
// the next PoNlCodesOpen.
void PoNlCodesClose(void)
{
    if (g_nl_in_use) NlValClose(&g_ctx);
    if (g_jc_in_use) {
        if (g_jcmast >= 0) dbi_close(g_jcmast, 0);
        if (g_jcexps >= 0) dbi_close(g_jcexps, 0);
        g_jcmast = g_jcexps = -1;
    }
    // Closed: a second close, or a check before the next open, finds nothing open.
    g_nl_in_use = g_jc_in_use = 0;
}

void PoNlCodesSetRate(double rate)
{
    // With DA0659 the rate given is ignored, and the shared conversion must already be that of
    // this document, because it is copied at this moment.
    if (IsDa0659Installed()) g_conversion = *CurrSharedConversion();
    else g_rate = rate;
}

double PoNlBaseValue(double value) { return base_value_of(value); }

int PoNlJobTable(int which)
{
    // Answers -1 when job costing is not in use; 0 asks for jcmast, any other number for jcexps.
    if (!g_jc_in_use) return -1;
    return which == 0 ? g_jcmast : g_jcexps;
}

const int *PoNlJobSegments(void) { return g_jc_segments; }

// Here line_id is one string, the type letter and right behind it the line key. The count takes in
// the share at which visit answered 0 and ended the walk. The shares are read without a lock, so
// visit must not rewrite them.
int PoNlEachShare(const char *line_id, PoNlShareVisit visit, void *context)
{
    int visited = 0;
    walk_shares(line_id[0], line_id + 1, [&](const std::string &, PonlcodeRec &row, PonlcodeX &x) {
        ++visited;
        return visit(&row, &x, context) != 0;
    }, false);
    return visited;
}

void FillCodePlaceholders(int segment, char *code, const char *text)
{
    if (!text || !code) return;
    char *p = code;
    // Steps over segment - 1 hyphens. A number below 2 stays at the first part, and one beyond the
    // last part ends at the terminator, so nothing is filled.
    for (int n = 1; n < segment && *p; ++n) {
        while (*p && *p != '-') ++p;
        if (*p == '-') ++p;
    }
    const char *t = text;
    for (; *p && *p != '-'; ++p) {
        if (*p != '?') continue;
        while (*t == ' ') ++t;
        if (!*t) break;
        *p = *t++;
    }
}

int PoNlFillAndValidate(char *code, const char *analysis, const char *fill_text,
                        const char *project)
{
    NlmastRec row;
    if (g_nl_in_use && std::strchr(code, '?')) {
        int popups = g_ctx.popups;
        g_ctx.popups = 0;
        // The result is not used, since a code with '?' is still incomplete; popups are off so
        // that this first pass does not bother the user. The check that counts is the one at the
        // end, with the caller's setting restored.
        NlValidateCode(code, &row, &g_ctx, project);
        g_ctx.popups = popups;
        const char *names[] = {"POANAL1", "POANAL2", "POANAL3"};
        int segments[3];
        for (int i = 0; i < 3; ++i) segments[i] = GetSysKeyInt(names[i], "00");
        // The fill text has first claim on part 1. Analysis texts reach only the '?' still open,
        // even if one of the settings also points at that part.
        FillCodePlaceholders(1, code, fill_text);
        // The three analysis texts lie one after another in 11 bytes each, so they start at
        // offsets 0, 11 and 22. A null analysis fills nothing.
        for (int i = 0; i < 3; ++i)
            FillCodePlaceholders(segments[i], code, analysis ? analysis + 11 * i : nullptr);
    }
    // 0 means accepted, which is also the answer when the nominal ledger is not in use.
    return g_nl_in_use ? NlValidateCode(code, &row, &g_ctx, project) : 0;
}

// Answers -1 for a code that may be used and 0 for one refused. The code is completed in place, so
// the caller must pass a buffer it can let go. A trusted code skips the ledger check but not the
// one for codes that belong to projects.
int PoNlValidateLineCode(char *code, const char *analysis, const char *fill_text, int trusted,
                         const char *project)
{
    if (g_nl_in_use) {
        int popups = g_ctx.popups;
        g_ctx.popups = 0;
        PoNlFillAndValidate(code, analysis, fill_text, "");
        g_ctx.popups = popups;
    }
    // Stays on after the return, whether the code passes or not. The caller has to set it back to
    // 0 on each way out, as PoNlWriteLineCode does.
    g_ctx.direct_post_check = 1;
    NlmastRec row;
    if (!trusted && g_nl_in_use && NlValidateCode(code, &row, &g_ctx, project) != 0) {
        if (!g_ctx.popups) fpopmsg("account_missing", code);
        return 0;
    }
    if (IsPrDa1171InUse() && purchase_up::NlCodeHasProjects(code)) {
        fpopmsg("sc_is_for_pr", code);
        return 0;
    }
    return -1;
}

// For a caller that knows the line is new: the first share is noted as missing, and read_share and
// read_share_x then answer without going to the table. Called for a line that has a share, it
// would hide that share until the table's data changes.
void PoNlLineWithoutCodes(char type, const char *line_key)
{
    const int handle = FileHandle(TABLE_PONLCODE, kSlot);
    if (handle < 0) return;
    const std::string first = share_key(type, line_key, 0);
    if (!g_missing_shares.find(handle, first)) g_missing_shares.keep(first, true);
}

// Writes or replaces the single share of a line, number 000000, with its fiscal and project
// companions. The answer -1 covers two cases, the code was stored or the line is split and was
// left alone; 0 means refused or not written. Each way out has to restore the application context
// saved at the start.
int PoNlWriteLineCode(const char *line_key, const char *code, double value,
                      const char *analysis, const char *fill_text, int decimals, int trusted,
                      char type, double fiscal_amount, const char *project, const char *exprev,
                      const char *vat_code)
{
    PoReqKeys *keys = LoadPoReqKeys();
    (void)keys;
    char app[APPCTX_SIZE];
    saveapp(app);
    setapp("po", "line_nl_code", 0);
    char period[5] = "";
    PoNlCommitmentPeriod(type, line_key, period);
    bool projects_blank = blank(project) && blank(exprev);
    // A blank code is let through when it is trusted, or when projects are in use and a project or
    // an expenditure code, here exprev, stands in for it.
    if (blank(code) && !trusted && (!g_pr_in_use || projects_blank)) {
        fpopmsg("enter_code");
        restapp(app);
        return 0;
    }
    std::string id = line_id(type, line_key);
    std::string first = share_key(type, line_key, 0);
    PonlcodeRec row;
    if (read_share(first, 0, &row)) {
        if (several_shares(first, id)) {
            FileUnlock(TABLE_PONLCODE, kSlot);
            restapp(app);
            return -1;   // split over several shares: the split screen owns them
        }
    }
    char work[40];
    // Validation fills placeholders in place, so it gets a copy and the caller's text stays as it
    // was.
    std::snprintf(work, sizeof work, "%s", code ? code : "");
    if (!PoNlValidateLineCode(work, analysis, fill_text, trusted, project)) {
        g_ctx.direct_post_check = 0;
        FileUnlock(TABLE_PONLCODE, kSlot);
        restapp(app);
        return 0;
    }
    PonlcodeX extension;
    // Read again, now with a lock and the extension columns. This comes after the validation, so
    // the share is not held while a message about the code may be on the screen.
    bool found = read_share_locked_x(first, &row, &extension);
    if (!found && *Geterrcode() == LOCKED) {
        // Held elsewhere while this transaction writes: a new row would
        // stand beside it.
        FileUnlock(TABLE_PONLCODE, kSlot);
        restapp(app);
        return 0;
    }
    if (!found) {
        // A new share starts from zeros, while one on file keeps the columns not set below, such
        // as its retention code and type.
        std::memset(&row, 0, sizeof row);
        std::memset(&extension, 0, sizeof extension);
    }
    std::snprintf(row.nl_key, sizeof row.nl_key, "%s", first.c_str());
    std::snprintf(row.post_code, sizeof row.post_code, "%.16s", work);
    row.value = voskround(value, decimals);
    row.base_value = base_value_of(row.value);
    if (IsDa0361WithDa0370()) {
        // PoNonRecoverableVat puts the default VAT code into the buffer when it is blank, so it
        // needs a writable copy of four bytes.
        char vat[4];
        std::snprintf(vat, sizeof vat, "%s", vat_code ? vat_code : "");
        double recoverable = 0;
        extension.non_recov_vat = voskround(PoNonRecoverableVat(vat, value, &recoverable), decimals);
        extension.recovvat = voskround(recoverable, decimals);
    }
    if (!found) {
        // A share that cannot be written (one there after all) leaves the line without its code.
        if (!write_share(row, extension)) {
            // Taken before the unlock and the context restore can replace it, and set again after
            // them. A failure that left no negative status is reported as ERROR.
            const int status = *Geterrcode() < 0 ? *Geterrcode() : ERROR;
            g_ctx.direct_post_check = 0;
            FileUnlock(TABLE_PONLCODE, kSlot);
            restapp(app);
            Seterrcode(status);
            return 0;
        }
        write_fiscal(row.nl_key, fiscal_amount, false);
        // A project given is enough for a companion when projects are in use. With "YES" one is
        // written even when the project is blank.
        std::string defaults = upper_trimmed(g_default_codes);
        // PR_INSTAL as the open of the codes found it.
        if ((g_pr_in_use && !blank(project)) || defaults == "YES" ||
            (defaults == "NO" && !blank(project)))
            write_project(row.nl_key, project, exprev, period);
    } else {
        rewrite_share(row, extension);
        write_fiscal(row.nl_key, fiscal_amount, true);
        if (g_pr_in_use) {
            PonlextRec ext;
            // A companion on file is brought up to date even when the new project is blank, which
            // clears it. A missing one is created only for a project that is given.
            if (read_project_locked(row.nl_key, &ext)) {
                std::snprintf(ext.project, sizeof ext.project, "%s", project ? project : "");
                std::snprintf(ext.exprev, sizeof ext.exprev, "%s", exprev ? exprev : "");
                std::snprintf(ext.period, sizeof ext.period, "%s", period);
                FileRewriteRow(TABLE_PONLEXT, kSlot, ext);
                FileUnlock(TABLE_PONLEXT, kSlot);
            } else if (*Geterrcode() != LOCKED && !blank(project)) {
                write_project(row.nl_key, project, exprev, period);
            }
        }
    }
    g_ctx.direct_post_check = 0;
    FileUnlock(TABLE_PONLCODE, kSlot);
    restapp(app);
    return -1;
}

// A line with no share gets a default code worked out from code_io, one with several shares the
// text of "many", and one with a single share its own code. code_io must hold 20 bytes and the two
// project buffers 21 each; these are written only for a single share that has a project companion,
// so the caller should empty them first.
const char *PoNlLineCode(const char *line_key, const char *category, const char *analysis,
                         const char *fill_text, char *code_io, char type, char *project_out,
                         char *exprev_out)
{
    char result[40];
    std::snprintf(result, sizeof result, "%s", code_io ? code_io : "");
    std::string id = line_id(type, line_key);
    std::string first = share_key(type, line_key, 0);
    PonlcodeRec row;
    const int shares = share_count(first, id, row);
    if (shares == 0) {
        PoNlDefaultCode(result, category, analysis, fill_text);
    } else {
        if (shares > 1) {
            std::snprintf(result, sizeof result, "%.16s", fmsg("many", 0));
        } else {
            std::snprintf(result, sizeof result, "%s", row.post_code);
            PonlextRec ext;
            if (g_pr_in_use && read_project(row.nl_key, 0, &ext)) {
                if (project_out) std::snprintf(project_out, 21, "%s", ext.project);
                if (exprev_out) std::snprintf(exprev_out, 21, "%s", ext.exprev);
            }
        }
    }
    std::snprintf(g_line_code, sizeof g_line_code, "%.19s", result);
    if (code_io) std::strcpy(code_io, g_line_code);
    return g_line_code;
}

void PoNlDefaultCode(char *code_io, const char *category, const char *analysis,
                     const char *fill_text)
{
    if (!code_io) return;
    // A code already given wins, then the setting for the category, for example PONLACCX for
    // category "X", and last the plain PONLACC. code_io needs 17 bytes.
    if (blank(code_io)) {
        char name[32];
        std::snprintf(name, sizeof name, "PONLACC%s", category ? category : "");
        std::snprintf(code_io, 17, "%s", GetSysKey(name, "10"));
    }
    if (blank(code_io)) std::snprintf(code_io, 17, "%s", GetSysKey("PONLACC", "10"));
    if (!blank(code_io)) {
        int popups = g_ctx.popups;
        g_ctx.popups = 0;
        // Called to fill the placeholders; a code that fails the check is still handed back,
        // without a message.
        PoNlFillAndValidate(code_io, analysis, fill_text, "");
        g_ctx.popups = popups;
    }
}

// Removes the shares of one line with their companions. With want_total set, total receives the
// non-recoverable VAT of the shares removed; a share that cannot be held ends the loop, and what
// follows it is neither removed nor counted.
void PoNlDeleteLineCodes(const char *line_key, char type, int want_total, double *total)
{
    std::string id = line_id(type, line_key);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", id.c_str());
    FileFindKey(TABLE_PONLCODE, kSlot, 'D', 1, key);
    if (want_total && total) *total = 0;
    PonlcodeRec row;
    while (next_share(key, &row) && same_line(row.nl_key, id)) {
        std::string row_key = row.nl_key;
        PonlcodeX extension;
        if (!read_share_locked_x(row_key, &row, &extension)) break;
        if (want_total && total) *total += extension.non_recov_vat;
        FileErase(TABLE_PONLCODE, kSlot);
        erase_project_companion(row_key.c_str());
        delete_fiscal(row_key.c_str());
        std::snprintf(key, sizeof key, "%s", row_key.c_str());
        FileFindKey(TABLE_PONLCODE, kSlot, 'D', 1, key);
        FileUnlock(TABLE_PONLCODE, kSlot);
    }
    FileUnlock(TABLE_PONLCODE, kSlot);
}

void PoNlDeleteDocumentCodes(const char *document_key, char type)
{
    // The width counts the type letter as well: 11 compares a document number of 10 characters, 19
    // one of 18 and 17 one of 16. 'D' works on rows stored as 'R' but compares 16 characters of
    // the key where 'R' itself compares 10.
    int width = 0;
    char stored = type;
    switch (type) {
    case 'O': case 'R': width = 11; break;
    case 'I': width = 19; break;
    case 'S': case 'T': width = 17; break;
    case 'D': width = 17; stored = 'R'; break;
    default: aborterr("Unknown transaction type");
    }
    char prefix[64];
    // Padded with blanks to the full width, so that document "12" does not take the codes of "123"
    // with it.
    std::snprintf(prefix, sizeof prefix, "%c%-*.*s", stored, width - 1, width - 1, document_key);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", prefix);
    FileFindKey(TABLE_PONLCODE, kSlot, 'D', 1, key);
    PonlcodeRec row;
    while (next_share(key, &row) && std::strncmp(row.nl_key, prefix, (size_t)width) == 0) {
        PonlcodeKeyParts parts{};
        PonlcodeKeySplit(row.nl_key, &parts);
        PoNlDeleteLineCodes(parts.part2, stored, 0, nullptr);
        // Deleting the line's codes has moved the slot, so the search starts again from the
        // document and finds the next line that still has shares.
        std::snprintf(key, sizeof key, "%s", prefix);
        FileFindKey(TABLE_PONLCODE, kSlot, 'D', 1, key);
    }
    FileUnlock(TABLE_PONLCODE, kSlot);
}

// Copies the shares of one line to another. They are numbered anew from 0, so gaps close: source
// shares 000000 and 000003 become 000000 and 000001. The project companion is looked up by the
// source key, since row already carries the target's, and takes the source document's period.
void PoNlCopyLineCodes(char from_type, const char *from_key, char to_type, const char *to_key)
{
    LoadPoReqKeys();
    char period[5] = "";
    PoNlCommitmentPeriod(from_type, from_key, period);
    const bool drop_vat = IsDa0361WithDa0370() && from_type == 'O' && to_type == 'I';
    int copy = 0;
    walk_shares(from_type, from_key, [&](const std::string &source_key, PonlcodeRec &row, PonlcodeX &x) {
        const std::string target = share_key(to_type, to_key, copy);
        std::snprintf(row.nl_key, sizeof row.nl_key, "%s", target.c_str());
        // An invoice takes its own non-recoverable VAT, not the order's.
        if (drop_vat) x.non_recov_vat = x.recovvat = 0;
        write_share(row, x);
        copy_fiscal(from_type, from_key, target);
        if (g_pr_in_use) {
            PonlextRec ext;
            if (read_project(source_key.c_str(), 0, &ext)) write_project(target.c_str(), ext.project, ext.exprev, period);
        }
        ++copy;
        return true;
    }, false);
}

void PoNlCommitmentPeriod(char type, const char *line_key, char *period_io)
{
    // The posting period is filled in first and stands on each early return below, so the caller
    // has a period even when no order or requisition leads to a better one.
    purchase_up::PrPostingPeriod(LoadPoReqKeys(), period_io);
    if (!IsDA0269InUse()) return;
    // The commitment period belongs to the order or requisition header: an
    // invoice line leads to its order.
    char number[11];
    char kind = type;
    if (type == 'R' || type == 'O') {
        std::snprintf(number, sizeof number, "%.10s", line_key ? line_key : "");
    } else if (type == 'I') {
        char key[FILE_KEY_LEN + 1];
        PoinvdRec invoice_line{};
        if (!FileReadRow(TABLE_POINVD, 1, 'D', 1, PoInvoiceLineKey(key, line_key), 0, invoice_line)) return;
        // The length comes from the field's size, because the order number may fill it without a
        // terminator.
        std::snprintf(number, sizeof number, "%.*s", (int)sizeof invoice_line.order_no, invoice_line.order_no);
        if (blank(number)) return;
        kind = 'O';
    } else {
        return;
    }
    PoheadRec header;
    // Both headers are cleared and given the same number; kind tells the call below which of the
    // two counts.
    std::memset(&header, 0, sizeof header);
    std::memcpy(header.order_no, number, std::strlen(number));
    PoreqRec requisition{};
    std::memcpy(requisition.req_no, number, std::strlen(number));
    purchase_up::PoCommitmentPeriod(kind, &header, &requisition, period_io);
}

// A blank code is replaced in the caller's buffer, which must hold four bytes. For a value of 200
// at 20% with 25% not recoverable, the VAT is 40: 10 is returned and 30 goes to recoverable_out.
// Nothing is rounded here, and an unknown code gives 0 for both.
double PoNonRecoverableVat(char *vat_code_io, double value, double *recoverable_out)
{
    if (vat_code_io && blank(vat_code_io))
        std::snprintf(vat_code_io, 4, "%.3s", GetSysKey("POVATCODE", "00"));
    double vat = 0, nonrec = 0;
    VatShare share;
    if (read_vat_share(vat_code_io, share)) {
        vat = value * share.rate / 100;
        nonrec = vat * share.non_recov_rate / 100;
    }
    if (recoverable_out) *recoverable_out = vat - nonrec;
    return nonrec;
}

double PoNonRecVatOfValue(double value, const char *vat_code)
{
    // The same sum as PoNonRecoverableVat, but a blank code is looked up as it is and not replaced
    // by the POVATCODE setting.
    VatShare share;
    if (!read_vat_share(vat_code, share)) return 0;
    return share.rate / 100 * value * share.non_recov_rate / 100;
}

// Unlike PoNlLineCode, a line without shares gives an empty text and no default code. The text
// lies in a static buffer that the next call overwrites.
const char *PoNlLineCodeText(const char *line_key, char type)
{
    static char text[20];
    std::string id = line_id(type, line_key);
    std::string first = share_key(type, line_key, 0);
    PonlcodeRec row;
    switch (share_count(first, id, row)) {
    case 0: text[0] = '\0'; break;
    case 1: std::snprintf(text, sizeof text, "%.16s", row.post_code); break;
    default: std::snprintf(text, sizeof text, "%.16s", fmsg("many", 0)); break;
    }
    return text;
}

double PoNlInvoiceNonRecVat(const char *line_key)
{
    double total = 0;
    walk_shares('I', line_key, [&](const std::string &, PonlcodeRec &, PonlcodeX &x) {
        total += x.non_recov_vat;
        return true;
    }, false);
    return total;
}

void PoNlApportionNonRecVat(const char *line_key, double amount, int decimals)
{
    const char type = IsDa0615Installed() ? 'T' : 'I';
    if (!IsDa0361WithDa0370() && voskround(amount, 6) == 0) amount = 0;
    // The total is taken net of the non-recoverable VAT the shares already carry, so running this
    // again replaces the earlier split and does not add to it.
    double net_total = 0;
    walk_shares(type, line_key, [&](const std::string &, PonlcodeRec &row, PonlcodeX &x) {
        net_total += row.value - x.non_recov_vat;
        return true;
    }, false);
    // Covers a zero net total too, by which the shares could not be divided. The shares then lose
    // their non-recoverable VAT and fall back to their net value.
    const bool nothing = voskround(amount, decimals) == 0 || voskround(net_total, decimals) == 0;
    double remainder = amount;
    std::string last;
    TransactionScope tx;
    tx.begin();
    bool stored = walk_shares(type, line_key, [&](const std::string &key, PonlcodeRec &row, PonlcodeX &x) {
        const double net = row.value - x.non_recov_vat;
        // Three shares of net 10.00 and an amount of 10.00 get 3.33 each, which leaves 0.01 in
        // remainder. The last share then ends with 3.34 of VAT and a value of 13.34.
        x.non_recov_vat = nothing ? 0 : voskround(net / net_total * amount, decimals);
        if (!nothing) remainder -= x.non_recov_vat;
        row.value = voskround(net + x.non_recov_vat, decimals);
        row.base_value = base_value_of(row.value);
        last = key;
        return rewrite_share(row, x);
    }, true);
    // Whatever rounding left over belongs to the line's last share: the
    // shares together carry the whole amount, not a cent more or less.
    if (stored && !nothing && !last.empty() && voskround(remainder, decimals) != 0) {
        stored = adjust_share(last, [&](PonlcodeRec &row, PonlcodeX &x) {
            row.value = voskround(row.value + remainder, decimals);
            x.non_recov_vat = voskround(x.non_recov_vat + remainder, decimals);
            row.base_value = base_value_of(row.value);
        });
    }
    tx.end(stored);
}

int PoNlRescaleLineCodes(char type, const char *line_key, double new_value, double old_value,
                         const char *vat_code, int decimals)
{
    // Without an old value there is no proportion, so the shares keep their values here and the
    // whole difference goes to the last one as remainder.
    const double ratio = old_value == 0 ? 1.0 : new_value / old_value;
    // 'V' stands for invoice shares too, and differs only in that their whole value is scaled, not
    // the part net of VAT.
    const char stored_type = type == 'V' ? 'I' : type;
    const bool da0370 = IsDa0370Installed() != 0;
    const bool net_scaling = da0370 && type != 'V' && (!IsDa0361WithDa0370() || type == 'I');
    const bool own_vat = da0370 && type == 'O';
    double remainder = new_value;
    std::string last;
    bool rest_goes = false;   // a line rescaled to nothing keeps its first share only
    TransactionScope tx;
    tx.begin();
    bool stored = walk_shares(stored_type, line_key, [&](const std::string &key, PonlcodeRec &row, PonlcodeX &x) {
        // Checked before anything else, so that once the first share has been brought to nothing,
        // the ones after it are erased and leave last and remainder alone.
        if (rest_goes) return erase_share(key);
        double scaled;
        if (net_scaling) {
            // Only the net part is scaled: a value of 12.00 with 2.00 of VAT and a ratio of 2
            // gives 20.00 net and a new value of 22.00. The remainder goes down by the 20.00, so
            // new_value is compared with net amounts here.
            scaled = voskround((row.value - x.non_recov_vat) * ratio, decimals);
            row.value = voskround(scaled + x.non_recov_vat, decimals);
        } else {
            scaled = voskround(row.value * ratio, decimals);
            row.value = scaled;
        }
        remainder -= scaled;
        row.base_value = base_value_of(row.value);
        if (own_vat) x.non_recov_vat = PoNonRecVatOfValue(row.value, vat_code);
        last = key;
        if (new_value == 0) rest_goes = true;
        return rewrite_share(row, x) && scale_fiscal(key, ratio, decimals);
    }, true);
    // The remainder of the rounding goes to the last share kept, so that the
    // shares add up to the new value exactly.
    if (stored && !last.empty() && voskround(remainder, decimals) != 0) {
        stored = adjust_share(last, [&](PonlcodeRec &row, PonlcodeX &x) {
            row.value = voskround(row.value + remainder, decimals);
            row.base_value = base_value_of(row.value);
            if (own_vat) x.non_recov_vat = PoNonRecVatOfValue(row.value, vat_code);
        });
    }
    tx.end(stored);
    return 0;
}

// invoice_line must point to a PoinvdRec with the new values, while old_value is what the shares
// added up to before. The VAT code matters only for type 'O', so blanks are passed on.
int PoNlRescaleInvoiceLine(const void *invoice_line, double old_value, int decimals)
{
    const PoinvdRec &row = *static_cast<const PoinvdRec *>(invoice_line);
    // 'Y': the value is quantity x price.
    const double new_value = row.value_flag[0] == 'Y' ? voskround(row.quantity * row.price, decimals) : row.value;
    const bool vat_split = IsDa0361WithDa0370() || IsDa0370Installed();
    // 'V': its non-recoverable VAT is not net-scaled.
    const char type = vat_split && row.vat_kind[0] == 'V' ? 'V' : 'I';
    char line_key[POINVD_M_KEY1_LEN + 1];
    PoinvdRecKey1(line_key, row.supplier, row.invoice_no, row.invoice_line);
    return PoNlRescaleLineCodes(type, line_key, new_value, old_value, "   ", decimals);
}

}  // extern "C"

// ---- moving, keeping and writing a line's shares directly ----

namespace {

LinkedList g_saved_codes;   // the rows of one line, kept by PoNlSaveLineCodes
std::string g_held_share;   // the share another process held when work gave up

// A share read for a change; one held elsewhere is remembered, to be waited
// for once the transaction is over.
bool hold_share(const std::string &key_text, PonlcodeRec *row, PonlcodeX *extension)
{
    // False means missing or held elsewhere. Only the second is noted in g_held_share, which is
    // what makes with_shares_free wait and run the work again.
    if (read_share_locked_x(key_text, row, extension)) return true;
    if (*Geterrcode() == LOCKED) g_held_share = key_text;
    return false;
}

// Changes to shares, kept or dropped together; a share another process
// held is waited for and the work runs again (RunWholeOrWait).
template <typename Work>
bool with_shares_free(Work &&work)
{
    // The work may run more than once, so whatever it changes as it goes has to be set up inside
    // it, as last is in PoNlMoveLineCodes. The second function waits by locking the noted share
    // and lets it go at once; with none noted it answers false, as waiting would not help.
    return RunWholeOrWait([&] {
        g_held_share.clear();
        return work();
    }, [] {
        if (g_held_share.empty()) return false;
        PonlcodeRec row;
        PonlcodeX extension;
        read_share_locked_x(g_held_share, &row, &extension);
        KeepStatus keep;
        FileUnlock(TABLE_PONLCODE, kSlot);
        return true;
    });
}

// The first share of a line on file at or after the line's start.
bool first_share_of(const std::string &id, PonlcodeRec *row)
{
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", id.c_str());
    FileFindKey(TABLE_PONLCODE, kSlot, 'D', 1, key);
    return next_share(key, row) && same_line(row->nl_key, id);
}

// Writes the share, or rewrites the one already under its key.
bool put_share(const PonlcodeRec &row, const PonlcodeX &extension)
{
    PonlcodeRec old;
    PonlcodeX old_x;
    // The old contents are not used; reading them takes the lock and puts the slot on the row to
    // rewrite.
    if (hold_share(row.nl_key, &old, &old_x)) {
        bool ok = rewrite_share(row, extension);
        KeepStatus keep;
        FileUnlock(TABLE_PONLCODE, kSlot);
        return ok;
    }
    // A share held elsewhere does exist, so writing a new one under the same key would be wrong.
    // Only a share that is not there goes on to the write.
    if (*Geterrcode() == LOCKED) return false;
    SelectExtensions(TABLE_PONLCODE, 217);
    SelectExtensions(TABLE_PONLCODE, 470);
    return FileWriteX(TABLE_PONLCODE, kSlot, -1, &row, &extension, 0, sizeof row, sizeof extension) != 0;
}

// Writes the project companion, or rewrites the one already under its key.
bool put_project(const char *key, const char *project, const char *exprev, const char *period)
{
    PonlextRec row;
    if (read_project_locked(key, &row)) {
        std::snprintf(row.project, sizeof row.project, "%s", project);
        std::snprintf(row.exprev, sizeof row.exprev, "%s", exprev);
        std::snprintf(row.period, sizeof row.period, "%s", period);
        bool ok = FileRewriteRow(TABLE_PONLEXT, kSlot, row) != 0;
        KeepStatus keep;
        FileUnlock(TABLE_PONLEXT, kSlot);
        return ok;
    }
    if (*Geterrcode() == LOCKED) return false;
    write_project(key, project, exprev, period);
    // write_project returns nothing, so the status it leaves is the answer.
    return *Geterrcode() >= 0;
}

// Every share of the line after the given key, with its companions.
bool erase_shares_after(const std::string &after, const std::string &id)
{
    // The key given is itself spared if it is on file: after "000002" the shares from 000003 on
    // go. Given the bare line id, which sorts before all its shares, the whole line is emptied.
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", after.c_str());
    FileFindKey(TABLE_PONLCODE, kSlot, 'D', 1, key);
    PonlcodeRec row;
    while (next_share(key, &row) && same_line(row.nl_key, id)) {
        const std::string row_key = row.nl_key;
        PonlcodeX extension;
        if (!hold_share(row_key, &row, &extension) || !erase_share(row_key)) return false;
        std::snprintf(key, sizeof key, "%s", row_key.c_str());
        FileFindKey(TABLE_PONLCODE, kSlot, 'D', 1, key);
    }
    return true;
}

// A posting code given for a new first share, its segment-1 placeholders
// filled; false (with the message) when it does not fit the share's field.
bool first_share_code(const char *code, const char *fill_text, char (&post_code)[17])
{
    const std::string given = fieldtext::trimmed(code);
    // Refused and not cut short: the field holds 16 characters, and a shortened code could name
    // another account. Blanks at the end do not count.
    if (given.size() > sizeof post_code - 1) {
        fpopmsg("column_value_too_long", "post_code", given.c_str(),
                std::to_string(sizeof post_code - 1).c_str());
        return false;
    }
    std::snprintf(post_code, sizeof post_code, "%s", given.c_str());
    FillCodePlaceholders(1, post_code, fill_text);
    return true;
}

// The first share's project companion, or null.
const PonlextRec *first_project(const char *line_key, char type)
{
    // Static, so the next call overwrites the row; the callers copy the text they want at once.
    static PonlextRec row;
    if (!read_project(share_key(type, line_key, 0).c_str(), 0, &row)) return nullptr;
    return &row;
}

}  // namespace

extern "C" {

int PoNlMoveLineCodes(const char *from_key, const char *to_key, char type)
{
    const std::string from_id = line_id(type, from_key);
    const std::string to_id = line_id(type, to_key);
    // A line moved onto itself would be found again after each move and the loop below would not
    // end, so it counts as done.
    if (from_id == to_id) return 1;
    return with_shares_free([&] {
        std::string last = to_id;   // nothing moved: the target loses every share
        PonlcodeRec row;
        // The source's first share is looked up afresh each time. Since the one just moved has
        // been erased, the next comes up, until none is left.
        while (first_share_of(from_id, &row)) {
            const std::string source = row.nl_key;
            PonlcodeX extension;
            PonlextRec project;
            if (!hold_share(source, &row, &extension)) return false;
            // Read before erase_share, which removes the companion along with the share. Without
            // one, zeros are carried over as blank texts.
            if (!g_pr_in_use || !read_project(source.c_str(), 0, &project)) std::memset(&project, 0, sizeof project);
            const bool erased = erase_share(source);
            {
                KeepStatus keep;
                FileUnlock(TABLE_PONLCODE, kSlot);
            }
            if (!erased) return false;
            // The share number goes along: characters 23 to 28 of the source key are put behind
            // the target's id, so a gap in the numbers remains.
            last = to_id + source.substr(kLineId, 6);
            std::snprintf(row.nl_key, sizeof row.nl_key, "%s", last.c_str());
            if (!put_share(row, extension)) return false;
            if (g_pr_in_use && !put_project(row.nl_key, project.project, project.exprev, project.period))
                return false;
        }
        // Target shares beyond the moved ones belonged to the line's old split.
        return erase_shares_after(last, to_id);
    }) ? 1 : 0;
}

// Only one line is kept at a time; saving a second drops the first. A line without shares leaves
// an empty list, which is not the same as nothing saved: restoring it empties the line.
void PoNlSaveLineCodes(const char *line_key, char type)
{
    PoNlDiscardSavedCodes();
    g_saved_codes.datasize = sizeof(PonlcodeRec);
    g_saved_codes.kind = 'U';
    g_saved_codes.keycount = 1;
    g_saved_codes.keyoffset[0] = 0;
    // Type, line key and share number, the 29 characters at the start of the row, so the list
    // gives the shares back in their order on file.
    g_saved_codes.keylength[0] = kLineId + 6;
    ListCreate(&g_saved_codes);
    const std::string id = line_id(type, line_key);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", id.c_str());
    FileFindKey(TABLE_PONLCODE, kSlot, 'D', 1, key);
    PonlcodeRec row;
    while (next_share(key, &row) && same_line(row.nl_key, id)) ListWrite(&g_saved_codes, &row);
}

int PoNlRestoreLineCodes(const char *line_key, char type)
{
    // Nothing saved is not a line without shares: the line is left alone.
    if (g_saved_codes.created != LIST_CREATED) return 0;
    const std::string id = line_id(type, line_key);
    return with_shares_free([&] {
        // The bare id stands before the line's first share, so everything now on file for the line
        // goes before the saved rows are written.
        if (!erase_shares_after(id, id)) return false;
        char key[LIST_MAX_KEYLEN + 1] = "";
        PonlcodeRec row;
        ListRead(&g_saved_codes, 'D', 0, key, nullptr);   // before the first row
        while (ListRead(&g_saved_codes, 'N', 0, key, &row)) {
            // Rows saved from another line are passed over, so the key given here should be the
            // one used for saving.
            if (same_line(row.nl_key, id) && !FileWriteRow(TABLE_PONLCODE, kSlot, row)) return false;
        }
        return true;
    }) ? 1 : 0;
}

void PoNlDiscardSavedCodes(void)
{
    if (g_saved_codes.created == LIST_CREATED) ListDestroy(&g_saved_codes);
    // Also clears the created mark, by which PoNlRestoreLineCodes sees that nothing is saved.
    std::memset(&g_saved_codes, 0, sizeof g_saved_codes);
}

// Writes share 000000 without looking for one already there, so it is meant for a line that has
// none. The code has its first part filled but is not checked against the ledger. 0 means the code
// was too long or the write failed.
int PoNlWriteSingleCode(char type, const char *line_key, const char *fill_text, const char *code,
                        double value, double non_recov, int decimals)
{
    PonlcodeRec row;
    PonlcodeX extension;
    std::memset(&row, 0, sizeof row);
    std::memset(&extension, 0, sizeof extension);
    if (!first_share_code(code, fill_text, row.post_code)) return 0;
    std::snprintf(row.nl_key, sizeof row.nl_key, "%s", share_key(type, line_key, 0).c_str());
    if (IsDa0361WithDa0370()) extension.recovvat = value;
    // With DA0370 the amounts are rounded to the decimals given; otherwise the value is stored as
    // it comes, and non_recov is not used.
    if (IsDa0370Installed()) {
        row.value = voskround(value, decimals);
        extension.non_recov_vat = voskround(non_recov, decimals);
    } else {
        row.value = value;
    }
    row.base_value = base_value_of(row.value);
    SelectExtensions(TABLE_PONLCODE, 217);
    SelectExtensions(TABLE_PONLCODE, 470);
    return FileWriteX(TABLE_PONLCODE, kSlot, -1, &row, &extension, 0, sizeof row, sizeof extension);
}

int PoNlWriteCodeRecord(char type, const char *fill_text, const char *code, double value,
                        const char *line_key, const void *retention)
{
    PonlcodeRec row;
    PonlcodeX extension;
    std::memset(&row, 0, sizeof row);
    std::memset(&extension, 0, sizeof extension);
    if (!first_share_code(code, fill_text, row.post_code)) return 0;
    std::snprintf(row.nl_key, sizeof row.nl_key, "%s", share_key(type, line_key, 0).c_str());
    row.value = value;
    // The block holds the retention code and straight after it the retention type, each in the
    // full width of its field and without a terminator between them. It must be at least as long
    // as both together.
    if (retention) {
        const char *r = static_cast<const char *>(retention);
        std::memcpy(extension.retention_code, r, sizeof extension.retention_code);
        std::memcpy(extension.retention_type, r + sizeof extension.retention_code,
                    sizeof extension.retention_type);
    }
    SelectExtensions(TABLE_PONLCODE, 217);
    return FileWriteX(TABLE_PONLCODE, kSlot, -1, &row, &extension, 0, sizeof row, sizeof extension);
}

const char *PoNlLineProject(const char *line_key, char type)
{
    // PoNlLineExpRev has a buffer of its own, so both results can be used side by side; a second
    // call of the same function overwrites the first text. Only the line's first share is looked
    // at.
    static char text[21];
    const PonlextRec *row = first_project(line_key, type);
    fieldtext::copy(text, row ? row->project : "");
    return text;
}

const char *PoNlLineExpRev(const char *line_key, char type)
{
    static char text[21];
    const PonlextRec *row = first_project(line_key, type);
    fieldtext::copy(text, row ? row->exprev : "");
    return text;
}

const char *PoServiceNlCode(const char *service_code)
{
    static char text[22];
    constexpr int kServiceSlot = 3;   // opened for this look-up only
    PoservRec service;
    PoservX extension;
    std::memset(&extension, 0, sizeof extension);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", service_code ? service_code : "");
    SelectExtensions(TABLE_POSERV, -1);
    const bool found = FileReadX(TABLE_POSERV, kServiceSlot, -1, 'D', 1, key, 0, &service, &extension, 0,
                                 sizeof service, sizeof extension) != 0;
    std::snprintf(text, sizeof text, "%s", found ? extension.sv_exp_rev_code : "");
    // Holds on to the status of the look-up while the slot is closed, so the caller can still see
    // why a code came back empty.
    KeepStatus keep;
    FileClose(TABLE_POSERV, kServiceSlot);
    return text;
}

void PoNlCheckGroupAccounts(const char *line_key, char type)
{
    // A slot of its own, so that the check can run without moving the position or touching the
    // locks of the slot the other functions work in.
    constexpr int kReadSlot = 1;
    const std::string id = line_id(type, line_key);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", id.c_str());
    FileFindKey(TABLE_PONLCODE, kReadSlot, 'D', 1, key);
    PonlcodeRec row;
    while (FileReadRow(TABLE_PONLCODE, kReadSlot, 'N', 1, key, 0, row) && same_line(row.nl_key, id)) {
        // The first group account found brings up the message and ends the check, so a line with
        // several of them is reported once.
        if (NlIsGroupAccount(row.post_code) != 0) {
            char shown[kLineKey + 1];
            std::snprintf(shown, sizeof shown, "%.22s", line_key ? line_key : "");
            fpopmsg("line_group_acc", shown);
            return;
        }
    }
}

}  // extern "C"
