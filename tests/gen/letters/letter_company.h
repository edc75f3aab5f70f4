// A company per test on each backend with payment details (DA0417) on, the
// switches changed per case, and the letters' handles closed between cases.
#ifndef LETTER_COMPANY_H
#define LETTER_COMPANY_H

#include <gtest/gtest.h>

#include <initializer_list>

#include "../core/backend_company.h"
#include "filea.h"
#include "letterio.h"
#include "paycats.h"
#include "runstate.h"
#include "spoolfiles.h"
#include "syskeys_fake.h"

class LetterCompany : public BackendCompany {
protected:
    fakekeys::Projects projects;

    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        use({"DA0417"});
    }
    void TearDown() override
    {
        close_letter_tables();
        BackendCompany::TearDown();
    }
    // The switches of the case; every table is opened again after.
    void use(std::initializer_list<const char *> names)
    {
        close_letter_tables();
        projects.install(names);
        ResetRunState();
        FileCloseAllSlots();
    }
    static void close_letter_tables()
    {
        LetterFileHandle(LETTER_HANDLE_CLOSE, 0);
        CmPlLetterHandle(LETTER_HANDLE_CLOSE, 0);
        LetterAuditHandle(LETTER_HANDLE_CLOSE, 0);
        PayCategoryHandle(LETTER_HANDLE_CLOSE, 0);
        PayTermsTableHandle(LETTER_HANDLE_CLOSE, 0);
        LetterBatchHandle(LETTER_HANDLE_CLOSE, 0);
        SpoolFileHandle(LETTER_HANDLE_CLOSE, 0);
        RbSpoolHandle(LETTER_HANDLE_CLOSE, 0);
        SbSpoolHandle(LETTER_HANDLE_CLOSE, 0);
    }
};

#endif
