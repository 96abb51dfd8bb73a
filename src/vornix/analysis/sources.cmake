# Sources of the analysis subsystem.
list(APPEND VORNIX_SOURCES
)
