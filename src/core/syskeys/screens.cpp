// The standard opening of a program's main screen, the header block and
// lines of the system log, the temporary-file log, and the standard
// questions: which batch type to enquire on and which interest list.
#include "general.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cbbrowse.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "generic.h"
#include "korel.h"
#include "korprint.h"
#include "runstate.h"

namespace {

// The system log's own forms live in the system context, whatever the
// caller's context is.
class SystemLogContext {
public:
    // The caller's context is saved before setapp replaces it, and sysopen comes last so that it
    // runs inside the system context.
    SystemLogContext()
    {
        saveapp(saved_);
        setapp("sy", "system", 0);
        sysopen();
    }
    // Undoes the constructor in reverse order. As a destructor it also runs on an early return, so
    // a function that declares the object need not restore the context itself.
    ~SystemLogContext()
    {
        sysclose();
        restapp(saved_);
    }
    // A copy would close the system side and restore the context a second time when it was
    // destroyed.
    SystemLogContext(const SystemLogContext &) = delete;
    SystemLogContext &operator=(const SystemLogContext &) = delete;

private:
    char saved_[APPCTX_SIZE] = "";
};

void print_log_line(const char *text) { printfld("log_line", "text", text ? text : ""); }

// The temporary-file log: -1 not yet asked this run, 1 on, 99 off.
int g_temp_log = -1;

// Back to -1, so the next temp_log_on reads the environment again instead of keeping the previous
// run's answer.
void forget_screen_state() { g_temp_log = -1; }

// The constant exists for its initialiser, which puts the reset on the list while the program
// starts.
[[maybe_unused]] const int kScreensKept = RegisterRunState(forget_screen_state);

bool temp_log_on()
{
    if (g_temp_log == -1) {
        // Only the exact text YES turns the log on; an unset variable, or "yes" in small letters,
        // is stored as 99. The answer then holds until forget_screen_state runs.
        const char *wanted = std::getenv("TEMPFILESLOG");
        g_temp_log = wanted && std::strcmp(wanted, "YES") == 0 ? 1 : 99;
    }
    return g_temp_log == 1;
}

std::string padded(const char *text, size_t width)
{
    // The extra byte leaves room for a terminator after width characters, and the resize below
    // cuts the result back to exactly width. A null text gives an all-padding field.
    std::string field(width + 1, '\0');
    fieldtext::pad(&field[0], text ? text : "", width);
    field.resize(width);
    return field;
}

std::string temp_log_line(const char *action, const char *file)
{
    char number[32];
    // The precision pads with zeros to at least twelve digits, so 42 is written as 000000000042
    // and the column keeps its width.
    std::snprintf(number, sizeof number, "%.12d", uniqueno());
    return std::string(ProgramName()) + "|" + "action: " + (action ? action : "") + " on file: " +
           (file ? file : "") + "|" + padded(Get_wdname(), 10) + "|" + ch_getuser() + "|" + number + "|" +
           padded(Getsysdate(), 8) + "|" + padded(Getsystime(), 10) + "\n";
}

constexpr const char *kBatchTypes[] = {"invoices", "cash", "journals", "refunds", "reg_invoices"};
// The count must equal the number of entries in kBatchTypes, as it sizes the text array and bounds
// the loop in BatchTypeMenu.
constexpr int kBatchTypeCount = 5, kBatchTypeText = 30;

constexpr int kListRow = 150, kListCodeWidth = 3, kInterestIndex = 12;

} // namespace

extern "C" {

void OpenMainScreen(const char *application, const char *form_set, int no_header, const char *title)
{
    setapp(application, form_set, 0);
    // Only the clearing and the heading depend on no_header; the form "main" is opened either way
    // and its result becomes the error code.
    if (!no_header) {
        gettime();
        blkscn();
        header(title ? title : "", "", "", "");
    }
    Seterrcode(openform("main"));
}

void WriteSysLogHeader(const char *first, ...)
{
    // Copied before SystemLogContext switches the application, so the entry carries the values as
    // they stood in the caller's context.
    const std::string module = Get_module(), program = getprog();
    SystemLogContext log;
    useprint("log_header", 0);
    gettime();
    printfld("log_header_header", "module", module.c_str(), "program", program.c_str(), "date", Getsysdate(),
             "time", Getsystime(), "user", ch_getuser(), "device", getdev(0));
    // The further lines must be C strings closed by a null pointer, as the loop has no other end.
    // With a null first line the argument list is not touched at all.
    if (first) {
        print_log_line(first);
        va_list lines;
        va_start(lines, first);
        for (const char *line = va_arg(lines, const char *); line; line = va_arg(lines, const char *))
            print_log_line(line);
        va_end(lines);
    }
    // Written even when no lines were passed, so each header block ends with an empty line.
    print_log_line("");
    endprint("log_header");
}

void LogFieldChange(const char *a, const char *b, const char *c)
{
    // Declared before useprint so that it is destroyed after endprint: the whole print runs in the
    // system context.
    SystemLogContext log;
    useprint("log_header", 0);
    print_log_line(fmsg("field_change", a ? a : "", b ? b : "", c ? c : "", 0));
    endprint("log_header");
}

void LogTempFileAction(const char *action, const char *file, const char *log_name)
{
    // With the log off nothing is touched, not even the error code.
    if (!temp_log_on()) return;
    // The log lies beside the tables shared by the installation's companies.
    const std::string path = std::string(Get_mdpath()) + "/" + (log_name ? log_name : "") + ".txt";
    FILE *out = std::fopen(rmc(path.c_str()), "a");
    if (!out) out = std::fopen(rmc(path.c_str()), "w");
    // The error code reports only whether the file could be opened; the results of writing and
    // closing are not passed on.
    Seterrcode(out ? NOERROR : -1);
    if (!out) return;
    gettime();
    const std::string line = temp_log_line(action, file);
    std::fputs(line.c_str(), out);
    std::fclose(out);
}

void PrintEffDateLine(const char *line, const char *date)
{
    const std::string text = line ? line : "";
    // Takes the characters from position from up to but not including to, counted from 0. The size
    // test matters because substr throws when it starts beyond the end; a short line gives empty
    // text instead.
    auto part = [&](size_t from, size_t to) { return text.size() > from ? text.substr(from, to - from) : ""; };
    // Characters 25 to 27 must read 001, otherwise nothing is printed. A line of 25 characters or
    // fewer gives an empty part and so ends here too.
    if (part(25, 28) != "001") return;
    const std::string batch = part(0, 6), item = part(14, 24);
    SystemLogContext log;
    useprint("sys_form", 0);
    printfld("effdate", "eff_date", date ? date : "", "item", item.c_str(), "batch", batch.c_str());
    endprint("sys_form");
}

int IsFieldOnForm(const char *form, const char *field) { return fieldenq(form, field) == 1 ? 1 : 0; }

// The hooks around the creation of a new record leave the caller's context
// as they found it.
void OpenNewRecordMessage(void)
{
    char context[APPCTX_SIZE];
    saveapp(context);
    restapp(context);
}

void CloseNewRecordMessage(void) { OpenNewRecordMessage(); }

void BatchTypeMenu(char *out)
{
    // Static, so the addresses handed to AccessScreen stay valid after the return; each call fills
    // the texts again.
    static char texts[kBatchTypeCount][kBatchTypeText + 1];
    useform("main");
    for (int i = 0; i < kBatchTypeCount; ++i) {
        fieldtext::copy(texts[i], fmsg(kBatchTypes[i], 0));
        // Menu positions count from 1 while the table counts from 0, so "cash" at index 1 is
        // choice 2. Reordering kBatchTypes changes the numbers callers receive.
        AccessScreen(i + 1, "type", SA_NORMAL, texts[i], "S23");
    }
    allowkey(1, 9, 10, 0);
    fkeys(fmsg("bat_enq_plus_print", 0), "");
    WRecordSourceLocation("MENU", "screens", __LINE__);
    const int chosen = menu(kBatchTypeCount, 1, 0);
    // The caller's buffer must have room for the number's text and its NUL, since no size is
    // passed.
    std::strcpy(out, FormatInt(chosen, 1));
}

void InterestListBrowse(char *code, int handle)
{
    char row[kListRow] = {};
    char start[kListCodeWidth + 1];
    // The caller's code is where the browse starts; a null code starts it from empty text.
    fieldtext::copy(start, code ? code : "");
    BrTitle(fmsg("interest_lists", 0));
    BrFormat(1, fmsg("interest_list", 0), 'S', kListCodeWidth, 0, row, 0);
    BrNodupl(kListCodeWidth);
    // Interest-list rows begin with their code, the key's first part.
    if (browse(1, handle, start, kListCodeWidth, kInterestIndex, row, kListRow) == 9 && code)
        std::snprintf(code, kListCodeWidth + 1, "%-3.3s", row);
}

} // extern "C"
