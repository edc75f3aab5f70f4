// The posting runs' shared parts: log lines, look-ups, file lines, and a
// file posted whole.
#include "postrun.h"

#include <cerrno>
#include <cstring>

#include "commitrows.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "korprint.h"
#include "scopes.h"

namespace postrun {

namespace {

// The fields are name and value pairs handed on to printfld. Each call opens and closes the print
// by itself, so a log line needs nothing left open by the one before.
template <typename... Fields>
void print(const char *form, const char *block, Fields... fields)
{
    KeepStatus keep;
    sysopen();
    gettime();
    useprint(form, 0);
    printfld(block, fields...);
    endprint(form);
    sysclose();
}

}  // namespace

void Header(const char *form) { print(form, "header", "sysdate", Getsysdate(), "systime", Getsystime()); }

void Line(const char *form, const char *text) { print(form, "errline", "errmess", text); }

void End(const char *form) { print(form, "sysend", "time", Getsystime()); }

bool ReadByCode(int table, int width, const char *code, std::vector<char> &record)
{
    // Sized and zeroed before the read, so a reused buffer carries nothing over from an earlier
    // record, even when the code is not found.
    record.assign(kReadRoom, '\0');
    char key[FILE_KEY_LEN + 1];
    fieldtext::pad(key, code, width);
    SelectExtensions(table, -1);
    return FileRead(table, 3, 'D', 1, key, 0, record.data(), 0) != 0;
}

// Returns EOF both for a field too wide and for a failed write, but only the first is logged, and
// then nothing of the line reaches the file.
int WriteLine(const RunNames &names, FILE *file, const fixedline::Column *columns, size_t count, const void *record)
{
    std::string text;
    const char *too_wide = nullptr;
    if (!fixedline::Write(columns, count, record, text, &too_wide)) {
        Line(names.form, fmsg(names.too_wide, too_wide, 0));
        return EOF;
    }
    text += '\n';
    return std::fputs(text.c_str(), file);
}

bool ReadLines(const RunNames &names, const char *file_name, const fixedline::Column *columns, size_t count,
               size_t size, std::vector<std::vector<char>> &records)
{
    FILE *file = std::fopen(file_name, "r");
    if (!file) {
        Line(names.form, fmsg(names.open_error, file_name, std::strerror(errno), 0));
        return false;
    }
    // The extra room takes the line end and the closing zero.
    std::vector<char> text(fixedline::Width(columns, count) + 16);
    bool ok = true;
    while (ok && std::fgets(text.data(), int(text.size()), file)) {
        text[std::strcspn(text.data(), "\r\n")] = '\0';
        std::vector<char> record(size, '\0');
        const char *field = nullptr;
        ok = fixedline::Read(columns, count, text.data(), record.data(), &field);
        // Added before the result is tested, so the size is the number of the bad line in the
        // message. That holds when the caller passes an empty list; after a failure the bad record
        // is its last.
        records.push_back(record);
        if (!ok) Line(names.form, fmsg(names.bad_line, std::to_string(records.size()).c_str(), field, 0));
    }
    std::fclose(file);
    return ok;
}

// Returns -1 when the file was posted, 0 when not. The application context is saved first and
// restored last, so the caller's is back in either case.
int PostFileWhole(const RunNames &names, const char *file_name, const std::function<bool()> &before,
                  const std::function<bool()> &post, const std::function<void(bool)> &after)
{
    char app[APPCTX_SIZE];
    saveapp(app);
    setapp(names.module, names.context, 0);
    Header(names.form);
    bool ok = before();
    if (ok) ok = RunWholeOrWait(post, commitrows::WaitAfterHeldRow);
    // Runs on failure too, even when before() refused and post was not tried, and while the file
    // still exists.
    after(ok);
    // The file goes only after a successful posting; otherwise it stays and the log names it.
    if (ok) std::remove(file_name);
    else Line(names.form, fmsg(names.file_kept, file_name, 0));
    End(names.form);
    restapp(app);
    return ok ? -1 : 0;
}

}  // namespace postrun
