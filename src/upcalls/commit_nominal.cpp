// What commit calls in nominal, registered with commit as the program starts.
#include "commitupcalls.h"
#include "nominal_services.h"

namespace {

const CommitNominalCalls calls = {AnalysisKey,        NlJournalLineNumber, NlJournalLineSkipped, NlJournalPageKey,
                                  NlJournalPageOfKey, NlJournalPagePart,   NlJournalSlotRange,   NlJournalWorkLineCodes,
                                  NlWriteNl001Text,   ReadAnalysisCodes};

const struct Register {
    Register() {
        commit_register_nominal_calls(&calls);
    }
} register_commit_nominal;

} // namespace
