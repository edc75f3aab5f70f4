// The reason of an audited change of an order header asked at a terminal:
// a reason code of the column's narrative type (F2 looks it up) and two
// lines of notes. The form cannot be left without a reason the type
// accepts; where nobody is left to answer (a scripted run whose keys are
// spent) it records, as an unattended run does, that none was given.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filelock.h"
#include "korel.h"
#include "narrative.h"
#include "opaudit.h"
#include "picklistrecs.h"
#include "scopes.h"

namespace {

using fieldtext::trimmed;

const char *const kNone = nullptr;
constexpr const char *kForm = "audit_reason_input";
constexpr const char *kSource = "gen/audit";
constexpr int kTextMax = 40;

const char *kind_of(int type)
{
    switch (type) {
    case 1: return "char";
    case 7:
    case 53: return "date";
    case 5: return "dbl";
    case 3: return "int";
    default: return nullptr;
    }
}

// The value of a column of the type as the form shows it.
std::string shown(int type, const char *value)
{
    if (!value) return "";
    int32_t i = 0;
    double d = 0;
    switch (type) {
    case 1: return trimmed(std::string(value, strnlen(value, kTextMax)).c_str());
    case 53: return trimmed(std::string(value, strnlen(value, 8)).c_str());
    case 3:
        std::memcpy(&i, value, sizeof i);
        return std::to_string(i);
    case 7: {
        std::memcpy(&i, value, sizeof i);
        char out[12] = "";
        datconv(out, i);
        return out;
    }
    case 5:
        std::memcpy(&d, value, sizeof d);
        return fieldtext::printed("%.6f", d);
    default: return "";
    }
}

// The form opened in the caller's context, else in the audit's own.
struct OpenForm {
    bool open = false, switched = false;
    char saved[APPCTX_SIZE];
    OpenForm()
    {
        open = openform(kForm) >= 0;
        if (open) return;
        saveapp(saved);
        setapp("op", "audit_reason", 0);
        switched = true;
        open = openform(kForm) >= 0;
    }
    ~OpenForm()
    {
        allowkey(0);
        AccessClear();
        if (open) closform(kForm);
        if (switched) restapp(saved);
    }
    OpenForm(const OpenForm &) = delete;
    OpenForm &operator=(const OpenForm &) = delete;
};

}  // namespace

extern "C" {

void OpAuditReasonInput(const OpAuditEntry *entry, OpAuditReasonRec *reason_out, const OpAuditRec *audit_row,
                        const char *old_value, const char *new_value)
{
    OpAuditReasonRec &reason = *reason_out;
    const OpAuditRec &row = *audit_row;
    const int column_type = entry->column.type;
    // Nobody can answer a form: an automatic run, or a headless one whose
    // scripted keys are spent (the form refuses F1, the answer a headless
    // wait gives, so it would never end).
    if (FileLockCanAsk() == 0) {
        fieldtext::copy(reason.notes1, fmsg("aud_reason_unattended", getprog(), kNone));
        return;
    }
    OpenForm form;
    if (!form.open) {
        fieldtext::copy(reason.notes1, fmsg("aud_reason_unattended", getprog(), kNone));
        return;
    }
    const char *kind = kind_of(column_type);
    putfield(kForm, "table_name", trimmed(row.table_name, 20).c_str(), kNone);
    putfield(kForm, "table_key", trimmed(row.order_no, sizeof row.order_no + sizeof row.seq_no).c_str(), kNone);
    putfield(kForm, "event", std::string(1, row.event[0]).c_str(), kNone);
    putfield(kForm, "column_name", trimmed(row.column_name, 20).c_str(), kNone);
    if (kind) putfield(kForm, (std::string("new_value_") + kind).c_str(), shown(column_type, new_value).c_str(), kNone);
    if (kind && row.event[0] == 'A' && old_value) {
        putfield(kForm, "old_value_:", fmsg("old_value_:", kNone), kNone);
        putfield(kForm, (std::string("old_value_") + kind).c_str(), shown(column_type, old_value).c_str(), kNone);
    }
    const std::string type = trimmed(reason.reason_type, 3);
    char code[NARRATIVE_CODE_LEN + 1], notes1[61], notes2[61];
    fieldtext::copy(code, reason.reason_code);
    fieldtext::copy(notes1, reason.notes1);
    fieldtext::copy(notes2, reason.notes2);
    AccessClear();
    AccessScreen(1, "reason", 0, code, "S10");
    AccessScreen(2, "notes1", 0, notes1, "S60");
    AccessScreen(3, "notes2", 0, notes2, "S60");
    newput();
    int at = 1;
    for (;;) {
        allowkey(1, 2, 9, 0);
        WRecordSourceLocation("GETFIELD", kSource, 539);
        const int key = get(at);
        at = *Getfieldnum() > 0 ? *Getfieldnum() : 1;
        fieldtext::copy(reason.reason_code, trimmed(code).c_str());
        fieldtext::copy(reason.notes1, trimmed(notes1).c_str());
        fieldtext::copy(reason.notes2, trimmed(notes2).c_str());
        if (key == 1) {
            if (!FileLockCanAsk()) {
                // Nobody left to answer: said so rather than kept waiting,
                // and no code the type did not accept.
                std::memset(reason.reason_code, 0, sizeof reason.reason_code);
                fieldtext::copy(reason.notes1, fmsg("aud_reason_unattended", getprog(), kNone));
                return;
            }
            bell();
            continue;
        }
        if (key == 2) {
            char description[61] = "";
            if (NarrativeCodeLookup(type.c_str(), code, description)) {
                fieldtext::copy(reason.reason_code, trimmed(code).c_str());
                newput();
                putfield(kForm, "reason_description", trimmed(description).c_str(), kNone);
            }
            continue;
        }
        if (key == 9) {
            if (CheckNarrativeCode(type.c_str(), reason.reason_code, 1, 1) == -1) return;
            putfield(kForm, "reason_description", "", kNone);
            at = 1;
        }
    }
}

}
