# Sources of the index subsystem.
list(APPEND VORNIX_SOURCES
    src/vornix/index/CompoundFileReader.cpp
    src/vornix/index/CompoundFileWriter.cpp
    src/vornix/index/DocumentWriter.cpp
    src/vornix/index/FieldInfos.cpp
    src/vornix/index/FieldsReader.cpp
    src/vornix/index/FieldsWriter.cpp
    src/vornix/index/IndexReader.cpp
    src/vornix/index/MultiReader.cpp
    src/vornix/index/MultiTermEnum.cpp
    src/vornix/index/SegmentFileChecks.cpp
    src/vornix/index/SegmentInfos.cpp
    src/vornix/index/SegmentMergeInfo.cpp
    src/vornix/index/SegmentMerger.cpp
    src/vornix/index/SegmentReader.cpp
    src/vornix/index/SegmentTermDocs.cpp
    src/vornix/index/SegmentTermEnum.cpp
    src/vornix/index/SegmentTermPositions.cpp
    src/vornix/index/SegmentTermVector.cpp
    src/vornix/index/Term.cpp
    src/vornix/index/TermEnum.cpp
    src/vornix/index/TermInfosReader.cpp
    src/vornix/index/TermInfosWriter.cpp
    src/vornix/index/TermVectorsReader.cpp
    src/vornix/index/TermVectorsWriter.cpp
)
