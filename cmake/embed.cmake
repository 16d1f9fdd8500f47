# SPDX-License-Identifier: GPL-3.0-or-later
# Writes OUTPUT, a C++ file defining one byte array per file of FILES, named
# by NAMES in namespace velkor::embedded. Run with cmake -P.
set(text "// Generated from the files in assets/; do not edit.\n#include <cstddef>\n\nnamespace velkor::embedded {\n")
foreach(file name IN ZIP_LISTS FILES NAMES)
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" hexLength)
  math(EXPR size "${hexLength} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
  string(APPEND text "extern const unsigned char ${name}[${size}] = {\n${bytes}};\n")
  string(APPEND text "extern const std::size_t ${name}Size = ${size};\n")
endforeach()
string(APPEND text "}  // namespace velkor::embedded\n")
file(WRITE ${OUTPUT} "${text}")
