# Writes the bytes of the file INPUT into OUTPUT as a C++ array NAME with its size NAME_size:
#   cmake -DINPUT=file -DOUTPUT=file.cpp -DNAME=name -P embed_bytes.cmake
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR size "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT} "// Generated at build time from ${INPUT}.\n#include <cstddef>\n#include <cstdint>\n"
  "namespace whirl {\nextern const std::uint8_t ${NAME}[];\nextern const std::size_t ${NAME}_size;\n"
  "const std::uint8_t ${NAME}[] = {\n${bytes}\n};\nconst std::size_t ${NAME}_size = ${size};\n}\n")
