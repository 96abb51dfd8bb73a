# Sources of the util subsystem.
list(APPEND VORNIX_SOURCES
    src/vornix/util/BitSet.cpp
    src/vornix/util/CharClass.cpp
    src/vornix/util/Equators.cpp
    src/vornix/util/FastCharStream.cpp
    src/vornix/util/FileInputStream.cpp
    src/vornix/util/FileReader.cpp
    src/vornix/util/Intern.cpp
    src/vornix/util/KavrelError.cpp
    src/vornix/util/Md5.cpp
    src/vornix/util/Misc.cpp
    src/vornix/util/Reader.cpp
    src/vornix/util/SimpleInputStreamReader.cpp
    src/vornix/util/StringBuffer.cpp
    src/vornix/util/ThreadLocal.cpp
    src/vornix/util/UnicodeTables.cpp
)
