// The asset template entry: template numbering (FATEMPLATE), the simple form
// of the purchase-invoice interface, the log of a template saved, and the
// checks of the main template form with the services they share.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fa_internal.h"
#include "fatemplates.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "general.h"
#include "korel.h"
#include "korprint.h"
#include "predicates.h"
#include "runstate.h"
#include "scopes.h"
#include "syskeys.h"
#include "sysrecs.h"
#include "tables.h"
#include "typedrow.h"

namespace {

constexpr const char *kCounter = "FATEMPLATE";
// The highest number that keeps a code at T and five digits.
constexpr int kLastCode = 99999;

// Shared by the steps of one template entry: FaTemplateEntry sets suppress_date, and FaFat1Check
// keeps in it what it has already taken from the asset between one check of the form and the next.
fa::EntryState g_entry;
void forget_entry() { g_entry = fa::EntryState{}; }
const int g_registered = RegisterRunState(forget_entry);

// The stored form of a template code: 42 gives "T00042".
std::string code_of(int number) { return fieldtext::printed("T%05d", number); }

bool template_exists(int handle, int number)
{
    FatempRec t{};
    char key[FATEMP_M_KEY1_LEN + 1];
    FatempRecKey1(key, code_of(number).c_str());
    KeepStatus keep;
    return AReadRow(handle, 1, key, 1, 0, t) >= 0;
}

// The first number after last (wrapping past 99999 to 1) whose code no
// template holds; 0 when every code is taken. Runs of taken codes are read
// in key order rather than one look-up each.
int first_free_after(int handle, int last)
{
    int candidate = last;
    int tried = 0;
    // Counts every code looked at, here and in the inner loop, so the search ends after one full
    // round of 99999 codes.
    while (tried < kLastCode) {
        // A last number of 41 gives 42; 99999, anything above it or a negative counter starts
        // again at 1.
        candidate = candidate >= kLastCode || candidate < 0 ? 1 : candidate + 1;
        ++tried;
        if (!template_exists(handle, candidate)) return candidate;
        // Step through the following rows while they hold the next codes.
        FatempRec row{};
        char key[FATEMP_M_KEY1_LEN + 1];
        FatempRecKey1(key, code_of(candidate).c_str());
        KeepStatus keep;
        // Reads the taken code again to set the position from which the mode 2 reads below go on.
        if (AReadRow(handle, 1, key, 1, 0, row) < 0) continue;
        // Stops at the last code, because the wrap to 1 is left to the outer loop.
        while (tried < kLastCode && candidate < kLastCode) {
            if (AReadRow(handle, 2, key, 1, 0, row) < 0) break;
            // A gap ends the run. With T00042, T00043 and T00045 taken and last at 41, the run
            // moves candidate to 43, T00045 does not match T00044, and the outer loop then finds
            // 44 free.
            if (!fieldtext::same_padded(row.template_code, code_of(candidate + 1).c_str(), 8)) break;
            ++candidate;
            ++tried;
        }
    }
    return 0;
}

bool is_yes(const char *text) { return _scomp(text, "YES") == 0; }

// The cast matters because toupper is undefined for negative values, which a plain char above 127
// can have.
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// The item number of a field of the current form, else its place in the
// main form's order of entry.
int field_number(const char *field)
{
    // The form's own number wins; the list is used when the current form does not know the field.
    // There "tdat" gives 5, and a name not in the list gives 1, so the result is always positive.
    const int n = getfieldno(field, 0);
    if (n > 0) return n;
    static const char *const order[] = {"key", "add_on", "description", "alpha", "tdat", "code",
                                        "nlcat", "cap", "rval", "insure", "nlpost_yes_no"};
    for (int i = 0; i < static_cast<int>(sizeof order / sizeof *order); ++i)
        if (std::strcmp(order[i], field) == 0) return i + 1;
    return 1;
}

// Sets the field the form goes on from and returns its number. As that is never 0, a check can
// return it directly as its failure result.
int back_to(const char *field)
{
    const int n = field_number(field);
    *Getfieldnum() = n;
    return n;
}

// PP/YY of a period text: 1 when it is one of the year's periods.
bool period_valid(const std::string &text, int periods_per_year, int *period, int *year)
{
    // With 12 periods a year "07/24" gives period 7 and year 24, while "13/24" and "7/24" are
    // refused. The two outputs are already written when the range is tested, so they count only
    // when the result is true.
    if (text.size() != 5 || text[2] != '/') return false;
    for (int i : {0, 1, 3, 4})
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    *period = std::atoi(text.substr(0, 2).c_str());
    *year = std::atoi(text.substr(3, 2).c_str());
    return *period >= 1 && *period <= periods_per_year && *year >= 0;
}

// A number typed as an asset number: digits with blanks around only.
bool asset_number(const std::string &text, double *value)
{
    const std::string t = fieldtext::trimmed(fieldtext::stripped(text.c_str()).c_str());
    // Blank text and a number of zero are both refused, as are signs and decimal points.
    if (t.empty()) return false;
    for (char c : t)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    *value = std::atof(t.c_str());
    return *value > 0;
}

}  // namespace

// Hands out the state itself, not a copy, so a change made through the reference is seen by the
// checks here.
fa::EntryState &fa::entry_state() { return g_entry; }

// Brings a typed asset number to its stored form in t. Returns 0 when done or when there was
// nothing to do, and -1 after telling the operator that the number is not numeric; t is then
// unchanged.
int fa::normalise_asset_number(FatempRec &t, bool auto_numbers, bool extensions)
{
    // With extensions the last four of the 14 characters are the add-on and are left out of the
    // numeric test.
    const std::string part = fieldtext::trimmed(t.asset_no, extensions ? 10 : 14);
    if (part.empty() || !auto_numbers) return 0;
    double number = 0;
    if (!asset_number(part, &number)) {
        fpopmsg("asset_not_num");
        return -1;
    }
    const std::string digits = fieldtext::printed("%010.0f", number);
    if (extensions) {
        // "123" with add-on "2" is stored as "0000000123" followed by "0002". An add-on that is
        // blank or zero is stored as four blanks.
        const int add_on = std::atoi(fieldtext::trimmed(t.asset_no + 10, 4).c_str());
        const std::string add = add_on ? fieldtext::printed("%04d", add_on) : "";
        fieldtext::pad(t.asset_no, fieldtext::printed("%-10.10s%-4.4s", digits.c_str(), add.c_str()).c_str());
    } else {
        fieldtext::pad(t.asset_no, digits.c_str());
    }
    return 0;
}

extern "C" {

// Takes the next free code and moves the counter in the system record on to it. Returns 1 with the
// code in codeOut, which must hold nine bytes, or 0 with codeOut untouched.
int FaNextTemplateNumber(char *codeOut, int templateHandle)
{
    AppContextScope app("fa", "fa_integration");
    fa::Table sysdir;
    if (!sysdir.open("sysdir.m", DBI_MODE_UPDATE)) return 0;
    std::string code;
    // The work inside run_whole only notes why it failed; the messages for these two cases are
    // shown after run_whole has returned.
    bool missing = false, full = false;
    const bool kept = fa::run_whole([&] {
        SysdirRec row{};
        char key[SYSDIR_M_KEY1_LEN + 1];
        SysdirRecKey1(key, kCounter);
        const int status = fa::read_locked(TABLE_SYSDIR, kCounter, "record_locked", kCounter, "", [&] {
            // Each read gets a fresh copy of the key, so nothing a read leaves in the buffer
            // carries over to another one.
            char k[SYSDIR_M_KEY1_LEN + 1];
            std::memcpy(k, key, sizeof k);
            return AReadRow(sysdir.handle, 1, k, 1, 1, row);
        });
        if (status < 0) {
            // A record held by someone else is not reported as missing; other read failures end in
            // the message that the key was not found.
            missing = *Geterrcode() != LOCKED;
            return false;
        }
        // The counter holds the last number given out: "00041" starts the search at 42, and a
        // value that is not numeric counts as 0 and starts it at 1.
        const int number = first_free_after(templateHandle, std::atoi(row.key_value));
        if (number == 0) {
            full = true;
            // There is nothing to rewrite here, so the lock on the counter is given up before
            // leaving.
            dbi_unlock(sysdir.handle, 0);
            return false;
        }
        // The counter is kept as five digits without the T, which code_of adds: "00042" here and
        // "T00042" for the caller.
        fieldtext::copy(row.key_value, fieldtext::printed("%05d", number).c_str());
        if (ARewriteRow(sysdir.handle, row) < 0) return false;
        dbi_unlock(sysdir.handle, 0);
        code = code_of(number);
        return true;
    });
    if (!kept) {
        if (full) {
            fpopmsg("fatemp_codes_full");
            printlog(fmsg("fatemp_codes_full", 0));
        } else if (missing) {
            fpopmsg("syskey_not_found", kCounter);
        }
        return 0;
    }
    fieldtext::copy(codeOut, 9, code.c_str());
    return 1;
}

// Writes one header and one detail line to the system log; existing selects the message for a
// changed template rather than a new one.
void FaLogTemplateSave(const void *templateRec, int existing)
{
    AppContextScope app("fa", "fa_integration");
    const FatempRec t = typedrow::record_of<FatempRec>(templateRec);
    const int channel = sysopen();
    // When the log cannot be opened the entry is dropped without a message, and the caller is not
    // told.
    if (channel < 0) return;
    useprint("sys_form", channel);
    gettime();
    const std::string date = Getsysdate(), time = Getsystime();
    printfld("header", "program", getprog(), "date", date.c_str(), "time", time.c_str(), "user", ch_getuser(),
             "action", fmsg("fa_fate", 0));
    const std::string code = fieldtext::trimmed(t.template_code, 8);
    printfld("details", "date", date.c_str(), "time", time.c_str(), "message",
             fmsg(existing ? "fate_exists_log" : "fate_new_log", code.c_str(), 0));
    endprint("sys_form");
    sysclose();
}

// With status READY the second line shows the period as the start and the first line has no
// period; otherwise the two lines show the period and the last run.
void FaTemplateHeader(const FaIntegrationCtx *ctx)
{
    AppContextScope app("fa", "addition");
    std::string line1, line2;
    if (_scomp(ctx->status, "READY") != 0) {
        line1 = fmsg("period", ctx->period, 0);
        line2 = fmsg("to", ctx->lastRun, 0);
    } else {
        line1 = fmsg("period", "", 0);
        line2 = fmsg("start", ctx->period, 0);
    }
    // The cut goes through fitting_bytes rather than a plain substr at 78, as the byte count that
    // fits is worked out from the text itself.
    line1 = line1.substr(0, fieldtext::fitting_bytes(line1.c_str(), 78));
    line2 = line2.substr(0, fieldtext::fitting_bytes(line2.c_str(), 78));
    header("", "", line1.c_str(), line2.c_str());
}

void FaShowKeyLegend(const char *legend, const char *form) { putfield(form, "fkeys", legend); }

void FaLoadSamSettings(FaIntegrationCtx *ctx)
{
    // Clears everything first, so a directory whose system key is blank stays an empty string and
    // the fields not set below are zero.
    std::memset(ctx, 0, sizeof *ctx);
    const std::string fa_dir = fieldtext::trimmed(GetSysKey("FAFILESDD", "10"));
    if (!fa_dir.empty()) fieldtext::copy(ctx->faDir, fa_dir.c_str());
    const std::string work_dir = fieldtext::trimmed(GetSysKey("WORKDD", "10"));
    if (!work_dir.empty()) fieldtext::copy(ctx->workDir, work_dir.c_str());
    // A yes is -1 here but 1 for glPrompt below, so both should be tested against zero and not
    // against 1.
    ctx->nlInstalled = is_yes(GetSysKey("NL_INSTAL", "10")) ? -1 : 0;
    fieldtext::copy(ctx->nlCategory, sizeof ctx->nlCategory, GetSysKey("FANLCAT", "10"), 4);
    ctx->glPrompt = is_yes(GetSysKey("FAIGLENT", "10")) ? 1 : 0;
}

// Runs the form until key 1 leaves it or key 9 has written the template, and returns that key, or
// 0 if the form does not open. The caller's record changes only after a successful write.
int FaSamTemplateForm(int templateHandle, const char *templateCode, void *templateRec, int found,
                      FaIntegrationCtx *ctx)
{
    FatempRec t = typedrow::record_of<FatempRec>(templateRec);
    if (openform("fa_fat_sam") < 0) return 0;
    useform("fa_fat_sam");
    putfield("fa_fat_sam", "tempno", fieldtext::trimmed(templateCode, 8).c_str());
    putfield("fa_fat_sam", "status", fmsg(found ? "modify" : "new", 0));
    char category[5], memo1[40], memo2[40];
    // An existing template shows its own category; a new one is offered the default from the
    // settings.
    fieldtext::copy(category, found ? fieldtext::trimmed(t.nl_category, 4).c_str() : ctx->nlCategory);
    // The form edits the third and fourth memo; for a new template the first two have already been
    // filled from the source line.
    fieldtext::copy(memo1, found ? fieldtext::trimmed(t.memo_3, 38).c_str() : "");
    fieldtext::copy(memo2, found ? fieldtext::trimmed(t.memo_4, 38).c_str() : "");
    AccessClear();
    AccessScreen(1, "nlcat", 0, category, "S4");
    AccessScreen(2, "memo", 0, memo1, "S39");
    AccessScreen(3, "memo", 0, memo2, "S39");
    *Getfieldnum() = 1;
    int key = 0;
    for (;;) {
        allowkey(1, 2, 9, 0);
        key = newget();
        if (key == 1) break;
        if (key == 2) {
            fa::Table categories;
            FanlcatRec row{};
            if (categories.open(fa::path_in(ctx->faDir, "fanlcat.m"), DBI_MODE_ENQUIRY))
                FaBrowseNominalCategories(categories.handle, &row, category);
            // Makes this form current again after the category browse, before input goes on.
            useform("fa_fat_sam");
            *Getfieldnum() = 1;
            continue;
        }
        if (key != 9) continue;
        const std::string code = fieldtext::trimmed(category);
        FanlcatRec row{};
        // The category must have at least three characters and be found in the category file
        // before anything is moved to the record.
        if (code.size() < 3) {
            fpopmsg("wrong_len");
        } else if (!fa::read_category(ctx->faDir, code.c_str(), row)) {
            fpopmsg("nlcat_unknown");
        } else {
            fieldtext::pad(t.memo_3, memo1);
            fieldtext::pad(t.memo_4, memo2);
            fieldtext::pad(t.nl_category, code.c_str());
            // Only a template that was read before is rewritten; a new one is added as a row.
            const bool written = found ? ARewriteRow(templateHandle, t) >= 0 : AWriteRow(templateHandle, t) >= 0;
            if (written) {
                std::memcpy(templateRec, &t, sizeof t);
                FaLogTemplateSave(&t, found);
                break;
            }
            // A write that fails keeps the operator on the form.
            fpopmsg("fa_template_not_written", fieldtext::trimmed(t.template_code, 8).c_str(),
                    ErrcodeName(*Geterrcode()));
        }
        *Getfieldnum() = 1;
    }
    *Getgotkey() = key;
    closform("fa_fat_sam");
    return key;
}

// Edits the template named by templateCode, or makes a new one from the source line when the code
// is blank or null. Returns 1 only when the form ended with key 9, which means that the template
// was written.
int FaSamTemplateEntry(char *templateCode, FaSourceLine *line)
{
    *Getgotkey() = 0;
    FaIntegrationCtx ctx{};
    FaLoadSamSettings(&ctx);
    fa::Table templates;
    if (!FaTemplateFileOpen(&templates.handle, 1, ctx.faDir, 0)) return 0;
    FatempRec t{};
    const std::string given = fieldtext::trimmed(templateCode ? templateCode : "", 8);
    // A given code alone decides this. If it cannot be read the entry ends with 0 and does not
    // turn into a new template.
    const bool found = !given.empty();
    if (found) {
        FatempX unused{};
        if (!fa::read_template(templates.handle, given.c_str(), t, unused, false, 1)) {
            // A locked template ends the entry too, but gets no "not found" message.
            if (*Geterrcode() != LOCKED) fpopmsg("temp_find_err", given.c_str());
            return 0;
        }
    } else {
        char code[9] = "";
        // The counter has moved on before the form is shown, so leaving the form without saving
        // skips this number until the search comes round again.
        if (!FaNextTemplateNumber(code, templates.handle)) return 0;
        fieldtext::pad(t.template_code, code);
        fieldtext::pad(t.batch_no, fieldtext::trimmed(line->batch, 6).c_str());
        fieldtext::pad(t.invoice_no, fieldtext::trimmed(line->invoice, 10).c_str());
        fieldtext::pad(t.account, fieldtext::trimmed(line->account, 8).c_str());
        fieldtext::pad(t.line_kind, fieldtext::trimmed(line->sourceKind, 1).c_str());
        fieldtext::pad(t.reference, fieldtext::trimmed(line->reference, 10).c_str());
        fieldtext::pad(t.description, fieldtext::trimmed(line->description, 20).c_str());
        // Amounts are stored without their sign: a line of -250.00 gives a template value of
        // 250.00. The capital cost below is treated alike.
        t.line_value = std::fabs(line->lineValue);
        fieldtext::pad(t.memo_1, fieldtext::trimmed(line->memo[0], 38).c_str());
        fieldtext::pad(t.memo_2, fieldtext::trimmed(line->memo[1], 38).c_str());
        fieldtext::pad(t.alpha, fieldtext::trimmed(line->alpha, 8).c_str());
        fieldtext::pad(t.tran_date, fieldtext::trimmed(line->tranDate, 8).c_str());
        t.add_to_existing = line->hasDetails;
        t.capital_cost = std::fabs(line->capitalCost);
        t.insure = line->fourth;
        fieldtext::copy(t.status, "0");
    }
    const int key = FaSamTemplateForm(templates.handle, fieldtext::trimmed(t.template_code, 8).c_str(), &t, found, &ctx);
    // The code goes back to the caller even when the form was left without saving, so the return
    // value must be looked at first.
    if (templateCode) fieldtext::copy(templateCode, 9, fieldtext::printed("%-8.8s", t.template_code).c_str());
    std::memcpy(line->nlCategory, fieldtext::printed("%-4.4s", t.nl_category).c_str(), sizeof line->nlCategory);
    *Getgotkey() = key;
    return key == 9 ? 1 : 0;
}

// Picks the simple form when the purchase-invoice interface is on and the full form when one of
// the three options is installed. With none of them no form is shown and the result is 0.
int FaTemplateEntry(char *templateCode, FaSourceLine *line, int enquiry)
{
    AppContextScope app("fa", "fa_integration");
    *Getgotkey() = 0;
    if (IsPlInvoiceFaInterface()) {
        FaSamTemplateEntry(templateCode, line);
    } else if (IsDa0237Installed() || IsDa0476Installed() || IsDa0617Installed()) {
        // Set anew for every full entry, because FaFat1Check goes by it when deciding whether a
        // period and a date are needed.
        g_entry.suppress_date = IsDa0476Installed() && line->noDatePeriod != 0;
        FaFullTemplateEntry(templateCode, line, enquiry);
    }
    // The result comes from the last key and not from what the entry functions return; the key was
    // cleared above so that an old 9 cannot count.
    return *Getgotkey() == 9 ? 1 : 0;
}

/* ---- the checks of the main form and the services they share ---- */

const char *FaTemplateApprovalText(char approved, char status)
{
    // The text lives in one static buffer, so the next call overwrites it; a caller that needs it
    // longer must copy it.
    static char text[21];
    text[0] = '\0';
    // The text stays empty unless the option is installed and the status is '0'. An approval of
    // 'A' or 'a' then reads as approved and any other character as held.
    if (IsDa0476Installed() && status == '0') {
        AppContextScope app("fa", "fa_integration");
        const std::string word = fieldtext::trimmed(fmsg(upper(approved) == 'A' ? "approved" : "held", 0), 20);
        fieldtext::copy(text, word.c_str());
    }
    return text;
}

void FaTemplateFirstPeriod(const char *depCategory, char *periodOut, const FaAssetFileSet *set,
                           const FaIntegrationCtx *ctx)
{
    (void)set;   // the category is read through the table layer
    // The precision stops the read after three characters, so a category field without a
    // terminator will do; a shorter code is padded with blanks.
    FaFirstDepPeriod(fieldtext::printed("%-3.3s", depCategory).c_str(), periodOut, ctx);
}

// Returns 0 when the asset exists, 1 when it cannot be read and -1 when it has a disposal date,
// which is reported here. The template record is written back in all three cases, with
// add_to_existing set anew.
int FaCheckTemplateAsset(const char *form, void *templateRec, const FaAssetFileSet *set, void *assetOut,
                         void *extension)
{
    AppContextScope app("fa", "fa_integration");
    FatempRec t = typedrow::record_of<FatempRec>(templateRec);
    t.add_to_existing = 0;
    FamastRec a{};
    int result;
    if (!FaReadTemplateAsset(&t, set, &a)) {
        result = 1;
    } else if (!fieldtext::blank(a.disp_date, sizeof a.disp_date - 1)) {
        fpopmsg("fa_disposed", fieldtext::trimmed(a.asset_key, 14).c_str());
        result = -1;
    } else {
        // The template takes over both categories of the asset, replacing what was typed, and the
        // form shows them at once.
        std::memcpy(t.dep_category, a.dep_category, sizeof t.dep_category);
        std::memcpy(t.nl_category, a.nl_category, sizeof t.nl_category);
        putfield(form, "code", fieldtext::trimmed(t.dep_category, 3).c_str());
        putfield(form, "nlcat", fieldtext::trimmed(t.nl_category, 4).c_str());
        t.add_to_existing = 1;
        result = 0;
    }
    if (assetOut) std::memcpy(assetOut, &a, sizeof a);
    // With the option installed the template type has the last word, whatever the asset read gave:
    // D sets 2 and A sets 3, in place of the plain 0 or 1.
    if (IsDa0476Installed() && extension) {
        const FatempX x = typedrow::record_of<FatempX>(extension);
        if (upper(x.fat_template_type[0]) == 'D') t.add_to_existing = 2;
        else if (upper(x.fat_template_type[0]) == 'A') t.add_to_existing = 3;
    }
    std::memcpy(templateRec, &t, sizeof t);
    return result;
}

// Returns 1 when a template whose status is not '1' holds the asset number, otherwise 0, also when
// the template file does not open. With compare set, the template passed in does not count.
int FaAssetOnOtherTemplate(const void *templateRec, int compare, const char *assetNumber, const char *faDir)
{
    const FatempRec own = typedrow::record_of<FatempRec>(templateRec);
    fa::Table templates;
    if (!templates.open(fa::path_in(faDir, "fatemp.m"), DBI_MODE_ENQUIRY)) return 0;
    char key[FATEMP_M_KEY3_LEN + 1];
    FatempRecKey3(key, assetNumber);
    // Kept apart from the key buffer, which is handed to every read, so the comparison does not
    // depend on what a read leaves there.
    const std::string wanted = key;
    FatempRec t{};
    KeepStatus keep;
    // Every template of the number is looked at: the first may be this one.
    for (int mode = 1; AReadRow(templates.handle, mode, key, 3, 0, t) >= 0; mode = 2) {
        // The rows come in key order, so the first one with another number ends the search.
        if (!fieldtext::same_padded(t.asset_no, wanted.c_str(), 14)) break;
        if (t.status[0] == '1') continue;
        if (compare && fieldtext::same_padded(t.template_code, own.template_code, 8)) continue;
        return 1;
    }
    return 0;
}

// Returns -1, not 1, when another template of type D whose status is not '1' holds the asset
// number, and 0 otherwise. Callers should test for nonzero.
int FaDisposalTemplateExists(const void *templateRec, const char *assetNumber)
{
    const FatempRec own = typedrow::record_of<FatempRec>(templateRec);
    fa::Table templates;
    if (!templates.open(fa::path_in(GetSysKey("FAFILESDD", "10"), "fatemp.m"), DBI_MODE_ENQUIRY)) return 0;
    char key[FATEMP_M_KEY3_LEN + 1];
    FatempRecKey3(key, assetNumber);
    const std::string wanted = key;
    FatempRec t{};
    FatempX x{};
    KeepStatus keep;
    char mode = 'D';
    for (;;) {
        // Repeated before each read, so that the extension row comes back in x; the type tested
        // below is in that row.
        SelectExtensions(TABLE_FATEMP, TABLE_FATEMPA);
        if (!FileReadX(TABLE_FATEMP, -1, templates.handle, mode, 3, key, 0, &t, &x, 0, 0, 0)) {
            // When the direct read finds nothing, one read in mode 'N' is still tried. The mode is
            // then no longer 'D', so a second failure ends the search.
            if (mode == 'D' && *Geterrcode() == MISSING) {
                mode = 'N';
                continue;
            }
            return 0;
        }
        mode = 'N';
        // After a missed direct read the row may belong to another number, so it is compared
        // before its type is looked at.
        if (!fieldtext::same_padded(t.asset_no, wanted.c_str(), 14)) return 0;
        if (upper(x.fat_template_type[0]) == 'D' && t.status[0] != '1' &&
            !fieldtext::same_padded(t.template_code, own.template_code, 8))
            return -1;
    }
}

// Asks for the period until a valid one is accepted with key 9, which returns 1, or key 1 leaves
// the field, which returns 0 and keeps the old period.
int FaConfirmTemplatePeriod(void *templateRec, const FaIntegrationCtx *ctx, const char *form, char templateType)
{
    AppContextScope app("fa", "fa_integration");
    FatempRec t = typedrow::record_of<FatempRec>(templateRec);
    // A type that is not set counts as 'N', as it does in FaFat1Check.
    const char type = templateType ? upper(templateType) : 'N';
    useform(form);
    fkeys(fmsg("confirm", 0), "");
    char period[6];
    fieldtext::copy(period, fieldtext::trimmed(t.tran_period, 5).c_str());
    int accepted = 0;
    for (;;) {
        AccessClear();
        AccessScreen(1, "tper", 0, period, "S5");
        *Getfieldnum() = 1;
        allowkey(1, 9, 0);
        const int key = newget();
        if (key == 1) break;
        if (key != 9) continue;
        int pp = 0, yy = 0;
        if (!period_valid(fieldtext::trimmed(period), ctx->periodsPerYear, &pp, &yy)) {
            fpopmsg("tper_invalid");
            continue;
        }
        // Both periods are put year first for the comparison: "12/24" becomes "2412" and period 1
        // of year 25 becomes "2501", so the typed one is the earlier.
        const std::string typed = fieldtext::printed("%02d%02d", yy, pp);
        const std::string current =
            fieldtext::printed("%02d%02d", static_cast<int>(ctx->periodYear), static_cast<int>(ctx->periodNumber));
        // Only type N is refused a period before the current one; the other types may go back.
        if (type == 'N' && CompareYearPeriods(typed.c_str(), current.c_str()) < 0) {
            fpopmsg("tper_backdated");
            continue;
        }
        fieldtext::pad(t.tran_period, fieldtext::printed("%02d/%02d", pp, yy).c_str());
        accepted = 1;
        break;
    }
    // Reached on both ways out, so the confirm legend does not stay on the screen.
    fkeys("", "");
    std::memcpy(templateRec, &t, sizeof t);
    return accepted;
}

// Runs the checks in order and stops at the first failure, returning the field to go back to; 0
// means that all passed. What has been changed up to then is written back to the caller's records
// even on failure.
int FaFat1Check(const char *form, void *templateRec, const FaIntegrationCtx *ctx, int found,
                const FaAssetFileSet *set, void *extension, char *workDate, int hasDetails)
{
    AppContextScope app("fa", "fa_integration");
    const bool da0476 = IsDa0476Installed() != 0;
    FatempRec t = typedrow::record_of<FatempRec>(templateRec);
    // Without an extension record the type is blank and the template is treated as type N.
    FatempX x = extension ? typedrow::record_of<FatempX>(extension) : FatempX{};
    const char type = x.fat_template_type[0] ? upper(x.fat_template_type[0]) : 'N';
    // The checks work on the local copies t and x. They must be written back before a call that
    // reads templateRec or extension itself, and before each return.
    auto keep = [&] {
        std::memcpy(templateRec, &t, sizeof t);
        if (extension) std::memcpy(extension, &x, sizeof x);
    };
    // The usual way out on failure: shows the message if there is one, saves the copies and sends
    // the form back to the field.
    auto fail = [&](const char *message, const char *field) {
        if (message) fpopmsg(message);
        keep();
        return back_to(field);
    };

    // 1-2: the asset number, widened to ten digits with automatic numbers.
    const size_t part_width = da0476 ? 10 : 14;
    const std::string part = fieldtext::trimmed(t.asset_no, part_width);
    if (part.empty()) {
        t.add_to_existing = 0;
        putfield(form, "addon_stat", "");
        // With the option installed only the first ten characters were tested, so this also
        // removes an add-on typed without a number.
        if (da0476) fieldtext::pad(t.asset_no, "");
        if (da0476 && type == 'A') return fail("fixed_asset_error", "key");
    } else if (fa::normalise_asset_number(t, ctx->autoNumbers != 0, da0476) < 0) {
        // No message here, as normalise_asset_number has already shown one.
        keep();
        return back_to("key");
    }

    // 3: the asset the number names.
    FamastRec asset{};
    bool asset_found = false;
    if (!fieldtext::blank(t.asset_no, 14)) {
        // The asset check works on templateRec, so the widened number must be written there first;
        // t is then read again to pick up the categories and add_to_existing.
        keep();
        const int r = FaCheckTemplateAsset(form, templateRec, set, &asset, extension);
        t = typedrow::record_of<FatempRec>(templateRec);
        // A disposed asset has already been reported, so the form just goes back to its first
        // field.
        if (r == -1) {
            keep();
            *Getfieldnum() = 1;
            return 1;
        }
        if (r == 1) {
            // A number without an asset may be meant for a new one, but not if another template
            // already claims it.
            if (FaAssetOnOtherTemplate(&t, 1, t.asset_no, ctx->faDir)) return fail("fa_used", "key");
            if (!da0476) putfield(form, "addon_stat", "");
            else if (type == 'A' || type == 'D') return fail("fixed_asset_error", "key");
        } else {
            asset_found = true;
            const bool shown = !da0476 || (type != 'A' && type != 'D');
            putfield(form, "addon_stat", shown ? "*ADD-ON*" : "");
        }
    }

    // 4: a new template takes what it lacks from its asset, once.
    if (da0476 && !found && !g_entry.values_copied) {
        char *const codes[] = {t.anal_1, t.anal_2, t.anal_3, t.anal_4, t.anal_5, t.anal_6, t.anal_7, t.anal_8, t.anal_9};
        char *const memos[] = {t.memo_1, t.memo_2, t.memo_3, t.memo_4, t.memo_5};
        if (asset_found) {
            const char *const asset_codes[] = {asset.anal_1, asset.anal_2, asset.anal_3, asset.anal_4, asset.anal_5,
                                               asset.anal_6, asset.anal_7, asset.anal_8, asset.anal_9};
            const char *const asset_memos[] = {asset.memo_1, asset.memo_2, asset.memo_3, asset.memo_4, asset.memo_5};
            // Analysis codes and memos are replaced by those of the asset even where the template
            // already has some; the fields further down are filled only where they are zero or
            // blank.
            for (int i = 0; i < 9; ++i) fieldtext::pad(codes[i], fieldtext::trimmed(asset_codes[i], 10).c_str(), 10);
            for (int i = 0; i < 5; ++i) fieldtext::pad(memos[i], fieldtext::trimmed(asset_memos[i], 38).c_str(), 38);
            if (type != 'N') {
                // Zero counts as not given: with an asset cost of 1500 a template cost of 0
                // becomes 1500, while 1200 stays.
                if (t.capital_cost == 0) t.capital_cost = asset.capital_cost;
                if (t.insure == 0) t.insure = asset.insure;
                if (t.wdv == 0) t.wdv = asset.wdv;
                if (t.revalued == 0) t.revalued = asset.revalued;
                if (fieldtext::blank(t.description)) std::memcpy(t.description, asset.description, sizeof t.description);
                if (fieldtext::blank(t.alpha)) std::memcpy(t.alpha, asset.alpha, sizeof t.alpha);
                if (fieldtext::blank(t.nl_category)) std::memcpy(t.nl_category, asset.nl_category, sizeof t.nl_category);
                if (fieldtext::blank(t.dep_category)) std::memcpy(t.dep_category, asset.dep_category, sizeof t.dep_category);
                if (fieldtext::blank(t.tran_date)) {
                    std::memcpy(t.tran_date, asset.tran_date, sizeof t.tran_date);
                    // The date check below works from workDate and not from t.tran_date, so the
                    // copied date must be put there as well.
                    fieldtext::copy(workDate, 9, fieldtext::trimmed(asset.tran_date, 8).c_str());
                }
                // The period of the asset replaces the one in the template; only an asset without
                // a period has it worked out from the depreciation category.
                if (!fieldtext::blank(asset.tran_period))
                    std::memcpy(t.tran_period, asset.tran_period, sizeof t.tran_period);
                else
                    FaTemplateFirstPeriod(t.dep_category, t.tran_period, set, ctx);
                // Remembered across later checks: it fixes the transaction date for types other
                // than N and spares type A the period confirmation.
                g_entry.capital_read = asset.capital_cost != 0;
            }
        } else if (!hasDetails) {
            for (char *field : codes) fieldtext::pad(field, "", 10);
            for (char *field : memos) fieldtext::pad(field, "", 38);
        }
        // Set on the first pass that gets this far, whether or not an asset was found.
        g_entry.values_copied = true;
    }

    // 5-11: period, categories, texts and amounts.
    if (fieldtext::blank(t.tran_period) && !g_entry.suppress_date)
        FaTemplateFirstPeriod(t.dep_category, t.tran_period, set, ctx);
    char life[80] = "";
    if (!FaShowLife(set, &t, form, life)) return fail("dep_code_inv", "code");
    if (!FaNlCategoryValid(set, &t, ctx)) {
        const size_t length = fieldtext::trimmed(t.nl_category, 4).size();
        // A category of one or two characters is reported as too short; an empty one, or one of
        // three or four that is not accepted, as unknown.
        return fail(length == 0 || length > 2 ? "nlcat_unknown" : "wrong_len", "nlcat");
    }
    if (fieldtext::blank(t.description)) return fail("description", "description");
    if (t.insure < 0) return fail("insure_invalid", "insure");
    if (t.capital_cost <= 0) return fail("invalid_ccost", "cap");
    // Only a warning: a revaluation above the cost does not stop the template.
    if (t.capital_cost < t.revalued) fpopmsg("rval_warn");

    // 12: the transaction date.
    if (!g_entry.suppress_date) {
        const std::string typed = fieldtext::trimmed(workDate, 8);
        std::string normal;
        // A blank date is let through and stored as blank; a typed one must pass valdat and is
        // then kept in the form that numdat gives it.
        if (!typed.empty()) {
            const int day = valdat(typed.c_str());
            if (day <= 0) return fail("invalid_date", "tdat");
            char out[16];
            normal = numdat(out, day, "/222E");
        }
        fieldtext::copy(workDate, 9, normal.c_str());
        const bool differs = !fieldtext::same_padded(t.tran_date, normal.c_str(), 8);
        // Type N, or any template that took no capital cost from an asset, may have a new date.
        // Otherwise the stored date must stay: workDate is put back to it and the form returns to
        // the date field.
        if (type == 'N' || !g_entry.capital_read) {
            fieldtext::pad(t.tran_date, normal.c_str());
        } else if (differs) {
            fieldtext::copy(workDate, 9, fieldtext::trimmed(t.tran_date, 8).c_str());
            return fail("cant_amend_tdate", "tdat");
        }
    }

    // 13-14: all passed.
    FaShowNlCategoryDesc(set, &t, ctx, form);
    if (fieldtext::blank(t.copy_flag)) fieldtext::copy(t.copy_flag, "Y");
    // FaConfirmTemplatePeriod reads and changes templateRec itself, so the copy is saved before
    // it. Afterwards t is out of date and must not be written back again.
    keep();
    // The period is not asked for when type A took its cost from the asset, or when type N runs
    // with the date suppressed.
    if ((da0476 || IsDa0237Installed()) && !((type == 'A' && g_entry.capital_read) || (type == 'N' && g_entry.suppress_date))) {
        // Leaving the period field without accepting counts as a failed check and leads back to
        // the first field.
        if (!FaConfirmTemplatePeriod(templateRec, ctx, form, type)) {
            *Getfieldnum() = 1;
            return 1;
        }
    }
    *Getfieldnum() = 0;
    return 0;
}

}  // extern "C"
