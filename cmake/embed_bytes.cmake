# Writes the bytes of the file INPUT into OUTPUT as a C++ array NAME with its size NAME_size:
#   cmake -DINPUT=file -DOUTPUT=file.cpp -DNAME=name -P embed_bytes.cmake
# SIZE_NAME names the size otherwise; FROM names the file the bytes came from, for the comment.
if(NOT DEFINED SIZE_NAME)
  set(SIZE_NAME ${NAME}_size)
endif()
if(NOT DEFINED FROM)
  set(FROM ${INPUT})
endif()
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR size "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT} "// Generated at build time from ${FROM}.\n#include <cstddef>\n#include <cstdint>\n"
  "namespace whirl {\nextern const std::uint8_t ${NAME}[];\nextern const std::size_t ${SIZE_NAME};\n"
  "const std::uint8_t ${NAME}[] = {\n${bytes}\n};\nconst std::size_t ${SIZE_NAME} = ${size};\n}\n")
