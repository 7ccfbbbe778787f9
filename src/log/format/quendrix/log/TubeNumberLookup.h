// Which tags the logs show holding a tube letter and number: the question
// asked before a letter and number goes onto a tag, so that two tubes never
// share one (their histories would mix in every record). The operations ask
// it through this interface; the records answer it from the log folder
// (RegisterTubeLookup.h), tests with a table.
//
// Texts are 8-bit, in the code page in force, as the log holds them.
#pragma once

#include <string>
#include <vector>

namespace qx {

// A tag whose latest state in the logs holds the letter and number asked
// about.
struct TubeHolder {
    std::string tagId;    // as the TAG ID label shows it, "20070530-0042"
    std::string lastSeen; // the day of its last row, "2026-11-02"
};

class ITubeNumberLookup {
public:
    virtual ~ITubeNumberLookup() = default;
    // Reads the logs as they stand now: what Holders answers from until the
    // next Read. False when they could not be read; Holders then finds none.
    virtual bool Read() = 0;
    // Every tag whose latest state holds this letter and number, the one
    // seen last first. Letters compare without regard to case, numbers of
    // digits by value ("0042" is 42).
    virtual std::vector<TubeHolder> Holders(const std::string& letter,
                                            const std::string& number) const = 0;
};

} // namespace qx
