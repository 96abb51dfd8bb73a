# Sources of the queryparser subsystem.
list(APPEND VORNIX_SOURCES
)
