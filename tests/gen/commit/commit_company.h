// A fresh company per case on each backend, with the real system keys and
// the switches of the case; rows seeded and read back through the table layer.
#ifndef TESTS_GEN_COMMIT_COMMIT_COMPANY_H
#define TESTS_GEN_COMMIT_COMMIT_COMPANY_H

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "../core/backend_company.h"
#include "company_rows.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "predicates.h"
#include "syskeys.h"
#include "syskeys_fake.h"
#include "tables.h"

class CommitCompany : public BackendCompany {
protected:
    fakekeys::Projects projects;

    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        SetSysKeyReader(nullptr);
        scr_script_push(nullptr);   // headless: pop-ups are recorded, not waited for
        install({});
    }
    void TearDown() override
    {
        projects.install({});
        forget_extension_layouts();
        BackendCompany::TearDown();
    }
    void install(std::initializer_list<const char *> names)
    {
        projects.install(names);
        forget_extension_layouts();
    }
    static void forget_extension_layouts()
    {
        ResetRunState();
        FileCloseAllSlots();
        for (int file : {TABLE_POHEAD, TABLE_POREQ, TABLE_NLCOHIS, TABLE_NLCOHISG, TABLE_PRCO, TABLE_PRCOG,
                         TABLE_PRSJ, TABLE_PRSG, TABLE_PRST, TABLE_PRSE}) {
            filedef[file].rt.fx = nullptr;
            filedef[file].rt.ext_defined = 0;
        }
    }
    // The row of the key, read through the table layer (false when missing).
    template <typename Row>
    static bool row(int table, const std::string &key, Row &out, int index = 1)
    {
        char k[FILE_KEY_LEN + 1];
        std::snprintf(k, sizeof k, "%s", key.c_str());
        std::memset(&out, 0, sizeof out);
        const bool found = FileRead(table, 1, 'D', index, k, 0, &out, 0) != 0;
        FileUnlock(table, 1);
        return found;
    }
};

#endif
