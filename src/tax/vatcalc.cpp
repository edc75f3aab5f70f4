// VAT of ledger documents: per VAT code from the goods slots of the
// document's line records, checked against the VAT entered, and the VAT
// slots written again from the calculation.
//
// The nodes of the codes met form one list for the process, in the order
// met; each entry point starts it afresh, and the check and the slot writer
// empty it as they go.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "currency.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "fxrecs.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "predicates.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"
#include "vatrecs.h"
#include "vat.h"
#include "vatcalc.h"
#include "vatreg.h"

namespace {

using fieldtext::blank;

// kRebuild sums the goods slots alone, clears the old C, D and V slots and rewrites each record.
// kCheck sums every occupied slot, so entered and calculated VAT can be compared, and leaves the
// records as they are.
enum ScanMode { kRebuild = 1, kCheck = 2 };

// Stays filled after a scan in check mode until something empties it, which is what lets
// VatCodeNodes hand it out.
VatCodeNode *g_head = nullptr;
// Set at the start of each scan and read by the steps after it, so VatCheckAmounts works with the
// setting of the latest scan. Da0940 turns it on as well as Da0370.
bool g_da0370 = false;
// Null means malloc. Nodes are released with std::free whichever way they were obtained, so an
// allocator set here must return memory that std::free accepts.
void *(*g_allocate)(size_t) = nullptr;

// ---- the line record ----

struct Line {
    std::vector<char> bytes = std::vector<char>(VATDOC_RECORD_MAX, '\0');
    char *at(int offset) { return bytes.data() + offset; }
    const char *at(int offset) const { return bytes.data() + offset; }
    // Values of one field lie 8 bytes apart, so slot 3 is 24 bytes past the offset. The copy
    // through memcpy avoids reading a double from an address that may not be aligned for it.
    double get(int offset, int slot) const
    {
        double v;
        std::memcpy(&v, at(offset + 8 * slot), sizeof v);
        return v;
    }
    void set(int offset, int slot, double v) { std::memcpy(at(offset + 8 * slot), &v, sizeof v); }
    char type(int slot) const { return *at(VATDOC_TYPE + 2 * slot); }
    std::string account(int slot) const { return fieldtext::trimmed(at(VATDOC_ACCOUNT + 18 * slot), 17); }
    std::string code(int slot) const { return fieldtext::trimmed(at(VATDOC_CODE + 4 * slot), 3); }
    // The account alone decides whether a slot is in use; a slot with a type or an amount but no
    // account is skipped by the scan and may be overwritten by the slot writer.
    bool free_slot(int slot) const { return blank(at(VATDOC_ACCOUNT + 18 * slot), 17); }
    std::string currency() const { return fieldtext::trimmed(at(VATDOC_CURRENCY), 3); }
    double exchange_rate() const
    {
        const double r = get(VATDOC_EXRATE, 0);
        // A rate of zero counts as 1, which keeps the division in base_of defined and leaves the
        // amount unchanged.
        return r == 0.0 ? 1.0 : r;
    }
    CurrConversion conversion() const
    {
        CurrConversion c;
        std::memcpy(&c, at(VATDOC_CURRENCY_BLOCK), sizeof c);
        return c;
    }
    // The base amount of a document amount: a blank currency is the base
    // one; dual currencies convert through the document's conversion.
    double base_of(double amount, int base_decimals) const
    {
        if (currency().empty()) return amount;
        if (IsDa0659Installed()) {
            CurrConversion c = conversion();
            return CurrConvert(amount, &c, base_decimals);
        }
        // The rate is document currency per unit of base currency: 110 at a rate of 1.1 becomes
        // 100.
        return voskround(amount / exchange_rate(), base_decimals);
    }
    // Zeroing the account is what makes the slot free again. The remaining fields are cleared with
    // it so that nothing of the old entry survives in a slot that is filled later.
    void clear_slot(int slot)
    {
        std::memset(at(VATDOC_ACCOUNT + 18 * slot), 0, 18);
        std::memset(at(VATDOC_TEXT + 32 * slot), 0, 32);
        std::memset(at(VATDOC_TYPE + 2 * slot), 0, 2);
        std::memset(at(VATDOC_CODE + 4 * slot), 0, 4);
        std::memset(at(VATDOC_TEXT2 + 12 * slot), 0, 12);
        std::memset(at(VATDOC_TEXT3 + 12 * slot), 0, 12);
        for (int offset : {VATDOC_AMOUNT, VATDOC_BASE, VATDOC_RATE, VATDOC_NONREC, VATDOC_NONREC_BASE, VATDOC_CASH})
            set(offset, slot, 0.0);
    }
};

// Called before each pass over the document, since the passes share one handle and the previous
// one has moved it. A negative handle skips the read.
bool position(const VatDocument &d)
{
    char key[DBI_KEY_SIZE + 1];
    std::snprintf(key, sizeof key, "%s", d.first_key ? d.first_key : "");
    KeepStatus keep;
    if (d.handle >= 0) dbi_read(d.handle, DBI_READ_D, key, 1, 0, nullptr, 0);
    return true;
}

// Callers seed key with the document's first key and pass the same buffer on every call.
// adjust_lines relies on the text left in it to recognise a record in its second pass.
bool read_next(const VatDocument &d, Line &line, char *key)
{
    return d.callbacks->read_next(d.handle, line.bytes.data(), key) != 0;
}

// ---- nodes ----

VatCodeNode *allocate_node()
{
    void *memory = g_allocate ? g_allocate(sizeof(VatCodeNode)) : std::malloc(sizeof(VatCodeNode));
    if (!memory) {
        aborterr(fmsg("insufficient_memory", 0));
        return nullptr;
    }
    auto *node = static_cast<VatCodeNode *>(memory);
    // The sums must start at zero and next must be null, because append links the node in without
    // setting next, and the memory may come from a foreign allocator.
    std::memset(node, 0, sizeof *node);
    return node;
}

void free_nodes()
{
    while (g_head) {
        VatCodeNode *next = g_head->next;
        std::free(g_head);
        g_head = next;
    }
}

// Unlinks the first node and hands it to the caller, who must free it. Null marks the end of the
// list.
VatCodeNode *pop_head()
{
    VatCodeNode *node = g_head;
    if (node) g_head = node->next;
    return node;
}

// Walks to the tail, which keeps the order in which codes were met and therefore the order in
// which their VAT slots are written.
void append(VatCodeNode *node)
{
    VatCodeNode **at = &g_head;
    while (*at) at = &(*at)->next;
    *at = node;
}

void insert_after(VatCodeNode *after, VatCodeNode *node)
{
    node->next = after->next;
    after->next = node;
}

// The defaults describe a code that was not read: not on file, no substitute and no special type.
// add_slot uses such an object when no installed option needs the record.
struct CodeData {
    bool on_file = false;
    CevatRec base{};
    CevatX x{};
};

CodeData read_code(const std::string &code)
{
    CodeData c;
    char key[FILE_KEY_LEN + 1];
    CevatRecKey1(key, code.c_str());
    KeepStatus keep;
    SelectExtensions(TABLE_CEVAT, -1);
    c.on_file = FileReadX(TABLE_CEVAT, CEVAT_SLOT, -1, 'D', 1, key, 0, &c.base, &c.x, 0, sizeof c.base,
                          sizeof c.x) == 1;
    return c;
}

// The flag is separate from the rate because a substitute rate of 0 is possible and differs from
// having no substitute.
double substitute_rate(const CodeData &c, bool *has)
{
    *has = false;
    if (!c.on_file || blank(c.base.substitute_code, 3)) return 0.0;
    double rate = 0.0;
    *has = CeVatCodeRate(c.base.substitute_code, &rate, 0) != 0;
    return rate;
}


VatCodeNode *new_code_node(const std::string &code, const VatDocument &d)
{
    VatCodeNode *n = allocate_node();
    n->kind = 'N';
    fieldtext::copy(n->code, sizeof n->code, code.c_str());
    const CodeData c = read_code(code);
    // A code that is not on file still gets a node, so its slots are summed like the others, but
    // its accounts stay empty.
    if (!c.on_file) {
        n->rate = 1.0;
        return n;
    }
    fieldtext::copy(n->account, sizeof n->account, c.base.vat_account);
    n->rate = c.base.rate;
    // Without the option the extension fields stay zero, which means no non-recoverable share, no
    // rounding rule and no pending or contra account.
    if (!g_da0370) return n;
    n->nonrec_rate = c.x.non_recov_rate;
    if (c.x.round_rule != 0) std::snprintf(n->round_rule, sizeof n->round_rule, "%d", c.x.round_rule);
    // The document's default account takes precedence over the code's own VAT account, but both
    // give way to a pending or contra account set on the code itself.
    const char *fallback = !blank(d.default_account) ? d.default_account : c.base.vat_account;
    fieldtext::copy(n->pending_account, sizeof n->pending_account,
              blank(c.x.pending_account) ? fallback : c.x.pending_account);
    fieldtext::copy(n->contra_account, sizeof n->contra_account,
              blank(c.x.contra_account) ? fallback : c.x.contra_account);
    if (IsDa0361Installed()) {
        fieldtext::copy(n->po_debit, sizeof n->po_debit, c.x.podebit);
        fieldtext::copy(n->po_credit, sizeof n->po_credit, c.x.pocredit);
    }
    return n;
}

VatCodeNode *find_code_node(const std::string &code)
{
    // Companions and contra nodes carry the same code as their main node, so the kind has to be
    // tested too.
    for (VatCodeNode *n = g_head; n; n = n->next)
        if (n->kind == 'N' && code == n->code) return n;
    return nullptr;
}

VatCodeNode *code_node(const std::string &code, const VatDocument &d)
{
    if (VatCodeNode *n = find_code_node(code)) return n;
    VatCodeNode *n = new_code_node(code, d);
    append(n);
    return n;
}

// The debit and credit companions that follow a code's node.
VatCodeNode *companion(VatCodeNode *node, char kind)
{
    // The search stops at the next N node, so companions must stay between their own node and the
    // following code's node.
    for (VatCodeNode *n = node->next; n && n->kind != 'N'; n = n->next)
        if (n->kind == kind) return n;
    VatCodeNode *c = allocate_node();
    c->kind = kind;
    fieldtext::copy(c->code, sizeof c->code, node->code);
    fieldtext::copy(c->account, sizeof c->account, kind == 'D' ? node->po_debit : node->po_credit);
    fieldtext::copy(kind == 'D' ? c->po_debit : c->po_credit, 17, kind == 'D' ? "D" : "C");
    c->rate = node->rate;
    fieldtext::copy(c->round_rule, sizeof c->round_rule, node->round_rule);
    VatCodeNode *after = node;
    // Asking for the debit node first creates it if needed, so the order is always N, D, C. The
    // recursion goes one level deep.
    if (kind == 'C') after = companion(node, 'D');
    insert_after(after, c);
    return c;
}

bool opsuppvat() { return SysKeyIs("OPSUPPVAT", "00", "YES") != 0; }

// Adds one slot to its code's node; answers the slot's non-recoverable VAT.
double add_slot(const VatDocument &d, const Line &line, int slot, const std::string &code, int mode)
{
    VatCodeNode *node = code_node(code, d);
    const char type = line.type(slot);
    const bool goods = type == 'G';
    double amount = line.get(VATDOC_AMOUNT, slot);
    // The record is read again for each slot, but just when one of the options that use it is on.
    const CodeData c = (IsDa0483Installed() || (opsuppvat() && IsDa0691Installed())) ? read_code(code) : CodeData{};
    bool has_substitute = false;
    const double sub_rate = substitute_rate(c, &has_substitute);
    if (IsDa0483Installed()) {
        if (goods && c.x.vat_type[0] == 'C') amount = line.get(VATDOC_CASH, slot);
    } else if (opsuppvat() && IsDa0691Installed() && has_substitute && type != 'V') {
        // Only the substitute's percentage of the amount counts: 200 with a substitute rate of 50
        // enters the sums as 100. The VAT branch below applies the inverse to entered VAT.
        amount *= sub_rate / 100.0;
    }
    double nonrec = 0.0;
    if (type == 'V') {
        // Positive and negative entries are kept apart here, because +21 and -21 would cancel in
        // one sum, while VatCheckAmounts has to compare each side with the calculated VAT.
        if (g_da0370 && d.kind == 'C') {
            if (voskround(amount, 6) < 0) node->negative_entered += amount;
            else node->entered += amount;
        } else {
            // A substitute rate of 0 would make the entered VAT infinite.
            if (opsuppvat() && IsDa0691Installed() && has_substitute && sub_rate != 0.0)
                amount *= 100.0 / sub_rate;
            node->entered += amount;
        }
        if (g_da0370) node->nonrec_entered += line.get(VATDOC_NONREC, slot);
    } else if (g_da0370) {
        if (goods) {
            // The goods amount of such a document already contains its non-recoverable VAT, which
            // must come off before VAT is calculated: 105 holding 5 gives a net of 100.
            const double n = d.non_recoverable ? voskround(amount - line.get(VATDOC_NONREC, slot), d.decimals) : amount;
            const double v = VatAmountOfNet(n, node->rate, d.total, d.discount, d.discount_vat);
            if (d.non_recoverable) {
                // With a net of 100, a rate of 21 and 40 percent non-recoverable, v is 21, the
                // recoverable part 12.60 and the non-recoverable part 8.40. These totals stay
                // unrounded so that round_nodes can round once per code.
                const double recoverable = v * (1.0 - node->nonrec_rate / 100.0);
                node->recoverable_all += recoverable;
                node->full_all += v;
                if (n > 0) {
                    node->recoverable_positive += recoverable;
                    node->full_positive += v;
                    node->positive_net = voskround(node->positive_net + n, d.decimals);
                } else {
                    node->negative_net = voskround(node->negative_net + n, d.decimals);
                }
                // Rounded per slot because the scan writes it into the line. The calculated VAT
                // takes v less this rounded figure, so the two always add up to v.
                nonrec = voskround(v * node->nonrec_rate / 100.0, d.decimals);
                node->nonrec_calculated += nonrec;
                node->calculated += v - nonrec;
            } else {
                node->calculated += v;
            }
        }
    } else {
        // Without the option every slot that is not of type V counts towards the calculated VAT,
        // not just goods.
        node->calculated += VatAmountOfNet(amount, node->rate, d.total, d.discount, d.discount_vat);
    }
    if (goods) node->goods_total += amount;
    // The debit and credit nodes receive equal and opposite amounts, so the pair adds nothing to
    // the document's total. They are made in a rebuild only; a check compares main nodes alone.
    if (g_da0370 && IsDa0361Installed() && mode == kRebuild && !blank(node->po_debit)) {
        VatCodeNode *debit = companion(node, 'D');
        VatCodeNode *credit = companion(node, 'C');
        debit->calculated += nonrec;
        debit->entered += nonrec;
        debit->nonrec_calculated -= nonrec;
        debit->nonrec_entered -= nonrec;
        credit->calculated -= nonrec;
        credit->entered -= nonrec;
        credit->nonrec_calculated += nonrec;
        credit->nonrec_entered += nonrec;
    }
    return nonrec;
}

// ---- rounding by the codes' rules ----

struct RoundContext {
    // Both fields are overwritten for each record scanned, so round_nodes rounds all codes with
    // the rate and currency of the last one.
    double exchange_rate = 1.0;
    std::string currency;
};

// The rule changes the amount in place and also yields the amount in base currency. Pass null for
// base when only the rounded amount matters.
double by_rule(const VatCodeNode &n, const VatDocument &d, const RoundContext &r, double amount, double *base)
{
    double base_amount = 0.0;
    VatApplyRoundRule(&amount, &base_amount, n.round_rule, r.exchange_rate, d.base_decimals, d.decimals,
                      d.rounding_method, r.currency.c_str());
    if (base) *base = base_amount;
    return amount;
}

// Spreads a code's non-recoverable VAT over its goods slots in proportion
// to their nets, the remainder on the last positive and the last negative
// slot; the lines are then read again and rewritten with their shares.
struct SlotShare {
    std::string key;
    int slot;
    // The goods amount less the non-recoverable VAT it holds; it is the weight for the spread and
    // does not change when the share does.
    double net;
    double share;
    // Set once the share is written, so that it is applied once and slots not met again can be
    // reported.
    bool done;
};

// Each slot but the last gets its rounded proportion and the last gets what is left, so the shares
// add up to the total exactly. Spreading 10.00 over three equal nets at two decimals gives 3.33,
// 3.33 and 3.34. Nets that sum to zero leave the shares at 0.
void share_out(std::vector<SlotShare> &slots, double total, double nets, int decimals)
{
    if (slots.empty() || nets == 0.0) return;
    double given = 0.0;
    for (size_t i = 0; i < slots.size(); ++i) {
        const bool last = i + 1 == slots.size();
        slots[i].share = last ? voskround(total - given, decimals) : voskround(total * slots[i].net / nets, decimals);
        given += slots[i].share;
    }
}

// Swaps the old non-recoverable VAT in the amount for the new share and leaves the net alone:
// 105.00 holding 5.00 with a share of 5.01 becomes 105.01. The base currency fields are derived
// again to match.
void apply_share(const VatDocument &d, Line &line, SlotShare &s)
{
    const double old = line.get(VATDOC_NONREC, s.slot);
    const double amount = voskround(line.get(VATDOC_AMOUNT, s.slot) - old + s.share, d.decimals);
    line.set(VATDOC_AMOUNT, s.slot, amount);
    line.set(VATDOC_BASE, s.slot, line.base_of(amount, d.base_decimals));
    line.set(VATDOC_NONREC, s.slot, s.share);
    line.set(VATDOC_NONREC_BASE, s.slot, line.base_of(s.share, d.base_decimals));
    s.done = true;
}

// Needs two passes, because a share depends on the nets of all the code's slots. It must run after
// the scan has rewritten the lines, since it takes amount and non-recoverable VAT from the file.
void adjust_lines(const VatDocument &d, const VatCodeNode &n, double positive, double negative)
{
    std::vector<SlotShare> plus, minus;
    position(d);
    Line line;
    char key[DBI_KEY_SIZE + 1];
    std::snprintf(key, sizeof key, "%s", d.first_key ? d.first_key : "");
    while (read_next(d, line, key)) {
        for (int slot = 0; slot < VATDOC_SLOTS; ++slot) {
            if (line.free_slot(slot) || line.type(slot) != 'G' || line.code(slot) != n.code) continue;
            const double net = voskround(line.get(VATDOC_AMOUNT, slot) - line.get(VATDOC_NONREC, slot), d.decimals);
            (net > 0 ? plus : minus).push_back({key, slot, net, 0.0, false});
        }
    }
    // Positive and negative nets are spread separately; mixed together they could sum to nearly
    // zero and blow up the proportions.
    share_out(plus, positive, n.positive_net, d.decimals);
    share_out(minus, negative, n.negative_net, d.decimals);
    std::vector<SlotShare> all(plus);
    all.insert(all.end(), minus.begin(), minus.end());
    position(d);
    std::snprintf(key, sizeof key, "%s", d.first_key ? d.first_key : "");
    while (read_next(d, line, key)) {
        bool changed = false;
        for (SlotShare &s : all)
            if (!s.done && s.key == key && line.code(s.slot) == n.code) {
                apply_share(d, line, s);
                changed = true;
            }
        if (changed && !d.callbacks->rewrite(d.handle, line.bytes.data()))
            aborterr(fmsg("vat_line_not_rewritten", key, 0));
    }
    // A slot gathered in the first pass but not matched in the second is reported by its key.
    for (const SlotShare &s : all)
        if (!s.done) fpopmsg("vat_line_missing", s.key.c_str());
}

// Makes the VAT of each code agree with its rounding rule, and then brings lines and companions
// into line with the rounded totals.
void round_nodes(const VatDocument &d, const RoundContext &r, int mode)
{
    for (VatCodeNode *n = g_head; n; n = n->next) {
        if (n->kind != 'N') continue;
        if (!d.non_recoverable) {
            n->calculated = by_rule(*n, d, r, n->calculated, &n->base_vat);
            continue;
        }
        // Rounding to 9 decimals first removes binary noise that could tip a value lying on a
        // rounding boundary the wrong way.
        for (double *v : {&n->recoverable_all, &n->recoverable_positive, &n->full_all, &n->full_positive})
            *v = by_rule(*n, d, r, voskround(*v, 9), nullptr);
        n->calculated = by_rule(*n, d, r, voskround(n->calculated, 9), &n->base_vat);
        const double all = voskround(n->full_all - n->recoverable_all, d.decimals);
        const double positive = voskround(n->full_positive - n->recoverable_positive, d.decimals);
        // Taken as the difference, not rounded by itself, so that both parts add up to the whole.
        const double negative = voskround(all - positive, d.decimals);
        // Rounding per slot can drift from rounding the total. Three nets of 10.04 at 20 percent,
        // half non-recoverable, give 1.00 per slot and 3.00 in all, while a rule rounding to cents
        // gives 6.02 less 3.01, so 3.01. The lines then have to take up the missing 0.01.
        if (voskround(all - n->nonrec_calculated, 6) != 0.0) {
            if (mode == kRebuild) adjust_lines(d, *n, positive, negative);
            n->nonrec_calculated = all;
        }
        // The calculated VAT follows the rounded recoverable total, so that it and the
        // non-recoverable part add up to the full VAT. In the example above 3.02 becomes 3.01.
        if (voskround(n->recoverable_all - n->calculated, 6) != 0.0)
            n->calculated = by_rule(*n, d, r, n->recoverable_all, &n->base_vat);
        // The companions were summed from the per-slot figures and are set again from the rounded
        // total, debit positive and credit negative.
        for (VatCodeNode *c = n->next; c && c->kind != 'N'; c = c->next) {
            const double sign = c->kind == 'D' ? 1.0 : -1.0;
            c->calculated = c->entered = sign * all;
            c->nonrec_calculated = c->nonrec_entered = -sign * all;
        }
    }
}

// Gives each code a K node on its contra account with the VAT negated, so 21 is balanced by -21.
// The other sums are zeroed so that the copied figures are not counted or written twice.
void add_contra_nodes()
{
    for (VatCodeNode *n = g_head; n; n = n->next) {
        if (n->kind != 'N') continue;
        VatCodeNode *c = allocate_node();
        *c = *n;
        c->kind = 'K';
        fieldtext::copy(c->account, sizeof c->account, n->contra_account);
        c->calculated = -n->calculated;
        c->base_vat = -n->base_vat;
        c->entered = c->nonrec_calculated = c->nonrec_entered = c->negative_entered = 0.0;
        c->recoverable_all = c->recoverable_positive = c->full_all = c->full_positive = 0.0;
        c->positive_net = c->negative_net = 0.0;
        insert_after(n, c);
        n = c;
    }
}

// ---- the scan of a document ----

void scan(const VatDocument &d, int mode)
{
    g_da0370 = IsDa0370Installed() || IsDa0940Installed();
    // Nodes may be left over from an earlier check or tolerance test that stopped early; they
    // would otherwise be added to this document's sums.
    free_nodes();
    position(d);
    Line line;
    RoundContext round;
    char key[DBI_KEY_SIZE + 1];
    std::snprintf(key, sizeof key, "%s", d.first_key ? d.first_key : "");
    while (read_next(d, line, key)) {
        if (IsDa0659Installed()) *CurrSharedConversion() = line.conversion();
        round.exchange_rate = line.exchange_rate();
        round.currency = line.currency();
        for (int slot = 0; slot < VATDOC_SLOTS; ++slot) {
            if (line.free_slot(slot)) continue;
            const char type = line.type(slot);
            const bool goods = type == 'G';
            // A rebuild ignores the VAT slots already there, since it clears them and calculates
            // them afresh.
            if (goods || mode == kCheck) {
                const std::string code = line.code(slot);
                double nonrec = add_slot(d, line, slot, code, mode);
                if (opsuppvat() && goods) {
                    char substitute[4];
                    fieldtext::copy(substitute, sizeof substitute, code.c_str());
                    char replaced[4] = "";
                    // When the code has a substitute, the same slot is added a second time under
                    // that code, and the non-recoverable VAT of both is collected for the line.
                    if (CeVatSubstituteCode(substitute, replaced, "") == 1)
                        nonrec += add_slot(d, line, slot, fieldtext::trimmed(substitute), mode);
                }
                // Replaces the non-recoverable VAT inside the goods amount: 105 holding 5 with
                // 8.40 newly calculated becomes 108.40. The old figure must be read before it is
                // overwritten.
                if (g_da0370 && d.non_recoverable && mode == kRebuild && goods) {
                    const double old = line.get(VATDOC_NONREC, slot);
                    const double amount = voskround(line.get(VATDOC_AMOUNT, slot) + nonrec - old, d.decimals);
                    line.set(VATDOC_AMOUNT, slot, amount);
                    line.set(VATDOC_NONREC, slot, voskround(nonrec, d.decimals));
                    line.set(VATDOC_BASE, slot, line.base_of(amount, d.base_decimals));
                    line.set(VATDOC_NONREC_BASE, slot, line.base_of(voskround(nonrec, d.decimals), d.base_decimals));
                }
            }
            // Done after the slot has been handled, and leaves free slots for write_slots to fill.
            if (mode == kRebuild && (type == 'C' || type == 'D' || type == 'V')) line.clear_slot(slot);
        }
        if (mode == kRebuild && !d.callbacks->rewrite(d.handle, line.bytes.data()))
            aborterr(fmsg("vat_line_not_rewritten", key, 0));
    }
    if (g_da0370) round_nodes(d, round, mode);
    // Comes after the rounding because the contra nodes copy the final amounts.
    if (d.kind == 'C' && mode == kRebuild) add_contra_nodes();
}

// ---- writing the VAT slots ----

int first_free_slot(const Line &line)
{
    // An answer of -1 tells write_slots to store this record and move to the next.
    for (int slot = 0; slot < VATDOC_SLOTS; ++slot)
        if (line.free_slot(slot)) return slot;
    return -1;
}

void fill_slot(const VatDocument &d, Line &line, int slot, const VatCodeNode &n)
{
    char account[18];
    const bool pending = g_da0370 && d.kind == 'P';
    fieldtext::copy(account, sizeof account, pending ? n.pending_account : n.account);
    // The prefix replaces the first character of the account: with prefix 5, account 4110 becomes
    // 5110. An empty account stays empty.
    if (!blank(d.ledger_prefix) && account[0]) account[0] = d.ledger_prefix[0];
    fieldtext::copy(line.at(VATDOC_ACCOUNT + 18 * slot), 18, account);
    // A contra node is written as an ordinary V slot; only its account and sign set it apart.
    const char type = !IsDa0361Installed() ? 'V' : n.kind == 'D' ? 'D' : n.kind == 'C' ? 'C' : 'V';
    line.at(VATDOC_TYPE + 2 * slot)[0] = type;
    line.at(VATDOC_TYPE + 2 * slot)[1] = '\0';
    fieldtext::copy(line.at(VATDOC_CODE + 4 * slot), 4, n.code);
    const double amount = voskround(n.calculated, d.decimals);
    line.set(VATDOC_AMOUNT, slot, amount);
    line.set(VATDOC_RATE, slot, n.rate);
    double base = line.base_of(amount, d.base_decimals);
    if (g_da0370) {
        line.set(VATDOC_NONREC, slot, n.nonrec_calculated);
        line.set(VATDOC_NONREC_BASE, slot, line.base_of(n.nonrec_calculated, d.base_decimals));
        // A code with a rounding rule takes the base amount that the rule produced, as converting
        // the rounded amount again could give a different figure.
        if (VatCodeRoundRule(n.code, nullptr, 0)) base = n.base_vat;
    }
    line.set(VATDOC_BASE, slot, base);
    VatSlotSignAdd(d.first_key, slot, n.goods_total);
}

// A rewrite goes to the record last read through the handle, so a changed line must be stored
// before the next one is read.
bool store(const VatDocument &d, Line &line, bool is_new, char *key)
{
    return is_new ? d.callbacks->write(d.handle, line.bytes.data(), key) != 0
                  : d.callbacks->rewrite(d.handle, line.bytes.data()) != 0;
}

void write_slots(const VatDocument &d)
{
    position(d);
    Line line;
    char key[DBI_KEY_SIZE + 1];
    std::snprintf(key, sizeof key, "%s", d.first_key ? d.first_key : "");
    // A document without records has nowhere to put VAT, so the nodes are dropped and nothing is
    // written.
    if (!read_next(d, line, key)) {
        free_nodes();
        return;
    }
    void *page_field = nullptr;
    int page = 0;
    d.callbacks->page_field(line.bytes.data(), &page_field);
    d.callbacks->page_number(line.bytes.data(), &page);
    bool is_new = false, past_end = false;
    while (VatCodeNode *n = pop_head()) {
        // Codes without VAT get no slot. Non-recoverable VAT is tested too, so a code that is
        // wholly non-recoverable, with 0 calculated and 21 non-recoverable, is still written.
        const bool nothing = voskround(n->calculated, 6) == 0.0 &&
                             (!g_da0370 || voskround(n->nonrec_calculated, 6) == 0.0);
        if (nothing) {
            std::free(n);
            continue;
        }
        int slot = first_free_slot(line);
        // Loops because the next record may be full as well. The current record is stored first,
        // since the buffer is about to be replaced.
        while (slot < 0) {
            if (!store(d, line, is_new, key)) aborterr(fmsg("vat_line_not_rewritten", key, 0));
            // Read into a separate buffer so that at the end of the document line still holds the
            // last record, from which a new one takes its other fields.
            Line next;
            if (!past_end && read_next(d, next, key)) {
                line = next;
                is_new = false;
            } else {
                // A new line record of the document: its key, the next page,
                // ten empty slots.
                past_end = true;
                is_new = true;
                d.callbacks->page_field(line.bytes.data(), &page_field);
                d.callbacks->set_page(line.bytes.data(), page_field, ++page);
                for (int s = 0; s < VATDOC_SLOTS; ++s) line.clear_slot(s);
            }
            // Keeps the page at that of the record in hand, so a new record continues from the
            // last existing page.
            if (!is_new) d.callbacks->page_number(line.bytes.data(), &page);
            slot = first_free_slot(line);
        }
        fill_slot(d, line, slot, *n);
        std::free(n);
    }
    if (!store(d, line, is_new, key)) aborterr(fmsg("vat_line_not_rewritten", key, 0));
}

std::string amount_text(const char *format, int decimals, double v)
{
    char text[64];
    std::snprintf(text, sizeof text, format, decimals, v);
    return text;
}

} // namespace

extern "C" {

// The rate is a percentage. When discount_vat starts with NO, the net first bears its share of the
// discount: a net of 200 in a total of 1000 with a discount of 50 becomes 190, and 21 percent of
// that is 39.90.
double VatAmountOfNet(double net, double rate, double total, double discount, const char *discount_vat)
{
    if (rate == 0.0) return 0.0;
    if (discount_vat && std::strncmp(discount_vat, "NO", 2) == 0 && voskround(total, 9) != 0.0 &&
        voskround(net, 9) != 0.0)
        net = net - (discount / total) * net;
    return net * rate / 100.0;
}

// Answers -1 when all codes agree and 0 otherwise, going on after a difference so that later codes
// are reported too. It uses up the list, so the nodes are gone afterwards.
int VatCheckAmounts(int decimals, int non_recoverable, char kind)
{
    int answer = -1;
    while (VatCodeNode *n = pop_head()) {
        n->calculated = voskround(n->calculated, decimals);
        if (kind == 'C' && g_da0370) {
            const double a = std::fabs(n->calculated);
            // Both sides must mirror the calculated VAT: with 21 calculated, 21 must be entered as
            // positive and -21 as negative.
            if (voskround(n->entered - a, 6) != 0.0 || voskround(n->negative_entered + a, 6) != 0.0) {
                const std::string text = fmsg("vat_contra_amts", amount_text("%20.*f", decimals, n->entered).c_str(),
                                              amount_text("%20.*f", decimals, n->calculated).c_str(),
                                              amount_text("%20.*f", decimals, n->negative_entered).c_str(), 0);
                fpopmsg("contra_vat_incorrect", n->code, text.c_str());
                answer = 0;
            }
        } else if (voskround(n->entered - n->calculated, 6) != 0.0) {
            const std::string text = fmsg("vat_check_amts", amount_text("%10.*f", decimals, n->entered).c_str(),
                                          amount_text("%10.*f", decimals, n->calculated).c_str(), 0);
            fpopmsg("vat_check_incorrect", n->code, text.c_str());
            answer = 0;
        }
        if (g_da0370 && non_recoverable && answer == -1 &&
            voskround(n->nonrec_entered - n->nonrec_calculated, 6) != 0.0) {
            const std::string text =
                fmsg("non_rec_check_amts", amount_text("%20.*f", decimals, n->nonrec_entered).c_str(),
                     amount_text("%20.*f", decimals, n->nonrec_calculated).c_str(), 0);
            fpopmsg("non_rec_check_fail", n->code, text.c_str());
            answer = 0;
        }
        std::free(n);
    }
    if (answer == -1) fpopmsg("vat_check_success");
    return answer;
}

// Answers -1 for acceptable and 0 for outside the tolerance. A null node, a missing row or a
// tolerance of 0 passes without a comparison.
int VatToleranceOk(const VatCodeNode *node)
{
    if (!node) return -1;
    // The tolerance row: the code and its percentage.
    CevattlRec row = {};
    char key[FILE_KEY_LEN + 1];
    CevattlRecKey1(key, node->code);
    double tolerance = 0.0;
    {
        KeepStatus keep;
        if (FileReadRow(TABLE_CEVATTL, 1, 'D', 1, key, 0, row)) tolerance = row.dbtolerance;
    }
    if (tolerance == 0.0) return -1;
    const double c = node->calculated, e = node->entered;
    const double t = tolerance / 100.0 * c;
    if (c >= 0) return c - t <= e && e <= c + t ? -1 : 0;
    // With a negative calculated VAT the margin is negative too, so the bounds swap: -100 at 2
    // percent allows -102 to -98.
    return c + t <= e && e <= c - t ? -1 : 0;
}

// Without rebuild the nodes stay in the list for the caller to read through VatCodeNodes; after a
// rebuild the list is empty, because write_slots consumes it.
int VatDocumentCalculate(const VatDocument *document, int rebuild)
{
    if (rebuild) return VatDocumentRebuild(document);
    scan(*document, kCheck);
    return 0;
}

int VatDocumentRebuild(const VatDocument *document)
{
    // Must precede write_slots, which adds a sign entry for each slot it fills.
    VatSlotSignReset();
    scan(*document, kRebuild);
    write_slots(*document);
    return 0;
}

int VatDocumentCheck(const VatDocument *document)
{
    scan(*document, kCheck);
    VatCheckAmounts(document->decimals, document->non_recoverable, document->kind);
    return 0;
}

// Stops at the first code outside its tolerance, copies it to code, which needs room for 4 bytes,
// and answers 0. The nodes from there on stay in the list until the next scan or VatCodeNodesFree.
int VatDocumentToleranceCheck(const VatDocument *document, char *code)
{
    scan(*document, kCheck);
    while (g_head) {
        if (!VatToleranceOk(g_head)) {
            if (code) fieldtext::copy(code, 4, g_head->code);
            return 0;
        }
        std::free(pop_head());
    }
    return -1;
}

// The list still belongs to this module; the pointer is good only until the next call that scans,
// checks or frees the nodes.
const VatCodeNode *VatCodeNodes(void) { return g_head; }

void VatCodeNodesFree(void) { free_nodes(); }

void VatCodeNodeAllocator(void *(*allocate)(size_t)) { g_allocate = allocate; }

} // extern "C"
