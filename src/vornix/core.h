// The public core classes, for code that drives the engine directly.
#ifndef VORNIX_CORE_H
#define VORNIX_CORE_H

#include "vornix/analysis/Analyzer.h"
#include "vornix/analysis/Token.h"
#include "vornix/analysis/TokenStream.h"
#include "vornix/search/DefaultSimilarity.h"
#include "vornix/search/Similarity.h"
#include "vornix/store/Directory.h"
#include "vornix/store/FSDirectory.h"
#include "vornix/store/IndexInput.h"
#include "vornix/store/IndexOutput.h"
#include "vornix/store/Lock.h"
#include "vornix/store/RAMDirectory.h"
#include "vornix/util/BitSet.h"
#include "vornix/util/BufferedStream.h"
#include "vornix/util/ErrorNumbers.h"
#include "vornix/util/FastCharStream.h"
#include "vornix/util/FileInputStream.h"
#include "vornix/util/FileReader.h"
#include "vornix/util/KavrelError.h"
#include "vornix/util/Mutex.h"
#include "vornix/util/Reader.h"
#include "vornix/util/SimpleInputStreamReader.h"
#include "vornix/util/StreamBase.h"
#include "vornix/util/SubInputStream.h"
#include "vornix/util/Tchar.h"
#include "vornix/util/VornixBase.h"

#endif  // VORNIX_CORE_H
