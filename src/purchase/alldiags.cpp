// Trace lines of changes to stock quantities, for chasing allocation and
// on-order figures that drift. Each file is switched on by its own variable.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dbihdr.h"
#include "defs.h"
#include "purchase.h"
#include "runstate.h"

namespace {

// Formats a quantity change as one fixed-width line and appends it to a trace file, one file for
// allocations and one for on-order figures. Both writers call gettime first, so the stamp is
// current, then build the line and open and close the file around it. They do not test the
// switches themselves, so a caller asks IsAllocDiagOn or IsOnoDiagOn beforehand. A switch holds -1
// until its environment variable is read, then 0 or 1.
int g_alloc_diag = -1;
int g_ono_diag = -1;

// The match is exact: "yes", "Y" or an unset variable all give 0.
int switch_from_env(const char *name)
{
    const char *value = std::getenv(name);
    return value && std::strcmp(value, "YES") == 0 ? 1 : 0;
}

// Text of at most width bytes of a record: stops at its first NUL.
std::string leading_text(const char *text, size_t width)
{
    if (!text) return "";
    // A record field may fill its width without a NUL, so the length is bounded before the string
    // is built.
    return std::string(text, strnlen(text, width));
}

std::string diag_line(const char *stock_text, const char *order_text, const char *program,
                      const char *application, int counter, int set_flag, double before,
                      double change)
{
    // With set_flag the change is the new quantity itself, otherwise it is a difference. Before 10
    // and change -12 give -2, which marks the line with E; setting 3 gives 3 and the line starts
    // with =.
    double result = set_flag ? change : before + change;
    char date[16];
    char time[16];
    char date_in[16];
    char time_in[16];
    std::snprintf(date_in, sizeof date_in, "%-8.8s", Getsysdate());
    std::snprintf(time_in, sizeof time_in, "%-5.5s", Getsystime());
    std::snprintf(date, sizeof date, "%8.8s", date_in);
    std::snprintf(time, sizeof time, "%5.5s", time_in);
    std::string line;
    char field[64];
    auto add = [&line](const char *text) {
        if (!line.empty()) line += ' ';
        line += text;
    };
    std::snprintf(field, sizeof field, "%1.1s", result < 0 ? "E" : "=");
    add(field);
    std::snprintf(field, sizeof field, "%22.22s", leading_text(stock_text, 22).c_str());
    add(field);
    // A null order text drops the column, while an empty one keeps it as 20 blanks.
    if (order_text) {
        std::snprintf(field, sizeof field, "%20.20s", leading_text(order_text, 20).c_str());
        add(field);
    }
    add(date);
    add(time);
    std::snprintf(field, sizeof field, "%25.18f", before);
    add(field);
    std::snprintf(field, sizeof field, "%25.18f", change);
    add(field);
    std::snprintf(field, sizeof field, "%3.3s", set_flag ? "Ass" : "Mod");
    add(field);
    std::snprintf(field, sizeof field, "%10.10s", program ? program : "");
    add(field);
    std::snprintf(field, sizeof field, "%20.20s", application ? application : "");
    add(field);
    std::snprintf(field, sizeof field, "%2d", counter);
    add(field);
    return line + "\n";
}

void append_line(const char *file, const std::string &line)
{
    std::string path = rmc(file);
    FILE *f = std::fopen(path.c_str(), "a");
    if (!f) f = std::fopen(path.c_str(), "w");
    // A file that cannot be opened loses the line silently; the caller is not told.
    if (!f) return;
    std::fputs(line.c_str(), f);
    std::fclose(f);
}

}  // namespace

extern "C" {

int IsAllocDiagOn(void)
{
    if (g_alloc_diag == -1) g_alloc_diag = switch_from_env("ALLOC_DIAG");
    return g_alloc_diag;
}

int IsOnoDiagOn(void)
{
    if (g_ono_diag == -1) g_ono_diag = switch_from_env("ONO_DIAG");
    return g_ono_diag;
}

void AllocDiagWrite(const char *stock_text, const char *program, const char *application,
                    int counter, int set_flag, double before, double change)
{
    gettime();
    append_line("diagnost", diag_line(stock_text, nullptr, program, application, counter,
                                      set_flag, before, change));
}

void OnoDiagWrite(const char *stock_text, const char *order_text, const char *program,
                  const char *application, int counter, int set_flag, double before,
                  double change)
{
    gettime();
    append_line("onodiag", diag_line(stock_text, order_text ? order_text : "", program,
                                     application, counter, set_flag, before, change));
}

int AllocDiagEnd(void) { return 0; }

int OnoDiagEnd(void) { return 0; }

void ResetDiagSwitches(void)
{
    // Back at -1, both switches read the environment again when next asked.
    g_alloc_diag = g_ono_diag = -1;
}

}  // extern "C"

namespace {
// Initialising this constant at program start is what registers the reset.
[[maybe_unused]] const int kRunStateKept = RegisterRunState(ResetDiagSwitches);
}
