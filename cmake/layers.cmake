# The layers of the program, bottom first: each library may link only libraries listed before it.
# tabulon_write_layer_model writes, for each of them, its folder, its sources and its direct links,
# so that tests/check_layers.py can compare what the compiler really read with the link lists.
function(tabulon_write_layer_model file)
  set(_model "")
  foreach(_target IN LISTS ARGN)
    if(NOT TARGET ${_target})
      message(FATAL_ERROR "layer ${_target} is not a target")
    endif()
    get_target_property(_dir ${_target} SOURCE_DIR)
    get_target_property(_sources ${_target} SOURCES)
    get_target_property(_links ${_target} LINK_LIBRARIES)
    if(NOT _links)
      set(_links "")
    endif()
    string(APPEND _model "target ${_target}\ndir ${_dir}\nlinks ${_links}\nsources ${_sources}\n")
  endforeach()
  file(WRITE ${file} "${_model}")
endfunction()
