// The handle of the analyzer that lowercases runs of letters and removes stop words.
#ifndef VORNIX_HANDLES_HXSTOPANALYZER_H
#define VORNIX_HANDLES_HXSTOPANALYZER_H

#include "vornix/handles/HxAnalyzer.h"
#include "vornix/handles/HxString.h"
#include "vornix/util/Export.h"

// A core StopAnalyzer.
class VORNIX_API HxStopAnalyzer : public HxAnalyzer {
  public:
    // Stops the English stop words.
    HxStopAnalyzer();
    // Stops the words of `stopWords` (exact texts; tokens are lowercased before they are
    // compared). The analyzer keeps copies of the words as long as its core lives.
    explicit HxStopAnalyzer(const HxStringList& stopWords);

    // The 35 English stop words, "a" to "with", in order.
    static HxStringList englishStopWords();
};

#endif  // VORNIX_HANDLES_HXSTOPANALYZER_H
