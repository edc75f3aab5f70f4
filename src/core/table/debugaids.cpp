// The debug pop-ups, their level and the debug log.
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
#include "fieldtext.h"
#include "general.h"
#include "korel.h"
#include "textring.h"

namespace {

using fieldtext::blank;

// Turns values of several types into text and shows them in a pop-up, writes them to a log file,
// or both, as the debug level says. The typed functions build their text and end in DebugShow,
// which picks the outputs and puts the error code and last key back afterwards. The log opens on
// the first line written to it, and its handle is shared by DebugLog and DebugLogFile.
FILE *debug_log = nullptr;
// Stays set after a failure or a close, so the log is opened at most once in a run.
bool debug_log_tried = false;

void close_debug_log() { DebugLogFile('C'); }

bool unattended() { return korel_clauto_enabled() || scr_headless(); }

std::string real_text(double value)
{
    // The largest double needs 309 digits before the point and 18 after it, which fits with room
    // for the sign and terminator.
    char text[400];
    std::snprintf(text, sizeof text, "%.18f", value);
    std::string s = text;
    size_t point = s.find('.');
    if (point != std::string::npos) {
        // 2.5 is cut back to "2.5" and 3 to "3.0"; a text without a point, such as that of
        // infinity, is left alone.
        size_t end = s.find_last_not_of('0');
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

// ---- debug aids ----

int DebugLevel(void)
{
    static int level = -1;
    // The environment is read once and the level kept: unset or blank gives 1, a negative number
    // 0.
    if (level < 0) {
        const char *env = std::getenv("POP_DEBUG");
        level = blank(env) ? 1 : std::atoi(env);
        if (level < 0) level = 0;
    }
    return level;
}

int DebugShow(const char *first, const char *second, int level, int flag)
{
    // Logging and the pop-up may change both values, and a debug call must not alter what the
    // surrounding code sees.
    int saved_status = *Geterrcode();
    int saved_key = *Getgotkey();
    const char *title = flag ? "Debug" : " ";
    const char *legend = flag ? fmsg("pop_debug_keys", 0) : "Debug - F1 stop, !F1 go";
    if (second == nullptr) second = "";
    // Level 1 shows, 2 logs, 3 does both, and any other level does neither.
    if (level == 2 || level == 3) {
        if (first && !blank(first)) DebugLog(first);
        if (!blank(second)) DebugLog(second);
        DebugLog("");
    }
    int key = 0;
    if (level == 1 || level == 3) {
        // With nobody there to press a key the text is printed instead, and the returned key stays
        // 0.
        if (unattended()) {
            printlog("Debug:", first ? first : "", second);
        } else {
            if (flag) allowkey(1, 2, 3, 4, 5, 6, 7, 8, 9, 0);
            key = first ? poplist(title, first, second, legend)
                        : poplist(title, second, legend);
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
    // True is -1 here, so a C-style 1 shows as "Invalid value : 1".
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
    // Flushing each line keeps it in the file even if the program then ends abnormally.
    std::fflush(debug_log);
}

int DebugLogFile(int letter)
{
    if (letter == 'C') {
        if (debug_log) std::fclose(debug_log);
        // Clearing the pointer makes a second close harmless, for instance an explicit one
        // followed by the one registered for the program's end.
        debug_log = nullptr;
        return 0;
    }
    if (debug_log == nullptr && !debug_log_tried) {
        debug_log_tried = true;
        char name[32];
        std::snprintf(name, sizeof name, "deb%d.log", uniqueno());
        debug_log = std::fopen(name, "a");
        if (debug_log) onfinish(1, close_debug_log);
    }
    return debug_log ? 1 : 0;
}

} // extern "C"
