/* Tables of other companies: where a company's tables lie (its root and the
 * module directories of its own "sysdir.m"), opening a table there, whether
 * purchasing may use a company, and the companies browse.
 * A company is named by its directory name; a blank name is the working
 * company. Names holding "/" or ".." are refused. */
#ifndef COMPANY_H
#define COMPANY_H

#ifdef __cplusplus
extern "C" {
#endif

/* What the runtime knows of a company. modules: two-letter codes run together. */
typedef struct CompanyRecord {
    char name[33];
    char root[512];
    char modules_flag;        /* 'Y' when modules holds the company's modules */
    char modules[64];
} CompanyRecord;

typedef int (*CompanyCheckFn)(const char *company);   /* 1 accepts */
typedef int (*CompanyRowFilterFn)(const char *row);

/* -1 when the path was built, 0 when the company is refused or unknown. */
int  CompanyPath(char *company, const char *directory, int as_is, char *path,
                 CompanyCheckFn check, const char *descriptor);
int  CompanyDirPath(const char *company, const char *directory, char *path);
const char *CompanyTablePath(const char *descriptor);   /* static buffer */
const char *CompanyModuleDir(const char *keyname);      /* static buffer */
int  AOpenCompany(const char *company, CompanyCheckFn check, const char *descriptor,
                  int mode, int *handle, int abort_flag, int variant);
int  OpenCompanySysdir(const char *root, int *handle, int write);
int  CompanyInPoList(const char *company);
int  CompanyModulesFlag(const CompanyRecord *record);
int  CompanyUsesPo(const CompanyRecord *record);
int  CompanyNameUsesPo(const char *company);
int  BrowseCompanies(char *company, CompanyRowFilterFn filter);

/* The runtime side: details of a company by name; 0 when unknown or refused. */
int  CompanyDetails(const char *company, CompanyRecord *record);
/* A system key of another company (blank: the working one), its value
 * trimmed into value (32 bytes): -1 read, 0 not; with report -1 the cause
 * pops up ("company_key_missing" or "file_missing_from_co"). */
int  ReadCompanySysKey(const char *company, const char *name, char *value, int report);
int  ReadComp(const char *company, CompanyRecord *record);
const char *GetModules(const CompanyRecord *record);

#ifdef __cplusplus
}
#endif
#endif
