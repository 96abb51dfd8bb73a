# Sources of the search subsystem.
list(APPEND VORNIX_SOURCES
)
