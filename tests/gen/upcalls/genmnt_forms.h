// The forms of the invoice history table that the maintenance tests use.
#ifndef TESTS_GEN_CORE_GENMNT_FORMS_H
#define TESTS_GEN_CORE_GENMNT_FORMS_H

constexpr const char *kMainForm =
    "text 2 2 Invoice\n"
    "field invoice_key 2 20 22 S22\n"
    "text 4 2 Description\n"
    "field description 4 20 30 S30\n"
    "init description ?\n";
constexpr const char *kListForm =
    "form list\n"
    "page_length 60\n"
    "block header\n|Invoices [date:8]\nend\n"
    "block detail\n|[invoice_key:22] [description:30]\nend\n"
    "block totals\n|Records [>no_of_records:4]\nend\n";

#endif
