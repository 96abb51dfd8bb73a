# Sources of the store subsystem.
list(APPEND VORNIX_SOURCES
)
