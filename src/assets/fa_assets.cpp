// Assets made, disposed of and adjusted from templates. Each operation's
// writes (asset, template, counters, history and change rows) are kept or
// dropped whole; the text audit lines and the log lines follow only once they
// are kept.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fa_internal.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "korprint.h"
#include "oprecs.h"
#include "predicates.h"
#include "scopes.h"
#include "syskeys.h"
#include "sysrecs.h"
#include "tables.h"
#include "typedrow.h"

#include <cstddef>

namespace {

// Number of taken asset numbers that are passed over in one creation; the next taken one, the
// 101st, gives up.
constexpr int kCollisionLimit = 100;

// The document references of the messages: its number (from its 15th
// character) and the order reference (its first ten).
std::string document_number(const char *document)
{
    // The length is bounded at 24, so the document needs no terminator within that width. A
    // document of 20 characters yields its last six followed by four blanks; one of 14 or fewer
    // yields ten blanks.
    const size_t n = document ? strnlen(document, 24) : 0;
    return n > 14 ? fieldtext::printed("%-10.10s", document + 14) : fieldtext::printed("%-10.10s", "");
}
std::string order_reference(const char *document) { return fieldtext::printed("%-10.10s", document ? document : ""); }

// Gives the numbered fields an index, so a loop can pair template and asset fields. The index runs
// from 0 to 8 and is not checked. The returned pointer no longer carries the field's size, so the
// caller must pass it.
char *anal_of(FatempRec &t, int i)
{
    char *const a[9] = {t.anal_1, t.anal_2, t.anal_3, t.anal_4, t.anal_5, t.anal_6, t.anal_7, t.anal_8, t.anal_9};
    return a[i];
}
char *anal_of(FamastRec &m, int i)
{
    char *const a[9] = {m.anal_1, m.anal_2, m.anal_3, m.anal_4, m.anal_5, m.anal_6, m.anal_7, m.anal_8, m.anal_9};
    return a[i];
}
// Works like anal_of, for the five memo fields: the index must be 0 to 4.
char *memo_of(FatempRec &t, int i)
{
    char *const a[5] = {t.memo_1, t.memo_2, t.memo_3, t.memo_4, t.memo_5};
    return a[i];
}
char *memo_of(FamastRec &m, int i)
{
    char *const a[5] = {m.memo_1, m.memo_2, m.memo_3, m.memo_4, m.memo_5};
    return a[i];
}

// Overwrites the asset's descriptive fields with the template's. An adjustment must compare the
// old and new categories before calling this, since the old values are gone afterwards.
void copy_descriptive(FamastRec &a, FatempRec &t)
{
    fieldtext::copy(a.alpha, t.alpha);
    fieldtext::copy(a.description, t.description);
    fieldtext::copy(a.dep_category, t.dep_category);
    for (int i = 0; i < 9; ++i) fieldtext::copy(anal_of(a, i), 11, anal_of(t, i));
    for (int i = 0; i < 5; ++i) fieldtext::copy(memo_of(a, i), 39, memo_of(t, i));
    fieldtext::copy(a.nl_category, t.nl_category);
    fieldtext::copy(a.copy_flag, t.copy_flag);
}

// The sales order of a template's extension (blank fields when missing).
OpheadRec order_of(const FatempX &x)
{
    OpheadRec order{};
    char key[FILE_KEY_LEN + 1];
    char order_no[sizeof(OpheadRec::order_no)];
    OpdetRecSplitKey1(x.fat_orderkey, order_no, nullptr);
    OpheadRecKey1(key, order_no);
    // A failed read may have left something in the record, so it is cleared again and callers see
    // blank fields.
    if (!FileReadRow(TABLE_OPHEAD, 2, 'D', 1, key, 0, order)) std::memset(&order, 0, sizeof order);
    return order;
}

// Opens the history table for one row. A false result has to be passed on by the caller, so that
// the asset and template writes are dropped along with the missing history row.
bool write_history(const FaIntegrationCtx *ctx, const FahistRec &row)
{
    fa::Table history;
    if (!history.open(fa::path_in(ctx->faDir, "fahist.m"), DBI_MODE_UPDATE)) return false;
    return AWriteRow(history.handle, row) >= 0;
}

// Prepares a history row with the asset, the period and the kind of event: a for added, d for
// disposed, c for changed. The amounts start at zero, and the caller fills in the narrative and
// those it needs.
FahistRec history_row(const FaIntegrationCtx *ctx, const char *asset_key, const char *kind)
{
    FahistRec row{};
    char key[FAHIST_M_KEY1_LEN + 1];
    FahistRecKey1(key, asset_key, ctx->periodKey);
    fieldtext::fill(row.asset_key, asset_key);
    fieldtext::pad(row.period_key, ctx->periodKey);
    fieldtext::copy(row.kind, kind);
    return row;
}

// The log lines of an applied template, printed once it is kept.
void log_after(int print_handle, const FamastRec &asset, const char *code, const char *document, char kind,
               const std::string &ledger, const std::vector<std::string> &change)
{
    // The logging runs after this function has returned, so document and code are copied into
    // strings that the lambda captures by value.
    const std::string doc = document ? std::string(document, strnlen(document, 24)) : "";
    const std::string template_code = code;
    fa::after_commit([=] {
        // Three texts lie 50 characters apart in one block, the layout FaLogAssetEvent reads at
        // offsets 0, 50 and 100. Unused places stay empty strings.
        std::vector<char> texts(150, '\0');
        for (size_t i = 0; i < change.size() && i < 3; ++i) fieldtext::copy(texts.data() + 50 * i, 50, change[i].c_str());
        FaLogAssetEvent(print_handle, &asset, template_code.c_str(), doc.c_str(), kind, ledger.c_str(),
                        change.empty() ? nullptr : texts.data());
    });
}

// The template and its asset, read and checked as both the disposal and the
// adjustment need them: 1 with both locked, else 0 after the message.
struct Applied {
    // Both tables live in this struct, so they stay open for as long as the caller works on the
    // records and rewrites them.
    fa::Table templates, assets;
    FatempRec t{};
    FatempX tx{};
    FamastRec a{};
    FamastX ax{};
    char asset_key[FAMAST_M_KEY1_LEN + 1] = "";
};

// Takes the template first and then the asset it names. Refused are a template that cannot be
// read, an asset that does not exist and one already disposed of. The ledger decides only how the
// document is shown in the messages: "op" gives the order reference, others the document number.
bool open_template_and_asset(Applied &w, const char *code, const char *document, const FaIntegrationCtx *ctx,
                             const char *ledger)
{
    if (!FaTemplateFileOpen(&w.templates.handle, 1, ctx->faDir, 1)) return false;
    if (!fa::read_template(w.templates.handle, code, w.t, w.tx, true, 1)) {
        // A lock held elsewhere is told apart from a real refusal: only the latter is noted.
        if (*Geterrcode() != LOCKED) fa::note_refusal();
        return false;
    }
    if (!FaAssetFileOpen(&w.assets.handle, 1, ctx->faDir, 0)) return false;
    FamastRecKey1(w.asset_key, w.t.asset_no);
    const bool op = std::strcmp(ledger, "op") == 0;
    const std::string reference = op ? order_reference(document) : document_number(document);
    const std::string key_shown = fieldtext::trimmed(w.asset_key);
    const std::string tcode = fieldtext::trimmed(code, 8);
    const int status = fa::read_locked(TABLE_FAMAST, key_shown.c_str(), "asset_locked", key_shown.c_str(), "", [&] {
        char k[FAMAST_M_KEY1_LEN + 1];
        // The read works on a copy of the key, so asset_key stays as built for the messages and
        // for mark_applied.
        std::memcpy(k, w.asset_key, sizeof k);
        if (IsDa0476Installed()) {
            SelectExtensions(TABLE_FAMAST, TABLE_FAMASTC);
            FileReadX(TABLE_FAMAST, -1, w.assets.handle, 'D', 1, k, 1, &w.a, &w.ax, 0, 0, 0);
        } else {
            AReadRow(w.assets.handle, 1, k, 1, 1, w.a);
        }
        // Both branches report through the error code, which is picked up at once, before another
        // file call can change it.
        return *Geterrcode();
    });
    if (status == LOCKED) return false;
    if (status < 0) {
        fpopmsg(op ? "asset_nonexists_op" : "asset_nonexists", reference.c_str(), tcode.c_str(), key_shown.c_str());
        fa::note_refusal();
        return false;
    }
    // A filled disposal date means the asset is gone: this stops a second disposal as well as an
    // adjustment after one.
    if (!fieldtext::blank(w.a.disp_date)) {
        fpopmsg(op ? "asset_disp_op" : "asset_disp", reference.c_str(), tcode.c_str(), key_shown.c_str());
        fa::note_refusal();
        return false;
    }
    return true;
}

// Sets the template's status to 1 and stores the full 14-character asset key in it. Callers do
// this after the asset row is rewritten, and a false result must make them give up the whole
// operation.
bool mark_applied(Applied &w)
{
    gettime();
    fieldtext::copy(w.t.status, "1");
    fieldtext::copy(w.t.asset_no, fieldtext::printed("%-14.14s", w.asset_key).c_str());
    return ARewriteRow(w.templates.handle, w.t) >= 0;
}

// Right-aligned in at least 12 places: 1234.5 with two decimals becomes five blanks and 1234.50.
std::string value_text(const FaIntegrationCtx *ctx, double value)
{
    return fieldtext::printed("%12.*f", ctx->valueDecimals, value);
}

// Amounts are compared after rounding, so a difference below the shown decimals is no change: with
// two decimals, 100.001 and 100.004 are equal.
double rounded(const FaIntegrationCtx *ctx, double value) { return voskround(value, ctx->valueDecimals); }

}  // namespace

extern "C" {

// Reads the template under lock, settles the new asset's key in one of three ways, fills the asset
// from the template, converts its amounts and writes asset, template and optional history row. A
// false return from the lambda at any step makes the function return 0, with no audit or log line
// queued.
int FaCreateAssetFromTemplate(const char *templateCode, const char *document, double rate,
                              const FaIntegrationCtx *ctx, int printHandle)
{
    AppContextScope app("fa", "fa_integration");
    const bool da0476 = IsDa0476Installed() != 0;
    // Declared outside the lambda because the audit and log lines need the asset and ledger after
    // the writes are kept.
    FamastRec asset{};
    std::string ledger = "pl";
    const bool kept = fa::run_whole([&] {
        fa::Table templates, assets;
        if (!FaTemplateFileOpen(&templates.handle, 1, ctx->faDir, 1)) return false;
        FatempRec t;
        FatempX tx;
        if (!fa::read_template(templates.handle, templateCode, t, tx, da0476, 1)) {
            if (*Geterrcode() != LOCKED) fa::note_refusal();
            return false;
        }
        if (!FaAssetFileOpen(&assets.handle, 1, ctx->faDir, 0)) return false;
        ledger = da0476 ? fieldtext::trimmed(tx.fat_module, 2) : "pl";
        char key[FAMAST_M_KEY1_LEN + 1];
        FamastRec probe{};
        // Tests a key without locking the row. It reads into its own record and key buffer, so the
        // asset being built is not touched.
        auto exists = [&](const char *k) {
            char kk[FAMAST_M_KEY1_LEN + 1];
            FamastRecKey1(kk, k);
            return AReadRow(assets.handle, 1, kk, 1, 0, probe) >= 0;
        };
        const bool sub = t.add_to_existing != 0;
        if (sub) {
            // The parent is the first ten characters of the template's asset_no, padded to ten, so
            // the sub-asset number of up to four characters starts at the 11th position of the
            // key.
            const std::string parent = fieldtext::printed("%-10.10s", t.asset_no);
            if (!exists(parent.c_str())) {
                fpopmsg("asset_not_known", parent.c_str());
                fa::note_refusal();
                return false;
            }
            char number[5] = "";
            if (!FaNextSubAssetNumber(parent.c_str(), number, ctx)) return false;
            FamastRecKey1(key, (parent + number).c_str());
        } else if (!fieldtext::blank(t.asset_no)) {
            // A number given in the template is used as it is and must be new; it is not replaced
            // by a generated one.
            FamastRecKey1(key, t.asset_no);
            if (exists(key)) {
                fpopmsg("asset_exists", fieldtext::trimmed(key).c_str());
                fa::note_refusal();
                return false;
            }
        } else {
            char number[16] = "";
            int collisions = 0;
            // Draws numbers until one is free. A failed draw ends the creation, with a message
            // unless the cause was a lock.
            for (;;) {
                if (!FaNextAssetNumber(number, &t, ctx)) {
                    if (*Geterrcode() != LOCKED) {
                        fpopmsg("error_gennext");
                        fa::note_refusal();
                    }
                    return false;
                }
                FamastRecKey1(key, number);
                if (!exists(key)) break;
                if (++collisions > kCollisionLimit) {
                    fpopmsg("cant_genfanum");
                    return false;
                }
            }
        }
        gettime();
        FamastRec a{};
        FamastX ax{};
        fieldtext::pad(a.asset_key, key);
        copy_descriptive(a, t);
        // The category at creation is kept apart, since later adjustments may replace nl_category.
        fieldtext::copy(a.first_nl_category, t.nl_category);
        // The record starts as zero bytes; the unused text fields are padded with blanks instead,
        // as the other text fields are.
        fieldtext::pad(a.spare_code, "");
        fieldtext::copy(a.date_added, Getsysdate());
        fieldtext::copy(a.period_added, ctx->period, 5);
        fieldtext::pad(a.disp_date, "");
        fieldtext::pad(a.disp_period, "");
        fieldtext::pad(a.last_period, "");
        fieldtext::pad(a.spare_period_1, "");
        fieldtext::pad(a.spare_period_2, "");
        fieldtext::copy(a.active, "Y");
        fieldtext::pad(a.spare_text, "");
        OpheadRec order{};
        if (da0476) order = order_of(tx);
        // A blank transaction date falls back on the order's status7_date, which is itself blank
        // when the order was not found.
        if (da0476 && fieldtext::blank(t.tran_date))
            fieldtext::copy(a.tran_date, order.status7_date);
        else
            fieldtext::copy(a.tran_date, t.tran_date);
        // The derived period is stored in the template record, so the rewrite further down saves
        // it there as well as in the asset.
        if (da0476 && fieldtext::blank(t.tran_period)) FaFirstDepPeriod(t.dep_category, t.tran_period, ctx);
        fieldtext::copy(a.tran_period, fieldtext::printed("%-5.5s", t.tran_period).c_str());
        // A main asset starts its sub-asset counter at 1; a sub-asset gets 0.
        a.next_sub = sub ? 0 : 1;
        // A new asset has no depreciation yet, so its written-down value equals its cost.
        a.capital_cost = a.wdv = t.capital_cost;
        a.revalued = t.revalued;
        a.insure = t.insure;
        // A rate of 0 or 1 leaves the amounts alone, which also avoids dividing by zero. Otherwise
        // amounts are divided: 250 at a rate of 1.25 becomes 200, rounded to the LOCALDEC
        // decimals.
        if (rate != 0 && rate != 1) {
            const int decimals = GetSysKeyInt("LOCALDEC", "00");
            // Packed: each amount is copied out and back at its offset.
            for (size_t at : {offsetof(FamastRec, capital_cost), offsetof(FamastRec, wdv), offsetof(FamastRec, revalued),
                              offsetof(FamastRec, insure)})
                typedrow::set_amount_at(a, at, voskround(typedrow::amount_at(a, at) / rate, decimals));
        }
        int written;
        if (da0476) {
            // Model and serial number share one field: the model is padded to ten characters so
            // that the serial number starts at the 11th.
            fieldtext::copy(ax.model_ser_no,
                            fieldtext::printed("%-10.10s%-20.20s", tx.fat_model_no, tx.fat_serial_no).c_str());
            fieldtext::copy(ax.system_number, tx.fat_system);
            fieldtext::copy(ax.component_number, tx.fat_component);
            fieldtext::copy(ax.contract_number, tx.fat_contract);
            fieldtext::copy(ax.customer_loc, order.account);
            SelectExtensions(TABLE_FAMAST, TABLE_FAMASTC);
            // FileWriteX reports success as nonzero; this turns it into the sign convention of
            // AWriteRow, so one test serves both branches.
            written = FileWriteX(TABLE_FAMAST, -1, assets.handle, &a, &ax, 0, 0, 0) ? 0 : -1;
        } else {
            written = AWriteRow(assets.handle, a);
        }
        if (written < 0) {
            fpopmsg("write_faerr", fieldtext::trimmed(key).c_str());
            return false;
        }
        fieldtext::copy(t.status, "1");
        fieldtext::copy(t.asset_no, fieldtext::printed("%-14.14s", key).c_str());
        if (ARewriteRow(templates.handle, t) < 0) return false;
        if (ctx->history) {
            FahistRec h = history_row(ctx, a.asset_key, "a");
            fieldtext::copy(h.narrative, fieldtext::printed("FAI - %-20.20s", a.description).c_str());
            // Taken from the asset, not the template, so the history shows the cost after
            // conversion.
            h.amount = h.amount2 = a.capital_cost;
            if (!write_history(ctx, h)) return false;
        }
        asset = a;
        return true;
    });
    if (!kept) return 0;
    const std::string asset_key = fieldtext::trimmed(asset.asset_key, 14);
    // The context is copied because the audit line is written later, when the caller's context may
    // no longer exist.
    const FaIntegrationCtx copy = *ctx;
    fa::after_commit([copy, asset_key] { fa::append_audit_line(&copy, "faauda.m", asset_key.c_str()); });
    log_after(printHandle, asset, fieldtext::printed("%-8.8s", templateCode).c_str(), document, 'n', ledger, {});
    return 1;
}

// Marks the template's asset as disposed of, stores the proceeds and memo texts, and sets the
// FADSPOST system record to YES. Asset, template, history and system record form one unit: if one
// write fails, 0 is returned and nothing is logged.
int FaDisposeAssetFromTemplate(const char *templateCode, const char *document, const FaIntegrationCtx *ctx,
                               const char *ledger, int printHandle)
{
    AppContextScope app("fa", "fa_integration");
    FamastRec asset{};
    const bool kept = fa::run_whole([&] {
        Applied w;
        if (!open_template_and_asset(w, templateCode, document, ctx, ledger)) return false;
        // The disposal period comes from the FAPERIOD key rather than from the context, and it
        // also becomes the asset's last period.
        fieldtext::copy(w.a.disp_period, GetSysKey("FAPERIOD", "01"), 5);
        fieldtext::copy(w.a.last_period, w.a.disp_period);
        fieldtext::copy(w.a.disp_date, w.tx.fat_disp_date, 8);
        w.a.acc_6 = w.tx.fat_proceeds;
        for (int i = 0; i < 5; ++i) fieldtext::copy(memo_of(w.a, i), 39, memo_of(w.t, i));
        if (ARewriteRow(w.assets.handle, w.a) < 0) return false;
        if (!mark_applied(w)) return false;
        if (ctx->history) {
            FahistRec h = history_row(ctx, w.a.asset_key, "d");
            const std::string narrative =
                std::string(fmsg("proceeds", 0)) + " " + fieldtext::printed("%.*f", ctx->valueDecimals, w.tx.fat_proceeds);
            fieldtext::copy(h.narrative, narrative.c_str(), 30);
            // The disposal does not alter wdv, so the history amount is the value the asset had
            // when it went; the proceeds appear in the narrative.
            h.amount = w.a.wdv;
            if (!write_history(ctx, h)) return false;
        }
        fa::Table sysdir;
        if (!sysdir.open("sysdir.m", DBI_MODE_UPDATE)) return false;
        SysdirRec row{};
        char key[SYSDIR_M_KEY1_LEN + 1];
        SysdirRecKey1(key, "FADSPOST");
        // Read under lock within the same unit, so the flag is raised only together with the
        // disposal. A lock held by someone else drops the disposal too.
        const int status = fa::read_locked(TABLE_SYSDIR, "FADSPOST", "record_locked", "FADSPOST", "", [&] {
            char k[SYSDIR_M_KEY1_LEN + 1];
            std::memcpy(k, key, sizeof k);
            return AReadRow(sysdir.handle, 1, k, 1, 1, row);
        });
        if (status == LOCKED) return false;
        fieldtext::copy(row.key_value, "YES");
        // An existing record is rewritten. A missing one first gets its key name and is then
        // added; the comma expression does both and yields the result of the write.
        if (status >= 0 ? ARewriteRow(sysdir.handle, row) < 0
                        : (fieldtext::copy(row.key_name, "FADSPOST"), AWriteRow(sysdir.handle, row) < 0))
            return false;
        asset = w.a;
        return true;
    });
    if (!kept) return 0;
    const std::string asset_key = fieldtext::trimmed(asset.asset_key, 14);
    const FaIntegrationCtx copy = *ctx;
    fa::after_commit([copy, asset_key] { fa::append_audit_line(&copy, "faaudd.m", asset_key.c_str()); });
    log_after(printHandle, asset, fieldtext::printed("%-8.8s", templateCode).c_str(), document, 'd', ledger, {});
    return 1;
}

// Compares the asset with the template field by field. Differences go to the log list, the history
// and, where they have a code, the change file; after that the new values are stored in the asset.
// The order matters, because the comparisons need the asset's old values.
int FaAdjustAssetFromTemplate(const char *templateCode, const char *document, const FaIntegrationCtx *ctx,
                              const char *ledger, int printHandle)
{
    AppContextScope app("fa", "fa_integration");
    const bool cca = IsCcaInstalled() != 0;
    FamastRec asset{};
    // Collected inside the unit but printed after it, so a dropped adjustment leaves no log lines.
    std::vector<std::vector<std::string>> logs;
    const bool kept = fa::run_whole([&] {
        logs.clear();
        Applied w;
        if (!open_template_and_asset(w, templateCode, document, ctx, ledger)) return false;
        fa::Table changes, history, allowances;
        // Failure to open this table is tolerated here; the handle is tested before use further
        // down.
        if (cca) allowances.open(fa::path_in(ctx->faDir, "facca.m"), DBI_MODE_UPDATE);
        if (!changes.open(fa::path_in(ctx->faDir, "faaudc.m"), DBI_MODE_UPDATE)) return false;
        if (ctx->history && !history.open(fa::path_in(ctx->faDir, "fahist.m"), DBI_MODE_UPDATE)) return false;
        gettime();
        // The part common to the change rows: asset, date, period and description. put_change
        // copies it and adds code, old and new value.
        FaaudcRec change{};
        fieldtext::fill(change.asset_key, w.asset_key);
        fieldtext::pad(change.change_date, Getsysdate());
        fieldtext::copy(change.period, ctx->period, 5);
        fieldtext::copy(change.description, w.a.description, 21);
        const FahistRec base_history = history_row(ctx, w.a.asset_key, "c");
        // The first failed write clears this, and the short-circuit tests then skip the remaining
        // change and history writes. It is examined once, before the asset is touched.
        bool ok = true;
        auto put_change = [&](const char *code, const std::string &old_value, const std::string &new_value) {
            FaaudcRec row = change;
            fieldtext::copy(row.change_code, code);
            fieldtext::copy(row.old_value, old_value.c_str(), 13);
            fieldtext::copy(row.new_value, new_value.c_str(), 13);
            ok = ok && AWriteRow(changes.handle, row) >= 0;
        };
        auto put_history = [&](const std::string &narrative, double amount, double amount2) {
            if (!ctx->history) return;
            FahistRec row = base_history;
            fieldtext::copy(row.narrative, narrative.c_str(), 30);
            row.amount = amount;
            row.amount2 = amount2;
            ok = ok && AWriteRow(history.handle, row) >= 0;
        };
        auto put_log = [&](const char *caption, const std::string &old_value, const std::string &new_value) {
            logs.push_back({fmsg(caption, 0), old_value, new_value});
        };
        // Handles one text field: equal values do nothing, otherwise a log entry, a history row
        // and, if code is not null, a change row are made. The format must take three strings:
        // caption, old value and new value.
        auto text_row = [&](const char *caption, const char *format, const char *asset_field, const char *template_field,
                            const char *code, double amount2) {
            if (_scomp(asset_field, template_field) == 0) return;
            const std::string old_value = fieldtext::trimmed(asset_field), new_value = fieldtext::trimmed(template_field);
            put_log(caption, old_value, new_value);
            put_history(fieldtext::printed(format, fmsg(caption, 0), old_value.c_str(), new_value.c_str()), 0, amount2);
            if (code) put_change(code, old_value, new_value);
        };
        text_row("tran_date", "%-.12s %-s-%-s", w.a.tran_date, w.t.tran_date, nullptr, 0);
        text_row("tran_per", "%-.18s %-s-%-s", w.a.tran_period, w.t.tran_period, nullptr, 0);
        // An asset without a first category takes its present one before copy_descriptive replaces
        // it. An existing first category is kept.
        if (_scomp(w.a.nl_category, w.t.nl_category) != 0 && fieldtext::blank(w.a.first_nl_category))
            fieldtext::copy(w.a.first_nl_category, w.a.nl_category);
        text_row("nl_cat", "%-.20s %-s %-s", w.a.nl_category, w.t.nl_category, "8", 0);
        text_row("dep_code", "%-.20s %-s %-s", w.a.dep_category, w.t.dep_category, "7", w.a.wdv);
        // Positive amounts get a plus sign and negative ones bring their own minus: 25 prints as
        // +25.00 and -25 as -25.00.
        auto signed_narrative = [&](const char *caption, double amount) {
            return fieldtext::printed(amount > 0 ? "%-.18s +%.2f" : "%-.18s %.2f", fmsg(caption, 0), amount);
        };
        double new_wdv = w.t.wdv;
        // Written-down value.
        if (rounded(ctx, w.a.wdv) != rounded(ctx, w.t.wdv)) {
            // The difference is signed: going from 800 to 750 moves -50, which lowers the three
            // running amounts below as well.
            const double moved = w.t.wdv - w.a.wdv;
            const std::string old_value = value_text(ctx, w.a.wdv), new_value = value_text(ctx, w.t.wdv);
            put_log("wdv_change", old_value, new_value);
            put_history(signed_narrative("wdv_change", moved), moved, w.a.wdv);
            put_change("1", old_value, new_value);
            w.a.acc_13 += moved;
            w.a.acc_14 += moved;
            w.a.acc_15 += moved;
            // When nothing is left of the written-down value, the asset's facca amount is set to
            // zero. A missing facca row gives a message but does not stop the adjustment; a locked
            // one does.
            if (rounded(ctx, w.t.wdv) <= 0 && allowances.handle >= 0) {
                FaccaRec allowance{};
                char key[FACCA_M_KEY1_LEN + 1];
                FaccaRecKey1(key, w.asset_key);
                const std::string shown = fieldtext::trimmed(key);
                const int status = fa::read_locked(TABLE_FACCA, shown.c_str(), "asset_locked", shown.c_str(), "", [&] {
                    char k[FACCA_M_KEY1_LEN + 1];
                    std::memcpy(k, key, sizeof k);
                    return AReadRow(allowances.handle, 1, k, 1, 1, allowance);
                });
                if (status == LOCKED) return false;
                if (status < 0) {
                    fpopmsg("ccafile_error", shown.c_str());
                } else {
                    allowance.amount = 0;
                    if (ARewriteRow(allowances.handle, allowance) < 0) return false;
                }
            }
        }
        // Capital cost.
        if (rounded(ctx, w.a.capital_cost) != rounded(ctx, w.t.capital_cost)) {
            const double moved = w.t.capital_cost - w.a.capital_cost;
            const std::string old_value = value_text(ctx, w.a.capital_cost),
                              new_value = value_text(ctx, w.t.capital_cost);
            put_change("2", old_value, new_value);
            put_log("cap_cost", old_value, new_value);
            put_history(signed_narrative("cap_cost", moved), moved, w.t.capital_cost);
            w.a.acc_1 += moved;
            w.a.acc_2 += moved;
            w.a.acc_3 += moved;
            // A change in cost carries over to the written-down value: with a template wdv of 900
            // and a cost going from 1000 to 1200, the value to store becomes 1100.
            new_wdv += moved;
        }
        // Revalued amount.
        if (rounded(ctx, w.a.revalued) != rounded(ctx, w.t.revalued)) {
            const double moved = w.t.revalued - w.a.revalued;
            const std::string old_value = value_text(ctx, w.a.revalued), new_value = value_text(ctx, w.t.revalued);
            put_change("A", old_value, new_value);
            put_log("rval_change", old_value, new_value);
            // The moved amount is left at 0 here; the narrative carries the difference.
            put_history(signed_narrative("rval_change", moved), 0, w.t.wdv);
            if (rounded(ctx, w.t.revalued) > rounded(ctx, w.t.wdv)) {
                const double excess = w.t.revalued - w.t.wdv;
                w.a.acc_13 += excess;
                w.a.acc_14 += excess;
                w.a.acc_15 += excess;
                new_wdv = excess;
            }
        }
        // Leaves before the asset is rewritten if a change or history row could not be written.
        if (!ok) return false;
        copy_descriptive(w.a, w.t);
        fieldtext::copy(w.a.tran_date, w.t.tran_date);
        fieldtext::copy(w.a.tran_period, w.t.tran_period);
        w.a.capital_cost = w.t.capital_cost;
        w.a.revalued = w.t.revalued;
        w.a.insure = w.t.insure;
        w.a.wdv = new_wdv;
        int status;
        if (IsDa0476Installed()) {
            // The extension was read together with the asset, so its other fields go back
            // unchanged when the pair is rewritten.
            fieldtext::copy(w.ax.customer_loc, w.t.account);
            SelectExtensions(TABLE_FAMAST, TABLE_FAMASTC);
            status = FileRewriteX(TABLE_FAMAST, -1, w.assets.handle, &w.a, &w.ax, nullptr, 0, 0) ? 0 : -1;
        } else {
            status = ARewriteRow(w.assets.handle, w.a);
        }
        if (status < 0 || !mark_applied(w)) return false;
        asset = w.a;
        return true;
    });
    if (!kept) return 0;
    const std::string code = fieldtext::printed("%-8.8s", templateCode);
    // One log event is made per changed field, so an adjustment that found no differences logs
    // nothing although the template is marked as applied.
    for (const auto &texts : logs) log_after(printHandle, asset, code.c_str(), document, 'a', ledger, texts);
    return 1;
}

// Prints two lines for an event, asset with template and then the source document, plus a third
// for an adjustment that has change texts. Disposals and adjustments are printed only with da0476
// installed; creations are printed either way.
void FaLogAssetEvent(int printHandle, const void *asset, const char *templateCode, const char *document, char kind,
                     const char *sourceLedger, const char *changeText)
{
    const FamastRec a = typedrow::record_of<FamastRec>(asset);
    if ((kind == 'd' || kind == 'a') && !IsDa0476Installed()) return;
    AppContextScope app("fa", "fa_integration");
    gettime();
    useprint("sys_form", printHandle);
    const std::string key = fieldtext::trimmed(a.asset_key, 14);
    const std::string doc = document ? std::string(document, strnlen(document, 24)) : "";
    const char *first = kind == 'n' ? "log_fa1" : kind == 'd' ? "log_dispose1" : "log_adjust1";
    auto line = [](const std::string &text) {
        printfld("details", "date", Getsyspdate(), "time", Getsystime(), "message", text.c_str());
    };
    line(fmsg(first, key.c_str(), fieldtext::trimmed(templateCode, 8).c_str(), 0));
    const bool op = sourceLedger && std::strcmp(sourceLedger, "op") == 0;
    line(fmsg(op ? "log_fa2_op" : "log_fa2", fieldtext::trimmed(doc.c_str()).c_str(), 0));
    // changeText must point to three terminated texts at offsets 0, 50 and 100: caption, old value
    // and new value, as log_after lays them out.
    if (kind == 'a' && changeText) line(fmsg("log_adjust2", changeText, changeText + 50, changeText + 100, 0));
    printblk(printHandle, 0);
    endprint("sys_form");
}

}  // extern "C"
