# The extension module tidewright_core, built once per interpreter in TW_PYTHONS
# (include folder and file suffix asked from each interpreter's sysconfig), so one
# build tree serves tests under several Python versions. Without TW_PYTHONS the
# interpreter found by FindPython is used and the module is installed (wheel builds).
file(GLOB_RECURSE module_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/module/*.cpp)

function(tw_extension python tag install)
  execute_process(COMMAND ${python} -c
    "import sysconfig;print(sysconfig.get_paths()['include']+';'+sysconfig.get_config_var('EXT_SUFFIX'))"
    OUTPUT_VARIABLE info OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot query ${python}")
  endif()
  list(GET info 0 inc)
  list(GET info 1 suffix)
  set(t tidewright_core_${tag})
  add_library(${t} MODULE ${module_srcs})
  target_include_directories(${t} PRIVATE ${inc})
  target_link_libraries(${t} PRIVATE tw_engine)
  set_target_properties(${t} PROPERTIES PREFIX "" OUTPUT_NAME tidewright_core SUFFIX "${suffix}"
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/py/${tag}
    CXX_VISIBILITY_PRESET hidden)
  if(install)
    install(TARGETS ${t} LIBRARY DESTINATION .)
    # The module's type stubs as a stub-only package (PEP 561): type checkers find
    # tidewright_core-stubs in site-packages, where a lone .pyi beside the extension
    # is not looked for.
    install(FILES ${CMAKE_SOURCE_DIR}/python/tidewright_core-stubs/__init__.pyi DESTINATION tidewright_core-stubs)
  endif()
endfunction()

if(module_srcs)
  if(TW_PYTHONS)
    foreach(py IN LISTS TW_PYTHONS)
      execute_process(COMMAND ${py} -c "import sys;print('%d%d'%sys.version_info[:2])"
        OUTPUT_VARIABLE tag OUTPUT_STRIP_TRAILING_WHITESPACE)
      tw_extension(${py} ${tag} OFF)
    endforeach()
  else()
    find_package(Python COMPONENTS Interpreter REQUIRED)
    tw_extension(${Python_EXECUTABLE} main ON)
  endif()
endif()
