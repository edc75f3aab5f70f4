// The interpreter's later parts: table input and planning, outputs and
// transfers, screens and block files. A report that reaches one ends with a
// fatal error naming it.
#include "rsl_later.h"
#include "rslparam.h"

namespace {
[[noreturn]] void later(const char *what) { rsl_fatal(1, "%s is not available in this build", what); }
} // namespace

void rsl_popup(const char *, const char *, const char *) { later("rsl_popup (screen mode)"); }
int param_screen(const char *, int, ParamPrompt *) { later("param_screen (parameter entry screens)"); }
void rsl_screen_startup() { later("rsl_screen_startup (screen handling, -s)"); }
void inc_openblock(const char *, const char *, int) { later("inc_openblock (report block files, -i)"); }
