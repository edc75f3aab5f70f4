/* Globals of the runtime: the status word, the system record, the last key,
 * system date and time, work strings and the run's names and paths.
 * Every getter returns a pointer to the one cell for the run, so callers can
 * both read and write it (the library saves and restores the status word
 * around trace and audit work). */
#ifndef DEFS_H
#define DEFS_H

#ifdef __cplusplus
extern "C" {
#endif

/* Outcomes left in the status word after every runtime call. */
enum {
    NOERROR = 0,
    MISSING = -2,
    DUPLICATE = -3,
    ENDFILE = -4,
    FLOCKED = -6,
    LOCKED = -8,
    /* A commit that failed because a write of its transaction was refused
     * (a constraint, a trigger's error, a value the database won't take),
     * its answer read only then: trying again changes nothing, unlike a
     * commit that failed LOCKED (busy, serialization, deadlock). */
    REFUSED = -9,
    ERROR = -1
};

#define SYSREC_SIZE 96   /* one row of "sysdir.m": name 12, value 32, description 52 */
#define WORKSTR_SIZE 1024 /* Get_str / Get_st2 work areas (callers assume at least 402) */

int  *Geterrcode(void);      /* status word */
void  Seterrcode(int code);  /* same as *Geterrcode() = code */
const char *ErrcodeName(int code); /* "NOERROR", "MISSING", ... "ERROR" */

char *Getsyrec(void);        /* 96-byte system record; value from byte 12 */
int  *Getgotkey(void);       /* last key / choice */
int  *Getfnkey(void);        /* exit (function) key of the last input */
int  *Getfieldnum(void);     /* current field number of the current form */

/* System date "dd/mm/yy", time "hh:mm:ss" and period date, refreshed by gettime(). */
char *Getsysdate(void);
char *Getsystime(void);
char *Getsyspdate(void);
void  gettime(void);

char *Get_str(void);         /* work string, WORKSTR_SIZE bytes */
char *Get_st2(void);         /* second work string */

char *Get_wdname(void);      /* working company (data directory) */
char *Get_mdpath(void);      /* master data path */
char *Get_module(void);      /* current module code ("po") */
char *Getc_appid(void);      /* current application id ("order_load_sql") */
char *Get_ugroup(void);      /* user group */

#ifdef __cplusplus
}
#endif
#endif
