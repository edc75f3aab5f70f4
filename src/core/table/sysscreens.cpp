// Three small system screens: go to a line, an information pop-up and a page
// number, each under the "sy" / "system" context.
#include "generic.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "general.h"
#include "korel.h"
#include "textring.h"

namespace {

using fieldtext::blank;

// The system screens run under the "sy" / "system" context and give the caller
// back its context and its last keys.
class SystemScreen {
public:
    explicit SystemScreen(const char *form) : form_(form)
    {
        // The caller's context and keys have to be saved before setapp and openform can change
        // them.
        saveapp(context_);
        gotkey_ = *Getgotkey();
        fnkey_ = *Getfnkey();
        setapp("sy", "system", 0);
        opened_ = openform(form) == NOERROR;
    }
    // The form is closed while the system context still holds, and the context is restored after
    // that. The keys come last, so nothing done on the screen shows in them.
    ~SystemScreen()
    {
        if (opened_) closform(form_);
        restapp(context_);
        *Getgotkey() = gotkey_;
        *Getfnkey() = fnkey_;
    }
    SystemScreen(const SystemScreen &) = delete;
    SystemScreen &operator=(const SystemScreen &) = delete;
    bool opened() const { return opened_; }

private:
    // The pointer is kept and not the text, so the name must outlive the object.
    const char *form_;
    char context_[APPCTX_SIZE];
    int gotkey_, fnkey_;
    bool opened_;
};

} // namespace

extern "C" {

// ---- small system screens ----

void GotoLineKey(char *result, const char *current, int *choice)
{
    SystemScreen screen("goto_line_key");
    char entry[8] = "";
    allowkey(1, 4, 5, 9, 0);
    fkeys(FnKeyLegend("1", "f4_add", "5", "f9_amend", nullptr), nullptr);
    putfield(nullptr, "output_line_key", current);
    WRecordSourceLocation("GETFIELD", "generic", 1303);
    // The outcome depends on the key: 4 gives choice 1 and the current line key, 5 gives choice 2
    // and 9 gives choice 3 with the typed entry. Any other key gives choice 0 and an empty result.
    int key = getfield("input_line_key", "S5", entry);
    switch (key) {
    case 4:
        *choice = 1;
        std::strcpy(result, current);
        break;
    case 5:
    case 9:
        *choice = key == 5 ? 2 : 3;
        std::strcpy(result, entry);
        break;
    default:
        *choice = 0;
        result[0] = '\0';
    }
}

void ApiInformation(const char *text)
{
    constexpr int kLines = 10, kWidth = 80;
    SystemScreen screen("api_information");
    useform("api_information");
    allowkey(1, 9, 0);
    fkeys(FnKeyLegend("1", "9", nullptr), nullptr);
    std::size_t length = std::strlen(text);
    // The text is cut into rows of 80: 100 characters fill row 1 and put 20 in row 2. Rows past
    // the end are written as empty, and text beyond 800 characters is not shown.
    for (int row = 0; row < kLines; row++) {
        char line[kWidth + 1] = "";
        std::size_t from = static_cast<std::size_t>(row) * kWidth;
        if (from < length) std::snprintf(line, sizeof line, "%s", text + from);
        putarray(nullptr, "api_string", row + 1, line);
    }
    WRecordSourceLocation("GETKEY", "generic", 1385);
    getkey(0);
}

void ApiInformationText(const char *text)
{
    char buffer[800] = "";
    // Null is shown as an empty screen, and a text longer than 799 characters is cut.
    std::snprintf(buffer, sizeof buffer, "%s", text ? text : "");
    ApiInformation(buffer);
}

void ApiInformationInt(int value)
{
    char buffer[800] = "";
    std::snprintf(buffer, sizeof buffer, "%d", value);
    ApiInformation(buffer);
}

void ApiInformationReal(double value)
{
    char buffer[800] = "";
    std::snprintf(buffer, sizeof buffer, "%f", value);
    ApiInformation(buffer);
}

int RequestPageNumber(int current, int last)
{
    SystemScreen screen("request_page_number");
    allowkey(9, 1, 0);
    fkeys(fmsg("ec_msgf1_f9", 0), nullptr);
    putfield(nullptr, "page", fmsg("page", 0));
    // Key 1 leaves with the current page unchanged. Otherwise the question is repeated until the
    // page lies from 1 to last; if last is below 1, key 1 is the only way out.
    for (;;) {
        char entry[8] = "";
        WRecordSourceLocation("GETFIELD", "generic", 1248);
        int key = getfield("page_num", "N5", entry);
        if (key == 1) return current;
        // An empty or non-numeric entry becomes 0, which the range check turns down.
        int page = std::atoi(entry);
        if (page >= 1 && page <= last) return page;
        fpopmsg("page_range", FormatInt(last, 5));
    }
}

} // extern "C"
