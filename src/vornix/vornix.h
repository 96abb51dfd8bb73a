// The handle layer a host includes: every Hx handle and KavrelError.
#ifndef VORNIX_VORNIX_H
#define VORNIX_VORNIX_H

#include "vornix/handles/HxAnalyzer.h"
#include "vornix/handles/HxDocument.h"
#include "vornix/handles/HxField.h"
#include "vornix/handles/HxFileReader.h"
#include "vornix/handles/HxIndexReader.h"
#include "vornix/handles/HxIndexWriter.h"
#include "vornix/handles/HxKeywordAnalyzer.h"
#include "vornix/handles/HxPerFieldAnalyzerWrapper.h"
#include "vornix/handles/HxReader.h"
#include "vornix/handles/HxSharedData.h"
#include "vornix/handles/HxSimpleAnalyzer.h"
#include "vornix/handles/HxStandardAnalyzer.h"
#include "vornix/handles/HxStandardTokenizer.h"
#include "vornix/handles/HxStopAnalyzer.h"
#include "vornix/handles/HxString.h"
#include "vornix/handles/HxStringReader.h"
#include "vornix/handles/HxTerm.h"
#include "vornix/handles/HxToken.h"
#include "vornix/handles/HxTokenStream.h"
#include "vornix/handles/HxWhitespaceAnalyzer.h"
#include "vornix/util/KavrelError.h"

#endif  // VORNIX_VORNIX_H
