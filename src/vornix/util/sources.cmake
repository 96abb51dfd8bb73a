# Sources of the util subsystem.
list(APPEND VORNIX_SOURCES
    src/vornix/util/KavrelError.cpp
    src/vornix/util/Reader.cpp
    src/vornix/util/FastCharStream.cpp
    src/vornix/util/FileInputStream.cpp
    src/vornix/util/FileReader.cpp
    src/vornix/util/SimpleInputStreamReader.cpp
)
