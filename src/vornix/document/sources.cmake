# Sources of the document subsystem.
list(APPEND VORNIX_SOURCES
    src/vornix/document/DateField.cpp
    src/vornix/document/Document.cpp
    src/vornix/document/Field.cpp
)
