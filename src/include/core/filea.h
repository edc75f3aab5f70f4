/* The table layer: the catalogue of the suite's tables, opening tables by
 * number or by path, record operations by table number or by handle, and the
 * registry of handles whose rows need the layer's services (auditing,
 * extension files, the current-row image).
 * Operations by table number answer 1 on success and 0 on failure; operations
 * by handle answer the status word. The outcome is always in *Geterrcode(). */
#ifndef FILEA_H
#define FILEA_H

#ifdef __cplusplus
extern "C" {
#endif

#define FILEDEF_COUNT 1839   /* tables 0..1838 */
#define FILE_SLOTS 5
#define FILE_KEY_LEN 120     /* key text the layer hands the runtime */

typedef struct FXContext FXContext;   /* extension description of a table */
struct TableDescription;              /* ddict.h */

/* One catalogue entry: static data, then state built during the run. */
typedef struct FileDefState {
    struct TableDescription *dbt;   /* db_describe, on first use */
    FXContext *fx;            /* extension context, on first use */
    char ext_defined;         /* 0 unknown, 'Y' has extension files, 'N' none */
    unsigned char pending_clear;   /* row read during a clear-down may go */
    unsigned char audit_loaded;    /* audit_rows filled */
    char *audit_rows;         /* 73-byte audit control rows */
    int audit_count;
    int audit_key_table;      /* 0 until chosen */
    int audit_row_handle;     /* -1 when not open */
    void *super_audit;        /* super audit reference block */
    char *archive_state;      /* 124-byte archive control row */
    int archive_handle;
    int handles[FILE_SLOTS];  /* -1 when the slot is closed */
} FileDefState;

typedef struct FileDef {
    const char *descriptor;          /* "pohead.m" */
    int number;                      /* table number, its position once sorted */
    const char *const *directory;    /* key name, path variable or null */
    unsigned char dir_from_key;      /* 1: directory names a system key */
    unsigned char open_variant;      /* 1: opened with the "d" open functions */
    char audit_ind;                  /* 0, '0', '1'..'8' */
    const char *archive_prefix;      /* four characters, or null */
    FileDefState rt;
} FileDef;

extern FileDef filedef[FILEDEF_COUNT];
extern const char *filedef_master_path;   /* Get_mdpath at first use */

/* ---- catalogue ---- */
/* Sort entries by number and check them; ends the run on a faulty catalogue.
 * Called on the catalogue at first use; open to other arrays for checks. */
void FileDefSortAndCheck(FileDef *defs, int count);
int  FileNumberValid(int file);
const char *FileName(int file);
const char *FilePrefix(int file);          /* static buffer */
const char *FileKeyDir(int file);          /* null when no key names it */
const char *ArchivePrefix(int file);       /* null when not archivable */
struct TableDescription *FileDbt(int file);
int  FileRecordLength(int file);
int  TableFile(const char *table, int must);   /* dictionary name -> number */
int  DbtHandle(void);                      /* dictionary tables table */
int  DbjHandle(void);                      /* dictionary joins table */
int  SetOnCloseReset(int *handle_var, const char *name);
const char *FileMsgId(int file, const char *kind);  /* five rotating buffers */
/* For per-table interfaces asked about a table they do not serve. */
void FilePopNotDefined(const char *caller, int number, int *flag);
void DottedFileName(char *out, const char *name);   /* "poheadm" -> "pohead.m" */
void AppendSlash(char *path);

/* ---- opening and closing by table number ----
 * Slots 1 and 3 open their table for enquiry (writes through them are
 * refused with ERROR), 2 and 4 for update, 0 exclusively. */
int  FileHandle(int file, int slot);
int  FileOpenSlot(int file, int slot, int pop);
int  FileCloseSlot(int file, int slot);
int  FileCloseAllSlots(void);
int  FileOpen(int file, int slot, int pop);
int  FileOpenDefault(int file, int pop);
int  FileClose(int file, int slot);
/* Tables opened until FileEndOtherCompany are company's (a blank name or the
 * working company's changes nothing); 1 when another company was set. */
int  FileBeginOtherCompany(const char *company);
void FileEndOtherCompany(void);
int  FileOpenCompany(const char *company, int file, int slot, int pop);
int  FileOpenCompanyDefault(const char *company, int file, int pop);
int  FileOtherCompanyOpen(void);           /* an other-company open is under way */
void FileSetOtherCompany(int on);          /* marks opens by path as another company's */
/* Open a table by path; registers the handle when its name is catalogued. */
int  AOpen(const char *path, const char *dicttable, int mode, int dvariant,
           int *handle, int locking, int once);
int  WorkFile(const char *path, int *handle, int action);  /* 'D' drop, 'C' recreate */
/* Path of a module directory key for another company; 0 when there is none. */
int  CompanyModulePath(const char *company, const char *keyname, char *path);

/* ---- record operations ---- */
int  ModeNumber(char letter);              /* 'D'..'L' -> 1..5, else 0 */
char ModeLetter(int number);               /* 1..5 -> 'D'..'L', else '?' */

int  FileRead(int file, int slot, char mode, int index, char *key, int lock,
              void *record, int pending);
int  FileFindKey(int file, int slot, char mode, int index, char *key);
int  FileRewrite(int file, int slot, const void *record);
int  FileWrite(int file, int slot, const void *record, int lock);
int  FileErase(int file, int slot);
int  FileUnlock(int file, int slot);

int  ARead(int handle, int mode, char *key, int index, int lock, void *record, int length);
int  AWrite(int handle, const void *record, int length, int lock);
int  ARewrite(int handle, const void *record, int length, int lock);
int  AErase(int handle);
int  AConfirmErase(int handle, int erase, int option);

int  FileReadHandle(int file, int handle, char mode, int index, char *key, int lock,
                    void *record, int pending, long shown_row);
int  HandleFileFindKey(int file, int handle, char mode, int index, char *key);
int  FileRewriteHandle(int file, int handle, const void *record);
int  FileWriteHandle(int file, int handle, const void *record, int lock);
int  FileEraseHandle(int file, int handle);
int  FileReadDisk(int file, int handle, char mode, int index, char *key, int lock,
                  void *record, int length, int pending, long shown_row);
int  FileRewriteDisk(int file, int handle, const void *record, int length);
int  FileWriteDisk(int file, int handle, const void *record, int length, int lock);
int  FileEraseDisk(int file, int handle);

/* ---- handle registry ---- */
typedef struct HandleListEntry {
    int handle;
    int table;
    char *row;            /* current-row image, the table's record length */
    int other_company;
} HandleListEntry;

#define HANDLE_BUCKETS 40
int  RegisterOpenedHandle(const char *descriptor, int table, int mode, int handle, int force);
void AssociateHandle(int handle, int table);
int  HandleFile(int handle);                       /* -1 when not registered */
char *CurrentRow(int handle, const char *caller);  /* null when not registered */
int  HandleOtherCompany(int handle);
int  HandleListAddress(int handle);                /* bucket number */
void *HandleList(int handle);                      /* the bucket's list, or null */

/* ---- hooks of the audit, extension and trace layers ---- */
int  FileAudit(const char *event, char letter, int batch, int file, int handle,
               const void *record);
int  AuditOn(void);
int  AuditOnCachedOnly(void);
int  AuditSwitchAll(void);
int  AuditSwitchDup(void);
int  LoadAuditControl(int file);
void SetDupAuditKeyTables(void);
void WriteTableEvent(const char *name, char letter, int file);

/* Chooses a table's extension definition; with a null context only answers
 * whether one exists. */
int  FXDefineFile(int file, FXContext *fx);
int  FileExtensionsDefined(int file);
FXContext *FXContextIfAny(int file);
int  ExtensionFileCount(int file);
int  FXRowKeyMode(const FXContext *fx);      /* caller's struct is the whole row */
/* The bytes a read of the table fills and a write takes from the caller: a
 * row-key table's x struct (its stored row, then its extension columns),
 * else the stored row. */
int  FileRowLength(int file);
int  FXCopyBase(const FXContext *fx);
int  FXHasRollBuffer(const FXContext *fx);
void ResetSelections(int file);
int  FileReadXCore(int file, int handle, char mode, int index, char *key, int lock,
                   void *base, void *xstruct, int pending);
int  FileWriteXCore(int file, int handle, const void *base, const void *xstruct, int lock);
int  FileRewriteXCore(int file, int handle, const void *base, const void *xstruct,
                      const char *oldkey);
int  FileEraseXCore(int file, int handle, const char *key);
const char *FXCurrentPrimaryKey(int file, int handle);
int  FXOpenGroups(int file, int slot, int pop);
int  FXCloseGroups(int file, int slot);

int  FileTraceMode(int keep);
void TraceFileOp(char letter, int file, int handle, char mode, int index,
                 const char *key, int lock, const void *record, long row);
/* Shows one traced operation (pop-up, debug log or both); the key pressed. */
int  ShowFileOp(char letter, int file, int handle, char mode, int index,
                const char *key, int lock, const void *record, long row);

#ifdef __cplusplus
}
#endif
#endif
