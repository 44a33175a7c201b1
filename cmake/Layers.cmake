# varomel_layers(<folder> LAYERS <layer>... [SEES <view entry>...] [LIBRARIES <library>...]
#                [EXCLUDE <regex>]): makes one static library per subfolder of src/<folder>, named
# varomel_<folder>_<layer>, in the order given from the bottom up: a layer may include and call
# only the layers before it. Each library sees, through a folder of links (see IncludeViews.cmake),
# only its own headers, the ones below it and the view entries SEES names, so an include from a
# layer above fails to compile and a call into one fails to link. A subfolder in no layer stops the
# configuration. Sources matching EXCLUDE are left out; every library links LIBRARIES. Sets
# VAROMEL_<FOLDER>_LIBRARIES in the caller to the libraries, from the top down.
function(varomel_layers folder)
  cmake_parse_arguments(ARG "" "EXCLUDE" "LAYERS;SEES;LIBRARIES" ${ARGN})
  set(root ${PROJECT_SOURCE_DIR}/src/${folder})
  file(GLOB subfolders LIST_DIRECTORIES true RELATIVE ${root} ${root}/*)
  foreach(subfolder IN LISTS subfolders)
    if(IS_DIRECTORY ${root}/${subfolder} AND NOT subfolder IN_LIST ARG_LAYERS)
      message(FATAL_ERROR "src/${folder}/${subfolder} is in no layer: add it to the layers in src/${folder}/CMakeLists.txt")
    endif()
  endforeach()

  set(below "")
  set(libraries "")
  foreach(layer IN LISTS ARG_LAYERS)
    file(GLOB sources CONFIGURE_DEPENDS ${root}/${layer}/*.cpp ${root}/${layer}/*.h)
    if(ARG_EXCLUDE)
      list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
    endif()
    set(target varomel_${folder}_${layer})
    add_library(${target} STATIC ${sources})
    set(visible ${ARG_SEES})
    foreach(lower IN LISTS below ITEMS ${layer})
      list(APPEND visible ${folder}/${lower})
    endforeach()
    varomel_include_view(view_dir ${visible})
    target_include_directories(${target} PRIVATE ${view_dir})
    target_compile_options(${target} PRIVATE ${VAROMEL_WARNINGS})
    target_link_libraries(${target} PUBLIC ${ARG_LIBRARIES})
    foreach(lower IN LISTS below)
      target_link_libraries(${target} PUBLIC varomel_${folder}_${lower})
    endforeach()
    list(APPEND below ${layer})
    list(PREPEND libraries ${target})
  endforeach()
  string(TOUPPER ${folder} upper)
  set(VAROMEL_${upper}_LIBRARIES ${libraries} PARENT_SCOPE)
endfunction()
