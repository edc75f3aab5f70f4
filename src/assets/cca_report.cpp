// The printing and screen services of the capital-allowance depreciation
// report: tick and progress forms, sort-level headers, totals lines and the
// run's entries on the system log.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ccareport.h"
#include "cwin.h"
#include "defs.h"
#include "fa_internal.h"
#include "fieldtext.h"
#include "general.h"
#include "korel.h"
#include "korprint.h"
#include "scopes.h"

namespace {

// Turns the figures of a depreciation report into printed lines, screen messages and log entries.
// Sort levels and totals lines are records owned by the caller: one routine stores the settings
// that last, another refills the rest for a new line, and a print routine lays the record out. The
// two line printers carry on after a failed step and return -1 at the end. No state is kept here;
// the tick form's open flag belongs to the caller.
constexpr const char *kModule = "ca";
constexpr const char *kContext = "cca_dep_calc";
constexpr int kAmountWidth = 14;

// One amount as the line's value format prints it. The format arrives in the
// caller's record, so only one floating conversion with its flags, width and
// precision is taken from it; anything else prints with two decimals.
std::string amount_text(const char *format, double value)
{
    // With "%10.2f" the scan ends at width 10 and precision 2, and 1234.5 prints as three blanks,
    // 1234.50 and four blanks that fill the 14 columns.
    const char *p = format;
    while (*p == ' ') ++p;
    bool ok = *p++ == '%';
    std::string flags;
    while (ok && std::strchr("-+ 0#", *p)) flags += *p++;
    int width = 0, precision = 2;
    bool has_width = false;
    while (ok && std::isdigit(static_cast<unsigned char>(*p))) {
        width = width * 10 + (*p++ - '0');
        has_width = true;
        if (width > 40) ok = false;
    }
    if (ok && *p == '.') {
        ++p;
        precision = 0;
        while (std::isdigit(static_cast<unsigned char>(*p))) {
            precision = precision * 10 + (*p++ - '0');
            if (precision > 15) ok = false;
        }
    }
    ok = ok && (*p == 'f' || *p == 'F');
    if (ok) ++p;
    while (ok && *p == ' ') ++p;
    // Text left over after the conversion refuses the whole format, so "%8.2f EUR" falls back to
    // two decimals without flags or width.
    if (!ok || *p) {
        flags.clear();
        has_width = false;
        precision = 2;
    }
    const std::string conversion = "%" + flags + (has_width ? "*" : "") + ".*f";
    char out[64];
    if (has_width)
        std::snprintf(out, sizeof out, conversion.c_str(), width, precision, value);
    else
        std::snprintf(out, sizeof out, conversion.c_str(), precision, value);
    // Left-aligned and cut to 14 characters, so an amount fills its column exactly whatever width
    // the format asked for.
    return fieldtext::printed("%-14.14s", out);
}

int blank_lines(int count)
{
    int status = 0;
    for (int i = 0; i < count; ++i)
        if (newprintout("blank_line", 0) < 0) status = -1;
    return status;
}

// A record field may fill its whole width with no terminator, so the length is bounded by the
// field size; trailing blanks stay.
std::string text_of(const char *field, size_t width) { return std::string(field, strnlen(field, width)); }

}  // namespace

extern "C" {

// The caller's flag decides whether the form is opened with its fixed message or just gets new
// text; it must start at 0 and then go to CcaTickClose, which resets it.
void CcaTickShow(int *openFlag, const char *text)
{
    AppContextScope app(kModule, kContext);
    if (*openFlag == 0) {
        openform("tick_form");
        putfield("tick_form", "tick_msg", fmsg("tick_msg", 0));
        *openFlag = 1;
    }
    putfield("tick_form", "mess", text ? text : "");
    scrflush(0);
}

void CcaTickClose(int *openFlag)
{
    AppContextScope app(kModule, kContext);
    if (*openFlag) closform("tick_form");
    *openFlag = 0;
}

void CcaCreatingReportShow(const char *text)
{
    AppContextScope app(kModule, kContext);
    openform("creating_report");
    putfield("creating_report", "message", text ? text : "");
    scrflush(0);
}

void CcaCreatingReportClose(void)
{
    AppContextScope app(kModule, kContext);
    closform("creating_report");
    scrflush(0);
}

// Fills progress_msg1 to progress_msg6 from t1 to t6, a null text giving a blank field, then waits
// for a key. The key number goes back to the caller, who has to tell 1 from 9.
int CcaProgressConfirm(const char *t1, const char *t2, const char *t3, const char *t4, const char *t5,
                       const char *t6)
{
    AppContextScope app(kModule, kContext);
    openform("progress");
    useform("progress");
    fkeys(FnKeyLegend("f1_continue", "f9_continue", (const char *)nullptr), "");
    const char *texts[6] = {t1, t2, t3, t4, t5, t6};
    for (int i = 0; i < 6; ++i) {
        const std::string field = "progress_msg" + std::to_string(i + 1);
        putfield("progress", field.c_str(), texts[i] ? texts[i] : "");
    }
    allowkey(1, 9, 0);
    const int key = getkey(0);
    fkeys("", "");
    closform("progress");
    return key;
}

// firstOnPage is left as it was, so a flag set through CcaSortLevelWithFlag survives each
// CcaSortLevelSet. On a new record it has no value until that routine has run.
void CcaSortLevelInit(CcaSortLevel *level)
{
    std::memset(level->code, 0, sizeof level->code);
    std::memset(level->value, 0, sizeof level->value);
    std::memset(level->caption, 0, sizeof level->caption);
    level->pageBreak = 0;
    level->depth = 0;
}

void CcaSortLevelWithFlag(CcaSortLevel *level, int firstOnPage)
{
    CcaSortLevelInit(level);
    level->firstOnPage = firstOnPage;
}

void CcaSortLevelSet(CcaSortLevel *level, const char *code, const char *caption, const char *value,
                     double pageBreak, int depth)
{
    CcaSortLevelInit(level);
    fieldtext::copy(level->code, code ? code : "");
    fieldtext::copy(level->caption, caption ? caption : "");
    fieldtext::copy(level->value, value ? value : "");
    // The cast drops the fraction: 0.5 becomes 0 and asks for no page break.
    level->pageBreak = static_cast<int32_t>(pageBreak);
    level->depth = depth;
}

// Clears just what belongs to one line; shortText, valueFormat, lastLevel and layout from
// CcaTotalsInit stay in force for the lines that follow.
void CcaTotalsClear(CcaTotalsLine *line)
{
    std::memset(line->code, 0, sizeof line->code);
    std::memset(line->caption, 0, sizeof line->caption);
    std::memset(line->analysisKey, 0, sizeof line->analysisKey);
    line->periods = 0;
    std::memset(line->amounts, 0, sizeof line->amounts);   // packed: no reference to the array or its items
    line->level = 0;
}

void CcaTotalsInit(CcaTotalsLine *line, const char *shortText, const char *valueFormat, int lastLevel, int layout)
{
    CcaTotalsClear(line);
    fieldtext::copy(line->shortText, shortText ? shortText : "");
    fieldtext::copy(line->valueFormat, valueFormat ? valueFormat : "");
    line->lastLevel = lastLevel;
    line->layout = layout;
}

// figures holds the period count first and the seven amounts after it, so figures[1] lands in
// amounts[0] and figures[7] in amounts[6]. A grand total keeps an empty analysis key whatever is
// passed.
void CcaTotalsSet(CcaTotalsLine *line, const char *code, const char *caption, const char *analysisKey,
                  const double figures[8], int level)
{
    CcaTotalsClear(line);
    fieldtext::copy(line->code, code ? code : "");
    fieldtext::copy(line->caption, caption ? caption : "");
    if (level != CCA_GRAND_TOTAL_LEVEL) fieldtext::copy(line->analysisKey, analysisKey ? analysisKey : "");
    line->periods = figures[0];
    for (int k = 0; k < 7; ++k) line->amounts[k] = figures[k + 1];
    line->level = level;
}

int CcaPrintSortHeader(const CcaSortLevel *level, int pageNumber)
{
    (void)pageNumber;   // the channel numbers its own pages
    fa::PrintFields fields;
    // Code "1" marks a level without header text: the line is still printed, but its text field is
    // not supplied. Otherwise the text is indented five blanks per depth, so depth 2 starts after
    // ten; a negative depth counts as 0.
    if (text_of(level->code, sizeof level->code) != "1") {
        const std::string text = std::string(5 * (level->depth > 0 ? level->depth : 0), ' ') +
                                 text_of(level->caption, sizeof level->caption) + " " +
                                 text_of(level->value, sizeof level->value);
        fields.add("header_text", 0, text, "S35");
    }
    int status = 0;
    // A new page starts only for depth 0 with a flag of -1 and a non-zero page break; page, blank
    // line and sub-header have to come before the sort header below.
    if (level->depth == 0 && level->firstOnPage == -1 && level->pageBreak != 0) {
        if (printpg(0) < 0) status = -1;
        if (blank_lines(1) < 0) status = -1;
        if (newprintout("sub_header", 0) < 0) status = -1;
    }
    if (fields.print("sort_header") < 0) status = -1;
    return status;
}

int CcaPrintTotals(const CcaTotalsLine *line)
{
    if (text_of(line->code, sizeof line->code) == "1") return blank_lines(1);
    const std::string format = text_of(line->valueFormat, sizeof line->valueFormat);
    std::string totals[8];
    std::string periods;
    int amounts = 0;
    // The layout fixes how many amounts show and whether the period count does: layout 3 gives
    // three amounts and the periods, layout 5 seven amounts and no periods. An unknown layout
    // leaves these columns empty.
    switch (line->layout) {
    case 1: amounts = 4; break;
    case 2: amounts = 4; periods = fieldtext::printed("%5.0f", line->periods); break;
    case 3: amounts = 3; periods = fieldtext::printed("%5.0f", line->periods); break;
    case 4: amounts = 6; break;
    case 5: amounts = 7; break;
    default: break;
    }
    for (int k = 0; k < amounts; ++k) totals[k] = amount_text(format.c_str(), line->amounts[k]);

    const bool grand = line->level == CCA_GRAND_TOTAL_LEVEL;
    int status = 0;
    if (grand) status = blank_lines(2);
    else if (line->level == line->lastLevel) status = blank_lines(1);

    fa::PrintFields fields;
    if (grand) {
        fields.add("grand_totals_period", 0, periods, "S5");
        // Eight columns are supplied, numbered from 1; those beyond the layout's amounts carry
        // empty text, and the eighth is empty in every layout.
        for (int k = 0; k < 8; ++k) fields.add("grand_total", k + 1, totals[k], "S14");
        if (fields.print("grand_total") < 0) status = -1;
    } else {
        fields.add("anal_key", 0, text_of(line->analysisKey, sizeof line->analysisKey), "S12");
        fields.add("sort_tot", 0, text_of(line->caption, sizeof line->caption), "S10");
        fields.add("totals_period", 0, periods, "S5");
        for (int k = 0; k < 8; ++k) fields.add("total", k + 1, totals[k], "S14");
        if (fields.print("sort_seq_total") < 0) status = -1;
    }
    if (blank_lines(2) < 0) status = -1;
    return status;
}

// Kind 1 writes the opening entry and kind 2 the closing one; another kind opens and closes the
// log without an entry. If no channel can be opened it returns -1 at once; later failures still
// reach the closing calls and then return -1.
int CcaSystemLog(int kind, const char *title, int reportType, const char *sortSequence, const char *summary,
                 const char *background, const char *printZeroes, const char *consolidate,
                 const char *selectionStart, const char *selectionEnd)
{
    AppContextScope app(kModule, kContext);
    const int channel = sysopen();
    if (channel < 0) return -1;
    int status = useprint("system_log", channel) < 0 ? -1 : 0;
    auto given = [](const char *v) { return v ? v : ""; };
    fa::PrintFields fields;
    if (kind == 1) {
        gettime();
        fields.add("date", 0, Getsysdate(), "S8");
        fields.add("time", 0, Getsystime(), "S8");
        fields.add("title", 0, given(title), "S21");
        if (reportType == -1 || reportType == 0) {
            fields.add("report_type_text", 0, fmsg("report_type_text", 0), "S15");
            fields.add("report_type", 0, fmsg(reportType == -1 ? "ytd_report" : "period_report", 0), "S6");
        }
        struct Flag {
            const char *value, *caption, *captionPicture, *field, *picture;
        };
        const Flag flags[] = {{printZeroes, "print_zeroes_text", "S14", "print_zeroes", "S1"},
                              {consolidate, "consolidate_text", "S14", "consolidate", "S1"},
                              {sortSequence, "sort_seq_text", "S15", "sort_sequence", "S50"},
                              {summary, "summary_text", "S15", "summary", "S1"}};
        for (const Flag &f : flags) {
            // The value "U" keeps a setting out of the log altogether, while a null one is logged
            // with an empty value.
            if (std::strcmp(given(f.value), "U") == 0) continue;
            fields.add(f.caption, 0, fmsg(f.caption, 0), f.captionPicture);
            fields.add(f.field, 0, given(f.value), f.picture);
        }
        fields.add("background_text", 0, fmsg("background_text", 0), "S15");
        fields.add("background", 0, given(background), "S1");
        // One bound is enough to print the range; the absent one shows as empty text.
        if (*given(selectionStart) || *given(selectionEnd)) {
            fields.add("selection_text", 0, fmsg("selection_text", 0), "");
            fields.add("from", 0, fmsg("from", 0), "");
            fields.add("selection_start", 0, given(selectionStart), "");
            fields.add("to", 0, fmsg("to", 0), "");
            fields.add("selection_end", 0, given(selectionEnd), "");
        }
        if (fields.print("sys_log_body") < 0) status = -1;
    } else if (kind == 2) {
        gettime();
        fields.add("end_date", 0, Getsysdate(), "S8");
        fields.add("end_time", 0, Getsystime(), "S8");
        fields.add("title2", 0, given(title), "S21");
        if (fields.print("sys_log_end") < 0) status = -1;
    }
    endprint("system_log");
    sysclose();
    return status;
}

}  // extern "C"
