// The one reporter of the project checks: the caller decides before a check
// whether its findings go to a pop-up, the system log, both or nowhere; the
// last finding is kept in every case so the caller can look at it after.
#include "prvalid.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "cwin.h"
#include "fieldtext.h"
#include "general.h"
#include "korel.h"
#include "prrecs.h"
#include "runstate.h"
#include "scopes.h"

namespace {

using Reporter = void (*)(const PrValidationRecord *);

// Static storage starts it zeroed, so a code of 0 reads as no finding yet. PrStoreValidation fills
// it and forget clears it.
PrValidationRecord last_finding;
int setup_error_code = 0;

// Arguments as the message functions take them: the list ends at the
// first null.
struct ArgList {
    // One slot beyond PR_VALID_MAX_ARGS, so a null still ends a full list. The entries point into
    // the record's own text, so the record must outlive the list.
    const char *a[PR_VALID_MAX_ARGS + 1] = {};
    explicit ArgList(const PrValidationRecord *f)
    {
        for (int i = 0; i < f->arg_count; ++i) a[i] = f->args[i];
    }
};

int show_popup(const char *id, const ArgList &l)
{
    const char *const *a = l.a;
    return fpopmsg(id, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13],
                   a[14], a[15], a[16], a[17], a[18], a[19]);
}

std::string message_text(const char *id, const ArgList &l)
{
    const char *const *a = l.a;
    const char *text = fmsg(id, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12],
                            a[13], a[14], a[15], a[16], a[17], a[18], a[19], (const char *)nullptr);
    // Building a std::string from a null pointer is undefined, so a null text becomes an empty
    // one.
    return text ? text : "";
}

void write_log(const char *id, const ArgList &l)
{
    KeepStatus keep;
    WriteSysLogHeader(message_text(id, l).c_str(), (const char *)nullptr);
}

void store_only(const PrValidationRecord *f) { PrStoreValidation(f); }

void log_and_store(const PrValidationRecord *f)
{
    write_log(f->message, ArgList(f));
    PrStoreValidation(f);
}

void popup_and_store(const PrValidationRecord *f)
{
    show_popup(f->message, ArgList(f));
    PrStoreValidation(f);
}

// The log line is written before the pop-up is raised. The record is stored twice, with the same
// content.
void log_then_popup(const PrValidationRecord *f)
{
    log_and_store(f);
    popup_and_store(f);
}

// Pop-ups are the setting until PrSetValidationReporter is called. The choice then holds for later
// findings too, until the next call or forget.
Reporter reporter = popup_and_store;

void forget()
{
    reporter = popup_and_store;
    std::memset(&last_finding, 0, sizeof last_finding);
    setup_error_code = 0;
}
// The initialiser is there for its side effect: it hands forget to RegisterRunState while the
// statics of this file are set up.
const int registered = RegisterRunState(forget);

// Arguments up to a null, at most max of them.
void collect(PrValidationRecord *f, va_list ap, int max)
{
    // The count is tested before va_arg, so a full list reads nothing further. A shorter list must
    // end in a null pointer, or the loop would read past the arguments passed.
    f->arg_count = 0;
    for (const char *arg; f->arg_count < max && (arg = va_arg(ap, const char *)) != nullptr; ++f->arg_count)
        fieldtext::copy(f->args[f->arg_count], sizeof f->args[f->arg_count], arg);
}

struct SetupMessage {
    int code;
    const char *message;
};
// Codes 2 and 3 are absent because PrShowSetupError builds their texts itself, with a length in
// them.
const SetupMessage kSetupMessages[] = {
    {1, "bad_s_e_date"},       {4, "bad_s_e_period"},   {5, "bad_start_period"}, {6, "bad_end_period"},
    {7, "bad_preg"},           {8, "bad_prie"},         {9, "bad_chrgind"},      {10, "low_entry"},
    {11, "consecutive"},       {12, "expense_resource"}, {13, "period_year"},    {14, "expres_ordering"},
    {15, "analyse"},           {16, "level_range"},     {17, "dup_level"},       {18, "valid_validate"},
    {19, "valid_mandatory"},   {20, "value_fieldlen"},  {21, "analres_blank"},   {22, "enter_uv"},
    {23, "valid_validate"},    {24, "valid_mandatory"}, {25, "value_fieldlen"},
};

}  // namespace

extern "C" {

void PrSetValidationReporter(int log, int popup)
{
    if (log && popup) reporter = log_then_popup;
    else if (log) reporter = log_and_store;
    else if (popup) reporter = popup_and_store;
    else reporter = store_only;
}

// Returns the code it was given, so a check can report and fail in one return statement. The
// arguments after the message are C strings ended by a null.
int PrValidationError(int code, const char *message, ...)
{
    PrValidationRecord f;
    std::memset(&f, 0, sizeof f);
    f.code = code;
    fieldtext::copy(f.message, sizeof f.message, message ? message : "", 81);
    va_list ap;
    va_start(ap, message);
    collect(&f, ap, PR_VALID_MAX_ARGS);
    va_end(ap);
    reporter(&f);
    return code;
}

const PrValidationRecord *PrLastValidation(void) { return &last_finding; }

int PrLastValidationCode(void) { return last_finding.code; }

void PrStoreValidation(const PrValidationRecord *finding)
{
    // The pointer may be the one PrLastValidation returned; the record is then already in place
    // and is not copied onto itself.
    if (finding != &last_finding) last_finding = *finding;
}

// Reports finding 37 when the last digit of the level is not below the first character of the warn
// level: level 3 against "2" reports, against "5" it does not. Nothing is returned, but the
// finding replaces the last one kept.
void PrCheckWarnLevel(int level, const char *warn_level)
{
    char app[APPCTX_SIZE];
    saveapp(app);
    setapp("pr", "pr_valid_set_up", 0);
    // Adding 10 before the second remainder keeps a negative level within 0 to 9: -3 % 10 is -3 in
    // C++, which becomes 7.
    const char digit[2] = {(char)('0' + (level % 10 + 10) % 10), '\0'};
    const char first = warn_level ? warn_level[0] : '\0';
    if (digit[0] >= first) PrValidationError(37, "warn_level", digit, warn_level ? warn_level : "", (const char *)nullptr);
    restapp(app);
}

void PrValidationSetUp(int level, const char *warn_level, int log, int popup)
{
    PrSetValidationReporter(log, popup);
    PrCheckWarnLevel(level, warn_level);
}

// Works apart from the findings: the flags passed here decide the route, and neither the reporter
// nor the last finding is touched. At most ten arguments are taken.
int PrReportMessage(int popup, int log, const char *message, ...)
{
    PrValidationRecord f;
    std::memset(&f, 0, sizeof f);
    va_list ap;
    va_start(ap, message);
    collect(&f, ap, 10);
    va_end(ap);
    const ArgList args(&f);
    int result = 0;
    if (popup) result = show_popup(message, args);
    if (log) {
        write_log(message, args);
        // With both flags set, the error code read after logging replaces the pop-up's answer.
        result = *Geterrcode();
    }
    return result;
}

// A non-zero set stores the code first; the return is the value now held, so (0, 0) just reads it.
int PrSetupErrorCode(int set, int code)
{
    if (set) setup_error_code = code;
    return setup_error_code;
}

void PrShowSetupError(int code)
{
    // Zero stands for the code last stored through PrSetupErrorCode.
    if (code == 0) code = PrSetupErrorCode(0, 0);
    if (code == 2 || code == 3) {
        int type_length = 0, detail_length = 0;
        PrExpCodeStructure(0, nullptr, &type_length, &detail_length);
        const std::string length = std::to_string(code == 2 ? type_length : detail_length);
        const std::string line = fmsg(code == 2 ? "length_code" : "length_detail", length.c_str(), (const char *)nullptr);
        const std::string prompt = fmsg("press_return", (const char *)nullptr);
        poplist(line.c_str(), prompt.c_str());
        return;
    }
    const char *message = "unknown_err";
    for (const SetupMessage &m : kSetupMessages)
        if (m.code == code) message = m.message;
    fpopmsg(message);
}

// Reduces the nine structure fields to their first characters; text_out needs ten bytes. An empty
// field becomes a blank so that later ones keep their position: "1", "", "2" and six empty fields
// give "1 2" and six blanks. code_of_group depends on these positions.
void NlCodeStructureString(const PrigRec *group, char *text_out)
{
    const char *fields[9] = {group->structure_0, group->structure_1, group->structure_2,
                             group->structure_3, group->structure_4, group->structure_5,
                             group->structure_6, group->structure_7, group->structure_8};
    for (int i = 0; i < 9; ++i) text_out[i] = fields[i][0] ? fields[i][0] : ' ';
    text_out[9] = '\0';
}

}  // extern "C"
