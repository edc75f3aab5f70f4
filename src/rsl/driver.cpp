// The command "rsl": options, start-up, the source, compile, parameters,
// planning and the run between the run log's start and end rows.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cwin.h"
#include "ddict.h"
#include "korel.h"
#include "rslparam.h"
#include "rslrun.h"
#include "rslstages.h"
#include "rsleval.h"

namespace {

// Runs one report from command line to exit. read_options fills a per-thread state that the later
// steps and the accessor functions read; rsl_main then starts up, opens the source, compiles,
// takes the parameters, plans and executes. The order matters: errors are counted after the
// parameters and again after planning, so execution and the log's start row are reached only
// without any. prog_report keeps its own record of the text on the terminal so that it can rewrite
// just what changed.
struct DriverState {
    bool screen_requested = false;
    bool host_mode = false;
    bool encrypted = false;
    bool logging = true;
    bool progress = false;
    bool background = false;
    bool check_only = false;
    bool overflow = false;
    std::string module = "rw";
    std::string application = "report_writer";
    // Null when the program came from -e; rsl_main lets exactly one of report and program_text
    // through.
    const char *report = nullptr;
    const char *program_text = nullptr;
    const char *blockfile = nullptr;
    bool debug[128] = {};
    // What the progress line shows now, with its length; the cursor is taken to stand right after
    // it.
    char shown[50] = "";
    int shown_length = 0;
};

thread_local DriverState t_driver;
FILE *g_progress_tty = nullptr;   // the progress line's terminal, for the process

const char *const kUsage[] = {
    "usage: rsl [options] reportname [parameter=value...]\n", "Options are:\n", "-h\t\tprints this message\n",
    "-x\t\tencrypted source\n", "-p\t\tprogress reporting\n", "-n\t\tno parameters (use defaults)\n",
    "-w\t\twarn about string overflow\n", "-s\t\tscreen handling\n", "-b\t\tbackground\n",
    "-c\t\tsyntax check only\n", "-e 'program'\tprogram on argument line\n", "-l\t\tsuppress logging\n",
    "-m module\tmodule name\n", "-a application\tapplication name\n", "-i blockfile\tblock file holding source\n",
};

struct DebugLetter {
    char letter;
    const char *line;
};
const DebugLetter kDebugLetters[] = {
    {'A', "astar debugging on\n"}, {'D', "data debugging on\n"}, {'E', "exit debugging on\n"},
    {'F', "form debugging on\n"}, {'H', "heap debugging on\n"}, {'M', "memory debugging on\n"},
    {'O', "output debugging on\n"}, {'P', "program tree debugging on\n"}, {'Q', "SQL debugging on\n"},
    {'S', "symbol table debugging on\n"}, {'T', "template debugging on\n"}, {'U', "unit debugging on\n"},
    {'Y', "yacc debugging on\n"}, {'e', "evaluator debugging on\n"}, {'m', "money debugging on\n"},
    {'p', "parameter debugging on\n"}, {'s', "sort debugging on\n"}, {'t', "translator debugging on\n"},
};

void rsl_interrupt(int)
{
    // Ignored from here on, so that a second interrupt cannot break into this handler.
    std::signal(SIGINT, SIG_IGN);
    std::fputs("\nInterrupted ...\n", stderr);
    // Leaves at once, without exit handlers or flushing of buffered output.
    std::_Exit(1);
}

void rsl_catchint() { std::signal(SIGINT, rsl_interrupt); }

// The value of an option that takes the next argument; the last argument has
// none to give.
const char *option_value(int argc, char **argv, int &i)
{
    if (i + 1 >= argc) rsl_fatal(1, "option %s needs a value", argv[i]);
    // Moves the caller's index onto the value; the option loop's own step then goes past it.
    return argv[++i];
}

// Reads the options; returns the index of the first argument after them, or
// -1 when the usage was asked for.
int read_options(int argc, char **argv)
{
    DriverState &d = t_driver;
    int i = 1;
    // Stops at the first argument without a dash, and at a lone "-", which is a report name
    // meaning standard input. With "-p -m xy rpt", -m takes argument 3 as its value and 4 is
    // returned.
    for (; i < argc && argv[i][0] == '-' && argv[i][1]; i++) {
        const char *arg = argv[i];
        switch (arg[1]) {
        case 'h': return -1;
        case 'x': d.encrypted = true; break;
        case 'p': d.progress = true; break;
        case 'n': param_set_noask(1); break;
        case 'w': d.overflow = true; rsl_set_overflow_warnings(1); break;
        case 's': d.screen_requested = true; break;
        case 'b': d.background = true; break;
        case 'c': d.check_only = true; break;
        case 'l': d.logging = false; break;
        case 'e':
            if (d.program_text) rsl_fatal(1, "only one -e option allowed");
            d.program_text = option_value(argc, argv, i);
            // The program text is opened as source right here, which is why open_source has
            // nothing left to do for -e.
            inc_openstring(d.program_text, "<argument>");
            break;
        case 'm': d.module = option_value(argc, argv, i); break;
        case 'a': d.application = option_value(argc, argv, i); break;
        case 'i': d.blockfile = option_value(argc, argv, i); break;
        // The letters follow in the same argument, so -dSY turns on two kinds of debugging.
        case 'd': debug_flags(arg + 2); break;
        case 'E': {
            const char *v = std::getenv(arg + 2);
            if (v && std::strcmp(v, "rsl") == 0) d.host_mode = true;
            break;
        }
        default: rsl_fatal(1, "unknown option %s", arg);
        }
    }
    return i;
}

// The company whose system log gets the run-log rows: the one ORDFEED_COMPANY
// names, as for the suite's other programs; with it the master data path
// (the users' table of the printer mapping).
void take_company()
{
    const char *company = std::getenv("ORDFEED_COMPANY");
    // A working directory that is already set wins over the environment. The master path depends
    // on it and so comes second.
    if (company && *company && !*Get_wdname()) std::snprintf(Get_wdname(), 512, "%s", company);
    if (*Get_wdname() && !*Get_mdpath()) std::snprintf(Get_mdpath(), 512, "%s", rt_master_path_of(Get_wdname()));
}

void rsl_startup()
{
    DriverState &d = t_driver;
    take_company();
    if (d.screen_requested) rsl_catchint();
    if (!*rt_home()) rsl_fatal(1, "environment variable %s - not set", "ORDFEED_HOME");
    if (d.module.empty()) d.module = "rw";
    int status = 0;
    const char *override_key = syskey("RWOVERRIDE", 1 | 4, 0, &status);
    // Only a key read with status 0 and equal to "YES" turns the override on; a missing key turns
    // it off.
    fmt_set_override(status == 0 && override_key && std::strcmp(override_key, "YES") == 0);
    d.application = d.application.substr(0, 20);
    setapp("rw", "report_writer", 0);
    if (d.module != "rw") {
        // The report writer keeps its own context but formats values the way
        // the named module does.
        char saved[APPCTX_SIZE];
        saveapp(saved);
        setapp(d.module.c_str(), d.application.c_str(), 0);
        setapp("rw", "report_writer", 0);
        restapp(saved);
    }
    if (d.screen_requested) {
        rsl_screen_startup();
        rsl_set_screen_mode(1);
    }
}

// A block file with a report name comes first, then -e, then "-" for standard input, then a plain
// file. The comparison with "-" needs a report name, which rsl_main has made sure of when there is
// no -e program.
void open_source()
{
    DriverState &d = t_driver;
    if (d.blockfile && d.report) {
        inc_openblock(d.blockfile, d.report, d.encrypted);
        return;
    }
    if (d.program_text) return;
    if (std::strcmp(d.report, "-") == 0) {
        if (d.screen_requested) rsl_fatal(1, "cannot take input from stdin with -s option set");
        inc_openfile(stdin, "<stdin>");
        return;
    }
    FILE *f = tf_open(d.report, "r");
    if (!f) rsl_fatal(1, "cannot open report file \"%s\"", d.report);
    inc_openfile(f, d.report);
}

// Called twice by rsl_main, since planning can add errors to those of the compile and the
// parameters. Does nothing when the count is 0.
void stop_on_errors()
{
    if (const int n = compile_error_count()) {
        std::printf("** %d error(s) in all\n", n);
        rsl_exit(1);
    }
}

} // namespace

void rsl_exit(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(status);
}

void rsl_usage(void)
{
    for (const char *line : kUsage) std::fputs(line, stderr);
}

void debug_flags(const char *letters)
{
    for (const char *p = letters; *p; p++) {
        bool known = false;
        for (const DebugLetter &l : kDebugLetters)
            if (l.letter == *p) {
                std::fputs(l.line, stderr);
                // The mask keeps the index inside the 128 entries. An unknown letter is only
                // reported and does not stop the run.
                t_driver.debug[(unsigned char)*p & 127] = true;
                known = true;
            }
        if (!known) std::fprintf(stderr, "unknown debug option %c\n", *p);
    }
}

int rsl_progress_on(void) { return t_driver.progress; }
int rsl_overflow_on(void) { return t_driver.overflow; }
const char *rsl_report_name(void) { return t_driver.report; }
const char *rsl_module_name(void) { return t_driver.module.c_str(); }
const char *rsl_application_name(void) { return t_driver.application.c_str(); }

void prog_report(const char *title, const char *text)
{
    DriverState &d = t_driver;
    if (!d.progress) return;
    char line[256];
    std::snprintf(line, sizeof line, "%s: %s", title, text);
    if (rsl_screen_mode()) {
        rsl_popup("Progress", nullptr, line);
        return;
    }
    if (!g_progress_tty) g_progress_tty = tf_open("/dev/tty", "w");
    if (!g_progress_tty) return;
    // Cut to 49 characters, so that the line and its NUL fit in shown.
    const int length = (int)strnlen(line, sizeof d.shown - 1);
    line[length] = '\0';
    int same = 0;
    while (same < length && same < d.shown_length && line[same] == d.shown[same]) same++;
    // Only the part after the common beginning is rewritten. Going from "Execution: start" to
    // "Execution: done", the first 11 characters agree, so 16 - 11 = 5 backspaces are sent and
    // then "done".
    for (int i = same; i < d.shown_length; i++) std::fputc('\b', g_progress_tty);
    std::fputs(line + same, g_progress_tty);
    // A shorter line leaves old characters behind: 16 against 15 needs one space to wipe the last,
    // and one backspace to put the cursor back at the end of the text, where the next call expects
    // it.
    if (d.shown_length > length) {
        for (int i = length; i < d.shown_length; i++) std::fputc(' ', g_progress_tty);
        for (int i = length; i < d.shown_length; i++) std::fputc('\b', g_progress_tty);
    }
    std::memcpy(d.shown, line, (size_t)length + 1);
    d.shown_length = length;
    std::fflush(g_progress_tty);
}

int rsl_main(int argc, char **argv)
{
    DriverState &d = t_driver;
    rsl_set_screen_mode(0);
    const int first = read_options(argc, argv);
    if (first < 0) {
        rsl_usage();
        return 0;
    }
    int rest = first;
    // An argument holding "=" is a parameter and not the report name; everything from rest on goes
    // to param_setargs.
    if (rest < argc && !std::strchr(argv[rest], '=')) d.report = argv[rest++];
    if (d.report && d.program_text) rsl_fatal(1, "cannot give reportname and -e option together");
    if (!d.report && !d.program_text) {
        rsl_usage();
        return 0;
    }
    if (d.background && d.progress) rsl_fatal(1, "cannot have progress reports in the background");
    rsl_startup();
    inc_adddir(".");
    open_source();
    heap_init();
    if (!rsl_compile()) rsl_exit(1);
    param_setargs(argc - rest, argv + rest);
    param_check();
    // The terminal is given back once the parameters are in: what the report
    // prints goes to standard output, which the screen would hide.
    if (rsl_screen_mode()) scr_end();
    RslProgram program{};
    cm_result(&program);
    stop_on_errors();
    // Ends the run with an error, as ev_background does nothing else; -b therefore fails only
    // after the compile and the parameters.
    if (d.background) ev_background();
    sym_walk(var_init, nullptr);
    if (program.outputs) ou_init(&program);
    // Being set is enough; the variable's value is not looked at.
    if (std::getenv("RWNEWTRN")) tr_newtrans(&program);
    if (program.inputs) checkouter(&program);
    stop_on_errors();
    // A syntax check includes the planning steps but ends before log_start, so it writes no start
    // or end row.
    if (d.check_only) rsl_exit(0);
    if (d.logging) log_start(d.report);
    prog_report("Execution", "start");
    // Set only now, so that parameter defaults and the initial values from var_init cannot run
    // commands through system().
    rsl_set_running(1);
    ex_stmt(program.program, -1);
    if (program.outputs) ou_end();
    prog_report("Execution", "done");
    if (d.logging) log_end(d.report);
    rsl_exit(0);
}
