# cmake -DTOOL=path -DNAME=zqr-render -DVERSION=1.3.1 -DOUT=zqr-render.1 -P HelpToMan.cmake
# Writes a man page whose body is the tool's own --help text, then gzips it (OUT.gz) for
# share/man: a man page and --help can then never say different things.
execute_process(COMMAND "${TOOL}" --help OUTPUT_VARIABLE help RESULT_VARIABLE failed)
if(failed OR help STREQUAL "")
  message(FATAL_ERROR "${TOOL} --help failed")
endif()
# The first line of --help is "name - summary" or a usage line; the page's NAME says what it is.
# (CMake's REGEX REPLACE anchors ^ again after each match, so the first line is cut by position.)
string(FIND "${help}" "\n" end_of_first)
string(SUBSTRING "${help}" 0 ${end_of_first} first)
if(first MATCHES "^${NAME} - (.*)")
  set(summary "${CMAKE_MATCH_1}")
  math(EXPR rest_start "${end_of_first} + 1")
  string(SUBSTRING "${help}" ${rest_start} -1 help)
  string(REGEX REPLACE "^\n+" "" help "${help}")
else()
  set(summary "ZQR tool")
endif()
# roff: a backslash is an escape, a line starting with . or ' a request, - a hyphen.
string(REPLACE "\\" "\\e" help "${help}")
# A plain - prints as a hyphen, which breaks options copied from the page.
string(REPLACE "-" "\\-" help "${help}")
string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" help "\n${help}")
string(SUBSTRING "${help}" 1 -1 help)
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
