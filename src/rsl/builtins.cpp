// The built-ins that reach outside the report (environment, system keys,
// messages, user and company, commands, the run log and the progress line),
// the string helpers, and the money and unit functions. A non-string
// argument always gives its text through `clipped'.
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ddict.h"
#include "defs.h"
#include "korel.h"
#include "rslstages.h"
#include "rsleval.h"
#include "rslrun.h"

// Built-in functions are evaluated here by opcode. ev_builtin flattens the argument tree into a
// vector, finds the handler in a table built at compile time and calls it; the handler then
// evaluates its own arguments, so it decides their order and what a null does. An unusable
// argument mostly gives the void value rather than an error. The one piece of shared state is a
// per-thread flag, set through rsl_set_running, without which system() refuses to run. The ev_
// procedures at the end can also be called directly with values already evaluated.
int app_getmsg(char *result, const char *application, const char *module, const char *id)
{
    char saved[APPCTX_SIZE];
    // The caller's context is put back on the one way out, so an unknown message id cannot leave
    // the module's context in force.
    saveapp(saved);
    setapp(module, application, 0);
    int status = -1;
    if (rt_has_message(id)) {
        // The result must have room for RSL_MESSAGE_ROOM bytes; a longer message is cut. When -1
        // is returned the buffer has not been written.
        std::snprintf(result, RSL_MESSAGE_ROOM, "%s", fmsg(id, "", "", "", "", "", "", "", "", (const char *)nullptr));
        status = 0;
    }
    restapp(saved);
    return status;
}

namespace {

// False while the report compiles, takes its parameters and initialises its variables; the driver
// sets it just before the first statement.
thread_local bool t_running = false;

// Longest text highchar makes (as for the other string operators).
constexpr long kLongestText = 65535;

// Does not return, and callers lean on that: path_name ends with it instead of a return, and
// ev_builtin goes on to call a handler that must not be null.
[[noreturn]] void badcase(const char *routine) { rsl_runerror(0, "internal error: bad case in %s", routine); }

// The arguments of a built-in: one tree, (a1, a2), or ((a1, a2), a3).
std::vector<Rtree *> arguments_of(Rtree *args)
{
    if (!args) return {};
    if (args->op != O_LIST) return {args};
    Rtree *first = args->u.kids.left;
    // Lists nest to the left, so three arguments show up as a list in the left child. Only this
    // one level is unfolded: a fourth argument would leave a list node as the first element.
    if (first && first->op == O_LIST) return {first->u.kids.left, first->u.kids.right, args->u.kids.right};
    return {first, args->u.kids.right};
}

// The evaluated text of an argument, or null when the value is null.
const char *text_arg(Rtree *node, size_t *length = nullptr)
{
    RslValue v = ev_textof(ev_expr(node));
    if (val_isnull(v)) return nullptr;
    if (length) *length = std::strlen(v.cell.text);
    return v.cell.text;
}

const char *clipped_arg(Rtree *node)
{
    RslValue v = ev_clip(ev_expr(node));
    return val_isnull(v) ? nullptr : v.cell.text;
}

RslValue text_value(const char *text)
{
    // Trailing spaces are dropped, so "ab  " gives "ab". Text of spaces alone becomes the empty
    // string, not void; only a null pointer gives void.
    if (!text) return val_void();
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ') n--;
    return val_string(text, n);
}

// The string null: a string value whose first byte marks it null.
RslValue null_string()
{
    // The length of 1 takes in the literal's own NUL, which gives the value one byte for the null
    // mark to replace.
    RslValue v = val_string("", 1);
    v.cell.text[0] = RSL_NULL_CHAR;
    return v;
}

// 1..most from an optional argument; anything else gives 1.
int which_of(Rtree *node, int most)
{
    if (!node) return 1;
    RslValue v = ev_expr(node);
    if (val_isnull(v)) return 1;
    RslValue i = val_cast(v, ty_basic(VK_INTEGER));
    if (val_isnull(i) || i.cell.number < 1 || i.cell.number > most) return 1;
    return i.cell.number;
}

// ---- system ----

// A command is run directly, as words, when it holds nothing a shell would
// read otherwise; only a command that needs the shell's syntax goes to it.
bool plain_words(const char *command)
{
    // Newline is listed because it separates commands in a shell, and "=" because a leading
    // NAME=value is an assignment there. So "ls -l /tmp" runs directly, while "ls *.c" goes to the
    // shell to have its pattern expanded.
    if (std::strpbrk(command, "|&;<>()$`\\\"'*?[]#~=%{}!\n")) return false;
    // A blank command is not plain: it would give no words, and argv[0] would be null.
    return command[std::strspn(command, " \t")] != '\0';
}

int run_command(const char *command)
{
    // Text already printed must come out before the command's own output when both go to the same
    // place.
    std::fflush(stdout);
    std::fflush(stderr);
    std::vector<std::string> words;
    const bool direct = plain_words(command);
    if (direct) {
        // Each turn skips blanks and takes the run up to the next one: "  cp a b " gives "cp",
        // "a", "b". The trailing blank leaves n at 0, and no empty word is added.
        for (const char *p = command; *p;) {
            p += std::strspn(p, " \t");
            const size_t n = std::strcspn(p, " \t");
            if (n) words.emplace_back(p, n);
            p += n;
        }
    }
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (direct) {
            std::vector<char *> argv;
            // The pointers go into the strings of words, which must stay unchanged until execvp
            // replaces the process.
            for (std::string &w : words) argv.push_back(w.data());
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
        } else {
            execl("/bin/sh", "sh", "-c", command, (char *)nullptr);
        }
        // Reached only when exec failed; 127 is the shell's own status for a command not found.
        // _exit keeps the child from running the parent's exit handlers and flushing its copied
        // buffers.
        _exit(127);
    }
    int status = 0;
    // A signal can break off the wait while the child still runs, so EINTR means wait again; any
    // other error gives -1.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A command ended by a signal follows the shell's convention: signal 9 gives 137.
    return 128 + WTERMSIG(status);
}

RslValue ev_system(Rtree *node)
{
    // A command runs only while the report runs, never while it compiles
    // (a parameter default is worked out then).
    if (!t_running) rsl_runerror(0, "system() cannot run before the report runs");
    const char *command = text_arg(node);
    if (!command) return val_void();
    const int status = run_command(command);
    // The status is both recorded as the error code and returned. A null command has returned by
    // now and leaves the old code in place.
    Seterrcode(status);
    return val_int(status);
}

// ---- names ----

std::string path_name(const Rtree *node)
{
    if (node->op == O_VAR) return node->u.symbol->name;
    if (node->op == O_DOT) return path_name(node->u.kids.left) + "." + path_name(node->u.kids.right);
    badcase("nameof");
}

// Works on the unevaluated tree, since a value no longer knows which field it came from. That is
// why call_nameof hands over the whole argument tree and not the flattened list.
RslValue ev_nameof(Rtree *node)
{
    if (!node || node->op != O_DOT || !node->u.kids.right || node->u.kids.right->op != O_VAR) return val_void();
    const RslSymbol *f = node->u.kids.right->u.symbol;
    if (f->kind != V_FIELD) return val_void();
    if ((f->flags & SF_FIELDPARAM) && f->path) {
        const std::string name = path_name(f->path);
        return val_string(name.data(), name.size());
    }
    // A field parameter bound straight to a field stands in for that field
    // of its record: the record's own field there is the one it names.
    const RslType *record = static_cast<const RslType *>(f->owner);
    if (!record || !record->fields || f->field < 0) return val_void();
    // The fields array ends with a null pointer and carries no count, so its length is found
    // before f->field is used as an index.
    int count = 0;
    while (record->fields[count]) count++;
    // When the record's entry is this very symbol, the reference is to an ordinary field and not a
    // parameter, and the result is void.
    if (f->field >= count || record->fields[f->field] == f) return val_void();
    const char *name = record->fields[f->field]->name;
    return val_string(name, std::strlen(name));
}

RslValue ev_getmsg(Rtree *node)
{
    const char *id = text_arg(node);
    if (!id) return val_void();
    char text[RSL_MESSAGE_ROOM];
    if (app_getmsg(text, rsl_application_name(), rsl_module_name(), id) < 0) return val_void();
    return text_value(text);
}

RslValue ev_company()
{
    // The last part of the working directory path. "/srv/demo/" loses its closing slash, the last
    // slash is then at 4, and the text from 5 on is "demo". A lone "/" is kept by the size test
    // and gives an empty string.
    const char *dir = Get_wdname();
    if (!dir || !*dir) return val_void();
    std::string d = dir;
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    const size_t slash = d.rfind('/');
    return text_value((slash == std::string::npos ? d : d.substr(slash + 1)).c_str());
}

// ---- strings ----

RslValue ev_strpos(const std::vector<Rtree *> &a)
{
    const char *s = text_arg(a[0]);
    const char *t = text_arg(a[1]);
    // An empty search text is void; strstr would report it as found at 0. Positions count bytes
    // from 0, so looking for "ca" in "abcab" gives 2, and 0 is a real match.
    if (!s || !t || !*t) return val_void();
    const char *at = std::strstr(s, t);
    return at ? val_int((int32_t)(at - s)) : val_void();
}

RslValue ev_highchar(Rtree *node)
{
    RslValue v = ev_expr(node);
    if (val_isnull(v)) return val_void();
    RslValue i = val_cast(v, ty_basic(VK_INTEGER));
    // Zero and negative counts give void, while a count above the limit stops the report. Both are
    // settled before HighChar is asked for the text.
    if (val_isnull(i) || i.cell.number <= 0) return val_void();
    if (i.cell.number > kLongestText) rsl_runerror(0, "highchar of %d characters is longer than %ld", i.cell.number, kLongestText);
    return val_string(HighChar(i.cell.number), (size_t)i.cell.number);
}

// ---- units and money ----

RslValue ev_unitname(const std::vector<Rtree *> &a)
{
    RslValue u = ev_expr(a[0]);
    const int which = which_of(a.size() > 1 ? a[1] : nullptr, 3);
    // A unit value may carry no unit code, as those read from a unit column do; it has no name and
    // gives void.
    if (u.type->kind != VK_UNIT || !u.cell.unit->unit) return val_void();
    return text_value(unit_text(u.cell.unit->unit, which));
}

RslValue ev_unitvalue(const std::vector<Rtree *> &a)
{
    RslValue x = ev_expr(a[0]);
    const char *unit = clipped_arg(a[1]);
    char letter = ' ';
    // Only the first character of the third argument counts, and an empty one leaves the blank
    // letter. A null one makes the whole result void.
    if (a.size() > 2) {
        const char *alt = clipped_arg(a[2]);
        if (!alt) return val_void();
        if (*alt) letter = alt[0];
    }
    if (val_isnull(x) || !unit) return val_void();
    const char *code = rsl_intern(unit);
    if (!unit_lookup(code)) return val_void();
    return val_tounit(x, code, letter);
}

// The code (which 1) or description (2) of a money value's currency or
// currency type, when defined.
RslValue money_code_text(const std::vector<Rtree *> &a, bool type)
{
    RslValue m = ev_expr(a[0]);
    const int which = which_of(a.size() > 1 ? a[1] : nullptr, 2);
    if (m.type->kind != VK_MONEY) return val_void();
    const char *code = type ? m.cell.money->currency_type : m.cell.money->currency;
    const char *description = type ? money_curtype_description(code) : money_currency_description(code);
    // The description is looked up even when only the code is wanted, because a missing
    // description is how an undefined code is noticed.
    if (!description) return val_void();
    return text_value(which == 2 ? description : code);
}

RslValue ev_moneyname(const std::vector<Rtree *> &a) { return money_code_text(a, false); }
RslValue ev_moneytype(const std::vector<Rtree *> &a) { return money_code_text(a, true); }

RslValue ev_moneybase(const std::vector<Rtree *> &a)
{
    const int which = which_of(a.empty() ? nullptr : a[0], 2);
    const char *base = money_base();
    const char *description = money_currency_description(base);
    if (!description) return val_void();
    return text_value(which == 2 ? description : base);
}

RslValue ev_moneyunit(const std::vector<Rtree *> &a)
{
    RslValue m = ev_expr(a[0]);
    if (m.type->kind != VK_MONEY || !money_currency_known(m.cell.money->currency)) return val_void();
    return val_float(money_smallest_unit(m.cell.money->currency));
}

RslValue ev_getenv(Rtree *arg)
{
    const char *name = clipped_arg(arg);
    if (!name) return val_void();
    const char *value = std::getenv(name);
    // An unset variable gives the string null and a null name gives void, while a variable set to
    // nothing gives an ordinary empty string. Trailing spaces of the value are kept.
    return value ? val_string(value, std::strlen(value)) : null_string();
}

RslValue ev_getsyskey(Rtree *arg)
{
    const char *name = clipped_arg(arg);
    if (!name) return val_void();
    int status = 0;
    const char *value = syskey(name, 1 | 4, 0, &status);
    return status != 0 || !value ? null_string() : text_value(value);
}

RslValue ev_username()
{
    const char *user = ch_getuser();
    return user && *user ? text_value(user) : val_void();
}

RslValue ev_strlen(Rtree *arg)
{
    size_t n = 0;
    return text_arg(arg, &n) ? val_int((int32_t)n) : val_void();
}

// The type comes from the third argument if there is one, else from the money value itself, else
// from the default. A money value is converted by val_tomoney; anything else is cast to money and
// then relabelled with the code and type.
RslValue ev_moneyvalue(const std::vector<Rtree *> &a)
{
    RslValue x = ev_expr(a[0]);
    const char *code = clipped_arg(a[1]);
    const char *type = nullptr;
    if (a.size() > 2) {
        type = clipped_arg(a[2]);
        if (!type) return val_void();
    }
    if (val_isnull(x) || !code) return val_void();
    // The cell keeps these pointers, not copies of the text, so they must be interned and not
    // point into the evaluated arguments.
    code = rsl_intern(code);
    if (type) type = rsl_intern(type);
    else type = x.type->kind == VK_MONEY ? x.cell.money->currency_type : money_deftype();
    if (x.type->kind == VK_MONEY) return val_tomoney(x, code, type);
    RslValue m = val_cast(x, ty_basic(VK_MONEY));
    if (val_isnull(m)) return val_void();
    m.cell.money->currency = code;
    m.cell.money->currency_type = type;
    return m;
}

// The built-ins' evaluators as the opcode table names them, each over the
// argument list (a1, a2, a3) and the argument tree.
using Args = std::vector<Rtree *>;
using BuiltinFn = RslValue (*)(const Args &a, Rtree *args);

// The call_ functions give every evaluator the one signature the table needs. Indexing a[0]
// without a test relies on ev_builtin having checked the argument count against the opcode's
// minimum.
RslValue call_getenv(const Args &a, Rtree *) { return ev_getenv(a[0]); }
RslValue call_getsyskey(const Args &a, Rtree *) { return ev_getsyskey(a[0]); }
RslValue call_getmsg(const Args &a, Rtree *) { return ev_getmsg(a[0]); }
RslValue call_username(const Args &, Rtree *) { return ev_username(); }
RslValue call_company(const Args &, Rtree *) { return ev_company(); }
RslValue call_system(const Args &a, Rtree *) { return ev_system(a[0]); }
RslValue call_nameof(const Args &, Rtree *args) { return ev_nameof(args); }
RslValue call_strlen(const Args &a, Rtree *) { return ev_strlen(a[0]); }
RslValue call_strpos(const Args &a, Rtree *) { return ev_strpos(a); }
RslValue call_highchar(const Args &a, Rtree *) { return ev_highchar(a[0]); }
RslValue call_unitname(const Args &a, Rtree *) { return ev_unitname(a); }
RslValue call_unitvalue(const Args &a, Rtree *) { return ev_unitvalue(a); }
RslValue call_moneyname(const Args &a, Rtree *) { return ev_moneyname(a); }
RslValue call_moneytype(const Args &a, Rtree *) { return ev_moneytype(a); }
RslValue call_moneybase(const Args &a, Rtree *) { return ev_moneybase(a); }
// The compiler admits moneyunit() without its argument; the routine needs it.
RslValue call_moneyunit(const Args &a, Rtree *)
{
    if (a.empty()) badcase("ev_builtin");
    return ev_moneyunit(a);
}
RslValue call_moneyvalue(const Args &a, Rtree *) { return ev_moneyvalue(a); }

// The procedures give void; putenv works out its value before its name.
RslValue call_background(const Args &, Rtree *)
{
    ev_background();
    return val_void();
}
RslValue call_putenv(const Args &a, Rtree *)
{
    RslValue value = ev_expr(a[1]);
    RslValue name = ev_expr(a[0]);
    ev_putenv(name, value);
    return val_void();
}
RslValue call_writelog(const Args &a, Rtree *)
{
    ev_writelog(ev_expr(a[0]));
    return val_void();
}
RslValue call_progress(const Args &a, Rtree *)
{
    ev_progress(ev_expr(a[0]));
    return val_void();
}

// Takes O_NULL to be the highest opcode number. A row with a higher one would index past the
// table, which a constant expression does not allow, so the build would fail.
constexpr int kOpcodeCount = O_NULL + 1;

// Each opcode row stores its handler at its own number. Numbers without a row, and rows whose
// handler is null, stay null and are not built-ins.
constexpr std::array<BuiltinFn, kOpcodeCount> handler_table()
{
    std::array<BuiltinFn, kOpcodeCount> table{};
#define RSL_HANDLER_ROW(opcode, number, dumped, word, binary, unary, call, least, most, kind, handler, effect) \
    table[number] = handler;
    RSL_OPCODES(RSL_HANDLER_ROW)
#undef RSL_HANDLER_ROW
    return table;
}
constexpr std::array<BuiltinFn, kOpcodeCount> kHandlers = handler_table();

BuiltinFn handler_of(int op) { return op >= 0 && op < kOpcodeCount ? kHandlers[op] : nullptr; }

} // namespace

void rsl_set_running(int on) { t_running = on != 0; }

RslValue ev_builtin(int op, Rtree *args)
{
    const BuiltinFn fn = handler_of(op);
    const RslOpInfo *info = rsl_op_info(op);
    const std::vector<Rtree *> a = arguments_of(args);
    // The test on fn comes first, so info is not read for an opcode that has no handler.
    if (!fn || a.size() < static_cast<size_t>(info->least)) badcase("ev_builtin");
    return fn(a, args);
}

int ev_builtin_function(int op) { return handler_of(op) && rsl_op_info(op)->kind == 0; }

void ev_background(void) { rsl_runerror(0, "background mode not supported within this product"); }

void ev_putenv(RslValue name, RslValue value)
{
    RslValue n = ev_clip(name);
    RslValue v = ev_textof(value);
    if (val_isnull(n) || val_isnull(v)) return;
    // A name holding "=" would set another variable than it names.
    if (!*n.cell.text || std::strchr(n.cell.text, '=')) return;
    const std::string pair = std::string(n.cell.text) + "=" + v.cell.text;
    // The pair and its NUL must fit in 200 bytes, or the call does nothing. With a 4-letter name
    // and the "=", a value of 194 bytes is set and one of 195 is not.
    if (pair.size() + 1 > 200) return;
    // putenv stores the pointer it is given, so it needs a heap copy; the buffer of pair is gone
    // when this function returns.
    putenv(strdup(pair.c_str()));   // the environment keeps it for the run
}

void ev_writelog(RslValue text)
{
    RslValue t = ev_textof(text);
    if (val_isnull(t)) return;
    log_update(rsl_report_name(), t.cell.text);
}

void ev_progress(RslValue text)
{
    RslValue t = ev_textof(text);
    if (val_isnull(t)) return;
    // Shows nothing unless progress reporting is on, though the argument has been evaluated by
    // then.
    prog_report("Execution", t.cell.text);
}
