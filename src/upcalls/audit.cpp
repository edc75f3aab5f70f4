// The audit trail, registered with core as the program starts.
#include "auditdict.h"
#include "auditenq.h"
#include "auditkeys.h"
#include "auditnotes.h"
#include "coreupcalls.h"

namespace {

// Hands core a table of audit entry points from the constructor of a static object. The entries
// fill CoreAuditCalls by position, so their order has to follow that struct.
const CoreAuditCalls calls = {
    AuditKeyTableFits, CreateAuditDictionary, CreateAuditRowTable, AudTableColumnKey, AuditValueTableOf,
    AudExtractPrimaryKey, AuditNotesEntry, AuditSubNotes, CheckAuditableTable, AuditRowEnquiry,
    {KeysCEAUK1, KeysCEAUK2, KeysCEAUK3, KeysCEAUK4, KeysCEAUK5, KeysCEAUK6, KeysCEAUK7, KeysCEAUK8},
    KeysCEAUV, KeysCEAH,
    XferCEAUK7, XferCEAUK8, XferCEAUVC, XferCEAUVF, XferCEAUVM, XferCEAUVO,
};

const struct Register {
    // The address stays valid after registration because calls has static storage.
    Register() { core_register_audit_calls(&calls); }
} register_audit;

} // namespace
