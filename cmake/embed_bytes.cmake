# embed_bytes(FILE OUTPUT NAME): writes OUTPUT, a C++ source defining the
# array NAME with the bytes of FILE and NAME_size with their number, for a
# program that needs no data file beside it; CMake runs again when FILE
# changes, and OUTPUT is rewritten only when its text does.
function(embed_bytes file output name)
  file(READ ${file} hex HEX)
  string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(WRITE ${output}.new
    "// The bytes of ${file}, made by the build (cmake/embed_bytes.cmake).\n"
    "#include <cstddef>\n"
    "extern const unsigned char ${name}[] = {${bytes}};\n"
    "extern const std::size_t ${name}_size = sizeof ${name};\n")
  configure_file(${output}.new ${output} COPYONLY)
endfunction()
