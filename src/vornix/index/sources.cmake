# Sources of the index subsystem.
list(APPEND VORNIX_SOURCES
    src/vornix/index/CompoundFileReader.cpp
    src/vornix/index/CompoundFileWriter.cpp
    src/vornix/index/SegmentTermVector.cpp
)
