# Unicode property tables for src/text/unicode.h: a small generator asks ICU at build time and
# writes them as C++ ranges into the build tree. Only the generator links ICU.
pkg_check_modules(ICU_UC REQUIRED IMPORTED_TARGET icu-uc)

add_executable(gen_unicode_tables tools/gen_unicode_tables/gen_unicode_tables.cpp)
target_link_libraries(gen_unicode_tables PRIVATE PkgConfig::ICU_UC)

set(UNICODE_TABLES_SOURCE ${CMAKE_BINARY_DIR}/generated/unicode_tables.cpp)
add_custom_command(
  OUTPUT ${UNICODE_TABLES_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND gen_unicode_tables ${UNICODE_TABLES_SOURCE}
  DEPENDS gen_unicode_tables
  COMMENT "Generating Unicode property tables from ICU"
  VERBATIM)
target_sources(torvane_text PRIVATE ${UNICODE_TABLES_SOURCE})
