# Sources of the store subsystem.
list(APPEND VORNIX_SOURCES
    src/vornix/store/Directory.cpp
    src/vornix/store/FSDirectory.cpp
    src/vornix/store/FileSystem.cpp
    src/vornix/store/IndexInput.cpp
    src/vornix/store/IndexInputStream.cpp
    src/vornix/store/IndexOutput.cpp
    src/vornix/store/MMapIndexInput.cpp
    src/vornix/store/Lock.cpp
    src/vornix/store/LockHolder.cpp
    src/vornix/store/RAMDirectory.cpp
    src/vornix/store/StoreText.cpp
)
