# Writes the C++ source of the embedded controller mappings: the "# Windows" and "# Linux" sections of the
# mapping database, each line with its header line, in the order of the file.
#   cmake -DINPUT=<gamecontrollerdb.txt> -DOUTPUT=<source.cpp> -P embed_sections.cmake
if(NOT INPUT OR NOT OUTPUT)
  message(FATAL_ERROR "embed_sections.cmake needs INPUT and OUTPUT")
endif()

file(STRINGS ${INPUT} lines ENCODING UTF-8)
set(kept "")
set(section "")
set(count 0)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "\r$" "" line "${line}")
  if(line MATCHES "^# (.*)$")
    set(section "${CMAKE_MATCH_1}")
  endif()
  if(line STREQUAL "" OR NOT (section STREQUAL "Windows" OR section STREQUAL "Linux"))
    continue()
  endif()
  string(REPLACE "\\" "\\\\" line "${line}")
  string(REPLACE "\"" "\\\"" line "${line}")
  string(APPEND kept "    \"${line}\\n\"\n")
  math(EXPR count "${count} + 1")
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${INPUT} has no Windows or Linux section")
endif()

file(WRITE ${OUTPUT}.tmp
  "// Made at build time from third_party/gamecontrollerdb/gamecontrollerdb.txt by\n"
  "// tools/gamecontrollerdb/embed_sections.cmake: its Windows and Linux sections.\n"
  "#include \"input/gamepad/gamepad_mapping.h\"\n\n"
  "const char* const g_GamepadEmbeddedMappings =\n"
  "${kept}"
  "    \"\";\n")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
