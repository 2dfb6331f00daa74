# The Encoding Standard's index files (src/runtime/indexes/) turned into C++
# initialisers at configure time: one "{pointer, code}," line per mapped
# pointer, written to <out_dir>/WebIndexData.inc, which
# src/runtime/WebEncoding.cpp includes and turns into its tables at compile
# time. The file is written again only when an index changes, and a changed
# index configures the build again.
function(bm_web_index_tables out_dir)
  set(dir ${CMAKE_SOURCE_DIR}/src/runtime/indexes)
  set(text "// Made from src/runtime/indexes/ by cmake/WebIndexTables.cmake.\n")
  foreach(pair "jis0208;kJis0208Pairs" "jis0212;kJis0212Pairs"
               "windows-1252;kWindows1252Pairs" "iso-2022-jp-katakana;kIso2022JpKatakanaPairs")
    list(GET pair 0 name)
    list(GET pair 1 symbol)
    set(file ${dir}/index-${name}.txt)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    file(READ ${file} content)
    string(REGEX REPLACE "#[^\n]*\n" "" content "${content}")
    string(REGEX REPLACE " *([0-9]+)\t(0x[0-9A-F]+)[^\n]*\n" "{\\1, \\2},\n" content "${content}")
    string(REGEX REPLACE "\n\n+" "\n" content "${content}")
    string(APPEND text "constexpr IndexPair ${symbol}[] = {${content}};\n")
  endforeach()
  set(out ${out_dir}/WebIndexData.inc)
  set(old "")
  if(EXISTS ${out})
    file(READ ${out} old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE ${out} "${text}")
  endif()
endfunction()
