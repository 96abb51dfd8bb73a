# Sources of the handles subsystem.
list(APPEND VORNIX_SOURCES
)
