/* The payroll file helpers: rounding, the change log, the payroll work area
 * with the payroll records and their use counting, employee period records,
 * tax-year and input checks, code texts, browses and pick lists.
 * Helpers that answer -1 for success answer 0 for a refusal they have shown. */
#ifndef PAYROLL_H
#define PAYROLL_H

#include "cbbrowse.h"
#include "payroll_services.h"
#include "pyrecs.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- numbers (pyround.cpp) ---- */
/* Halves away from zero (flag 0) or towards zero (flag 1). */
double PyRoundHalf(int flag, double value, int decimals);
/* a / b; 0 after "division_by_0" when b lies within 1e-8 of zero. */
double PyDivide(double a, double b);
/* value printed with format into text (size bytes); type "D" shows a
 * positive value with a leading "+" and a negative one without its sign. */
void PyFormatSigned(const char *type, char *text, int size, double value, const char *format);

/* ---- the work area (pywork.cpp) ---- */
#define PY_FORMAT_SIZE 16
#define PY_USE_EXCLUSIVE 999
#define PY_LIST_SLOTS 10
typedef struct PayrollLog {
    int handle;            /* "pylog.m", -1 when closed */
    char key[PYLOG_M_KEY1_LEN + 1];
    char time[9];
    int day_numbers;       /* 1: dates as day numbers; 0: "yymmdd" */
    int day;               /* day number of the current entry */
} PayrollLog;

typedef struct PayrollWorkArea {
    char directory[256];   /* PYFILESDD */
    char format[5][PY_FORMAT_SIZE]; /* F1 (amounts) to F5 */
    PyglobalRec global;
    PyglobalX global_x;
    PypayrolRec payroll;   /* the payroll worked on */
    PypayrolX payroll_x;
    int employee_handle;   /* the caller's employee browse table, -1 none */
    PayrollLog log;
} PayrollWorkArea;

PayrollWorkArea *PyWorkArea(void);
/* Empties the work area (the start of a run). */
void PyResetWorkArea(void);

int PyOpenGlobal(void);
int PyUsePayroll(const char *payroll, int mode);
int PyReadPayroll(const char *payroll);
int PyLockAllPayrolls(int mode);
int PyReleasePayroll(void);
/* list: up to PY_LIST_SLOTS codes of 4 bytes, a blank one ends it. */
int PyReleasePayrolls(const char *list, int all);
typedef int (*PyPayrollCheck)(const PypayrolRec *payroll);
int PyUsePayrolls(const char *list, int all, PyPayrollCheck check);
int PySharedUse(const PypayrolRec *payroll);
int PySharedUseAlt(const PypayrolRec *payroll);
int PyYearEndUse(const PypayrolRec *payroll);
/* field: one of the current payroll record's fields, size its bytes. */
int PySetPayrollField(char *field, int size, const char *text);
int PyPayrollHasEmployees(const char *payroll);
/* -1 when "pycumul.m" holds a row whose key starts with the 12 characters
 * (payroll and employee code), else 0. */
int PyCumulExists(const char *key);
int PyPayrollAtYearEnd(const PypayrolRec *payroll);
int PyEmployeesAllInStatus(const char *payroll, const char *letters);
int PyInCurrentPayroll(const char *employee_row);
/* The payroll's use counter as a number. */
int PyUseCount(const PypayrolRec *payroll);

/* ---- the change log (pylog.cpp) ---- */
int  PyLogOpen(void);
/* -1 when the entry's first row was written, else 0. */
int  PyLogStart(const char *code1, const char *code2, const char *subject, const char *text);
int  PyLogWrite(const char *text);
void PyLogClose(void);
void PyLogText(const char *caption_id, const char *old_text, const char *new_text, int is_new, int big);
void PyLogDate(const char *caption_id, int old_day, int new_day, int is_new);
void PyLogAmount(const char *caption_id, double old_value, double new_value, int is_new);
void PyLogAmountNew(const char *caption, double amount, int decimals);
void PyLogAmountChange(const char *caption, double old_value, double new_value, int decimals);
/* Tables of count entries of width characters, each in width + 1 bytes. */
void PyLogTextArrayNew(const char *caption, const char *entries, int count, int width);
void PyLogAmountArrayNew(const char *caption, const double *amounts, int decimals, int count);
void PyLogTextArrayChange(const char *caption, const char *old_entries, const char *new_entries, int count,
                          int width);
void PyLogAmountArrayChange(const char *caption, const double *old_amounts, const double *new_amounts,
                            int decimals, int count);
void PyLogRange(const char *caption_id, const char *from, const char *to);
void PyLogGroup(const char *caption_id, const char *group);

/* ---- employee periods, tax year and checks (pyemployee.cpp, pycheck.cpp) ---- */
int PyLockPeriodRecord(int handle, const char *employee_key, const char *code, const char *kind, int create,
                       int employee_handle);
int PyRelockEmployee(int employee_handle, const char *employee_key, int skip);
int PyStandardExists(const char *element, const char *payroll, const char *employee);
int PyDateInTaxYear(const char *tax_year, const char *date);
const char *PyCenturyDate(const char *reference_year, const char *date);
const char *PyCenturyDateWindow(const char *reference_year, const char *date);
/* Sets record's element_code; marker (2 bytes) "S" or " ". */
void PySplitMarkedCode(const char *code, PystandRec *record, char *marker);
/* text: at least 8 bytes. */
int PyValidateTaxYear(char *text);
const char *PyTaxYearText(const char *text);
int PyCheckRange(const char *from, const char *to);
int PyCheckYesNo(char *answer);

/* ---- texts, browses and pick lists (pytexts.cpp, pybrowse.cpp) ---- */
/* Texts of codes, 30 characters at most; "" for a code not in the table. */
const char *PyFrequencyName(char code);
const char *PyPayStatusText(char code);
const char *PyElementTypeText(int type);
const char *PyCalcTypeText(char letter);
const char *PyCategoryText(int category);
const char *PyCategoryLetterText(char letter);
/* Browse column fillers: target (31 bytes) from the row. */
void PyFrequencyText(char *target, const char *payroll_row);
void PyPayrollCodeColumn(char *target, const char *employee_row);
void PyEmployeeCodeColumn(char *target, const char *employee_row);
void PyStatusColumn(char *target, const char *employee_row);
/* A pay element row's category letter (byte 132) and calculation-type
 * letter (byte 134) as text. */
void PyCategoryColumn(char *target, const char *element_row);
void PyCalcTypeColumn(char *target, const char *element_row);
/* A pay element's calculation as text (31 bytes). */
typedef struct PyElement {
    char label[2];         /* the field every description starts with */
    double value1, value2, value3;
} PyElement;
const char *PyCalcDescription(char letter, const PyElement *element, const char *text, int category);
void PySpoolControl(char c);
/* Pickers: -1 with the code in code when confirmed with F9, else 0. */
int PyPayrollBrowse(char *code);
/* Up to len payrolls chosen (space marks one) into list, len slots of 4
 * bytes: each code, blank after the last; select (optional) offers only
 * the payrolls it answers non-zero for. */
int PyPayrollMultiSelect(char *list, int len, BrFilterFn select);
int PyEmployeeBrowse(char *code, int kind);
int PyEmployeeBrowseAll(char *code);
int PyPensionBrowse(char *code);
/* kind 6 the departments, any other the pay points. */
int PyDeptOrPayPointBrowse(int kind, char *code);
int PyCategorySelect(char *name);
int PyEmployeeSearch(void);

#ifdef __cplusplus
}
#endif
#endif
