# PCRE2 (8-bit) from the system, linked statically so the extension carries it.
find_path(PCRE2_INCLUDE_DIR pcre2.h REQUIRED)
find_library(PCRE2_STATIC NAMES libpcre2-8.a pcre2-8 REQUIRED)
add_library(tw_pcre2 INTERFACE)
target_include_directories(tw_pcre2 INTERFACE ${PCRE2_INCLUDE_DIR})
target_compile_definitions(tw_pcre2 INTERFACE PCRE2_CODE_UNIT_WIDTH=8)
target_link_libraries(tw_pcre2 INTERFACE ${PCRE2_STATIC})
