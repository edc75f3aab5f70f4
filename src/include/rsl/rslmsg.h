/* The interpreter's messages: compile errors (counted, compilation goes on),
 * warnings (shown only when TESTING is set), fatal and internal errors and
 * run-time errors (the run ends with status 1), the compile position they
 * carry, and the run log. */
#ifndef RSLMSG_H
#define RSLMSG_H

#include <stdint.h>

struct Rtree;

struct RslPos {
    int16_t line;
    int16_t column;
    int16_t file;
};

#define RSL_PRINTF(f, a) __attribute__((format(printf, f, a)))

void rsl_message(const char *title, const char *place, const char *format, ...) RSL_PRINTF(3, 4);
[[noreturn]] void rsl_fatal(int status, const char *format, ...) RSL_PRINTF(2, 3);
[[noreturn]] void rsl_runerror(int line, const char *format, ...) RSL_PRINTF(2, 3);
void rsl_warning(const char *place, const char *format, ...) RSL_PRINTF(2, 3);
void compile_error(const char *format, ...) RSL_PRINTF(1, 2);
void compile_warning(const char *format, ...) RSL_PRINTF(1, 2);
[[noreturn]] void cm_fatal(const char *format, ...) RSL_PRINTF(1, 2);
[[noreturn]] void cm_badtree(const char *name);
void pushpos(const Rtree *node);
void pospop(void);
RslPos compile_position(void);
int compile_error_count(void);
/* The statement line that run-time errors name (set by the executor). */
void rsl_set_line(int line);
int rsl_line(void);
/* Screen mode: messages go to pop-ups. */
void rsl_set_screen_mode(int on);
int rsl_screen_mode(void);

/* The run log: one row each through the print layout "system_log". */
void log_start(const char *report);
void log_end(const char *report);
void log_update(const char *report, const char *text);

/* Every way out of the interpreter: status 0 or 1. */
[[noreturn]] void rsl_exit(int status);

#endif
