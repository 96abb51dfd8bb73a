# Sources of the util subsystem.
list(APPEND VORNIX_SOURCES
    src/vornix/util/KavrelError.cpp
    src/vornix/util/Reader.cpp
)
