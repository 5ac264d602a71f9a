# fscene_embed_file(TARGET FILE SYMBOL): compiles FILE's bytes into TARGET as
# `const unsigned char SYMBOL[]` and `const std::size_t SYMBOLSize`. Made at configure time,
# and again whenever FILE changes.
function(fscene_embed_file target file symbol)
    file(READ ${file} hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    set(source ${CMAKE_CURRENT_BINARY_DIR}/${symbol}.cpp)
    file(CONFIGURE OUTPUT ${source} @ONLY CONTENT
"// Made by CMake from @file@; do not edit.
#include <cstddef>

extern const unsigned char @symbol@[];
extern const std::size_t @symbol@Size;
const unsigned char @symbol@[] = {@bytes@};
const std::size_t @symbol@Size = sizeof(@symbol@);
")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    target_sources(${target} PRIVATE ${source})
endfunction()
