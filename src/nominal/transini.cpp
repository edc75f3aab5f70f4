// The transfer settings file of inter-company transactions: one section per
// transaction short name, headed "[XYZ]", with key lines KEY "value".
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "iebrowse.h"
#include "korel.h"
#include "predicates.h"
#include "syskeys.h"
#include "transini.h"

namespace {

constexpr size_t kSettingsLine = 81;   // the reader's line width
constexpr size_t kCheckLine = 79;      // the section check's line width

struct Key {
    const char *name;
    size_t compared;                       // first characters compared
    size_t field;                          // offset in IeTransSettings
    size_t width;
    bool switched;                         // read only with DA0582 on
};

const Key kKeys[] = {
    {"DESCRIPTION", 8, offsetof(IeTransSettings, description), 30, false},
    {"TRANTYPE", 8, offsetof(IeTransSettings, tran_type), 3, false},
    {"AUTOPOST", 8, offsetof(IeTransSettings, auto_post), 1, true},
    {"TARGETPROJ", 10, offsetof(IeTransSettings, target_projects), 1, true},
    {"BULK", 4, offsetof(IeTransSettings, bulk), 1, true},
    {"JOURNAL", 7, offsetof(IeTransSettings, journal), 1, true},
    {"JOURNAMEND", 10, offsetof(IeTransSettings, journal_amend), 1, true},
    {"AUTHORISER", 10, offsetof(IeTransSettings, authoriser), 8, true},
    {"SRCJOURNAL", 10, offsetof(IeTransSettings, source_window), 3, true},
    {"TGTJOURNAL", 10, offsetof(IeTransSettings, target_window), 3, true},
    {"SRCJRNTIME", 10, offsetof(IeTransSettings, source_cutoff), 5, true},
    {"TGTJRNTIME", 10, offsetof(IeTransSettings, target_cutoff), 5, true},
};

std::string settings_path() { return rmc(evalpath(CeFilesDir(), "trans.ini")); }

// The next line without its newline, cut to width characters; the rest of
// a longer line is passed over rather than read as a line of its own.
bool next_line(FILE *file, std::string &line, size_t width)
{
    line.clear();
    int c;
    bool any = false;
    while ((c = std::fgetc(file)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (line.size() < width) line += static_cast<char>(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

bool is_header(const std::string &line) { return line.size() >= 5 && line[0] == '[' && line[4] == ']'; }

// The section header of a short name, its name right-justified in three.
std::string header_of(const char *short_name)
{
    char header[8];
    std::snprintf(header, sizeof header, "[%*.*s]", 3, 3, short_name ? short_name : "");
    return header;
}

// The key line's value: the text after its first double quote up to the
// next one (or the end); false when the line has no double quote.
bool quoted_value(const std::string &line, std::string &value)
{
    size_t open = line.find('"');
    if (open == std::string::npos) return false;
    size_t close = line.find('"', open + 1);
    value = line.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    return true;
}

void apply_key_line(IeTransSettings *settings, const std::string &line, bool switched_keys)
{
    for (const Key &key : kKeys) {
        if (line.compare(0, key.compared, key.name, key.compared) != 0) continue;
        std::string value;
        if ((key.switched && !switched_keys) || !quoted_value(line, value)) return;
        if (value.size() > key.width) {
            // A value cut short would be a different setting: leave it unset.
            printlog("trans.ini:", key.name, "value longer than its field, not taken:", value.c_str());
            return;
        }
        char *field = reinterpret_cast<char *>(settings) + key.field;
        std::memcpy(field, value.c_str(), value.size() + 1);
        return;
    }
}

FILE *open_or_create(const std::string &path)
{
    FILE *file = std::fopen(path.c_str(), "r");
    if (file) return file;
    FILE *made = std::fopen(path.c_str(), "w");
    if (made) std::fclose(made);
    return std::fopen(path.c_str(), "r");
}

// Every section that has a DESCRIPTION line, by its short name, with the
// text between the line's first two double quotes (30 characters at most).
// A section without one gives none; the first of two equal names is kept.
std::map<std::string, std::string> described_sections()
{
    std::map<std::string, std::string> sections;
    FILE *file = open_or_create(settings_path());
    std::string line, section;
    bool open_section = false;
    while (file && next_line(file, line, kCheckLine)) {
        if (is_header(line)) {
            section = line.substr(1, 3);
            open_section = true;
            continue;
        }
        std::string value;
        if (!open_section || line.compare(0, 11, "DESCRIPTION") != 0 || !quoted_value(line, value)) continue;
        sections.emplace(section, value.substr(0, fieldtext::fitting_bytes(value.c_str(), 30)));
        open_section = false;
    }
    if (file) std::fclose(file);
    return sections;
}

}  // namespace

extern "C" {

int IeReadTransIni(IeTransSettings *settings, const char *short_name)
{
    std::memset(settings, 0, sizeof *settings);
    FILE *file = std::fopen(settings_path().c_str(), "r");
    if (!file) return 0;
    const std::string wanted = header_of(short_name);
    const bool switched_keys = IsDa0582Installed() != 0;
    IeTransSettings read;
    std::memset(&read, 0, sizeof read);
    bool in_wanted = false, found = false;
    std::string line;
    while (next_line(file, line, kSettingsLine)) {
        if (is_header(line)) {
            if (in_wanted) break;   // the section after the wanted one
            in_wanted = line.compare(0, 5, wanted) == 0;
            found = found || in_wanted;
            continue;
        }
        apply_key_line(&read, line, switched_keys);
    }
    std::fclose(file);
    // Without a section of its own a short name has no settings: those read
    // from the other sections are not its.
    if (found) *settings = read;
    return 0;
}

int IeTransIniHasSection(const char *short_name, const char *ledger_prefix, int show)
{
    (void)ledger_prefix;   // the control method governs nothing in this check
    if (fieldtext::blank(short_name)) return -1;
    const std::string header = header_of(short_name);
    FILE *file = open_or_create(settings_path());
    bool found = false;
    std::string line;
    while (file && next_line(file, line, kCheckLine)) {
        if (fieldtext::trimmed(line.c_str()) == header) {
            found = true;
            break;
        }
    }
    if (file) std::fclose(file);
    if (found) return -1;
    if (show) fpopmsg("shortname_not_found", short_name);
    return 0;
}

int IeBrowseTransIni(char *short_name)
{
    char saved[APPCTX_SIZE];
    saveapp(saved);
    setapp("ce", "ini_browse", 0);
    std::map<std::string, std::string> sections = described_sections();
    struct Row {
        char short_name[4];
        char description[31];
    };
    std::string rows;
    for (const auto &[name, description] : sections) {
        Row row{};
        fieldtext::pad(row.short_name, name.c_str());
        fieldtext::copy(row.description, description.c_str());
        rows.append(reinterpret_cast<const char *>(&row), sizeof row);
    }
    Row row{};
    BrFormat(1, fmsg("shortname", 0), 'S', 3, 0, row.short_name, 0);
    BrFormat(2, fmsg("description", 0), 'S', 30, 0, row.description, 0);
    char start[4];
    std::snprintf(start, sizeof start, "%-3.3s", short_name ? short_name : "");
    int key = IeBrowseHeldRows(rows.data(), (int)sections.size(), sizeof(Row), 3, 2, start,
                               reinterpret_cast<char *>(&row));
    if (key == 9 && short_name) std::snprintf(short_name, 4, "%s", row.short_name);
    restapp(saved);
    return key == 9 ? 1 : 0;
}

}  // extern "C"
