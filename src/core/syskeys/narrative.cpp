// Narrative types and codes. Lookups of descriptions and formats go through
// per-type caches so that screens and reports asking the same type again and
// again do not reach the database.
#include "narrative.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cerecs.h"
#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "runstate.h"
#include "tables.h"

namespace {

using fieldtext::blank;

constexpr int kTypeRow = sizeof(NarrativeTypeRec);
constexpr int kCodeRow = sizeof(NarrativeCodeRec);
// Rows are read as raw bytes straight into these structs, so each must be exactly as long as its
// table's row.
static_assert(sizeof(NarrativeTypeRec) == sizeof(CenatypeRec), "cenatype.m row");
static_assert(sizeof(NarrativeCodeRec) == sizeof(CenacodeRec), "cenacode.m row");
// NarrativeCodeRead copies whole key arrays with memcpy between this field and its own 14-byte
// buffers, so the length is pinned here.
static_assert(sizeof(NarrativeCodeRec::key) == CENACODE_M_KEY1_LEN + 1, "cenacode.m key 1");

// An empty type marks an entry as not yet filled; the same holds for FormatEntry.
struct TextEntry {
    char type[4];
    char text[31];
};
struct FormatEntry {
    char type[4];
    char format[7];
};

// A per-type cache cleared at its first use in the run. Types outside
// 001..097 get a scratch entry that is never kept.
template <typename Entry>
struct TypeCache {
    // Indexed by type number less one: type "042" sits in entries[41].
    Entry entries[NARRATIVE_TYPES];
    Entry scratch;
    bool used = false;
    void clear()
    {
        std::memset(entries, 0, sizeof entries);
        used = true;
    }
    // Finds the entry of a type given as three digits. "000", numbers above NARRATIVE_TYPES, null
    // and non-digits give scratch, which is wiped on every call, so a scratch entry looks unfilled
    // each time and a pointer into it lasts until the next call on this cache. A short string
    // stops the loop at its terminator.
    Entry &at(const char *type)
    {
        if (!used) clear();
        std::memset(&scratch, 0, sizeof scratch);
        int n = 0;
        for (int i = 0; i < 3; ++i) {
            if (!type || !std::isdigit(static_cast<unsigned char>(type[i]))) return scratch;
            n = n * 10 + (type[i] - '0');
        }
        return n >= 1 && n <= NARRATIVE_TYPES ? entries[n - 1] : scratch;
    }
};

TypeCache<TextEntry> g_type_texts;
TypeCache<FormatEntry> g_code_formats;
TypeCache<FormatEntry> g_text_formats;
// Separate from g_desc_rows so that a description handed out by NarrativeCodeDescription is not
// overwritten when NarrativeCodeRead reads another code of the same type.
TypeCache<NarrativeCodeRec> g_read_rows;
TypeCache<NarrativeCodeRec> g_desc_rows;

// Key of the last code read, across all types, with its result in g_last_found. The two belong
// together: emptying the key forces the next read to go to the table.
char g_last_key[14];
int g_last_found = 0;
NarrativeFilterFn g_filter = nullptr;

void build_key(char *key, const char *type, const char *code)
{
    CenacodeRecKey1(key, type, code);
}

// Direct read on index 1 of a narrative table (slot 1, no lock).
bool read_direct(int file, const char *keytext, void *record, int length)
{
    char key[FILE_KEY_LEN + 1] = {};
    std::snprintf(key, sizeof key, "%s", keytext);
    int handle = FileHandle(file, 1);
    if (handle < 0) return false;
    return ARead(handle, 1, key, 1, 0, record, length) >= 0;
}

bool read_type_row(const char *type, NarrativeTypeRec *row)
{
    char key[CENATYPE_M_KEY1_LEN + 1];
    return read_direct(TABLE_CENATYPE, CenatypeRecKey1(key, type), row, kTypeRow);
}

// Returns the code format or the text format of a type, from the cache or from its cenatype row.
// Type "000" instead clears the cache passed in and gives the default, S10 for codes and S60 for
// texts; that pointer lies in row, so row must outlive the call.
const char *type_format(TypeCache<FormatEntry> &cache, NarrativeTypeRec &row, bool code, const char *type)
{
    static const char *const kDefault[2] = {"S60", "S10"};
    char *field = code ? row.code_format : row.desc_format;
    std::snprintf(row.type, sizeof row.type, "%s", type ? type : "");
    if (type && std::strcmp(type, "000") == 0) {
        cache.clear();
        std::snprintf(field, 7, "%s", kDefault[code]);
        return field;
    }
    FormatEntry &entry = cache.at(type);
    if (entry.type[0] == '\0') {
        if (!read_type_row(type, &row)) std::snprintf(field, 7, "%s", kDefault[code]);
        // Marks the entry as filled even when the row was missing, so the default is cached as
        // well and a type added later shows up after a clear.
        std::snprintf(entry.type, sizeof entry.type, "%.3s", type ? type : "");
        std::snprintf(entry.format, sizeof entry.format, "%.6s", field);
    }
    return entry.format;
}

// Type "042" selects "narr_codes_042", a blank type plain "narr_codes".
void set_code_app(const char *type)
{
    char forms[32];
    if (blank(type)) std::snprintf(forms, sizeof forms, "narr_codes");
    else std::snprintf(forms, sizeof forms, "%s_%-*.*s", "narr_codes", 3, 3, type);
    setapp("ce", forms, 10);
}

} // namespace

extern "C" {

// Returns -1 for a valid type and 0 after showing a message. Characters after the third are not
// looked at.
int CheckNarrativeTypeCode(const char *text)
{
    for (int i = 0; i < 3; ++i)
        if (!text || !std::isdigit(static_cast<unsigned char>(text[i]))) {
            fpopmsg("three_char_code");
            return 0;
        }
    const int value = (text[0] - '0') * 100 + (text[1] - '0') * 10 + (text[2] - '0');
    if (value < 1 || value > NARRATIVE_TYPES) {
        char highest[8];
        // Pads the upper limit with zeros to three digits, the way types are written.
        std::snprintf(highest, sizeof highest, "%.*d", 3, NARRATIVE_TYPES);
        fpopmsg("out_of_range", highest);
        return 0;
    }
    return -1;
}

// Reads the table on each call, past the caches, so it sees a type as soon as its row exists.
int IsNarrativeType(const char *type, int popup)
{
    NarrativeTypeRec row;
    if (read_type_row(type, &row)) return -1;
    if (popup) fpopmsg("invalid_narr_type", type ? type : "");
    return 0;
}

// Returns -1 when the code is acceptable. A type without a row, or with validate 'n', accepts
// anything; with 'm' a blank code is refused even where the caller calls it optional.
int CheckNarrativeCode(const char *type, const char *code, int popup, int optional)
{
    NarrativeTypeRec row;
    if (!read_type_row(type, &row) || row.validate[0] == 'n') return -1;
    if (blank(code)) {
        if (optional && row.validate[0] != 'm') return -1;
        // Without popup a refused blank code goes on to the lookup below, so the table decides.
        if (popup) {
            char id[32];
            std::snprintf(id, sizeof id, "blank_nacode_%-s", type);
            fpopmsg(id);
            return 0;
        }
    }
    NarrativeCodeRec found;
    if (NarrativeCodeRead(type, code, &found)) return -1;
    if (popup) {
        char id[32];
        std::snprintf(id, sizeof id, "miss_nacode_%-s", type);
        fpopmsg(id, code ? code : "");
    }
    return 0;
}

int HasNarrativeCodes(const char *type)
{
    int handle = FileHandle(TABLE_CENACODE, 1);
    if (handle < 0) return 0;
    char key[FILE_KEY_LEN + 1] = {};
    CenatypeRecKey1(key, type);
    ARead(handle, 1, key, 1, 0, nullptr, 0);   // positions at the first key not below it
    NarrativeCodeRec row;
    if (ARead(handle, 2, key, 1, 0, &row, kCodeRow) < 0) return 0;
    // The next row may already belong to a later type: with no codes under 042 the read can land
    // on 043, so the type part is compared.
    return std::strncmp(row.key, type, 3) == 0 ? -1 : 0;
}

// Reads one code, returning -1 if found and 0 if not. The database is skipped only when the key
// equals that of the previous call; alternating between two keys reads every time. A miss is
// remembered too. Type "000" drops the remembered key and returns -1 without touching record.
int NarrativeCodeRead(const char *type, const char *code, NarrativeCodeRec *record)
{
    if (type && std::strcmp(type, "000") == 0) {
        g_last_key[0] = '\0';
        return -1;
    }
    NarrativeCodeRec local;
    NarrativeCodeRec *out = record ? record : &local;
    char key[14];
    build_key(key, type, code);
    NarrativeCodeRec &slot = g_read_rows.at(type);
    // Scratch was wiped by at() just now, so it holds no row to reuse even when the key is
    // unchanged.
    if (std::strcmp(key, g_last_key) != 0 || &slot == &g_read_rows.scratch) {
        std::memcpy(g_last_key, key, sizeof g_last_key);
        std::memset(&slot, 0, sizeof slot);
        std::memcpy(slot.key, key, sizeof slot.key);
        g_last_found = read_direct(TABLE_CENACODE, key, &slot, kCodeRow) ? -1 : 0;
    }
    std::memcpy(out, &slot, sizeof slot);
    return g_last_found;
}

// The text lies in the type's cache slot, so the next call for the same type overwrites it, also
// for another code. A code not found gives an empty text.
const char *NarrativeCodeDescription(const char *type, const char *code)
{
    NarrativeCodeRec &slot = g_desc_rows.at(type);
    if (!NarrativeCodeRead(type, code, &slot)) std::memset(slot.description, 0, sizeof slot.description);
    return slot.description;
}

const char *NarrativeTypeDescription(const char *type)
{
    if (type && std::strcmp(type, "000") == 0) {
        g_type_texts.clear();
        return "";
    }
    TextEntry &entry = g_type_texts.at(type);
    // The text comes from the message "na_type_" plus the type, not from a table row, and is cut
    // to 30 characters.
    if (entry.type[0] == '\0') {
        char id[16];
        std::snprintf(id, sizeof id, "na_type_%-*.*s", 3, 3, type ? type : "");
        std::snprintf(entry.type, sizeof entry.type, "%.3s", type ? type : "");
        std::snprintf(entry.text, sizeof entry.text, "%.30s", fmsg(id, 0));
    }
    return entry.text;
}

const char *NarrativeCodeFormat(const char *type)
{
    // Static because type_format returns a pointer into it for type "000".
    static NarrativeTypeRec row;
    return type_format(g_code_formats, row, true, type);
}

const char *NarrativeTextFormat(const char *type)
{
    static NarrativeTypeRec row;
    return type_format(g_text_formats, row, false, type);
}

// The row caches need no clearing: with the last key gone the next read refills its slot. The
// browse filter is kept.
void ResetNarrativeCaches(void)
{
    g_last_key[0] = '\0';
    g_type_texts.clear();
    g_code_formats.clear();
    g_text_formats.clear();
}

// Needs room for NARRATIVE_CODE_LEN + 1 characters. Every zero byte becomes a space but bytes
// after the first one are kept, so the padding is right only if the buffer was zero-filled behind
// the text.
int PadNarrativeCode(char *buffer)
{
    for (int i = 0; i < NARRATIVE_CODE_LEN; ++i)
        if (buffer[i] == '\0') buffer[i] = ' ';
    buffer[NARRATIVE_CODE_LEN] = '\0';
    return -1;
}

// Flag 0 installs the filter, and null removes it; any other flag just returns the current one. It
// stays in force for each later code browse.
NarrativeFilterFn NarrativeCodeSelectFilter(int flag, NarrativeFilterFn filter)
{
    if (flag == 0) g_filter = filter;
    return g_filter;
}

// Browse column callbacks: a code row starts with its key, three characters of type and then ten
// of code.
void NarrativeTypeField(char *field, const char *row) { std::snprintf(field, 4, "%.3s", row); }

void NarrativeCodeField(char *field, const char *row) { std::snprintf(field, 11, "%.10s", row + 3); }

void NarrativeTypeDescField(char *field, const char *row)
{
    char type[4];
    std::snprintf(type, sizeof type, "%.3s", row);
    std::snprintf(field, 31, "%s", NarrativeTypeDescription(type));
}

void SetNarrativeCodeApp(const char *type) { set_code_app(type); }

// Opening and closing main_narr only tests whether the type has a form of its own. The application
// context left set on return is the result: the type's if its form opens, otherwise the general
// one.
void SelectNarrativeCodeForm(const char *type)
{
    if (!blank(type)) {
        set_code_app(type);
        if (openform("main_narr") == NOERROR) {
            closform("main_narr");
            return;
        }
    }
    set_code_app("");
    if (openform("main_narr") == NOERROR) closform("main_narr");
}

int NarrativeCodeBrowse(NarrativeCodeRec *record, const char *type)
{
    int column = 0;
    if (blank(type)) {
        BrFormat(++column, fmsg("type", 0), 'S', 13, 0, record->key, 0);
        brfmtfld(column, NarrativeTypeField);
        BrFormat(++column, fmsg("code", 0), 'S', 13, 0, record->key, 0);
        brfmtfld(column, NarrativeCodeField);
    } else {
        BrFormat(++column, fmsg("code", 0), 'S', 13, 0, record->key, 0);
        brfmtfld(column, NarrativeCodeField);
    }
    BrFormat(++column, fmsg("description", 0), 'S', 60, 0, record->description, 0);
    char low[4], high[16], title[16];
    if (!blank(type)) {
        // Limits the browse to one type: from "042" up to "042" followed by the highest characters
        // over the full code length.
        std::snprintf(low, sizeof low, "%-3.3s", type);
        std::snprintf(high, sizeof high, "%s%s", low, HighChar(NARRATIVE_CODE_LEN));
        brrange(low, high);
    }
    std::snprintf(title, sizeof title, "na_type_%-*.*s", 3, 3, type ? type : "");
    BrTitle(fmsg(title, 0));
    if (g_filter) BrSelrec(g_filter, 0);
    int handle = FileHandle(TABLE_CENACODE, 1);
    browse(column, handle, record->key, 14, 1, reinterpret_cast<char *>(record), kCodeRow);
    return *Getfnkey() == 9 ? -1 : 0;
}

// Leaves code and description untouched unless a row was picked. The description buffer must be as
// large as the record's field.
int NarrativeCodeLookup(const char *type, char *code, char *description)
{
    char context[APPCTX_SIZE];
    saveapp(context);
    SetNarrativeCodeApp(type);
    NarrativeCodeRec record;
    std::memset(&record, 0, sizeof record);
    build_key(record.key, type, code);
    const int picked = NarrativeCodeBrowse(&record, type);
    if (picked) {
        CenacodeRecSplitKey1(record.key, nullptr, code);
        if (description) std::snprintf(description, sizeof record.description, "%s", record.description);
    }
    restapp(context);
    return picked;
}

int NarrativeTypeBrowse(NarrativeTypeRec *record)
{
    char context[APPCTX_SIZE];
    saveapp(context);
    setapp("ce", "narrative_types", 0);
    BrFormat(1, fmsg("type", 0), 'S', 3, 0, record->type, 0);
    // The row has no description, so the column is given the type and the callback turns it into
    // the text.
    BrFormat(2, fmsg("description", 0), 'S', 30, 0, record->type, 0);
    brfmtfld(2, NarrativeTypeDescField);
    BrFormat(3, fmsg("code_val", 0), 'S', 6, 0, record->code_format, 0);
    BrFormat(4, fmsg("desc_val", 0), 'S', 6, 0, record->desc_format, 0);
    BrFormat(5, fmsg("validate", 0), 'S', 1, 0, record->validate, 0);
    int handle = FileHandle(TABLE_CENATYPE, 1);
    browse(5, handle, record->type, 4, 1, reinterpret_cast<char *>(record), kTypeRow);
    restapp(context);
    return *Getfnkey() == 9 ? -1 : 0;
}

} // extern "C"

namespace {
// The initializer runs for its side effect, registering the reset at program start.
[[maybe_unused]] const int kRunStateKept = RegisterRunState(ResetNarrativeCaches);
}
