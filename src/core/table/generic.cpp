// Generic helpers of the library: allocation, trimming, key parts, rounded
// products, sequence numbers, captions, entry checks, three small system
// screens and the debug aids.
#include "fieldtext.h"
#include "textring.h"
#include "generic.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "cwin.h"
#include "defs.h"
#include "general.h"
#include "korel.h"

namespace {

// Gives C-callable helpers that mostly stand alone but share a few funnels. The entry checks pass
// their verdict through check_result to ValidationError, which shows the message and reports the
// field to return to. The debug calls format a value, hand it to DebugShow and from there to a
// pop-up, the print log or a debug file opened at first use. The system screens rely on one guard
// object to put the caller's context and keys back. Several functions return pointers into static
// or rotating buffers, so a result must be used or copied before later calls overwrite it.
constexpr int kCaptionMax = 78;
constexpr int kLabelNameMax = 20;

using fieldtext::blank;


// FieldLabelName hands out slots of this ring: 18 characters of the field name plus "_:" fill
// exactly the 20 allowed.
TextRing<kLabelNameMax + 1> label_names;
TextRing<kCaptionMax + 1> captions;

// The system screens run under the "sy" / "system" context and give the caller
// back its context and its last keys.
class SystemScreen {
public:
    // The keys are saved before setapp and openform get a chance to change them. The form name is
    // kept as a pointer, so it must outlive the object; the callers here pass literals.
    explicit SystemScreen(const char *form) : form_(form)
    {
        saveapp(context_);
        gotkey_ = *Getgotkey();
        fnkey_ = *Getfnkey();
        setapp("sy", "system", 0);
        opened_ = openform(form) == NOERROR;
    }
    // Undoes the constructor in reverse: the form closes while the system context is still set,
    // then the caller's context and keys come back. Being a destructor, it also covers returns
    // from inside a loop, as in RequestPageNumber.
    ~SystemScreen()
    {
        if (opened_) closform(form_);
        restapp(context_);
        *Getgotkey() = gotkey_;
        *Getfnkey() = fnkey_;
    }
    // A copy would close the form and restore the context a second time.
    SystemScreen(const SystemScreen &) = delete;
    SystemScreen &operator=(const SystemScreen &) = delete;
    bool opened() const { return opened_; }

private:
    const char *form_;
    char context_[APPCTX_SIZE];
    int gotkey_, fnkey_;
    bool opened_;
};

// Turns a verdict into the 1 or 0 the checks return. On acceptance fieldno is left untouched, so a
// value set by an earlier failed check survives.
int check_result(bool accepted, const char *id, const char *field, const char *field2,
                 int *fieldno, int flags)
{
    if (accepted) return 1;
    ValidationError(id, field, field2, fieldno, flags);
    return 0;
}

// Limits the padded width. The buffer below is far larger because the largest double prints as 309
// digits with "%.0f", and the text is formatted before its length is tested.
constexpr int kSequenceMaxWidth = 20;
char sequence_text[400];

void check_sequence_width(int width)
{
    if (width > kSequenceMaxWidth) aborterr("EncodeSequenceNumber length too long");
}

// ---- debug aids ----

FILE *debug_log = nullptr;
// Set at the first attempt to open the log and not reset. A failed open is therefore not repeated
// for each line, and once the log is closed later lines are dropped.
bool debug_log_tried = false;

// Gives onfinish a function without arguments that closes the log.
void close_debug_log() { DebugLogFile('C'); }

// With no operator to press a key, DebugShow writes to the print log instead of waiting on a
// pop-up.
bool unattended() { return korel_clauto_enabled() || scr_headless(); }

// Prints 18 decimals and strips the trailing zeros, so 1.5 gives "1.5". The buffer holds even the
// largest double: 309 digits, a sign, the point and 18 decimals.
std::string real_text(double value)
{
    char text[400];
    std::snprintf(text, sizeof text, "%.18f", value);
    std::string s = text;
    size_t point = s.find('.');
    if (point != std::string::npos) {
        size_t end = s.find_last_not_of('0');
        // For 2.0 the last character that is not a zero is the point itself, so the end moves one
        // further and "2.0" remains instead of "2.".
        if (end == point) end++;  // one digit after the point always stays
        s.erase(end + 1);
    }
    return s;
}

int show_named(const char *name, const char *joiner, const std::string &value, const char *where,
               int flag)
{
    std::string text = std::string(name ? name : "") + joiner + value;
    return DebugShow(text.c_str(), where, DebugLevel(), flag);
}

} // namespace

extern "C" {

// ---- memory and strings ----

void *SafeAlloc(int count, int size, const char *tag)
{
    // A count below 1 asks for one uninitialised block of size bytes; a count of 1 or more gives
    // zeroed memory. Size 0 is raised to 1 so that a null result means failure, and a negative
    // size leaves the block null and ends in aborterr.
    void *block = nullptr;
    if (size >= 0) {
        block = count < 1 ? std::malloc(size > 0 ? static_cast<std::size_t>(size) : 1)
                          : std::calloc(static_cast<std::size_t>(count), static_cast<std::size_t>(size > 0 ? size : 1));
    }
    if (block == nullptr) aborterr(fmsg("out_of_memory", tag ? tag : ""));
    return block;
}

char *StrCopyTrim(char *dest, const char *src)
{
    std::size_t n = std::strlen(src);
    while (n > 0 && src[n - 1] == ' ') n--;
    // memmove allows dest and src to be the same buffer, so a string can be trimmed in place. Text
    // made only of spaces becomes empty.
    std::memmove(dest, src, n);
    dest[n] = '\0';
    return dest;
}

char *StrCopyLeftTrim(char *dest, const char *src)
{
    while (*src == ' ') src++;
    // The ranges overlap when trimming in place; the extra byte carries the terminator along.
    std::memmove(dest, src, std::strlen(src) + 1);
    return dest;
}

// Drops the spaces already there and regroups the rest: "12 345678 9" becomes "1234 5678 9".
// Building the text aside first lets dest be the same buffer as src, but dest must have room for
// the added spaces.
char *GroupByFour(char *dest, const char *src)
{
    std::string out;
    int taken = 0;
    for (; *src; src++) {
        if (*src == ' ') continue;
        // The space goes in before the next character rather than after the fourth, so eight
        // characters give no trailing space.
        if (taken > 0 && taken % 4 == 0) out += ' ';
        out += *src;
        taken++;
    }
    std::memcpy(dest, out.c_str(), out.size() + 1);
    return dest;
}

// Null is treated as empty text and therefore gives 1.
int NotHelpMarker(const char *text) { return std::strncmp(text ? text : "", "%%", 2) != 0 ? 1 : 0; }

// Marks a name with an "a": with append, "orders" becomes "ordersa", otherwise the last letter is
// replaced and gives "ordera". The result is at most 18 characters and sits in one static buffer
// that the next call overwrites.
char *AuditTableName(const char *name, int append)
{
    constexpr std::size_t kMax = 18;
    static char buffer[kMax + 1];
    std::size_t n = strnlen(name, 512);
    while (n > 0 && name[n - 1] == ' ') n--;
    if (append) {
        // Keeps one of the 18 places free for the mark, so a long name loses its tail and not the
        // "a".
        if (n > kMax - 1) n = kMax - 1;
        std::memcpy(buffer, name, n);
        buffer[n++] = 'a';
    } else {
        if (n > kMax) n = kMax;
        if (n == 0) n = 1;  // an empty name gives just the mark
        std::memcpy(buffer, name, n - 1);
        buffer[n - 1] = 'a';
    }
    buffer[n] = '\0';
    return buffer;
}

// ---- key parts ----

void SplitKeyPart(char *dest, const char *key, int *position, int width)
{
    // The position counts from 0 and is passed on plus one. It then moves past the part, so
    // successive calls walk through the key and must use the widths and order it was joined with.
    _cpsubstr(dest, key, *position + 1, width);
    *position += width;
}

void JoinKeyPart(char *key, const char *text, int *position, int width)
{
    // Writes exactly width characters, padding "AB" to "AB   " for width 5 and cutting longer
    // text, so later parts keep their offsets. The terminator lands after the part, so the key
    // needs one byte more.
    std::sprintf(key + *position, "%-*.*s", width, width, text ? text : "");
    *position += width;
}

// ---- numbers ----

double RoundProduct(double rate, double quantity, double *total, int decimals)
{
    // The old total is kept because the caller gets the change: with a total of 5, rate 2.5 and
    // quantity 3 the total becomes 7.5 and 2.5 is returned.
    double old = *total;
    *total = voskround(quantity * rate, decimals);
    return *total - old;
}

// Returns the difference of two rounded totals rather than a rounded increment, so successive
// deltas add up to the rounded whole. At rate 0.333 and 2 decimals, going from quantity 1 to 2
// moves 0.33 to 0.67 and gives 0.34, where the increment alone would round to 0.33.
double RoundedDelta(double rate, double increment, double *quantity, int decimals, int table,
                    const char *key)
{
    double before = voskround(*quantity * rate, decimals);
    *quantity += increment;
    double after = voskround(*quantity * rate, decimals);
    // Table -1 leaves out the rounding to the minimum unit; otherwise both totals get it before
    // they are subtracted.
    if (table != -1) {
        before = RoundToMinimumUnit(before, table, key);
        after = RoundToMinimumUnit(after, table, key);
    }
    return after - before;
}

// Right-justifies the number with spaces, so 42 at width 6 becomes four spaces and "42". The text
// lives in the buffer shared with MaxSequenceNumber. Width 0 means no padding and no length limit.
char *EncodeSequenceNumber(double value, int width)
{
    check_sequence_width(width);
    const int n = std::snprintf(sequence_text, sizeof sequence_text, "%*.0f", width, value);
    // Callers size their keys by the width: a wider number is refused rather
    // than run past the key or shift the parts after it.
    if (width > 0 && n > width) {
        const std::string message = "EncodeSequenceNumber: " + std::string(sequence_text) + " does not fit " +
                                    std::to_string(width) + " characters";
        aborterr(message.c_str());
    }
    return sequence_text;
}

char *MaxSequenceNumber(int width)
{
    // Built as text: beyond 15 digits 10^width - 1 is not exact in a double.
    check_sequence_width(width);
    // With no positive width there are no nines to write, so the number 0 is encoded instead.
    if (width < 1) return EncodeSequenceNumber(0, width);
    std::memset(sequence_text, '9', static_cast<std::size_t>(width));
    sequence_text[width] = '\0';
    return sequence_text;
}

int SixDigitMax(void) { return 999999; }

// ---- program and dates ----

const char *ProgramName(void)
{
    const char *name = getprogname();
    return name ? name : "";
}

const char *ProgramDesc(const char *program)
{
    // The runtime keeps no descriptions of programs other than its own title.
    (void)program;
    return "";
}

int DateWithCentury(const char *date)
{
    gettime();
    int day = datchk(date);
    // A date later than today is taken to lie in the previous century. If the year of "31/12/99"
    // is read as 2099, the text is rebuilt as "31/12/1999" and checked again. The year must start
    // at the seventh character, since the first six are kept as they are.
    if (day > datchk(Getsysdate())) {
        char earlier[24];
        int year = FourDigitYear(std::atoi(date + 6)) - 100;
        std::snprintf(earlier, sizeof earlier, "%6.6s%04d", date, year);
        day = datchk(earlier);
    }
    return day;
}

// ---- captions ----

char *ColumnCaption(const char *column)
{
    char id[24];
    std::snprintf(id, sizeof id, "c_%.18s", column ? column : "");
    return fmsg(id, 0);
}

char *FieldLabelName(const char *field)
{
    char *out = label_names.next();
    std::snprintf(out, kLabelNameMax + 1, "%.18s_:", field ? field : "");
    return out;
}

char *FieldCaption(const char *form, const char *field)
{
    // The lookups below may change the error code, so a caller that is handling a status gets it
    // back unchanged.
    int saved = *Geterrcode();
    char *out = captions.next();
    const char *label = FieldLabelName(field);
    if (fieldenq(form, label) == 1) {
        std::snprintf(out, kCaptionMax + 1, "%s", ColumnCaption(field));
        int len = static_cast<int>(std::strlen(out));
        int width = fieldwidth(form, label);
        // Pads the caption so the colon falls in the label's last place: "Name" in a width of 12
        // gets seven spaces and then ":". The 2 leaves room for the colon and at least one space;
        // a narrower label shows the caption without a colon.
        if (width >= len + 2 && len + 2 <= kCaptionMax) {
            if (width > kCaptionMax) width = kCaptionMax;
            std::memset(out + len, ' ', static_cast<std::size_t>(width - len));
            out[width - 1] = ':';
            out[width] = '\0';
        }
    }
    Seterrcode(saved);
    return out;
}

void PutFieldCaption(const char *form, const char *field)
{
    putarray(form, FieldLabelName(field), 0, FieldCaption(form, field), nullptr);
}

void AccessScreenCaption(int item, const char *field)
{
    // The screen keeps the buffer it is given, so each item gets storage of
    // its own rather than a rotating buffer that later calls would overwrite.
    static std::map<int, std::string> held;
    // Map nodes do not move when others are added, so the buffers of other items stay valid.
    // Setting the same item again replaces its text.
    std::string &text = held[item];
    text = FieldCaption(nullptr, field);
    char picture[16];
    // The picture is as wide as the text, with at least one place for an empty caption.
    std::snprintf(picture, sizeof picture, "S%d", text.empty() ? 1 : static_cast<int>(text.size()));
    AccessScreen(item, FieldLabelName(field), SA_CAPTION, text.data(), picture);
}

// ---- entry checks ----

void ValidationError(const char *id, const char *field, const char *field2, int *fieldno, int flags)
{
    // Quiet suppresses the message but not the field number set at the end.
    if (!(flags & CHECK_QUIET)) {
        if (flags & CHECK_POPLIST) {
            poplist(field ? field : "", fmsg("press_label", getlabel(SK_RETURN)), nullptr);
        } else {
            char message_id[24];
            if (!blank(field)) {
                // The suffix "_p" selects the message that takes the column caption, and "_n"
                // below the one without it. Ids are cut at 18 characters, which
                // "invalid_date_range" just fits.
                std::snprintf(message_id, sizeof message_id, "%.18s_p", id);
                fpopmsg(message_id, ColumnCaption(field), nullptr);
            } else {
                std::snprintf(message_id, sizeof message_id, "%.18s_n", id);
                fpopmsg(message_id, nullptr);
            }
        }
    }
    // A second field that is not blank takes precedence as the place to return to.
    if (fieldno) *fieldno = getfieldno(blank(field2) ? field : field2, 0);
}

int CheckYesNo(char *entry, const char *field, const char *field2, int *fieldno, int flags)
{
    // One of the four letters anywhere in the entry is enough. A blank entry passes only with
    // CHECK_BLANK_OK.
    bool accepted = std::strpbrk(entry, "YyNn") != nullptr || (blank(entry) && (flags & CHECK_BLANK_OK));
    if (accepted) s_upcase(entry);
    return check_result(accepted, "invalid_yes", field, field2, fieldno, flags);
}

int CheckDate(int day, const char *field, const char *field2, int *fieldno, int flags)
{
    // Day 0 stands for an empty date and needs CHECK_BLANK_OK; a negative day is refused whatever
    // the flags.
    bool accepted = day > 0 || (day == 0 && (flags & CHECK_BLANK_OK));
    return check_result(accepted, "invalid_date", field, field2, fieldno, flags);
}

int CheckRange(const char *from, const char *to, const char *field, const char *field2,
               int *fieldno, int flags)
{
    // A blank upper end leaves the range open, so any lower end is accepted.
    bool accepted = blank(to) || _scomp(from, to) <= 0;
    return check_result(accepted, "invalid_range", field, field2, fieldno, flags);
}

int CheckDateRange(int from, int to, const char *field, const char *field2, int *fieldno,
                   int flags)
{
    return check_result(to == 0 || to >= from, "invalid_date_range", field, field2, fieldno, flags);
}

int InTextRange(const char *from, const char *to, const char *value)
{
    return _scomp(value, from) >= 0 && (blank(to) || _scomp(value, to) <= 0) ? 1 : 0;
}

int IntInRange(int from, int to, int value)
{
    // An upper end of 0 means no limit, so from -5 to 0 also accepts 3.
    return value >= from && (to == 0 || value <= to) ? 1 : 0;
}

int ConfirmPopList(const char *text)
{
    allowkey(1, 9, 0);
    int key = poplist(text, FnKeyLegend("f1_abandon", "9", nullptr), nullptr);
    return key == 9 ? 1 : 0;
}

// ---- small system screens ----

void GotoLineKey(char *result, const char *current, int *choice)
{
    SystemScreen screen("goto_line_key");
    char entry[8] = "";
    allowkey(1, 4, 5, 9, 0);
    fkeys(FnKeyLegend("1", "f4_add", "5", "f9_amend", nullptr), nullptr);
    putfield(nullptr, "output_line_key", current, nullptr);
    WRecordSourceLocation("GETFIELD", "generic", 1303);
    int key = getfield("input_line_key", "S5", entry);
    // Reports the key as a choice: 1 for F4, which returns the current line key, 2 for F5 and 3
    // for F9, which return the typed one, and 0 with an empty result for the rest.
    switch (key) {
    case 4:
        *choice = 1;
        std::strcpy(result, current);
        break;
    case 5:
    case 9:
        *choice = key == 5 ? 2 : 3;
        std::strcpy(result, entry);
        break;
    default:
        *choice = 0;
        result[0] = '\0';
    }
}

void ApiInformation(const char *text)
{
    constexpr int kLines = 10, kWidth = 80;
    SystemScreen screen("api_information");
    useform("api_information");
    allowkey(1, 9, 0);
    fkeys(FnKeyLegend("1", "9", nullptr), nullptr);
    std::size_t length = std::strlen(text);
    for (int row = 0; row < kLines; row++) {
        char line[kWidth + 1] = "";
        std::size_t from = static_cast<std::size_t>(row) * kWidth;
        // Rows start at characters 0, 80, 160 and so on. The test keeps short text from being read
        // past its end, and text beyond the tenth row is not shown.
        if (from < length) std::snprintf(line, sizeof line, "%s", text + from);
        putarray(nullptr, "api_string", row + 1, line, nullptr);
    }
    WRecordSourceLocation("GETKEY", "generic", 1385);
    getkey(0);
}

void ApiInformationText(const char *text)
{
    char buffer[800] = "";
    // Null becomes empty text because ApiInformation takes the length of what it is given.
    std::snprintf(buffer, sizeof buffer, "%s", text ? text : "");
    ApiInformation(buffer);
}

void ApiInformationInt(int value)
{
    char buffer[800] = "";
    std::snprintf(buffer, sizeof buffer, "%d", value);
    ApiInformation(buffer);
}

void ApiInformationReal(double value)
{
    char buffer[800] = "";
    std::snprintf(buffer, sizeof buffer, "%f", value);
    ApiInformation(buffer);
}

int RequestPageNumber(int current, int last)
{
    SystemScreen screen("request_page_number");
    allowkey(9, 1, 0);
    fkeys(fmsg("ec_msgf1_f9", 0), nullptr);
    putfield(nullptr, "page", fmsg("page", 0), nullptr);
    for (;;) {
        char entry[8] = "";
        WRecordSourceLocation("GETFIELD", "generic", 1248);
        int key = getfield("page_num", "N5", entry);
        if (key == 1) return current;
        int page = std::atoi(entry);
        // Text that is not a number reads as 0 and is refused like any page outside the range, so
        // the loop asks again until a valid page or F1.
        if (page >= 1 && page <= last) return page;
        fpopmsg("page_range", FormatInt(last, 5), nullptr);
    }
}

// ---- debug aids ----

int DebugLevel(void)
{
    static int level = -1;
    // POP_DEBUG is read once and kept, so a change made after the first call has no effect. Unset
    // or blank means 1, a pop-up, and a negative value becomes 0, which shows nothing.
    if (level < 0) {
        const char *env = std::getenv("POP_DEBUG");
        level = blank(env) ? 1 : std::atoi(env);
        if (level < 0) level = 0;
    }
    return level;
}

int DebugShow(const char *first, const char *second, int level, int flag)
{
    // The pop-up and the log may change the status and last key; both are restored so that a debug
    // call does not alter the flow it observes.
    int saved_status = *Geterrcode();
    int saved_key = *Getgotkey();
    const char *title = flag ? "Debug" : " ";
    const char *legend = flag ? fmsg("pop_debug_keys", 0) : "Debug - F1 stop, !F1 go";
    if (second == nullptr) second = "";
    // Levels 2 and 3 write to the log and levels 1 and 3 show a pop-up, so 3 does both.
    if (level == 2 || level == 3) {
        if (first && !blank(first)) DebugLog(first);
        if (!blank(second)) DebugLog(second);
        DebugLog("");
    }
    int key = 0;
    if (level == 1 || level == 3) {
        if (unattended()) {
            printlog("Debug:", first ? first : "", second, nullptr);
        } else {
            if (flag) allowkey(1, 2, 3, 4, 5, 6, 7, 8, 9, 0);
            // The argument list ends at a null pointer, so a null first line must be left out
            // rather than passed.
            key = first ? poplist(title, first, second, legend, nullptr)
                        : poplist(title, second, legend, nullptr);
            if (key == 1) finish(0);
        }
    }
    *Getgotkey() = saved_key;
    Seterrcode(saved_status);
    return key;
}

int DebugText(const char *where, int flag) { return DebugShow(where, nullptr, DebugLevel(), flag); }

int DebugChar(const char *name, char c, const char *where, int flag)
{
    return show_named(name, " = >", std::string(1, c) + "<", where, flag);
}

int DebugString(const char *name, const char *text, const char *where, int flag)
{
    return show_named(name, " = >", std::string(text ? text : "") + "<", where, flag);
}

int DebugLong(const char *name, long value, const char *where, int flag)
{
    return show_named(name, " = ", std::to_string(value), where, flag);
}

int DebugReal(const char *name, double value, const char *where, int flag)
{
    return show_named(name, " = ", real_text(value), where, flag);
}

int DebugDate(const char *name, int day, const char *where, int flag)
{
    char date[16] = "";
    datconv(date, day);
    return show_named(name, " = ", date, where, flag);
}

int DebugBool(const char *name, int value, const char *where, int flag)
{
    // True is -1 here; a value of 1 shows as "Invalid value : 1".
    std::string text = value == -1 ? "TRUE" : value == 0 ? "FALSE" : "Invalid value : " + std::to_string(value);
    return show_named(name, " = ", text, where, flag);
}

int DebugStatus(const char *where, int flag)
{
    char text[64];
    int status = *Geterrcode();
    std::snprintf(text, sizeof text, "errcode = %d (%s)", status, ErrcodeName(status));
    return DebugShow(text, where, DebugLevel(), flag);
}

void DebugLog(const char *text)
{
    if (!DebugLogFile('O')) return;
    std::fprintf(debug_log, "%s\n", text ? text : "");
    // Flushing after each text keeps the log complete up to the last call if the program then
    // dies.
    std::fflush(debug_log);
}

// "C" closes the log; any other letter opens it if that has not been tried yet and tells whether
// it is open.
int DebugLogFile(int letter)
{
    if (letter == 'C') {
        if (debug_log) std::fclose(debug_log);
        debug_log = nullptr;
        return 0;
    }
    if (debug_log == nullptr && !debug_log_tried) {
        debug_log_tried = true;
        char name[32];
        std::snprintf(name, sizeof name, "deb%d.log", uniqueno());
        debug_log = std::fopen(name, "a");
        // Registered after a successful open, and at most once because the open is tried once.
        if (debug_log) onfinish(1, close_debug_log);
    }
    return debug_log ? 1 : 0;
}

} // extern "C"
