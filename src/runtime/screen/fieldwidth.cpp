// Width of a form field, for callers that lay a text out to fit its field
// (captions padded to their label's width).
#include "scr_internal.h"

extern "C" int fieldwidth(const char *form, const char *field)
{
    scr::Form *f = scr::find_form(form);
    scr::Field *fld = f && field ? f->find(field) : nullptr;
    return fld ? fld->width : 0;
}
