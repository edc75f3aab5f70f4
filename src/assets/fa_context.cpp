// The settings of a fixed-asset run, the template and asset tables, the
// shared locked reads and deferred steps, and the asset numbers.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "closeall.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fa_internal.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "korel.h"
#include "korprint.h"
#include "predicates.h"
#include "scopes.h"
#include "syskeys.h"
#include "sysrecs.h"
#include "tables.h"
#include "typedrow.h"

namespace fa {

// Gives a fixed-asset run its common ground: settings read from the system keys into a context,
// opened tables, and reads of templates, assets and categories. FaLoadIntegrationKeys comes first,
// because the opens take their directory from the context it fills. Template reads go through
// read_locked, which deals with rows held by others, and run_whole does the same for a whole unit
// of work. Steps given to after_commit inside a transaction wait in a shared queue until
// flush_after runs them or drop_after discards them. Most entry points answer 1 for success and 0
// for failure.
void PrintFields::add(const char *field, int row, const std::string &text, const char *picture)
{
    texts_.push_back(text);
    usefield(static_cast<int>(texts_.size()), field, row, texts_.back().c_str(), picture);
}

// add numbers its fields from 1 in the order of the calls, so the count of texts is also the
// number of the last field.
int PrintFields::print(const char *block) const { return newprintout(block, static_cast<int>(texts_.size())); }

// Joins without a separator, so dir has to end with its own: "fa/" and "fatemp.m" give
// "fa/fatemp.m". A null dir leaves the descriptor alone.
std::string path_in(const char *dir, const char *descriptor) { return std::string(dir ? dir : "") + descriptor; }

// Lets go of a table it already holds before opening the next, so one object can be reused. After
// a failure the handle is -1, which close takes as nothing to do.
bool Table::open(const std::string &path, int mode)
{
    close();
    AOpen(path.c_str(), nullptr, mode, 0, &handle, 0, 0);
    if (*Geterrcode() < 0 || handle < 0) {
        handle = -1;
        return false;
    }
    return true;
}

void Table::close()
{
    if (handle < 0) return;
    KeepStatus keep;
    dbi_close(handle, 0);
    handle = -1;
}

// Where the operator can be asked, a held row is retried on a key press; otherwise the wait is
// bounded, so an unattended run does not hang. The callback must return the error code of its
// read, and must be fit to run again.
int read_locked(int file, const char *key_text, const char *message_id, const char *arg1, const char *arg2,
                const std::function<int()> &read)
{
    LockWait wait{file, key_text, FileLockCanAsk() ? LOCK_RETRY_ON_KEY : LOCK_WAIT_BOUNDED, message_id, arg1, arg2};
    return FileWaitForRow(wait, [&] { return read(); });
}

// Answers 1 when the template was read, else 0. Both records are cleared first, so without the
// extension x is all zeros and its fields must not be taken for stored values.
int read_template(int handle, const char *code, FatempRec &rec, FatempX &x, bool with_extension, int lock)
{
    char key[FATEMP_M_KEY1_LEN + 1];
    FatempRecKey1(key, code);
    std::memset(&rec, 0, sizeof rec);
    std::memset(&x, 0, sizeof x);
    const std::string shown = fieldtext::trimmed(key);
    const int status = read_locked(TABLE_FATEMP, shown.c_str(), "template_locked", shown.c_str(), "", [&] {
        // The reads take a writable key, so each attempt works on a fresh copy and a retry starts
        // from the same code.
        char k[FATEMP_M_KEY1_LEN + 1];
        std::memcpy(k, key, sizeof k);
        if (with_extension) {
            SelectExtensions(TABLE_FATEMP, TABLE_FATEMPA);
            FileReadX(TABLE_FATEMP, -1, handle, 'D', 1, k, lock, &rec, &x, 0, 0, 0);
        } else {
            AReadRow(handle, 1, k, 1, lock, rec);
        }
        // Both kinds of read report through the error code, which gives the wait one status to
        // judge by.
        return *Geterrcode();
    });
    return status >= 0 ? 1 : 0;
}

namespace {
// One flag for the whole process. run_whole clears it on entry, so refused() has to be asked
// before the next run_whole begins.
bool g_refused = false;
}  // namespace

void note_refusal() { g_refused = true; }
bool refused() { return g_refused; }

bool run_whole(const std::function<bool()> &work)
{
    g_refused = false;
    // Inside an open transaction the work simply joins it: there is no waiting here, and the outer
    // caller decides on commit or rollback.
    if (dbi_in_transaction() > 0) return work();
    int waited = 0;
    return RunWholeOrWait([&] { return work(); },
                          [&] {
                              // Only a held row is worth another try; any other error ends the run
                              // at once.
                              if (*Geterrcode() != LOCKED) return false;
                              // With a limit of 3, the first three refusals each pause and retry,
                              // and the fourth gives up. The waiting line is logged only on the
                              // first.
                              if (++waited > FileLockWaitLimit()) {
                                  printlog(fmsg("fa_row_held_gave_up", 0));
                                  // Set again after the logging, so the caller still finds the
                                  // held row as the cause.
                                  Seterrcode(LOCKED);
                                  return false;
                              }
                              if (waited == 1) printlog(fmsg("fa_row_held_waiting", 0));
                              FileLockPause(1);
                              return true;
                          });
}

namespace {
std::vector<std::function<void()>> &pending_steps()
{
    // A static inside the function is built on first use, so the queue exists even if another
    // file's static set-up asks for it early.
    static std::vector<std::function<void()>> steps;
    return steps;
}
}  // namespace

// Outside a transaction there is no commit to wait for, so the step runs at once. Inside one it is
// queued, and whatever it captures must stay valid until flush_after.
void after_commit(std::function<void()> step)
{
    if (dbi_in_transaction() == 0) {
        step();
        return;
    }
    pending_steps().push_back(std::move(step));
}

void flush_after()
{
    std::vector<std::function<void()>> steps;
    // The queue is emptied before the first step runs. A step that queues another one therefore
    // adds to a fresh list, and cannot disturb the loop below; the new step waits for the next
    // flush.
    steps.swap(pending_steps());
    for (auto &step : steps) step();
}

// Discards the queued steps without running them, as is needed when the transaction they belong to
// is undone.
void drop_after() { pending_steps().clear(); }

std::vector<std::string> line_templates(const std::string &line_key)
{
    std::vector<std::string> codes;
    char key[OPDETTP_M_KEY1_LEN + 1];
    // The empty template code places the key ahead of the line's first template, so the walk meets
    // the codes of the line one after another.
    OpdettpRecKey1(key, line_key.c_str(), "");
    OpdettpRec row{};
    auto read = [&](char mode) { return FileReadRow(TABLE_OPDETTP, 1, mode, 1, key, 0, row) != 0; };
    for (bool more = read_first_at(read); more; more = read('N')) {
        // Ends at the first row of another line. A line_key longer than the stored field never
        // matches, so it gives an empty list.
        if (line_key.compare(0, line_key.size(), row.line_key, std::min(line_key.size(), sizeof row.line_key)) != 0) break;
        codes.push_back(fieldtext::trimmed(row.template_code, 8));
    }
    return codes;
}

// Opens the table for this one read, in enquiry mode. The answer 0 covers both a table that will
// not open and a category that is not there.
int read_category(const char *dir, const char *category, FanlcatRec &rec)
{
    Table categories;
    if (!categories.open(path_in(dir, "fanlcat.m"), DBI_MODE_ENQUIRY)) return 0;
    char key[FANLCAT_M_KEY1_LEN + 1];
    FanlcatRecKey1(key, category);
    return AReadRow(categories.handle, 1, key, 1, 0, rec) >= 0 ? 1 : 0;
}

void append_audit_line(const FaIntegrationCtx *ctx, const char *file, const char *asset_key)
{
    const std::string path = rmc(path_in(ctx->faDir, file).c_str());
    // The module directory holds no table file of its own: it is made with
    // its first audit line.
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // The error code is not looked at: if the directory cannot be made, the fopen below fails and
    // that is what gets logged.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    FILE *out = std::fopen(path.c_str(), "a");
    const bool ok = out && std::fprintf(out, "%-s\n", asset_key) > 0;
    // Written text may sit in the buffer until the file is closed, so a failing close counts as a
    // lost line even when fprintf succeeded. The caller is not told; the log is the only trace.
    if (out && std::fclose(out) != 0) out = nullptr;
    if (!ok || !out) printlog(fmsg("fa_audit_not_written", path.c_str(), std::strerror(errno), 0));
}

}  // namespace fa

namespace {

// The value of a key as the loader keeps it: the stored text, cut to the field.
template <size_t N>
void load_key(char (&field)[N], const char *name)
{
    fieldtext::copy(field, GetSysKey(name, "10"));
}

bool is_yes(const char *text) { return _scomp(text, "YES") == 0; }

// An open that reports its failure as the operator's pick list does.
int open_reporting(int *handle_out, int variant, const char *dir, const char *descriptor, const char *message,
                   const char *shown_name, int report)
{
    int handle = -1;
    AOpen(fa::path_in(dir, descriptor).c_str(), nullptr, variant ? DBI_MODE_UPDATE : DBI_MODE_ENQUIRY, 0, &handle,
          0, 0);
    // Taken straight after the open, before the messages below can change the error code.
    const int status = *Geterrcode();
    if (status < 0 || handle < 0) {
        *handle_out = -1;
        // report governs only what the operator sees; the log line is written either way.
        if (report) {
            AppContextScope app("fa", "fa_integration");
            const std::string text = fieldtext::printed("%s [%s%s] Error: (%d)", fmsg(message, 0), dir ? dir : "",
                                                        shown_name, status);
            poplist(text.c_str());
        }
        printlog(fmsg("fa_open_failed", fa::path_in(dir, descriptor).c_str(), ErrcodeName(status), 0));
        // Puts the failure back for the caller after the messages. An open that left no handle but
        // set no negative status is passed on as ERROR.
        Seterrcode(status < 0 ? status : ERROR);
        return 0;
    }
    *handle_out = handle;
    return 1;
}

}  // namespace

extern "C" {

// Clears the context first, so a setting that is not loaded stays empty or zero. Always answers 1,
// so a missing key has to be noticed from the values themselves.
int FaLoadIntegrationKeys(FaIntegrationCtx *ctx)
{
    std::memset(ctx, 0, sizeof *ctx);
    load_key(ctx->faDir, "FAFILESDD");
    load_key(ctx->plDir, "PLFILESDD");
    load_key(ctx->workDir, "WORKDD");
    load_key(ctx->plInvoiceFa, "FAIPLINV");
    if (IsDa0476Installed()) fieldtext::copy(ctx->slInvoiceFa, GetSysKey("FAISLINV", "00"));
    load_key(ctx->slDir, "SLFILESDD");
    load_key(ctx->opDir, "OPFILESDD");
    // The yes/no settings are kept as -1 and 0, and FaOpenAssetFiles compares nlInstalled with -1
    // exactly. Only glPrompt uses 1 for yes.
    ctx->fardg = is_yes(GetSysKey("FARDG", "10")) ? -1 : 0;
    ctx->nlInstalled = is_yes(GetSysKey("NL_INSTAL", "10")) ? -1 : 0;
    ctx->takeOn = is_yes(GetSysKey("FATAKEON", "10")) ? -1 : 0;
    ctx->autoNumbers = is_yes(GetSysKey("FANUMBERS", "10")) ? -1 : 0;
    ctx->history = is_yes(GetSysKey("FAHISTORY", "10")) ? -1 : 0;
    ctx->valueDecimals = std::atoi(GetSysKey("FAVALDEC", "10"));
    for (int i = 0; i < 9; ++i) {
        const std::string name = fieldtext::printed("FAANAL%-d", i + 1);
        // Cuts the title to 12 characters and pads to 13, so at least one blank follows it:
        // "Department" gets three.
        const std::string title = fieldtext::printed("%-13.12s", GetSysKey(name.c_str(), "10"));
        fieldtext::copy(ctx->analysisTitles[i], title.c_str());
    }
    fieldtext::copy(ctx->depCategory, GetSysKey("FADEPCAT", "10"), 3);
    fieldtext::copy(ctx->nlCategory, GetSysKey("FANLCAT", "10"), 4);
    ctx->periodsPerYear = std::atoi(GetSysKey("FAPERIODS", "10"));
    load_key(ctx->lastRun, "FALASTRUN");
    load_key(ctx->status, "FASTATUS");
    ctx->glPrompt = is_yes(GetSysKey("FAIGLENT", "10")) ? 1 : 0;
    fieldtext::copy(ctx->period, GetSysKey("FAPERIOD", "10"), 11);
    const std::string period = ctx->period;
    // The period is read as two digits, a separator and two digits: "03/24" gives number 3, year
    // 24 and the key "24/03", with the year in front. The length tests keep substr from throwing
    // on a shorter text, which gives year 0 and a key such as "/03".
    ctx->periodNumber = std::atof(period.substr(0, 2).c_str());
    ctx->periodYear = period.size() > 3 ? std::atof(period.substr(3, 2).c_str()) : 0;
    const std::string key = (period.size() > 3 ? period.substr(3, 2) : "") + "/" + period.substr(0, 2);
    fieldtext::copy(ctx->periodKey, key.c_str());
    // The last byte keeps the zero from the clearing above and so ends the text.
    std::memset(ctx->spare, ' ', sizeof ctx->spare - 1);
    // With 2 decimals this gives "%20.2f", and the picture below becomes "N20.2"; the doubled
    // percent sign leaves a single one in the result.
    std::snprintf(ctx->valueFormat, sizeof ctx->valueFormat, "%%20.%df", ctx->valueDecimals);
    std::snprintf(ctx->valuePicture, sizeof ctx->valuePicture, "N20.%d", ctx->valueDecimals);
    return 1;
}

// A run whose status is NOMA is refused with a message; a ledger switched off in the settings
// gives a silent 0. The sales switch counts only where IsDa0476Installed holds, since otherwise it
// was never loaded. Ledgers other than "sl" and "pl" pass.
int FaIntegrationEnabled(const FaIntegrationCtx *ctx, const char *ledger)
{
    AppContextScope app("fa", "fa_integration");
    if (_scomp(ctx->status, "NOMA") == 0) {
        fpopmsg("fa_noma_run", ctx->period);
        return 0;
    }
    const bool sales = std::strcmp(ledger, "sl") == 0;
    if (IsDa0476Installed() && sales && !is_yes(ctx->slInvoiceFa)) return 0;
    if (std::strcmp(ledger, "pl") == 0 && !is_yes(ctx->plInvoiceFa)) return 0;
    return 1;
}

// Always answers 0, so a caller can return the result directly as its own failure.
int FaAbortIntegration(const char *formName)
{
    fpopmsg("fa_failure");
    if (formName && *formName) closform(formName);
    CloseAll();
    return 0;
}

int FaTemplateFileOpen(int *handleOut, int variant, const char *faDir, int report)
{
    return open_reporting(handleOut, variant, faDir, "fatemp.m", "open_error_template", "fatemp.m", report);
}

int FaAssetFileOpen(int *handleOut, int variant, const char *faDir, int report)
{
    return open_reporting(handleOut, variant, faDir, "famast.m", "open_error_famaster", "famast", report);
}

int FaOpenAssetFiles(FaAssetFileSet *set, const FaIntegrationCtx *ctx)
{
    // Set before any open, so that FaCloseAssetFiles can be called whichever opens succeed;
    // nlCategory stays -1 when that ledger is not installed.
    set->asset = set->depCategory = set->nlCategory = -1;
    int result = FaAssetFileOpen(&set->asset, 1, ctx->faDir, 0);
    result = open_reporting(&set->depCategory, 0, ctx->faDir, "fadep.m", "open_error_famaster", "fadep", 0);
    if (ctx->nlInstalled == -1)
        result = open_reporting(&set->nlCategory, 0, ctx->faDir, "fanlcat.m", "open_error_famaster", "fanlcat", 0);
    return result;
}

int FaCloseHandle(int *handleHolder)
{
    if (handleHolder && *handleHolder >= 0) dbi_close(*handleHolder, 0);
    if (handleHolder) *handleHolder = 0;
    return 0;
}

// Skips handles that are not open and resets the others to -1, so a second call does nothing.
int FaCloseAssetFiles(FaAssetFileSet *set)
{
    for (int *h : {&set->asset, &set->depCategory, &set->nlCategory})
        if (*h >= 0) {
            dbi_close(*h, 0);
            *h = -1;
        }
    return 0;
}

// Reads with a lock, without the extension. On failure the buffer is zeroed, so no earlier
// template can be mistaken for this one.
int FaReadTemplateLocked(int handle, const char *templateCode, void *buffer, int report)
{
    FatempRec rec;
    FatempX x;
    AppContextScope app("fa", "fa_integration");
    if (fa::read_template(handle, templateCode, rec, x, false, 1)) {
        std::memcpy(buffer, &rec, sizeof rec);
        return 1;
    }
    if (report) fpopmsg("read_err_temp", fieldtext::trimmed(templateCode, 8).c_str());
    std::memset(buffer, 0, sizeof(FatempRec));
    return 0;
}

// Steps from the template in templateRec to the next one, which replaces it. The record must
// therefore start with the key of the current template. If no row can be read, the answer is 0 and
// the caller's outputs stay as they were.
int FaNextTemplate(int handle, char *codeOut, void *templateRec, void *extension)
{
    FatempRec rec{};
    FatempX x{};
    // Gives up the lock on the current template before the next is read with one, so it is no
    // longer held even if the step fails.
    dbi_unlock(handle, 0);
    char key[FATEMP_M_KEY1_LEN + 1];
    std::memcpy(key, templateRec, sizeof key - 1);
    key[sizeof key - 1] = '\0';
    const bool with_x = IsDa0476Installed() != 0;
    auto read = [&](int mode) {
        if (with_x) {
            SelectExtensions(TABLE_FATEMP, TABLE_FATEMPA);
            return FileReadX(TABLE_FATEMP, -1, handle, ModeLetter(mode), 1, key, 1, &rec, &x, 0, 0, 0) ? 0 : -1;
        }
        return AReadRow(handle, mode, key, 1, 1, rec) >= 0 ? 0 : -1;
    };
    if (read(2) != 0) {
        // Running off the end of the table leads to a second read from a cleared key; any other
        // error ends the step here.
        if (*Geterrcode() != ENDFILE) return 0;
        std::memset(key, 0, sizeof key);
        if (read(4) != 0) return 0;
    }
    std::memcpy(templateRec, &rec, sizeof rec);
    if (extension && with_x) std::memcpy(extension, &x, sizeof x);
    FatempRecKey1(codeOut, rec.template_code);
    return 1;
}

int FaWriteTemplate(int handle, const void *templateRec)
{
    const FatempRec rec = typedrow::record_of<FatempRec>(templateRec);
    return AWriteRow(handle, rec) >= 0 ? 1 : 0;
}

// Reads without a lock. On failure assetOut is left untouched, unlike the buffer of
// FaReadTemplateLocked, so the answer must be tested before the record is used.
int FaReadAsset(const char *key, void *assetOut, const FaAssetFileSet *set)
{
    FamastRec rec{};
    char k[FAMAST_M_KEY1_LEN + 1];
    FamastRecKey1(k, key);
    if (AReadRow(set->asset, 1, k, 1, 0, rec) < 0) return 0;
    std::memcpy(assetOut, &rec, sizeof rec);
    return 1;
}

// A blank asset number is not screened out here but looked up like any other.
int FaReadTemplateAsset(const void *templateRec, const FaAssetFileSet *set, void *assetOut)
{
    const FatempRec rec = typedrow::record_of<FatempRec>(templateRec);
    return FaReadAsset(rec.asset_no, assetOut, set);
}

int FaReadDepCategory(const char *key, void *categoryOut, const FaAssetFileSet *set)
{
    FadepRec rec{};
    char k[FADEP_M_KEY1_LEN + 1];
    FadepRecKey1(k, key);
    if (AReadRow(set->depCategory, 1, k, 1, 0, rec) < 0) return 0;
    std::memcpy(categoryOut, &rec, sizeof rec);
    return 1;
}

}  // extern "C"
