// The full asset template entry: the template prepared from the caller's
// line or read for change, the three forms run through their hooks, the save
// with its confirmation and log, and the hand-back of code, category and
// value to the line.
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
#include "filex.h"
#include "fxrecs.h"
#include "korel.h"
#include "oprecs.h"
#include "plrecs.h"
#include "porecs.h"
#include "predicates.h"
#include "scopes.h"
#include "slrecs.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

// These numbers are one-based positions in FaFormHooks, which is indexed with current - 1. The
// order of that table and these constants must change together.
constexpr int kFat1 = 1, kFat2 = 2, kDisposal = 3;

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
// An empty type counts as 'N', so a template without an extension goes through the ordinary forms.
// Lower case is accepted as well: "d" gives 'D'.
char type_of(const FatempX &x) { return x.fat_template_type[0] ? upper(x.fat_template_type[0]) : 'N'; }
bool is_yes(const char *key) { return _scomp(GetSysKey(key, "10"), "YES") == 0; }

// The number is printed right-aligned in 20 places and the padding is trimmed off. With
// valueDecimals at 2, 12.5 becomes "12.50".
std::string amount(const FaIntegrationCtx *ctx, double value)
{
    return fieldtext::trimmed(fieldtext::printed("%20.*f", ctx->valueDecimals, value).c_str());
}

// Text buffers of a form's entry fields, copied back into the template after.
struct TextField {
    // Points straight into the template record, so that record must stay in place until Entry::run
    // has copied the buffer back.
    char *target;
    size_t width;
    char buffer[64];
};

// Collects the entry fields of one form and then runs them. The constructor clears the screen's
// field list, so one Entry must be finished before another is built. The fields point into this
// object's buffers, so it has to stay where it is until run returns. The first form uses the most
// text slots, 22 of the 32: eight single fields, nine codes and five memo lines.
class Entry {
public:
    explicit Entry(const char *form) : form_(form) { AccessClear(); }
    void text(const char *field, char *target, size_t width, const char *picture)
    {
        TextField &f = texts_[count_text_++];
        f.target = target;
        f.width = width;
        // The operator edits a trimmed, terminated copy, because the template's own field is
        // padded to its width. The longest field entered here is a memo line of 38, well within
        // the 64 bytes.
        fieldtext::copy(f.buffer, sizeof f.buffer, fieldtext::trimmed(target, width).c_str());
        // Text and number fields share one item count starting at 1, so the order of the calls
        // sets the order of entry.
        AccessScreen(++items_, field, 0, f.buffer, picture);
    }
    // The entry works directly on the caller's double, unlike text(), which goes through a buffer.
    // The variable must therefore outlive run(), and the caller itself puts the result into the
    // record.
    void number(const char *field, double *value, const char *picture)
    {
        AccessScreenNumber(++items_, field, 0, value, picture);
    }
    // Takes up to seven keys. Unused places stay 0, which also ends the list given to allowkey.
    // The show functions ignore the returned key, since FaTemplateScreens reads it from
    // *Getgotkey().
    int run(std::initializer_list<int> keys)
    {
        int k[8] = {0};
        int n = 0;
        for (int key : keys) k[n++] = key;
        allowkey(k[0], k[1], k[2], k[3], k[4], k[5], k[6], 0);
        // A field number left by a failed check is kept, so entry resumes on the field at fault. A
        // number outside the list, such as the 0 set after a passed check, falls back to the first
        // field.
        if (*Getfieldnum() < 1 || *Getfieldnum() > items_) *Getfieldnum() = 1;
        const int key = enewget();
        // The buffers go back whatever key ended the entry. A browse, a new asset number or a
        // switch of form therefore starts from what has just been typed.
        for (int i = 0; i < count_text_; ++i) fieldtext::pad(texts_[i].target, texts_[i].buffer, texts_[i].width);
        return key;
    }

private:
    const char *form_;
    TextField texts_[32]{};
    int count_text_ = 0;
    int items_ = 0;
};

// Shows a form without entry and waits for one of at most four keys. The result of getkey is
// dropped here because the screen loop takes the key from *Getgotkey().
void wait_for(std::initializer_list<int> keys)
{
    int k[4] = {0};
    int n = 0;
    for (int key : keys) k[n++] = key;
    allowkey(k[0], k[1], k[2], k[3], 0);
    getkey(0);
}

// Form arrays count from 1 and the titles from 0. A blank title is skipped, and
// enter_codes_and_memos makes the same test, so a code without a title is not offered for entry.
void show_titles(const char *form, const FaIntegrationCtx *ctx)
{
    for (int i = 0; i < 9; ++i)
        if (!fieldtext::blank(ctx->analysisTitles[i]))
            putarray(form, "anal_title", i + 1, fieldtext::trimmed(ctx->analysisTitles[i]).c_str());
}

// Gives the nine separate code fields as an array that can be looped over. The pointers lead into
// t, so writing through them changes the template. The array is static: a call for another
// template redirects the pointers returned earlier, so use them before calling again.
char *const *codes_of(FatempRec &t)
{
    static char *codes[9];
    char *const list[9] = {t.anal_1, t.anal_2, t.anal_3, t.anal_4, t.anal_5, t.anal_6, t.anal_7, t.anal_8, t.anal_9};
    for (int i = 0; i < 9; ++i) codes[i] = list[i];
    return codes;
}

// Works like codes_of for the five memo lines, with the same limit: the static array holds the
// pointers of the latest call.
char *const *memos_of(FatempRec &t)
{
    static char *memos[5];
    char *const list[5] = {t.memo_1, t.memo_2, t.memo_3, t.memo_4, t.memo_5};
    for (int i = 0; i < 5; ++i) memos[i] = list[i];
    return memos;
}

// The analysis codes and memo lines of an asset into a template.
void copy_asset_texts(FatempRec &t, const FamastRec &a)
{
    const char *const codes[9] = {a.anal_1, a.anal_2, a.anal_3, a.anal_4, a.anal_5,
                                  a.anal_6, a.anal_7, a.anal_8, a.anal_9};
    const char *const memos[5] = {a.memo_1, a.memo_2, a.memo_3, a.memo_4, a.memo_5};
    char *const *to_codes = codes_of(t);
    for (int i = 0; i < 9; ++i) fieldtext::pad(to_codes[i], fieldtext::trimmed(codes[i], 10).c_str(), 10);
    char *const *to_memos = memos_of(t);
    for (int i = 0; i < 5; ++i) fieldtext::pad(to_memos[i], fieldtext::trimmed(memos[i], 38).c_str(), 38);
}

// Entry names carry the one-based index, "anal[1]" to "anal[9]" and "memo[1]" to "memo[5]". A code
// whose title is blank is passed over and keeps the value it had in the template.
void enter_codes_and_memos(Entry &entry, FatempRec &t, const FaIntegrationCtx *ctx)
{
    char *const *codes = codes_of(t);
    for (int i = 0; i < 9; ++i) {
        if (fieldtext::blank(ctx->analysisTitles[i])) continue;
        entry.text(("anal[" + std::to_string(i + 1) + "]").c_str(), codes[i], 10, "S10");
    }
    char *const *memos = memos_of(t);
    for (int i = 0; i < 5; ++i) entry.text(("memo[" + std::to_string(i + 1) + "]").c_str(), memos[i], 38, "S38");
}

// A form's template and extension back to the caller; with template
// extensions the asset number is joined again from its asset part and the
// add-on number entered apart.
void give_back(void *templateRec, FatempRec &t, void *extension, const FatempX &x, const char *add_on)
{
    // A null add_on means the asset number was entered whole and is left as it is. Otherwise both
    // parts are right-aligned in their widths: "AB12" with "0003" gives six blanks, then AB12,
    // then 0003, so the add-on starts at offset 10, where the show functions look for it.
    if (add_on) {
        const std::string part = fieldtext::trimmed(t.asset_no, 10);
        fieldtext::pad(t.asset_no, fieldtext::printed("%10.10s%4.4s", part.c_str(), add_on).c_str());
        if (fieldtext::blank(t.asset_no)) fieldtext::pad(t.asset_no, "");
    }
    std::memcpy(templateRec, &t, sizeof t);
    if (extension) std::memcpy(extension, &x, sizeof x);
}

// Status '1' takes precedence over found: such a template is shown for viewing even though it
// exists on file. Only below that does found decide between changing and creating.
const char *status_word(const FatempRec &t, int found)
{
    if (t.status[0] == '1') return fmsg("view", 0);
    return fmsg(found ? "modify" : "new", 0);
}

// The texts of the disposal form from the asset (blank when it is missing).
void show_disposal_figures(const char *form, const FamastRec *asset, const FaAssetFileSet *set,
                           const FaIntegrationCtx *ctx)
{
    // The strings start empty and are sent to the form even without an asset, which wipes the
    // figures of an asset shown before.
    std::string values[7], life;
    if (asset) {
        values[0] = amount(ctx, asset->capital_cost);
        values[1] = amount(ctx, asset->acc_7);
        values[2] = amount(ctx, asset->acc_9);
        values[3] = amount(ctx, asset->acc_11);
        // Both written-down fields show the same figure, acc_15.
        values[4] = values[5] = amount(ctx, asset->acc_15);
        values[6] = fieldtext::printed("%.0f", asset->acc_4);
        FadepRec dep{};
        // The remaining life is shown just for categories with method "SLL": the category's life
        // less the asset's acc_4. A life of 60 with acc_4 at 12 shows 48. For another method, or a
        // category that can't be read, the field is cleared.
        if (FaReadDepCategory(fieldtext::printed("%-3.3s", asset->dep_category).c_str(), &dep, set) &&
            fieldtext::trimmed(dep.method, 3) == "SLL")
            life = fieldtext::printed("%.0f", dep.life - asset->acc_4);
    }
    const char *const fields[7] = {"capital_value", "period_depn", "year_depn", "cum_depn",
                                   "wdv_adjust_cum", "wdv_adjust_year", "depdisp"};
    for (int i = 0; i < 7; ++i) putfield(form, fields[i], values[i].c_str());
    putfield(form, "life", life.c_str());
}

// The next template linked to the line after the current one ("" at the end).
std::string next_linked(const FaSourceLine &line, const FatempRec &t)
{
    // The link key is fixed at 14 characters, invoice padded to 10 and batch to 4. Both are
    // left-aligned, so a short invoice number still leaves the batch at offset 10.
    const std::string line_key = fieldtext::printed("%-10.10s%-4.4s", line.invoice, line.batch);
    const std::vector<std::string> codes = fa::line_templates(line_key);
    const std::string own = fieldtext::trimmed(t.template_code, 8);
    // The loop stops one short of the end, so the last code has no successor. The bound is written
    // i + 1 < size because size() - 1 would wrap round on an empty list. A current template that
    // isn't in the list also gives "".
    for (size_t i = 0; i + 1 < codes.size(); ++i)
        if (codes[i] == own) return codes[i + 1];
    return "";
}

}  // namespace

extern "C" {

// Each row ties a form name to the function that shows it and the one that checks it. The rows
// must stay in the order of kFat1, kFat2 and kDisposal, since the screen loop finds them by
// position.
const FaFormHook FaFormHooks[] = {
    {"fa_fat1", FaFat1Show, FaFat1Check},
    {"fa_fat2", FaFat2Show, FaFat2Check},
    {"fa_disposal", FaDisposalShow, FaDisposalCheck},
    {"", nullptr, nullptr},
};

// Lets the operator pick an asset and copies its number, figures, categories and texts into the
// template. It works on its own copy and writes the record back at the end on every path.
// assetBuffer and firstLookup may be null; a non-null assetBuffer receives the whole asset record,
// but only when one was taken.
void FaAssetLookupToTemplate(const FaAssetFileSet *set, void *assetBuffer, void *templateRec, int *firstLookup)
{
    FatempRec t = typedrow::record_of<FatempRec>(templateRec);
    FamastRec a{};
    char key[16];
    fieldtext::copy(key, fieldtext::trimmed(t.asset_no, 14).c_str());
    // An asset counts as taken only when the lookup ends with key 9 and the record has a number.
    // Leaving with another key changes none of the copied fields.
    if (FaAssetLookup(set->asset, &a, key) == 9 && !fieldtext::blank(a.asset_key)) {
        fieldtext::pad(t.asset_no, fieldtext::trimmed(a.asset_key, 14).c_str());
        t.capital_cost = a.capital_cost;
        t.wdv = a.wdv;
        t.insure = a.insure;
        t.revalued = a.revalued;
        std::memcpy(t.description, a.description, sizeof t.description);
        std::memcpy(t.alpha, a.alpha, sizeof t.alpha);
        std::memcpy(t.nl_category, a.nl_category, sizeof t.nl_category);
        std::memcpy(t.dep_category, a.dep_category, sizeof t.dep_category);
        std::memcpy(t.tran_date, a.tran_date, sizeof t.tran_date);
        std::memcpy(t.tran_period, a.tran_period, sizeof t.tran_period);
        std::memcpy(t.copy_flag, a.copy_flag, sizeof t.copy_flag);
        copy_asset_texts(t, a);
        if (assetBuffer) std::memcpy(assetBuffer, &a, sizeof a);
    } else if (firstLookup && *firstLookup) {
        fieldtext::pad(t.asset_no, "");
    }
    // Both the caller's flag and the shared one are cleared, whatever the outcome. The show
    // functions open this lookup by themselves while the shared flag is set, so without this it
    // would come up again each time the form is shown.
    if (firstLookup) *firstLookup = 0;
    fa::entry_state().first_lookup = false;
    std::memcpy(templateRec, &t, sizeof t);
}

// Fills the form, runs the entry and gives the result back through templateRec, extension and
// workDate. The date is edited in workDate, not in the template's tran_date. The key pressed is
// not returned; FaTemplateScreens picks it up from *Getgotkey().
void FaFat1Show(const char *form, void *templateRec, const FaIntegrationCtx *ctx, int found, const FaAssetFileSet *set,
                void *extension, char *workDate)
{
    fa::EntryState &st = fa::entry_state();
    const bool da0476 = IsDa0476Installed() != 0;
    FatempRec t = typedrow::record_of<FatempRec>(templateRec);
    FatempX x = extension ? typedrow::record_of<FatempX>(extension) : FatempX{};
    const char type = type_of(x);
    useform(form);
    putfield(form, "addon_stat", "");
    // An addition takes its categories from the existing asset, and they are not offered for entry
    // further down. Codes and memos are copied only for a new template, so those saved on an
    // existing one are not overwritten.
    if (t.add_to_existing == 1 && !st.values_copied) {
        FamastRec a{};
        if (FaReadAsset(t.asset_no, &a, set)) {
            std::memcpy(t.nl_category, a.nl_category, sizeof t.nl_category);
            std::memcpy(t.dep_category, a.dep_category, sizeof t.dep_category);
            if (!found) copy_asset_texts(t, a);
        }
    }
    // With FABROWADJD set to YES, a new template of type A or D opens the asset lookup straight
    // away. first_lookup limits this to the first showing.
    if (da0476 && is_yes("FABROWADJD") && !found && st.first_lookup && (type == 'A' || type == 'D')) {
        int first = 1;
        FaAssetLookupToTemplate(set, nullptr, &t, &first);
    }
    char life[80] = "";
    FaShowLife(set, &t, form, life);
    FaShowNlCategoryDesc(set, &t, ctx, form);
    if (fieldtext::blank(t.tran_period) && !st.suppress_date) FaTemplateFirstPeriod(t.dep_category, t.tran_period, set, ctx);

    const struct {
        const char *field;
        std::string value;
    } shown[] = {
        {"nlcat", fieldtext::trimmed(t.nl_category, 4)},
        {"code", fieldtext::trimmed(t.dep_category, 3)},
        {"tempno", fieldtext::trimmed(t.template_code, 8)},
        {"cap", amount(ctx, t.capital_cost)},
        {"nlpost_yes_no", fieldtext::trimmed(t.copy_flag, 1)},
        {"rval", amount(ctx, t.revalued)},
        {"insure", amount(ctx, t.insure)},
        {"description", fieldtext::trimmed(t.description, 20)},
        {"alpha", fieldtext::trimmed(t.alpha, 8)},
        {"tdat", fieldtext::trimmed(workDate, 8)},
        {"tper", fieldtext::trimmed(t.tran_period, 5)},
        {"key", fieldtext::trimmed(t.asset_no, da0476 ? 10 : 14)},
        {"add_on", da0476 ? fieldtext::trimmed(t.asset_no + 10, 4) : ""},
        {"template_approved", FaTemplateApprovalText(x.fat_approved[0], t.status[0])},
    };
    for (const auto &s : shown) putfield(form, s.field, s.value.c_str());
    putfield(form, "status", type == 'A' && t.status[0] != '1' ? "*ADJUST*" : status_word(t, found));
    // A template with status '1' can only be looked at. Returning here skips give_back, so
    // whatever was filled into the local copy above does not reach the caller's record.
    if (t.status[0] == '1') {
        FaShowKeyLegend(fmsg("fat_F1_F6", 0), form);
        wait_for({1, 6});
        return;
    }
    show_titles(form, ctx);

    Entry entry(form);
    char add_on[5];
    fieldtext::copy(add_on, fieldtext::trimmed(t.asset_no + 10, 4).c_str());
    entry.text("key", t.asset_no, da0476 ? 10 : 14, da0476 ? "S10" : "S14");
    if (da0476 && type == 'A') entry.text("add_on", add_on, 4, "N4");
    entry.text("description", t.description, 20, "S20");
    entry.text("alpha", t.alpha, 8, "S8");
    if (!(st.suppress_date && type == 'N')) entry.text("tdat", workDate, 8, "D");
    // For an addition the two categories belong to the existing asset and were read from it above,
    // so they are entered only when add_to_existing is 0.
    if (t.add_to_existing == 0) {
        entry.text("code", t.dep_category, 3, "S3");
        entry.text("nlcat", t.nl_category, 4, "S4");
    }
    // For a new template that is not of type N, figures still at zero are filled from the asset.
    // The test for zero protects an amount entered on an earlier pass: with insure at 500 and
    // revalued at 0, only revalued is taken from the asset.
    if (da0476 && !found && type != 'N') {
        FamastRec a{};
        if (FaReadAsset(t.asset_no, &a, set)) {
            if (t.capital_cost == 0) t.capital_cost = a.capital_cost;
            if (t.wdv == 0) t.wdv = a.wdv;
            if (t.revalued == 0) t.revalued = a.revalued;
            if (t.insure == 0) t.insure = a.insure;
        }
    }
    // The number fields edit these copies, which go back into the template after the entry. When
    // capital_entered is off, the cost is not offered and returns unchanged.
    double cost = t.capital_cost, revalued = t.revalued, insure = t.insure;
    if (st.capital_entered) entry.number("cap", &cost, ctx->valuePicture);
    entry.number("rval", &revalued, ctx->valuePicture);
    entry.number("insure", &insure, ctx->valuePicture);
    entry.text("nlpost_yes_no", t.copy_flag, 1, "Y1");
    enter_codes_and_memos(entry, t, ctx);

    // An enquiry waits for a key without running the entry, so nothing can be typed. With the
    // purchase invoice interface key 6 is not allowed, in the enquiry or in the entry below, which
    // keeps the operator on this form.
    if (st.enquiry) {
        const bool simple = IsPlInvoiceFaInterface() != 0;
        FaShowKeyLegend(fmsg(simple ? "sam_F1" : "fat_F1_F6", 0), form);
        if (simple) wait_for({1});
        else wait_for({1, 6});
    } else if (IsPlInvoiceFaInterface()) {
        FaShowKeyLegend(fmsg("sam_F1_F2_F9", 0), form);
        entry.run({1, 2, 4, 9});
    } else if (st.offer_f5) {
        // Key 5 moves to the next template linked to the line, so it is allowed only when
        // FaPrepareTemplate has set offer_f5.
        FaShowKeyLegend(fmsg("fat_F1_F2_F5_F6_F9", 0), form);
        entry.run({1, 2, 4, 5, 6, 9});
    } else {
        FaShowKeyLegend(fmsg("fat_F1_F2_F6_F9", 0), form);
        entry.run({1, 2, 4, 6, 9});
    }
    t.capital_cost = cost;
    t.revalued = revalued;
    t.insure = insure;
    give_back(templateRec, t, extension, x, da0476 ? add_on : nullptr);
}

// Handles the analysis codes and memo lines, while the asset number, template number and status
// are display only. Just the template is written back, as nothing entered here belongs to the
// extension.
void FaFat2Show(const char *form, void *templateRec, const FaIntegrationCtx *ctx, int found, const FaAssetFileSet *,
                void *extension, char *)
{
    const bool da0476 = IsDa0476Installed() != 0;
    FatempRec t = typedrow::record_of<FatempRec>(templateRec);
    const FatempX x = extension ? typedrow::record_of<FatempX>(extension) : FatempX{};
    useform(form);
    putfield(form, "key", fieldtext::trimmed(t.asset_no, 14).c_str());
    // The add-on is shown as four digits: "7" appears as 0007 and an empty one as 0000.
    if (da0476)
        putfield(form, "add_on", fieldtext::printed("%04d", std::atoi(fieldtext::trimmed(t.asset_no + 10, 4).c_str())).c_str());
    putfield(form, "tempno", fieldtext::trimmed(t.template_code, 8).c_str());
    putfield(form, "status", status_word(t, found));
    putfield(form, "template_approved", FaTemplateApprovalText(x.fat_approved[0], t.status[0]));
    show_titles(form, ctx);
    // For viewing, all nine codes are shown, including those without a title, and the function
    // returns without touching the caller's record.
    if (t.status[0] == '1' || fa::entry_state().enquiry) {
        char *const *codes = codes_of(t);
        for (int i = 0; i < 9; ++i) putarray(form, "anal", i + 1, fieldtext::trimmed(codes[i], 10).c_str());
        char *const *memos = memos_of(t);
        for (int i = 0; i < 5; ++i) putarray(form, "memo", i + 1, fieldtext::trimmed(memos[i], 38).c_str());
        FaShowKeyLegend(fmsg("fat2_F1_F6", 0), form);
        wait_for({1, 6});
        return;
    }
    Entry entry(form);
    enter_codes_and_memos(entry, t, ctx);
    FaShowKeyLegend(fmsg("fat2_F1_F6_F9", 0), form);
    entry.run({1, 6, 9});
    std::memcpy(templateRec, &t, sizeof t);
}

// Codes and memo lines are accepted as typed. The 0 means passed, so keys 6 and 9 go ahead from
// the second form without a further test.
int FaFat2Check(const char *, void *, const FaIntegrationCtx *, int, const FaAssetFileSet *, void *, char *, int)
{
    return 0;
}

// Shows the asset's figures and takes the number, disposal date, proceeds and memo lines.
// Description and depreciation category are refreshed from the asset whenever it can be read, so
// they follow the number typed on the previous pass.
void FaDisposalShow(const char *form, void *templateRec, const FaIntegrationCtx *ctx, int found,
                    const FaAssetFileSet *set, void *extension, char *)
{
    fa::EntryState &st = fa::entry_state();
    const bool da0476 = IsDa0476Installed() != 0;
    FatempRec t = typedrow::record_of<FatempRec>(templateRec);
    FatempX x = extension ? typedrow::record_of<FatempX>(extension) : FatempX{};
    useform(form);
    FamastRec a{};
    const bool have_asset = !fieldtext::blank(t.asset_no, 14) && FaReadAsset(t.asset_no, &a, set);
    if (have_asset) {
        std::memcpy(t.description, a.description, sizeof t.description);
        std::memcpy(t.dep_category, a.dep_category, sizeof t.dep_category);
    }
    show_disposal_figures(form, have_asset ? &a : nullptr, set, ctx);
    putfield(form, "status", t.status[0] == '1' ? fmsg("view", 0) : "DISPOSAL");
    putfield(form, "depn_code", fieldtext::trimmed(t.dep_category, 3).c_str());
    putfield(form, "fa_tempno", fieldtext::trimmed(t.template_code, 8).c_str());
    putfield(form, "description", fieldtext::trimmed(t.description, 20).c_str());
    putfield(form, "profit_loss", "0");
    putfield(form, "disposal_date", fieldtext::trimmed(x.fat_disp_date, 8).c_str());
    putfield(form, "template_approved", FaTemplateApprovalText(x.fat_approved[0], t.status[0]));
    const char type = type_of(x);
    if (da0476 && is_yes("FABROWADJD") && !found && st.first_lookup && (type == 'A' || type == 'D')) {
        int first = 1;
        FaAssetLookupToTemplate(set, nullptr, &t, &first);
    }
    Entry entry(form);
    char add_on[5];
    fieldtext::copy(add_on, fieldtext::trimmed(t.asset_no + 10, 4).c_str());
    entry.text("key", t.asset_no, da0476 ? 10 : 14, da0476 ? "S10" : "S14");
    if (da0476) entry.text("add_on", add_on, 4, "N4");
    if (!st.suppress_date) entry.text("disposal_date", x.fat_disp_date, 8, "S8");
    double proceeds = x.fat_proceeds;
    entry.number("proceeds", &proceeds, ctx->valuePicture);
    char *const *memos = memos_of(t);
    for (int i = 0; i < 5; ++i) entry.text(("memo[" + std::to_string(i + 1) + "]").c_str(), memos[i], 38, "S38");
    // The fields were registered above, but with status '1' the entry is not run, so the operator
    // can only look and leave with a key.
    if (t.status[0] == '1') {
        FaShowKeyLegend(fmsg("fat2_F1_F6", 0), form);
        wait_for({1, 6});
    } else if (st.offer_f5) {
        FaShowKeyLegend(fmsg("fat_F1_F2_F5_F6_F9", 0), form);
        entry.run({1, 4, 5, 6, 9, 2});
    } else {
        FaShowKeyLegend(fmsg("fat2_F1_F2_F9", 0), form);
        entry.run({1, 2, 9});
    }
    // The proceeds were edited in a local copy and must be put into the extension before give_back
    // hands it over.
    x.fat_proceeds = proceeds;
    give_back(templateRec, t, extension, x, da0476 ? add_on : nullptr);
}

// Tests the number, the asset, the date and the proceeds in that order and stops at the first
// failure. It returns 0 when all pass, otherwise the number of the field to correct. Along the way
// it fills the description, the categories and, where add-ons are in use, the extension's texts
// from the asset.
int FaDisposalCheck(const char *form, void *templateRec, const FaIntegrationCtx *ctx, int, const FaAssetFileSet *set,
                    void *extension, char *, int)
{
    AppContextScope app("fa", "fa_integration");
    fa::EntryState &st = fa::entry_state();
    const bool da0476 = IsDa0476Installed() != 0;
    FatempRec t = typedrow::record_of<FatempRec>(templateRec);
    FatempX x = extension ? typedrow::record_of<FatempX>(extension) : FatempX{};
    const char type = type_of(x);
    // Every refusal goes through here: show the message if there is one, write back what has been
    // changed so far and place the cursor. An unknown field becomes 1, because a return of 0 would
    // be taken as a pass.
    auto result = [&](const char *message, const char *field) {
        if (message) fpopmsg(message);
        std::memcpy(templateRec, &t, sizeof t);
        if (extension) std::memcpy(extension, &x, sizeof x);
        int n = getfieldno(field, 0);
        if (n <= 0) n = 1;
        *Getfieldnum() = n;
        return n;
    };
    if (fa::normalise_asset_number(t, ctx->autoNumbers != 0, da0476) < 0) return result(nullptr, "key");
    if (fieldtext::blank(t.asset_no, 14)) return result("fixed_asset_error", "key");
    FamastRec a{};
    if (FaReadAsset(t.asset_no, &a, set)) {
        // An asset can be disposed of once: one that already has a disposal date is refused, and
        // so is one that FaDisposalTemplateExists reports as being on a disposal template.
        if (!fieldtext::blank(a.disp_date, sizeof a.disp_date - 1)) return result("fa_disposed_asset", "key");
        if (FaDisposalTemplateExists(&t, t.asset_no)) return result("fa_on_disp_template", "key");
        if (da0476) {
            FamastcRec c{};
            char key[FAMASTC_M_KEY1_LEN + 1];
            FamastcRecKey1(key, t.asset_no);
            if (FileReadRow(TABLE_FAMASTC, 1, 'D', 1, key, 0, c)) {
                fieldtext::copy(x.fat_model_no, fieldtext::trimmed(c.model_ser_no, 10).c_str());
                // One stored text holds two values: the first ten characters are the model number,
                // the rest the serial number. A text of 16 characters splits into 10 and 6; one of
                // 10 or fewer leaves the serial number empty. strnlen keeps the read inside the
                // field when it is filled to the end without a terminator.
                const std::string whole(c.model_ser_no, strnlen(c.model_ser_no, sizeof c.model_ser_no));
                fieldtext::copy(x.fat_serial_no, whole.size() > 10 ? fieldtext::trimmed(whole.substr(10).c_str()).c_str() : "");
                fieldtext::copy(x.fat_contract, fieldtext::trimmed(c.contract_number, 15).c_str());
                fieldtext::copy(x.fat_system, fieldtext::trimmed(c.system_number, 11).c_str());
                fieldtext::copy(x.fat_component, fieldtext::trimmed(c.component_number, 11).c_str());
            }
        }
        std::memcpy(t.description, a.description, sizeof t.description);
        std::memcpy(t.dep_category, a.dep_category, sizeof t.dep_category);
        show_disposal_figures(form, &a, set, ctx);
        std::memcpy(t.nl_category, a.nl_category, sizeof t.nl_category);
    } else if (da0476 && (type == 'A' || type == 'D')) {
        return result("fixed_asset_error", "key");
    }
    if (!st.suppress_date) {
        const std::string date = fieldtext::trimmed(x.fat_disp_date, 8);
        if (date.empty()) return result("disp_date_mandatory", "disposal_date");
        const int day = valdat(date.c_str());
        if (day <= 0) return result("invalid_date", "disposal_date");
        char out[16];
        // The date is stored again in one fixed layout, whatever form the operator typed it in.
        fieldtext::copy(x.fat_disp_date, numdat(out, day, "/222E"));
        const std::string period = fieldtext::trimmed(GetSysKey("FAPERIOD", "10"));
        const int periods = std::atoi(GetSysKey("FAPERIODS", "10"));
        const int pp = std::atoi(period.substr(0, 2).c_str());
        // The period held in FAPERIOD must be two digits' worth of period, a slash and two digits
        // of year. With FAPERIODS at 12, "03/24" passes, while "13/24", "00/24" and "3/24" are
        // refused.
        const bool good = period.size() == 5 && period[2] == '/' && pp >= 1 && pp <= periods &&
                          std::isdigit(static_cast<unsigned char>(period[3])) &&
                          std::isdigit(static_cast<unsigned char>(period[4]));
        if (!good) return result("disp_per_inv", "disposal_date");
    }
    // Negative proceeds are refused outright. Zero is accepted only when OPDSPLZERO is set to YES.
    if (x.fat_proceeds < 0 || (x.fat_proceeds == 0 && !is_yes("OPDSPLZERO")))
        return result("proc_invalid", "proceeds");
    std::memcpy(templateRec, &t, sizeof t);
    if (extension) std::memcpy(extension, &x, sizeof x);
    *Getfieldnum() = 0;
    return 0;
}

// Opens the files and builds the template, from the file when a code is given and otherwise from
// the line. A return of 1 leaves the template file and asset files open for the caller, who closes
// them through FaFinishTemplate. A return of 0 means they have been closed again or were not
// opened.
int FaPrepareTemplate(int *handleOut, const char *templateCode, int *foundOut, void *templateRec,
                      FaIntegrationCtx *ctx, FaAssetFileSet *set, FaSourceLine *line, void *extension)
{
    fa::EntryState &st = fa::entry_state();
    const bool da0476 = IsDa0476Installed() != 0;
    *foundOut = 0;
    *Getgotkey() = 0;
    // The shared entry state outlives a call, so these flags are reset for each template. The
    // posting default is left alone, as it is read once and kept.
    st.values_copied = false;
    st.capital_read = false;
    st.first_lookup = true;
    st.offer_f5 = false;
    if (!FaLoadIntegrationKeys(ctx)) return 0;
    FaTemplateHeader(ctx);
    FatempRec t{};
    FatempX x{};
    if (!FaTemplateFileOpen(handleOut, 1, ctx->faDir, 0)) return 0;
    if (!FaOpenAssetFiles(set, ctx)) {
        FaCloseHandle(handleOut);
        return 0;
    }
    // Used for failures once both the template file and the asset files are open; the earlier
    // exits have less to close.
    auto give_up = [&] {
        FaCloseAssetFiles(set);
        FaCloseHandle(handleOut);
        return 0;
    };
    st.capital_entered = line->capitalEntered == 1;
    // The default for the posting flag is the initial value set in the form itself, so the form is
    // opened briefly to read it. It is marked as read even if the form can't be opened; the
    // default then stays empty and "Y" is used below.
    if (!st.have_posting_default) {
        char value[8] = "";
        if (openform("fa_fat1") >= 0) {
            getinitval("fa_fat1", "nlpost_yes_no", value, sizeof value);
            closform("fa_fat1");
        }
        st.posting_default = fieldtext::trimmed(value);
        st.have_posting_default = true;
    }
    const std::string given = fieldtext::trimmed(templateCode ? templateCode : "", 8);
    if (!given.empty()) {
        if (!fa::read_template(*handleOut, given.c_str(), t, x, da0476, 1)) {
            // A locked template ends the entry without a message from here; other read failures
            // name the code that was looked for.
            if (*Geterrcode() != LOCKED) fpopmsg("temp_find_err", given.c_str());
            return give_up();
        }
        if (da0476) {
            st.offer_f5 = line->sourceKind[0] == 'a';
            fieldtext::copy(line->templateType, std::string(1, type_of(x)).c_str());
        }
        if (fieldtext::blank(t.tran_period) && !(da0476 && is_yes("OPFATAUTOD")))
            FaTemplateFirstPeriod(t.dep_category, t.tran_period, set, ctx);
        *foundOut = 1;
    } else {
        if (da0476) {
            char type[4] = "";
            // An order line brings its own type, which is also remembered. For other sources the
            // type is asked of FaRememberValue, starting from an empty buffer.
            if (line->sourceKind[0] == '9') {
                fieldtext::copy(type, fieldtext::trimmed(line->templateType, 1).c_str());
                if (type[0]) FaRememberValue(type, sizeof type);   // for the next entry of another source
            } else {
                FaRememberValue(type, sizeof type);
            }
            fieldtext::copy(x.fat_template_type, type);
        }
        char code[9] = "";
        if (!FaNextTemplateNumber(code, *handleOut)) return give_up();
        fieldtext::pad(t.template_code, code);
        const char kind = line->sourceKind[0];
        const std::string invoice = fieldtext::printed("%-10.10s", line->invoice);
        // Only an order line with details and type N supplies the full set of values. Everything
        // else gets the defaults further down.
        const bool order_details = kind == '9' && line->hasDetails && upper(line->templateType[0]) == 'N';
        if (da0476 && kind == '8') {
            // The prefix has nine characters and the invoice number is fixed at ten, so the text
            // of 19 fits the 20-character description.
            fieldtext::pad(t.description, fieldtext::printed("S/L Inv: %s", invoice.c_str()).c_str());
            SlcustRec customer{};
            if (FaReadCustomer(line->account, &customer, ctx)) fieldtext::pad(t.alpha, fieldtext::trimmed(customer.alpha, 8).c_str());
        } else if (da0476 && kind == '1') {
            fieldtext::pad(t.description, fieldtext::printed("P/L Inv: %s", invoice.c_str()).c_str());
            PlsuppRec supplier{};
            if (FaReadSupplier(line->account, &supplier, ctx)) fieldtext::pad(t.alpha, fieldtext::trimmed(supplier.supp_code2, 8).c_str());
        } else if (kind == '3' && IsDa0617Installed()) {
            fieldtext::pad(t.description, fieldtext::printed("P/O Inv: %s", invoice.c_str()).c_str());
            PlsuppRec supplier{};
            if (FaReadSupplier(line->account, &supplier, ctx)) fieldtext::pad(t.alpha, fieldtext::trimmed(supplier.supp_code2, 8).c_str());
        } else if (kind == '9') {
            fieldtext::pad(t.invoice_no, fieldtext::trimmed(line->invoice, 10).c_str());
            fieldtext::pad(t.batch_no, fieldtext::trimmed(line->batch, 6).c_str());
            if (order_details) {
                fieldtext::pad(t.description, fieldtext::trimmed(line->description, 20).c_str());
                char *const *codes = codes_of(t);
                for (int i = 0; i < 9; ++i) fieldtext::pad(codes[i], fieldtext::trimmed(line->analysis[i], 10).c_str(), 10);
                char *const *memos = memos_of(t);
                for (int i = 0; i < 5; ++i) fieldtext::pad(memos[i], fieldtext::trimmed(line->memo[i], 38).c_str(), 38);
                fieldtext::pad(t.alpha, fieldtext::trimmed(line->alpha, 8).c_str());
                fieldtext::copy(t.copy_flag, fieldtext::trimmed(line->postingFlag, 1).c_str());
                t.revalued = line->revalued;
                t.insure = line->fourth;
                fieldtext::pad(t.nl_category, fieldtext::trimmed(line->nlCategory, 4).c_str());
                fieldtext::pad(t.dep_category, fieldtext::trimmed(line->depCategory, 3).c_str());
            }
        } else {
            fieldtext::pad(t.description, "");
            fieldtext::pad(t.alpha, "");
        }
        if (!order_details) {
            const std::string flag = st.posting_default.empty() ? "Y" : st.posting_default.substr(0, 1);
            fieldtext::copy(t.copy_flag, flag.c_str());
            t.revalued = 0;
            t.insure = 0;
            fieldtext::pad(t.nl_category, fieldtext::printed("%-4.4s", GetSysKey("FANLCAT", "10")).c_str());
            fieldtext::pad(t.dep_category, fieldtext::printed("%-3.3s", GetSysKey("FADEPCAT", "10")).c_str());
        }
        fieldtext::pad(t.asset_no, "");
        // Where the line's value goes depends on the type. Without extensions, or for type N, it
        // is the capital cost; for type D it is the proceeds; for other types the cost starts at
        // 0, which lets FaFat1Show fill it from the asset.
        if (!da0476) {
            t.capital_cost = line->lineValue;
            fieldtext::pad(t.tran_date, fieldtext::trimmed(line->tranDate, 8).c_str());
        } else if (type_of(x) == 'D') {
            x.fat_proceeds = line->lineValue;
        } else if (type_of(x) == 'N') {
            t.capital_cost = line->lineValue;
        } else {
            t.capital_cost = 0;
        }
        t.wdv = order_details ? line->wdv : line->lineValue;
        // This comes last so that it overrides the values set above. The asset number and alpha
        // come from the purchase order if it is found. The first four analysis codes take the
        // line's reference, account, invoice and date whether it is found or not.
        if (IsDa0617Installed() && is_yes("FA_INSTAL") && is_yes("FAIPOINV")) {
            PoheadRec order{};
            char key[POHEAD_M_KEY1_LEN + 1];
            PoheadRecKey1(key, fieldtext::trimmed(line->reference, 10).c_str());
            if (FileReadRow(TABLE_POHEAD, 1, 'D', 1, key, 0, order)) {
                fieldtext::pad(t.asset_no, fieldtext::printed("%-9.9s", order.trans_code_3).c_str());
                fieldtext::pad(t.alpha, fieldtext::printed("%-9.9s", order.trans_code_2).c_str());
            }
            fieldtext::pad(t.anal_1, fieldtext::trimmed(line->reference, 10).c_str());
            fieldtext::pad(t.anal_2, fieldtext::trimmed(line->account, 8).c_str());
            fieldtext::pad(t.anal_3, fieldtext::trimmed(line->invoice, 10).c_str());
            fieldtext::pad(t.anal_4, fieldtext::trimmed(line->tranDate, 8).c_str());
        }
    }
    std::memcpy(templateRec, &t, sizeof t);
    std::memcpy(extension, &x, sizeof x);
    return 1;
}

// Asks for confirmation and writes the template. Returns 1 only after a successful write; 0 sends
// the operator back to the form. The records are copied back in both cases, so what was filled in
// here is kept for the next attempt.
int FaSaveTemplate(const char *form, int handle, void *templateRec, int found, FaSourceLine *line, void *extension)
{
    AppContextScope app("fa", "fa_integration");
    const bool da0476 = IsDa0476Installed() != 0;
    FatempRec t = typedrow::record_of<FatempRec>(templateRec);
    FatempX x = typedrow::record_of<FatempX>(extension);
    FaShowKeyLegend(fmsg("F1_F9", 0), form);
    const char *message = "";
    // The message tells the operator what saving will mean: adding to an existing asset, or
    // keeping a number for a new one. With no asset number, or a type other than N where
    // extensions are in use, the line stays blank.
    if (t.add_to_existing == 1) message = fmsg("asset_addon", 0);
    else if (!fieldtext::blank(t.asset_no, 14) && (!da0476 || type_of(x) == 'N')) message = fmsg("asset_reserve", 0);
    putfield(form, "message", message);
    allowkey(1, 9, 0);
    const int key = getkey(0);
    int saved = 0;
    // The template written (or rewritten) with its extension where templates
    // have one, then logged; a failure keeps the operator in the forms.
    auto store = [&](bool existing) {
        bool ok;
        if (da0476) {
            // The extension table is linked to the main table before the write, so that both
            // records go out in one call.
            SelectExtensions(TABLE_FATEMP, TABLE_FATEMPA);
            ok = existing ? FileRewriteX(TABLE_FATEMP, -1, handle, &t, &x, nullptr, 0, 0) != 0
                          : FileWriteX(TABLE_FATEMP, -1, handle, &t, &x, 0, 0, 0) != 0;
        } else {
            ok = existing ? ARewriteRow(handle, t) >= 0 : AWriteRow(handle, t) >= 0;
        }
        if (!ok) {
            fpopmsg("fa_template_not_written", fieldtext::trimmed(t.template_code, 8).c_str(), ErrcodeName(*Geterrcode()));
            *Getgotkey() = 0;
            return 0;
        }
        FaLogTemplateSave(&t, existing);
        return 1;
    };
    // Any key but 9 refuses the save. The key is cleared as well, so it isn't mistaken for one
    // pressed in the form.
    if (key != 9) {
        *Getgotkey() = 0;
    } else if (found) {
        // A template already on file is rewritten as it stands. Its source, account, reference,
        // status and approval are set only when it is first saved.
        saved = store(true);
    } else {
        const char kind = line->sourceKind[0];
        // An order line is linked through the key in the extension, built from invoice and batch.
        // Other sources keep the two numbers in the template itself.
        if (kind == '9') {
            OpdetRecKey1(x.fat_orderkey, line->invoice, line->batch);
        } else {
            fieldtext::pad(t.batch_no, fieldtext::trimmed(line->batch, 6).c_str());
            fieldtext::pad(t.invoice_no, fieldtext::trimmed(line->invoice, 10).c_str());
        }
        fieldtext::pad(t.account, fieldtext::trimmed(line->account, 8).c_str());
        fieldtext::copy(t.line_kind, std::string(1, kind).c_str());
        fieldtext::pad(t.reference, fieldtext::trimmed(line->reference, 10).c_str());
        fieldtext::copy(t.status, "0");
        if (da0476) {
            fieldtext::copy(x.fat_module, kind == '9' ? "op" : kind == '8' ? "sl" : kind == '1' ? "pl" : "");
            fieldtext::copy(x.fat_approved, fieldtext::printed("%-1.1s", GetSysKey("FATPSTATUS", "10")).c_str());
        }
        saved = store(false);
    }
    putfield(form, "message", "");
    std::memcpy(templateRec, &t, sizeof t);
    std::memcpy(extension, &x, sizeof x);
    return saved;
}

// Runs the forms until key 1 leaves or key 9 has saved. Each pass shows the form, which also does
// the entry, then acts on the key. Setting key to 0 means "stay and show again". The result is 9
// after a save and otherwise 1.
int FaTemplateScreens(int handle, int found, FaIntegrationCtx *ctx, void *templateRec, FaAssetFileSet *set,
                      FaSourceLine *line, void *extension)
{
    const bool da0476 = IsDa0476Installed() != 0;
    FatempX x = typedrow::record_of<FatempX>(extension);
    int current = da0476 && type_of(x) == 'D' ? kDisposal : kFat1;
    openform(FaFormHooks[current - 1].name);
    *Getfieldnum() = 1;   // a form opened starts on its first field
    FatempRec t = typedrow::record_of<FatempRec>(templateRec);
    // The transaction date is held apart from the template and passed to the show and check
    // functions as an eight-character working text.
    char workDate[9];
    fieldtext::copy(workDate, fieldtext::printed("%-8.8s", t.tran_date).c_str());
    int key = 0;
    while (key != 1 && key != 9) {
        const FaFormHook &hook = FaFormHooks[current - 1];
        *Getgotkey() = 0;
        hook.show(hook.name, templateRec, ctx, found, set, extension, workDate);
        key = *Getgotkey();
        const int item = *Getfieldnum();
        auto on_field = [&](const char *field) { return item > 0 && getfieldno(field, 0) == item; };
        const bool on = on_field("key");
        // The show function has just changed the caller's record, so the local copy is read again
        // before a key acts on it. Without this, a browse would write old values back over the
        // entry.
        t = typedrow::record_of<FatempRec>(templateRec);
        switch (key) {
        case 2:
            if (on) {
                if (da0476) {
                    int first = fa::entry_state().first_lookup ? 1 : 0;
                    // The lookup writes to templateRec directly, so t is out of date afterwards.
                    // It must not be copied back here; the next pass reads it afresh.
                    FaAssetLookupToTemplate(set, nullptr, templateRec, &first);
                } else {
                    char number[16];
                    fieldtext::copy(number, fieldtext::trimmed(t.asset_no, 14).c_str());
                    if (FaBrowseAssetsByKey(set->asset, nullptr, number)) {
                        fieldtext::pad(t.asset_no, number);
                        std::memcpy(templateRec, &t, sizeof t);
                    }
                }
            } else if (on_field("nlcat") && set->nlCategory >= 0) {
                char code[5];
                fieldtext::copy(code, fieldtext::trimmed(t.nl_category, 4).c_str());
                if (FaBrowseNominalCategories(set->nlCategory, nullptr, code)) {
                    fieldtext::pad(t.nl_category, code);
                    std::memcpy(templateRec, &t, sizeof t);
                }
            } else if (on_field("code")) {
                char code[4];
                fieldtext::copy(code, fieldtext::trimmed(t.dep_category, 3).c_str());
                if (FaBrowseDepCategories(set->depCategory, nullptr, code)) {
                    fieldtext::pad(t.dep_category, code);
                    std::memcpy(templateRec, &t, sizeof t);
                }
            }
            // A browse may have made another form current, so this one is selected again before it
            // is shown.
            useform(hook.name);
            key = 0;
            break;
        case 4:
            if (on) {
                char number[16] = "";
                // Key 4 on the asset number fetches a number by one of two routes:
                // FaNextAssetNumber where extensions are in use and the line is not of kind '1',
                // otherwise FaPeekAssetNumber.
                const bool taken = da0476 && line->sourceKind[0] != '1' ? FaNextAssetNumber(number, &t, ctx) != 0
                                                                         : FaPeekAssetNumber(number) != 0;
                if (taken) {
                    fieldtext::pad(t.asset_no, number);
                    std::memcpy(templateRec, &t, sizeof t);
                }
            }
            key = 0;
            break;
        case 5: {
            // Past the last template linked to the line nothing changes.
            const std::string next = da0476 ? next_linked(*line, t) : "";
            if (!next.empty()) {
                // FaPrepareTemplate opens the files itself, so the form and the files of the
                // current template are closed first. The linked template may be of another type,
                // so the working date and the starting form are worked out again.
                closform(hook.name);
                FaCloseAssetFiles(set);
                FaCloseHandle(&handle);
                FaPrepareTemplate(&handle, next.c_str(), &found, templateRec, ctx, set, line, extension);
                x = typedrow::record_of<FatempX>(extension);
                t = typedrow::record_of<FatempRec>(templateRec);
                fieldtext::copy(workDate, fieldtext::printed("%-8.8s", t.tran_date).c_str());
                current = type_of(x) == 'D' ? kDisposal : kFat1;
                openform(FaFormHooks[current - 1].name);
                *Getfieldnum() = 1;
            }
            key = 0;
            break;
        }
        case 6:
            // Key 6 switches between the first and second form, and only once the current one
            // passes its check. The disposal form has no partner, so there the key does nothing.
            if (current != kDisposal &&
                hook.check(hook.name, templateRec, ctx, found, set, extension, workDate, line->hasDetails) == 0) {
                closform(hook.name);
                current = current == kFat1 ? kFat2 : kFat1;
                openform(FaFormHooks[current - 1].name);
                *Getfieldnum() = 1;
            }
            key = 0;
            break;
        case 9:
            // The save is reached only if the check returns 0. If either one fails, key goes back
            // to 0 and the loop shows the form again.
            if (hook.check(hook.name, templateRec, ctx, found, set, extension, workDate, line->hasDetails) != 0 ||
                !FaSaveTemplate(hook.name, handle, templateRec, found, line, extension))
                key = 0;
            break;
        case 1:
            break;
        default:
            key = 0;
            break;
        }
    }
    closform(FaFormHooks[current - 1].name);
    *Getgotkey() = key;
    // The handle may have been reopened for a linked template.
    fa::entry_state().first_lookup = false;
    return key == 9 ? 9 : 1;
}

// Hands the template code, category and value back to the line and closes the files.
// FaFullTemplateEntry calls it after key 1 as well as after key 9. codeOut may be null; otherwise
// it needs room for nine bytes, eight for the code and one for the terminator.
void FaFinishTemplate(int handle, char *codeOut, FaAssetFileSet *set, void *templateRec, FaSourceLine *line,
                      void *extension)
{
    const FatempRec t = typedrow::record_of<FatempRec>(templateRec);
    const FatempX x = typedrow::record_of<FatempX>(extension);
    if (codeOut) fieldtext::copy(codeOut, 9, fieldtext::printed("%-8.8s", t.template_code).c_str());
    std::memcpy(line->nlCategory, fieldtext::printed("%-4.4s", t.nl_category).c_str(), sizeof line->nlCategory);
    const char type = type_of(x);
    // The value comes from the field FaPrepareTemplate put it in: capital cost for type N or
    // without extensions, proceeds for type D. For other types the line keeps its value.
    if (!IsDa0476Installed() || type == 'N') line->lineValue = t.capital_cost;
    else if (type == 'D') line->lineValue = x.fat_proceeds;
    FaCloseAssetFiles(set);
    FaCloseHandle(&handle);
}

// Runs one template from start to finish. An empty or null code creates a new template; otherwise
// the named one is read. The code is also an output, so a non-null buffer must hold nine bytes.
void FaFullTemplateEntry(char *templateCode, FaSourceLine *line, int enquiry)
{
    fa::EntryState &st = fa::entry_state();
    st.enquiry = enquiry != 0;
    FaIntegrationCtx ctx{};
    FaAssetFileSet set{};
    FatempRec t{};
    FatempX x{};
    int handle = -1, found = 0;
    // A failed preparation has already closed its files, so there is nothing to finish. The code
    // and the line's value stay as they were.
    if (!FaPrepareTemplate(&handle, templateCode, &found, &t, &ctx, &set, line, &x)) return;
    // The key is kept until after the files are closed and then set last, so the caller can tell a
    // save (9) from leaving (1).
    const int key = FaTemplateScreens(handle, found, &ctx, &t, &set, line, &x);
    FaFinishTemplate(handle, templateCode, &set, &t, line, &x);
    *Getgotkey() = key;
}

}  // extern "C"
