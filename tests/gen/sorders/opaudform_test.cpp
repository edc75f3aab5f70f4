// The reason of an audited order header change asked on its form with
// scripted keys: a code of the column's narrative type and two lines of
// notes; an unknown code refused until a good one is given; F1 refused; a
// script that runs out answers as an unattended run does.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../core/backend_company.h"
#include "company_rows.h"
#include "cwin.h"
#include "fieldtext.h"
#include "filea.h"
#include "opaudit.h"
#include "picklistrecs.h"
#include "tables.h"
#include "typedrow.h"
#include "vatrecs.h"

namespace {

class ReasonForm : public BackendCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        OpAuditReset();
        testco::set_key("CEAUSEQNO", "41");
        testco::seed_rows("[opaudd.m]\ntable_name,column_name,audit_create,audit_amend,audit_delete,reason_type\n"
                          "sop_header_ec,ec_client_regno,Y,Y,Y,071\n"
                          "[cenatype.m]\nnarrative_type,validate\n071,m\n"
                          "[cenacode.m]\nnarrative_type,narrative_code,description\n071,PRICE,Price agreed\n"
                          "071,ERROR,Keyed wrongly\n");
    }
    void TearDown() override
    {
        OpAuditReset();
        BackendCompany::TearDown();
    }
    // Amends the EC row's registration number, the keys scripted first; the
    // reason row written.
    static OpAuditReasonRec amend(const char *keys)
    {
        OpheadeRec ec;
        std::memset(&ec, 0, sizeof ec);
        fieldtext::copy(ec.doc_key, "S000000001");
        fieldtext::copy(ec.ec_client_regno, "GB123");
        OpAuditSaveImage(0, TABLE_OPHEADE, &ec);
        fieldtext::copy(ec.ec_client_regno, "GB456");
        scr_log_clear();
        scr_script_push(keys);
        OpAuditAmend(0, TABLE_OPHEADE, &ec);
        OpAuditReasonRec reason{};
        EXPECT_TRUE(testco::row_exists(testco::table_path(TABLE_OPAUDR), "          42", &reason, sizeof reason));
        return reason;
    }
};

TEST_P(ReasonForm, TheReasonAndNotesAreTakenWithF9)
{
    const OpAuditReasonRec r = amend("=PRICE,=Agreed with the buyer,=by phone,F9");
    EXPECT_EQ(std::string(r.reason_type), "071");
    EXPECT_EQ(std::string(r.reason_code), "PRICE");
    EXPECT_EQ(std::string(r.notes1), "Agreed with the buyer");
    EXPECT_EQ(std::string(r.notes2), "by phone");
    EXPECT_GE(scr_log_find("audit_reason_input", 0), 0) << "the form was shown";
    EXPECT_GE(scr_log_find("GB456", 0), 0) << "with the new value";
}

TEST_P(ReasonForm, AnUnknownOrMissingCodeIsRefusedAndF1DoesNotLeave)
{
    const OpAuditReasonRec r = amend("=NOSUCH,F9,F1,=ERROR,F9");
    EXPECT_GE(scr_log_find("miss_nacode_071", 0), 0);
    EXPECT_EQ(std::string(r.reason_code), "ERROR");
    EXPECT_EQ(std::string(r.notes1), "");
}

TEST_P(ReasonForm, AScriptThatRunsOutRecordsThatNoReasonWasGiven)
{
    const OpAuditReasonRec r = amend("=NOSUCH,F9");
    EXPECT_NE(std::string(r.notes1).find("unattended"), std::string::npos) << r.notes1;
    EXPECT_EQ(std::string(r.reason_code), "") << "a code the type refused is not kept";
}

ORDFEED_ON_BOTH_BACKENDS(ReasonForm);

}  // namespace
