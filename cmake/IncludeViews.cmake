# varomel_include_view(OUT folder...): makes a folder under the build tree that holds links to the
# named folders of src/ (such as "core" or "app/kit"), each under its own name, and sets OUT to it.
# A library whose include path is such a view can include only what the view shows.
function(varomel_include_view out)
  string(MAKE_C_IDENTIFIER "${ARGN}" key)
  string(MD5 key "${key}")
  set(view ${PROJECT_BINARY_DIR}/include-views/${key})
  foreach(folder IN LISTS ARGN)
    get_filename_component(parent ${view}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT IS_SYMLINK ${view}/${folder})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${view}/${folder} SYMBOLIC)
    endif()
  endforeach()
  set(${out} ${view} PARENT_SCOPE)
endfunction()
