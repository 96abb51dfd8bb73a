# Writes the tool's man page from its own --help texts, so the page always says what the
# built tool does. Arguments: TOOL (the built tool), OUTPUT (the page), VERSION.
cmake_policy(VERSION 3.20)

function(help_text out)
    execute_process(COMMAND ${TOOL} ${ARGN} --help OUTPUT_VARIABLE text RESULT_VARIABLE rc
        ERROR_VARIABLE err)
    if(rc)
        message(FATAL_ERROR "${TOOL} ${ARGN} --help failed: ${err}")
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# A help text as a verbatim roff block: backslashes and hyphens escaped, and lines that
# would read as requests guarded.
function(roff_block out text)
    string(REPLACE "\\" "\\e" text "${text}")
    string(REPLACE "-" "\\-" text "${text}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
    string(STRIP "${text}" text)
    set(${out} ".nf\n${text}\n.fi\n" PARENT_SCOPE)
endfunction()

help_text(top)
string(REGEX MATCH "Subcommands:\n.*" listing "${top}")
string(REGEX MATCHALL "\n  [a-z]+ " names "${listing}")
roff_block(overview "${top}")
set(page ".TH VORNIX 1 \"\" \"vornix ${VERSION}\" \"User Commands\"
.SH NAME
vornix \\- build, inspect and search full\\-text indexes
.SH SYNOPSIS
.B vornix
.I COMMAND
[\\fIOPTIONS\\fR] \\fIINDEX\\fR ...
.SH DESCRIPTION
${overview}.SH COMMANDS
")
foreach(name IN LISTS names)
    string(STRIP "${name}" name)
    help_text(text ${name})
    roff_block(block "${text}")
    string(APPEND page ".SS vornix ${name}\n${block}")
endforeach()
string(APPEND page ".SH EXIT STATUS
0 on success, 1 on a usage error (with a short usage text), 2 when the library reports an
error (its number and message on standard error).
")
file(WRITE ${OUTPUT}.new "${page}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
