# Sources of the index subsystem.
list(APPEND VORNIX_SOURCES
)
