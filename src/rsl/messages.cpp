// The one writer of the interpreter's messages and the kinds of report on top
// of it, with the compile position that compile messages carry.
#include "rslmsg.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "korel.h"
#include "korprint.h"
#include "rslcomp.h"
#include "rslstages.h"

namespace {

// Raised by compile_error and not lowered again in this file; once it is above zero, cm_fatal
// gives a general text in place of its own.
thread_local int t_errors = 0;
thread_local int t_line = 0;
thread_local bool t_screen = false;
// Holds the positions to go back to, not the one in force, which is t_override while t_depth is
// above zero. Its size and the limit tested in pushpos must stay equal.
thread_local RslPos t_stack[50];
thread_local RslPos t_override;
thread_local int t_depth = 0;

std::string vformat(const char *format, va_list args)
{
    // A longer text is cut to 2047 characters plus the terminator, without an error.
    char buffer[2048];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    return buffer;
}

void write_message(const char *title, const char *place, const std::string &text)
{
    if (t_screen) {
        rsl_popup(title, place, text.c_str());
        return;
    }
    std::string line;
    if (title) line.append(title).append(": ");
    if (place) line.append(place).append(": ");
    line.append(text).append("\n");
    // Standard output may still hold buffered lines; they are pushed out first, or the message
    // could appear ahead of output printed before it.
    std::fflush(stdout);
    std::fputs(line.c_str(), stderr);
}

std::string position_text(RslPos p)
{
    std::string out;
    const char *name = inc_filename(p.file);
    if (*name) out.append("\"").append(name).append("\"");
    if (p.line != 0) {
        if (*name) out.append(", ");
        out.append("line ").append(std::to_string(p.line));
    }
    return out;
}

} // namespace

void rsl_message(const char *title, const char *place, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = vformat(format, args);
    va_end(args);
    write_message(title, place, text);
}

void rsl_fatal(int status, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = vformat(format, args);
    va_end(args);
    write_message("fatal error", nullptr, text);
    rsl_exit(status);
}

void rsl_runerror(int line, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = vformat(format, args);
    va_end(args);
    // A line of 0 falls back on the one last given to rsl_set_line; when that is 0 too, the
    // message names no place.
    const int at = line ? line : t_line;
    const std::string place = "Line " + std::to_string(at);
    write_message("runtime error", at ? place.c_str() : nullptr, text);
    rsl_exit(1);
}

void rsl_warning(const char *place, const char *format, ...)
{
    // The variable only has to exist: even an empty value turns warnings on.
    if (!std::getenv("TESTING")) return;
    va_list args;
    va_start(args, format);
    const std::string text = vformat(format, args);
    va_end(args);
    write_message("warning", place, text);
}

void compile_error(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = vformat(format, args);
    va_end(args);
    const std::string place = position_text(compile_position());
    write_message(nullptr, place.c_str(), text);
    t_errors++;
}

void compile_warning(const char *format, ...)
{
    if (!std::getenv("TESTING")) return;
    va_list args;
    va_start(args, format);
    const std::string text = vformat(format, args);
    va_end(args);
    const std::string place = position_text(compile_position());
    write_message("warning", place.c_str(), text);
}

void cm_fatal(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    // Once errors were counted, the specific text is dropped, so a "bad tree" message shows only
    // in a compile that had no error before it.
    if (t_errors) text = "errors too severe; compilation abandoned";
    const std::string place = position_text(compile_position());
    write_message("compiler", place.c_str(), text);
    rsl_exit(1);
}

void cm_badtree(const char *name) { cm_fatal("bad tree in %s", name); }

void pushpos(const Rtree *node)
{
    if (t_depth >= 50) cm_fatal("excessive recursion (pushpos)");
    // The right side of an assignment is evaluated first (C++17), so compile_position() still sees
    // the old depth: at depth 0 it saves the reader's own position, deeper down the enclosing
    // node's.
    t_stack[t_depth++] = compile_position();
    t_override = node->pos;
}

void pospop(void)
{
    if (t_depth == 0) cm_fatal("pospop");
    // Back at depth 0 the restored value is not used: compile_position() then asks inc_position()
    // afresh.
    t_override = t_stack[--t_depth];
}

RslPos compile_position(void) { return t_depth ? t_override : inc_position(); }
int compile_error_count(void) { return t_errors; }
void rsl_set_line(int line) { t_line = line; }
int rsl_line(void) { return t_line; }
void rsl_set_screen_mode(int on) { t_screen = on != 0; }
int rsl_screen_mode(void) { return t_screen; }

namespace {

// One row of the run log; without a company there is no system log to write.
void log_write(const char *section, const char *report, const char *message)
{
    const int channel = sysopen();
    if (channel < 0) return;
    gettime();
    // When the table does not open the row is skipped, but syscloseex below still runs, to pair
    // with the sysopen that succeeded.
    if (useprint("system_log", channel) >= 0) {
        printfld(section, "module", "rw", "option", getprog(), "user", ch_getuser(), "device", getdev(0),
                 "sysdate", Getsysdate(), "systime", Getsystime(), "syspdate", Getsyspdate(),
                 "reportname", report ? report : "", "message", message);
        endprint("system_log");
    }
    syscloseex(1);
}

} // namespace

void log_start(const char *report) { log_write("start_log", report, ""); }
void log_end(const char *report) { log_write("end_log", report, ""); }
void log_update(const char *report, const char *text) { log_write("update_log", report, text); }
