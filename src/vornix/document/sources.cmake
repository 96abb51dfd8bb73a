# Sources of the document subsystem.
list(APPEND VORNIX_SOURCES
)
