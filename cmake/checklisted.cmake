# zp_check_listed(folder lists...): fails the configure step on a .cpp, .h or
# .qrc file below folder that none of the named lists holds (paths relative
# to folder). The glob re-runs the check when a file is added.
function(zp_check_listed folder)
  file(GLOB_RECURSE present CONFIGURE_DEPENDS RELATIVE ${folder} ${folder}/*.cpp ${folder}/*.h ${folder}/*.qrc)
  set(listed)
  foreach(var ${ARGN})
    list(APPEND listed ${${var}})
  endforeach()
  if(listed)
    list(REMOVE_ITEM present ${listed})
  endif()
  if(present)
    list(JOIN present "\n  " missing)
    message(FATAL_ERROR "Files of ${folder} that no source list names; add them to its sources.cmake:\n  ${missing}")
  endif()
endfunction()
