// A purchase-order case's company on each backend, keeping two decimals. The
// case starts with no project switches, sets those it runs under, and they
// are cleared after it; the given tables' layouts follow them.
#ifndef TESTS_SUPPORT_PO_COMPANY_H
#define TESTS_SUPPORT_PO_COMPANY_H

#include <initializer_list>

#include "../gen/core/backend_company.h"
#include "company_rows.h"
#include "po_rows.h"

namespace porows {

class SwitchedCompany : public BackendCompany {
protected:
    explicit SwitchedCompany(std::initializer_list<int> tables) : switches{tables} {}

    Switches switches;

    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::set_key("LOCALDEC", "2");
        install({});
    }
    void TearDown() override
    {
        switches.install({});
        BackendCompany::TearDown();
    }
    void install(std::initializer_list<const char *> names) { switches.install(names); }
};

} // namespace porows

#endif
