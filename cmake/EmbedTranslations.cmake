# Compiles the string tables into the core library, so the program finds them wherever it runs.
function(varomel_embed_translations out_cpp)
  set(langs ${ARGN})
  set(deps)
  foreach(lang IN LISTS langs)
    list(APPEND deps ${PROJECT_SOURCE_DIR}/translations/${lang}.json)
  endforeach()
  string(REPLACE ";" "," langs_csv "${langs}")
  add_custom_command(
    OUTPUT ${out_cpp}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out_cpp} -DDIR=${PROJECT_SOURCE_DIR}/translations
            -DLANGS=${langs_csv} -P ${PROJECT_SOURCE_DIR}/cmake/WriteTranslations.cmake
    DEPENDS ${deps} ${PROJECT_SOURCE_DIR}/cmake/WriteTranslations.cmake
    COMMENT "Embedding string tables")
endfunction()
