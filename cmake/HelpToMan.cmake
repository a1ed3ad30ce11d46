# cmake -DTOOL=path -DNAME=zqr-render -DVERSION=1.3.1 -DOUT=zqr-render.1 -P HelpToMan.cmake
# Writes a man page whose body is the tool's own --help text, then gzips it (OUT.gz) for
# share/man: a man page and --help can then never say different things.
execute_process(COMMAND "${TOOL}" --help OUTPUT_VARIABLE help RESULT_VARIABLE failed)
if(failed OR help STREQUAL "")
  message(FATAL_ERROR "${TOOL} --help failed")
endif()
# The first line of --help is "name - summary" or a usage line; the page's NAME says what it is.
string(REGEX MATCH "^[^\n]*" first "${help}")
if(first MATCHES "^${NAME} - (.*)")
  set(summary "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "^[^\n]*\n\n?" "" help "${help}")
else()
  set(summary "ZQR tool")
endif()
# roff: a backslash is an escape, a line starting with . or ' a request.
string(REPLACE "\\" "\\e" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
string(REPLACE "-" "\\-" summary "${summary}")
string(TOUPPER "${NAME}" upper)
file(WRITE "${OUT}" ".TH ${upper} 1 \"\" \"ZQR ${VERSION}\" \"User Commands\"
.SH NAME
${NAME} \\- ${summary}
.SH DESCRIPTION
.nf
${help}.fi
.SH SEE ALSO
The ZQR user's guide, /usr/share/doc/zqr/guide.md
")
execute_process(COMMAND gzip -n -9 -f "${OUT}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip ${OUT} failed")
endif()
